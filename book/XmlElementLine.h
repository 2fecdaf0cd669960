#pragma once

#include <deque>
#include <string>
#include <string_view>
#include <vector>

namespace book {

// One line of a book's text as BookToXml writes it: tabs, then an element's
// start (`<name a="v" ... />` or `<name ...>`) or end (`</name>`), nothing
// else. Read() takes anything beyond that narrow form as not this form (a
// general XML parser then reads the text), so whatever it accepts reads here
// exactly as pugixml reads it with its default options.
//
// One reader is reused line after line: its views stay valid until the next
// Read().
class XmlElementLine {
public:
    // `line` without its line end. False when the line strays from the form.
    bool Read(std::string_view line);

    int Depth() const { return m_depth; }
    std::string_view Name() const { return m_name; }
    // `</name>`.
    bool IsEnd() const { return m_end; }
    // `<name ... />`.
    bool IsEmpty() const { return m_empty; }

    std::size_t AttributeCount() const { return m_attributes.size(); }
    std::string_view AttributeName(std::size_t i) const { return m_attributes[i].name; }
    // The value with its escapes undone.
    std::string_view AttributeValue(std::size_t i) const { return m_attributes[i].value; }

    // A whole number as the writer writes it, an optional '-' and up to 18
    // digits, read as pugixml's as_int reads it (a number beyond int's range
    // gives the nearest limit). Anything else is not this form.
    static bool ParseInt(std::string_view text, int& value);

    // An attribute value from `at` (just past its opening quote) to its
    // closing quote, escapes undone (into `decoded` when there are any);
    // `at` ends past that quote. False off the form.
    static bool ReadValue(std::string_view line, std::size_t& at, std::string& decoded,
                          std::string_view& value);

private:
    struct Attribute {
        std::string_view name;
        std::string_view value;
    };

    int m_depth = 0;
    std::string_view m_name;
    bool m_end = false;
    bool m_empty = false;
    std::vector<Attribute> m_attributes;
    // One buffer per attribute position, kept from line to line; a deque, so
    // that growing it leaves the values already decoded where they are.
    std::deque<std::string> m_decoded;
};

} // namespace book
