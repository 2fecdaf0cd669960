/*
 * Turns a book into one string, made of its XML followed by the stored first index, next id,
 * chapter count, each item's parent in list order, and both jump maps. Tests can then compare
 * books with a single string equality. FreshBookState parses a text first and renumbers its
 * chapters before taking the state.
 */
#include "tests/common/BookState.h"

#include "book/BookXml.h"

#include <sstream>

namespace testkit {

std::string BookState(const book::CBook& book) {
    std::ostringstream out;
    out << book::BookToXml(&book) << "first " << book.GetFirstIndex() << ", next id "
        << book.GetNextId() << ", chapters " << book.GetChapterCount() << "\nparents:";
    for (int position = 0; position < book.GetItemCount(); ++position) {
        const book::BookItem* item = book.GetItemAt(position);
        const book::BookItem* parent = book.GetParent(item);
        // Items are written in list position order as index<parent, with -1 for an item that has
        // no parent.
        out << ' ' << item->Index() << '<' << (parent != nullptr ? parent->Index() : -1);
    }
    out << "\njumps:";
    for (const auto& [source, target] : book.GetJumpMap()) {
        out << ' ' << source << '>' << target;
    }
    out << "\njumped to:";
    for (const auto& [target, sources] : book.GetReverseJumpMap()) {
        out << ' ' << target << '<';
        for (const int source : sources) {
            // Each source is followed by a comma, the last one included.
            out << source << ',';
        }
    }
    return out.str();
}

std::string FreshBookState(const std::string& text) {
    const std::unique_ptr<book::CBook> book = book::BookFromXml(text);
    if (!book) {
        return "";
    }
    // Renumbering changes the book, so FreshBookState and BookState on the same parsed book can
    // differ.
    book->RenumberChapters();
    return BookState(*book);
}

} // namespace testkit
