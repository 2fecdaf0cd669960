#pragma once

#include "book/CBook.h"

#include <string>

namespace testkit {

// Everything a book holds, as text: its own XML text and what that does not
// show (the item list's order with each item's parent, the jump maps, the
// chapter count, the stored first index). Two books with the same state read
// and edit alike.
std::string BookState(const book::CBook& book);

// The state of the book `text` reads as, with its chapters numbered afresh
// (as the editor numbers every book it opens or restores); "" for a text
// that does not read.
std::string FreshBookState(const std::string& text);

} // namespace testkit
