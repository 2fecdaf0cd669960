#pragma once

#include "book/CBook.h"
#include "editor/BookListEntry.h"

#include <optional>
#include <string>
#include <vector>

namespace editor {
class EditorEngine;
}

namespace publishing {

// One node of a published chapter whose text differs from the online copy.
struct ModifiedItem {
    int item = 0;           // the item index, the same in both books
    int chapter = 0;        // the item's chapter in the open book
    std::string onlineText; // the online copy's text, in the book's formatting
    std::string localText;  // the open book's text
};

// The last published chapter the list looks at: the entry's, 0 without one.
int LastPublishedChapterOf(const std::optional<editor::BookListEntry>& entry);

// The nodes of chapters up to `lastPublishedChapter` whose texts differ
// between `book` and `onlineCopy`, in the book's item order. First the
// online copy is brought to the book's formatting in place (every text
// stripped of its indent, and indented again where the book indents); then
// both sides are compared in that one normal form, so line breaks or an
// indent that only the formatting changed are no change. Nodes new in the
// book, nodes with an empty text on either side and story waits' settings
// are not listed. Empty without either book. `indentInEffect`: the book's
// "text_indent" is on and "align_center" off.
std::vector<ModifiedItem> ModifiedContent(const book::CBook* book, book::CBook* onlineCopy,
                                          int lastPublishedChapter, bool indentInEffect);
// The same with the indent setting read from the book.
std::vector<ModifiedItem> ModifiedContent(const book::CBook* book, book::CBook* onlineCopy,
                                          int lastPublishedChapter);

// Gives the engine's node `item` the text `text` as a normal edit (layout,
// local save with an undo snapshot). False when either book lacks the item
// or nothing is open.
bool UseModifiedText(editor::EditorEngine& engine, const book::CBook* onlineCopy, int item,
                     const std::string& text);

} // namespace publishing
