#pragma once

#include "book/CBook.h"

#include <string_view>
#include <vector>

namespace book {

// Takes a book back to an earlier text of it by reading only the lines where
// that text and the book's own text differ, instead of the whole text: one
// edit changes a few lines of a text of megabytes.
//
// Both texts are in the writer's form (BookToXml), and the book is what its
// own text reads as. Afterwards the book is what the earlier text reads as
// (BookFromXml) once its chapters are numbered afresh (RenumberChapters),
// which the caller does when the structure revision moved; items that stay
// keep their addresses.
class BookRewind {
public:
    enum class Result {
        Applied,     // the book is the earlier one
        Untouched,   // a change beyond what is read here: nothing was changed
        PartChanged, // failed part-way: the book must be replaced from the text
    };

    // `earlierLines`: lines of the earlier text its counterpart may lack;
    // `currentLines`: lines of the book's own text the earlier may lack (both
    // without line ends; a line in both is passed over). `earlierText`: the
    // whole earlier text, for the order of the items when items come or go.
    static Result Apply(CBook& book, const std::vector<std::string_view>& earlierLines,
                        const std::vector<std::string_view>& currentLines,
                        std::string_view earlierText);
};

} // namespace book
