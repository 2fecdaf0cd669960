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
std::unique_ptr<CBook> BookFromXml(std::string_view text, std::string* reason = nullptr);

} // namespace book
