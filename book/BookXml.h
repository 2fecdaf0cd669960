#pragma once

#include "book/CBook.h"

#include <memory>
#include <string>
#include <string_view>

namespace book {

// The book's one serialised form: UTF-8 XML, tab-indented, one element per
// line. A null book gives "".
std::string BookToXml(const CBook* book);

// Builds a new book from its XML text, read up to the first zero byte. Null
// when the text is not XML, lacks the "book" or "items" element, has an item
// index outside [0, currentindex), or has an action or option naming no item
// or an option that cannot be added. Everything else is tolerated. When
// `reason` is given, a refusal puts a one-line explanation there.
//
// A text in exactly the writer's form is read line by line; any other (and
// one that reading refuses) goes through a general XML parser
// (BookFromXmlDocument), with the same result.
std::unique_ptr<CBook> BookFromXml(std::string_view text, std::string* reason = nullptr);

// The general reader alone: any XML text, through pugixml's document. What
// BookFromXml gives for every text; the two are compared in the tests.
std::unique_ptr<CBook> BookFromXmlDocument(std::string_view text, std::string* reason = nullptr);

} // namespace book
