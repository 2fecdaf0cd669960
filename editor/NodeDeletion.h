#pragma once

#include "book/CBook.h"
#include "support/ui/MessageBox.h"
#include "support/ui/MessageDlg.h"

#include <string_view>

namespace editor {

// The rules for deleting one node (or one jump relation) from the tree: the
// checks with their messages, the confirmations, and how the node's
// followers are handed to its parent or deleted with it. Every refusal leaves
// the book unchanged.
class NodeDeletion {
public:
    NodeDeletion(book::CBook& book, ui::MessageBox& messages, ui::MessageDlg& confirmDialog);

    // Deletes the node or jump relation named by a node key. True when
    // something was deleted. With `silent`, the plain confirmation and the
    // message of the jump-target refusal are skipped (the refusal stays).
    bool DeleteNode(int key, bool silent);

private:
    bool DeleteJumpRelation(int jumper);
    bool Relink(book::BookItem* q, book::BookItem* parent, bool deleteAll);
    bool InheritText(book::BookItem* q, book::BookItem* next, book::BookItem* parent,
                     bool deleteAll);
    bool InheritBranch(book::BookItem* q, book::BookItem* parent, bool deleteAll);
    bool FollowersHoldJumpTarget(const book::BookItem* x) const;
    void RemoveDeleted(book::BookItem* q);
    bool IsWait(const book::BookItem* item) const;
    bool Refuse(std::string_view text);
    bool Confirm(std::string_view text);

    book::CBook& m_book;
    ui::MessageBox& m_messages;
    ui::MessageDlg& m_confirmDialog;
};

} // namespace editor
