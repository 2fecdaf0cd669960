#include "book/BookXml.h"

#include "book/BookBuilder.h"
#include "book/WrittenBookReader.h"
#include "support/core/PugiMemoryPool.h"

#include <algorithm>
#include <charconv>
#include <iterator>
#include <pugixml.hpp>
#include <string>

namespace book {

namespace {

const bool kPoolInstalled = core::InstallPugiMemoryPool();

constexpr const char* kSelectNames[kMaxSelects] = {"select_0", "select_1", "select_2", "select_3"};

// Compared in line: a library call per attribute name cost a tenth of the
// load. The first differing byte (at the latest `name`'s terminator) ends it.
inline bool NameIs(const char* name, std::string_view wanted) {
    for (std::size_t i = 0; i < wanted.size(); ++i) {
        if (name[i] != wanted[i]) {
            return false;
        }
    }
    return name[wanted.size()] == '\0';
}

// The record of an item element, read in one pass over its attributes
// instead of one search per name (with five names, the searches cost more
// than the parse). As with a search, the first of a repeated name counts.
ItemRecord ReadItem(const pugi::xml_node node) {
    ItemRecord read;
    FirstOfEachName first;
    for (pugi::xml_attribute a = node.first_attribute(); a; a = a.next_attribute()) {
        const char* name = a.name();
        if (NameIs(name, "index") && first(1)) {
            read.index = a.as_int(0);
        } else if (NameIs(name, "chapter") && first(2)) {
            read.chapter = a.as_int(0);
        } else if (NameIs(name, "type") && first(4)) {
            read.type = a.as_int(0);
        } else if (NameIs(name, "context") && first(8)) {
            read.context = a.value();
        } else if (NameIs(name, "extend") && first(16)) {
            read.extend = a.value();
        }
    }
    return read;
}

// The record of an action element, read in one pass like an item's.
ActionRecord ReadAction(const pugi::xml_node node) {
    ActionRecord read;
    FirstOfEachName first;
    for (pugi::xml_attribute a = node.first_attribute(); a; a = a.next_attribute()) {
        const char* name = a.name();
        if (NameIs(name, "type") && first(1)) {
            read.hasType = *a.value() != '\0';
            read.type = a.as_int();
        } else if (NameIs(name, "index") && first(2)) {
            read.index = a.as_int(0);
        } else if (NameIs(name, "next") && first(4)) {
            read.next = a.as_int(0);
        } else if (NameIs(name, "jump") && first(8)) {
            read.jump = a.as_int(0);
        } else if (NameIs(name, "continue") && first(16)) {
            read.continued = a.as_int(0);
        } else if (NameIs(name, "select") && first(32)) {
            read.selectCount = a.as_int(0);
        } else {
            for (int s = 0; s < kMaxSelects; ++s) {
                if (NameIs(name, kSelectNames[s]) && first(64u << s)) {
                    read.selects[s] = a.as_int(0);
                }
            }
        }
    }
    return read;
}

int IndexOf(const BookItem* item) {
    return item != nullptr ? item->Index() : -1;
}

// Writes the book's text straight from the book, in exactly the form
// pugixml gives a document of the same nodes (tab indentation, one node a
// line, `<x ... />` for a node without children, its escapes in attribute
// values). Building that document first and then saving it cost three times
// as much, on every save.
class XmlOut {
public:
    explicit XmlOut(std::string& out) : m_out(out) {}

    // `<name` at the given depth; attributes follow, then Close or Open.
    void Start(int depth, std::string_view name) {
        m_out.append(static_cast<std::size_t>(depth), '\t');
        m_out += '<';
        m_out += name;
    }
    // Ends a node without children.
    void Close() { m_out += " />\n"; }
    // Ends the start of a node with children.
    void Open() { m_out += ">\n"; }
    void End(int depth, std::string_view name) {
        m_out.append(static_cast<std::size_t>(depth), '\t');
        m_out += "</";
        m_out += name;
        m_out += ">\n";
    }

