#pragma once

#include "book/CBook.h"
#include "support/ui/MessageBox.h"

#include <string_view>
#include <vector>

namespace editor {

// The rules for growing the tree at one node p: what each addition refuses
// (with its message, leaving the book unchanged) and exactly which items it
// creates and how it relinks them. New items take the book's next ids in the
// order they are made, and p's chapter.
class NodeAddition {
public:
    NodeAddition(book::CBook& book, ui::MessageBox& messages);

    // A branch with `count` (1 to 4) new options after p; p's old next or
    // jump moves to option 1. The new options' indexes, or empty on refusal.
    std::vector<int> AddBranch(book::BookItem* p, int count);
    // A text node after p with the given extend (a story wait when it says
    // so), inserted between p and whatever followed p. Returns its index.
    int AddText(book::BookItem* p, std::string_view extend, bool indent);
    // Whether p may jump at all; refuses with its message otherwise.
    bool MayJump(const book::BookItem* p);
    // The item that the sentence number typed in the jump dialog names, if p
    // may jump there; refuses with its message otherwise.
    book::BookItem* JumpTarget(const book::BookItem* p, std::string_view typed);
    // A chapter end after p; p's old next becomes the next chapter's first
    // node. Its index, or -1 on refusal.
    int AddChapterEnd(book::BookItem* p);
    // A branch end after p. Its index, or -1 on refusal.
    int AddBranchEnd(book::BookItem* p);

private:
    bool Refuse(std::string_view text, ui::Icon icon = ui::Icon::None);

    book::CBook& m_book;
    ui::MessageBox& m_messages;
};

} // namespace editor
