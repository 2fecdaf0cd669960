#pragma once

#include "book/BookBuilder.h"
#include "book/CBook.h"
#include "book/XmlElementLine.h"

#include <memory>
#include <string>
#include <string_view>

namespace book {

// Reads a book's text written in exactly the form BookToXml writes, line by
// line, without building a document first: what the editor saved and what
// the undo history holds open in a fraction of the time. A text that strays
// from that form in any way (another writer's, or damaged) is left to the
// general reader, which gives the same book for every text read here.
class WrittenBookReader {
public:
    // What the `book` element says.
    struct BookRecord {
        int id = 0;
        std::string_view name;
        std::string_view author;
        int first = -1;
        bool complete = false;
    };

    // The declaration line the writer starts with.
    static constexpr std::string_view kDeclaration =
        "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"no\"?>";

    enum class Result {
        Read,      // `book` holds the book
        Refused,   // in the form, but not a book the rules accept: `reason` says why
        OtherForm, // not in the writer's form: read it with the general reader
    };

    static Result Read(std::string_view text, std::unique_ptr<CBook>& book, std::string& reason);

    // The record of an `item` line (depth 2, empty), with the general
    // reader's defaults for missing names and its first-of-each-name rule;
    // the record's texts view `line`. False when the line is not one.
    static bool ItemOf(const XmlElementLine& line, ItemRecord& record);
    // The same for an `action` line.
    static bool ActionOf(const XmlElementLine& line, ActionRecord& record);
    // The same for the `book` start line.
    static bool BookOf(const XmlElementLine& line, BookRecord& record);
    // The same for the `items` start line.
    static bool ItemsOf(const XmlElementLine& line, int& count, int& nextId);
    // The same for a `chapter` line.
    static bool ChapterOf(const XmlElementLine& line, int& index, std::string_view& name);
    // The same for the `extendinfos` line.
    static bool ExtendInfoOf(const XmlElementLine& line, std::string_view& value);
};

} // namespace book