    void Attribute(std::string_view name, long long value) {
        char digits[24];
        const auto written = std::to_chars(std::begin(digits), std::end(digits), value).ptr;
        Name(name);
        m_out.append(digits, static_cast<std::size_t>(written - digits));
        m_out += '"';
    }
    void Attribute(std::string_view name, int value) {
        Attribute(name, static_cast<long long>(value));
    }
    // A text value ends at its first zero byte, as a C string would.
    void Attribute(std::string_view name, const std::string& value) {
        Name(name);
        Escaped(std::string_view(value.c_str()));
        m_out += '"';
    }
    void Literal(std::string_view name, std::string_view value) {
        Name(name);
        m_out += value;
        m_out += '"';
    }

private:
    void Name(std::string_view name) {
        m_out += ' ';
        m_out += name;
        m_out += "=\"";
    }

    // Attribute escapes: &, < and " by name, every byte below 32 as a
    // two-digit character reference; the rest (> and ' too) as it is.
    void Escaped(std::string_view text) {
        std::size_t run = 0;
        for (std::size_t i = 0; i < text.size(); ++i) {
            const auto c = static_cast<unsigned char>(text[i]);
            if (c >= 32 && c != '&' && c != '<' && c != '"') {
                continue;
            }
            m_out.append(text.data() + run, i - run);
            run = i + 1;
            switch (c) {
            case '&':
                m_out += "&amp;";
                break;
            case '<':
                m_out += "&lt;";
                break;
            case '"':
                m_out += "&quot;";
                break;
            default: {
                const char reference[] = {'&', '#', static_cast<char>('0' + c / 10),
                                          static_cast<char>('0' + c % 10), ';'};
                m_out.append(reference, sizeof reference);
                break;
            }
            }
        }
        m_out.append(text.data() + run, text.size() - run);
    }

    std::string& m_out;
};

} // namespace

std::string BookToXml(const CBook* book) {
    if (book == nullptr) {
        return {};
    }
    const int count = book->GetItemCount();
    // One allocation for the whole text instead of a dozen doublings, each a
    // copy into freshly mapped memory for a large book.
    std::size_t estimate = 512 + book->GetExtendInfo().size() * 2;
    for (int i = 0; i < count; ++i) {
        const BookItem* item = book->GetItemAt(i);
        estimate += 160 + (item->Context().size() + item->Extend().size()) * 5 / 4;
    }
    for (const auto& [number, name] : book->GetChapterNames()) {
        estimate += 48 + name.size() * 5 / 4;
    }
    std::string text;
    text.reserve(estimate);
    XmlOut xml(text);

    text += "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"no\"?>\n";
    xml.Start(0, "book");
    xml.Attribute("id", static_cast<long long>(book->GetId()));
    xml.Attribute("name", book->GetName());
    xml.Attribute("author", book->GetAuthor());
    xml.Attribute("first", book->GetFirstIndex());
    xml.Literal("complete", book->GetComplete() ? "true" : "false");
    xml.Open();

    xml.Start(1, "items");
    xml.Attribute("count", count);
    xml.Attribute("currentindex", book->GetNextId());
    if (count == 0) {
        xml.Close();
    } else {
        xml.Open();
        for (int i = 0; i < count; ++i) {
            const BookItem* item = book->GetItemAt(i);
            xml.Start(2, "item");
            xml.Attribute("index", item->Index());
            xml.Attribute("chapter", item->Chapter());
            xml.Attribute("type", item->Type());
            xml.Attribute("context", item->Context());
            xml.Attribute("extend", item->Extend());
            xml.Close();
        }
        xml.End(1, "items");
    }

    bool anyAction = false;
    for (int i = 0; i < count; ++i) {
        const BookItem* item = book->GetItemAt(i);
        const int type = item->Action();
        if (type == kActionNone) {
            continue;
        }
        if (!anyAction) {
            xml.Start(1, "actions");
            xml.Open();
            anyAction = true;
        }
        xml.Start(2, "action");
        xml.Attribute("index", item->Index());
        xml.Attribute("type", type);
        switch (type) {
        case kActionNext:
            xml.Attribute("next", IndexOf(item->Next()));
            break;
        case kActionSelect:
            xml.Attribute("select", item->SelectCount());
            for (int s = 0; s < item->SelectCount(); ++s) {
                xml.Attribute(kSelectNames[s], IndexOf(item->Select(s)));
            }
            break;
        case kActionJump:
            xml.Attribute("jump", IndexOf(item->Jump()));
            break;
        case kActionContinue:
            xml.Attribute("continue", IndexOf(item->Continue()));
            break;
        default:
            break;
        }
        xml.Close();
    }
    if (anyAction) {
        xml.End(1, "actions");
    } else {
        xml.Start(1, "actions");
        xml.Close();
    }

    const auto& chapterNames = book->GetChapterNames();
    xml.Start(1, "chapters");
    if (chapterNames.empty()) {
        xml.Close();
    } else {
        xml.Open();
        for (const auto& [number, name] : chapterNames) {
            xml.Start(2, "chapter");
            xml.Attribute("index", number);
            xml.Attribute("name", name);
            xml.Close();
        }
        xml.End(1, "chapters");
    }

    xml.Start(1, "extendinfos");
    xml.Attribute("extendinfo", book->GetExtendInfo());
    xml.Close();
    xml.End(0, "book");
    return text;
}

namespace {

// The general reader: any XML text, through pugixml's document.
std::unique_ptr<CBook> ReadDocument(std::string_view text, std::string& reason) {
    pugi::xml_document document;
    const pugi::xml_parse_result parsed =
        document.load_buffer(text.data(), text.size(), pugi::parse_default, pugi::encoding_utf8);
    if (!parsed) {
        reason = std::string("not well-formed XML: ") + parsed.description() + " at offset " +
                 std::to_string(parsed.offset);
        return nullptr;
    }
    const pugi::xml_node root = document.child("book");
    if (!root) {
        reason = "no \"book\" element";
        return nullptr;
    }
    BookBuilder builder(root.attribute("id").as_int(0), root.attribute("name").as_string(),
                        root.attribute("author").as_string(),
                        root.attribute("complete").as_bool(false),
                        root.attribute("first").as_int(-1));
    const pugi::xml_node items = root.child("items");
    if (!items) {
        reason = "no \"items\" element";
        return nullptr;
    }
    builder.BeginItems(items.attribute("count").as_int(0),
                       items.attribute("currentindex").as_int(0));
    for (const pugi::xml_node node : items.children()) {
        if (!builder.AddItem(ReadItem(node))) {
            reason = builder.Reason();
            return nullptr;
        }
    }
    builder.EndItems();
    for (const pugi::xml_node node : root.child("actions").children()) {
        if (!builder.AddAction(ReadAction(node))) {
            reason = builder.Reason();
            return nullptr;
        }
    }
    for (const pugi::xml_node node : root.child("chapters").children()) {
        builder.AddChapterName(node.attribute("index").as_int(0),
                               node.attribute("name").as_string());
    }
    if (const pugi::xml_node extendInfos = root.child("extendinfos")) {
        builder.SetExtendInfo(extendInfos.attribute("extendinfo").as_string());
    }
    return builder.Take();
}

} // namespace

std::unique_ptr<CBook> BookFromXml(std::string_view text, std::string* reason) {
    const auto terminator = text.find('\0');
    if (terminator != std::string_view::npos) {
        text = text.substr(0, terminator);
    }
    std::unique_ptr<CBook> book;
    std::string why;
    if (WrittenBookReader::Read(text, book, why) == WrittenBookReader::Result::Read) {
        return book;
    }
    // A refusal too goes to the general reader: a damaged text may also be
    // malformed further on, which is the reason it gives first.
    return BookFromXmlDocument(text, reason);
}

std::unique_ptr<CBook> BookFromXmlDocument(std::string_view text, std::string* reason) {
    const auto terminator = text.find('\0');
    if (terminator != std::string_view::npos) {
        text = text.substr(0, terminator);
    }
    std::string why;
    std::unique_ptr<CBook> book = ReadDocument(text, why);
    if (!book && reason != nullptr) {
        *reason = std::move(why);
    }
    return book;
}

} // namespace book
