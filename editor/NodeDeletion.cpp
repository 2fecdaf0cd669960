/*
 * Deletes one node of the book's tree, or the jump link shown by a proxy box, after the required
 * checks and confirmations. DeleteNode refuses jump targets and picks, by q's parent, either the
 * checkbox dialog (which also decides whether q's followers are deleted with it) or the plain
 * yes/no box. Relink then hands q's followers to its parent according to q's action, using
 * InheritText or InheritBranch. RemoveDeleted finally unhooks q and removes it. A refusal shows an
 * error box and returns false, which stops the command.
 */
#include "editor/NodeDeletion.h"

#include "editor/EditorEnvironment.h"
#include "editor/NodeKey.h"
#include "editor/WaitSettings.h"

#include <string>
#include <vector>

namespace editor {

namespace {

using book::BookItem;

constexpr const char* kWaitNeighbours = "剧情等待的前一节点和后一节点必须是文本节点";
constexpr const char* kConfirmPrefix = "请确认是否要删除节点，索引：";

// Returns the options of a select node in their order, as a copy, so callers can change the node's
// selects while walking them. It is empty for any other action.
std::vector<BookItem*> OptionsOf(const BookItem* item) {
    std::vector<BookItem*> options;
    if (item->Action() == book::kActionSelect) {
        for (int i = 0; i < item->SelectCount(); ++i) {
            options.push_back(item->Select(i));
        }
    }
    return options;
}

} // namespace

NodeDeletion::NodeDeletion(book::CBook& book, ui::MessageBox& messages,
                           ui::MessageDlg& confirmDialog)
    : m_book(book), m_messages(messages), m_confirmDialog(confirmDialog) {}

bool NodeDeletion::Refuse(std::string_view text) {
    m_messages.Show(text, kEditorCaption, ui::Icon::Error, ui::Buttons::Ok);
    return false;
}

bool NodeDeletion::Confirm(std::string_view text) {
    return m_messages.Show(text, kEditorCaption, ui::Icon::Question, ui::Buttons::YesNo) ==
           ui::Answer::Yes;
}

bool NodeDeletion::IsWait(const BookItem* item) const {
    // Counts as a story wait only when the item is non-null and still in the book, so a missing
    // parent or next can be passed in directly.
    return item != nullptr && m_book.Contains(item) && IsStoryWait(item->Extend());
}

bool NodeDeletion::DeleteNode(int key, bool silent) {
    // A proxy key names a jump relation rather than an item. The jumper's index is recovered from
    // it, and only its jump is removed.
    if (IsProxyKey(key)) {
        return DeleteJumpRelation(JumperOf(key));
    }
    BookItem* q = m_book.FindItem(key);
    if (q == nullptr) {
        return false;
    }

    // A node that some jump targets cannot be deleted. The message lists at most three jumpers as
    // 1-based numbers, followed by a trailing mark. With jumpers 4, 9, 15 and 20 it lists 5, 10
    // and 16, then stops at the fourth.
    if (m_book.IsJumpTarget(q)) {
        if (!silent) {
            const auto& jumpers = m_book.GetReverseJumpMap().at(q->Index());
            std::string list;
            int shown = 0;
            for (int jumper : jumpers) {
                if (shown == 3) {
                    list += "等";
                    break;
                }
                if (shown > 0) {
                    list += "、";
                }
                list += std::to_string(jumper + 1);
                ++shown;
            }
            Refuse("不允许删除，该节点是" + list + "节点的跳转节点，如欲删除，请取消跳转关系");
        }
        return false;
    }

    BookItem* parent = m_book.GetParent(q);
    const int action = q->Action();
    const int parentAction = m_book.GetActionType(parent);
    bool deleteAll = false;
    bool confirmed = false;
    // Runs the checkbox dialog. The checkbox state goes into deleteAll, and only result code 1
    // lets the deletion go ahead.
    auto askDeleteAll = [&]() {
        const ui::MessageDlgResult result = m_confirmDialog.Run(
            kEditorCaption, kConfirmPrefix + std::to_string(q->Index() + 1), "删除全部后续节点");
        deleteAll = result.checked;
        return result.code == 1;
    };
    // Under a branch parent, three cases use the checkbox dialog instead of the plain
    // confirmation: q is itself a branch with options, q is the parent's only option, or q is a
    // text or jump option with followers. In the last case the followers cannot pass to the branch
    // parent, so only deleting them all is accepted. Even that is refused when a follower holds or
    // is a jump target.
    if (parentAction == book::kActionSelect) {
        const bool textOrJump = action == book::kActionNext || action == book::kActionJump;
        if (action == book::kActionSelect && q->SelectCount() >= 1) {
            if (!askDeleteAll()) {
                return false;
            }
            confirmed = true;
        } else if (textOrJump && parent->SelectCount() == 1) {
            if (!askDeleteAll()) {
                return false;
            }
            confirmed = true;
        } else if (textOrJump && (q->Next() != nullptr || q->Jump() != nullptr)) {
            if (!askDeleteAll()) {
                return false;
            }
            if (!deleteAll) {
                return Refuse("删除失败，“普通”节点和“跳转”节点，不能被“分支”节点继承");
            }
            if (FollowersHoldJumpTarget(q)) {
                return Refuse("无法删除，后续节点中有被跳转节点，如欲删除，请先取消跳转关系！");
            }
            confirmed = true;
        }
    } else if (parentAction == book::kActionContinue) {
        // The first node of a chapter: the chapter end must keep leading into
        // a plain text.
        const BookItem* next = q->Action() == book::kActionNext ? q->Next() : nullptr;
        // The next node is examined only when q is a text. q may not go if its next is a branch
        // end, a chapter end or a story wait, or if q is a branch with options or a jump with a
        // target, since that follower would then sit right after the chapter end.
        const bool badNext =
            next != nullptr && (next->Action() == book::kActionBranchEnd ||
                                next->Action() == book::kActionContinue || IsWait(next));
        if ((action == book::kActionNext && badNext) ||
            (action == book::kActionSelect && q->SelectCount() >= 1) ||
            (action == book::kActionJump && q->Jump() != nullptr)) {
            return Refuse("删除失败，“章节结束”节点必须连接“普通”节点");
        }
    }

    // Cases already confirmed through the dialog skip the yes/no box, and so does silent. Relink
    // can still refuse after confirmation, and q is removed only when relinking succeeds.
    if (!confirmed && !silent && !Confirm(kConfirmPrefix + std::to_string(q->Index() + 1))) {
        return false;
    }
    if (!Relink(q, parent, deleteAll)) {
        return false;
    }
    RemoveDeleted(q);
    return true;
}

bool NodeDeletion::DeleteJumpRelation(int jumper) {
    // Removes only the jumper's jump link; the node itself stays. Returns false when there is no
    // target or when the user declines.
    BookItem* item = m_book.FindItem(jumper);
    const BookItem* target = m_book.GetJump(item);
    if (target == nullptr) {
        return false;
    }
    if (!Confirm("请确认是否要删除跳转节点，跳转关系：" + std::to_string(jumper + 1) + " -> " +
                 std::to_string(target->Index() + 1))) {
        return false;
    }
    // The jump node keeps action 4 without a target and becomes an open end.
    m_book.SetJump(item, nullptr);
    return true;
}

bool NodeDeletion::Relink(BookItem* q, BookItem* parent, bool deleteAll) {
    using namespace book;
    const int parentAction = m_book.GetActionType(parent);
    // Hands q's followers to its parent according to q's action. The story-wait rules are checked
    // first. A wait parent may not end up directly before a branch end or chapter end. A wait
    // following q is refused when q has no parent, when the parent is itself a wait, or when the
    // parent has a parent whose action is not a plain next.
    switch (q->Action()) {
    case kActionNext: {
        BookItem* next = q->Next();
        if (next != nullptr && IsWait(parent) &&
            (next->Action() == kActionBranchEnd || next->Action() == kActionContinue)) {
            return Refuse(kWaitNeighbours);
        }
        if (IsWait(next)) {
            const BookItem* grandParent = m_book.GetParent(parent);
            if (parent == nullptr || IsWait(parent) ||
                (grandParent != nullptr && grandParent->Action() != kActionNext)) {
                return Refuse(kWaitNeighbours);
            }
        }
        return InheritText(q, next, parent, deleteAll);
    }
    case kActionSelect:
        if (IsWait(parent) && q->SelectCount() >= 1) {
            return Refuse(kWaitNeighbours);
        }
        return InheritBranch(q, parent, deleteAll);
    case kActionContinue: {
        BookItem* target = q->Continue();
        if (parent == nullptr) {
            // A chapter end at the root: removing it would leave the book
            // without a first item, so it stays, whether or not a chapter
            // follows it.
            return Refuse("根节点不能删除");
        }
        // A following chapter is merged into the current one when the parent is a plain text.
        // Without a following chapter, the parent simply loses its next.
        if (target != nullptr && parentAction == kActionNext) {
            m_book.SetNext(parent, target); // the next chapter joins this one
        } else if (target == nullptr) {
            m_book.SetNext(parent, nullptr);
        }
        return true;
    }
    case kActionJump:
        // A jump with a target passes that target on to q's parent. The check looks at the
        // target's parent, or at the target itself when it has none, and refuses a branch, a
        // branch end or a chapter end there.
        if (BookItem* target = q->Jump()) {
            const BookItem* targetParent = m_book.GetParent(target);
            const BookItem* looked = targetParent != nullptr ? targetParent : target;
            const int lookedAction = looked->Action();
            if (lookedAction == kActionSelect || lookedAction == kActionBranchEnd ||
                lookedAction == kActionContinue) {
                return Refuse(kWaitNeighbours);
            }
            if (parent == nullptr) {
                return Refuse("根节点不能删除");
            }
            if (parentAction == kActionNext) {
                m_book.SetJump(parent, target);
            } else if (parentAction == kActionSelect) {
                // Under a branch with other options, the jump can only go together with its
                // subtree. With deleteAll, q's subtree is deleted and no jump is inherited.
                // Otherwise q is the only option, and the branch point becomes the jumper.
                if (!deleteAll && parent->SelectCount() > 1) {
                    return Refuse("“分支”节点包含还有其他“分支”，无法继承跳转节点");
                }
                m_book.RemoveSelect(parent, q);
                if (deleteAll) {
                    // DeleteSubtree takes q with it, which is why RemoveDeleted first checks
                    // Contains.
                    m_book.DeleteSubtree(q->Index());
                } else {
                    m_book.SetJump(parent, target);
                }
            }
            return true;
        }
        // A jump without a target falls through and is handled like a node with nothing after it.
        [[fallthrough]];
    default:
        // Nothing follows q: it is simply taken off its parent.
        if (parent == nullptr) {
            return Refuse("不能删除唯一节点");
        }
        if (parentAction == kActionNext || parentAction == kActionJump) {
            // A text or jump parent whose only follower was q becomes an item with kActionNone,
            // that is, an open end.
            m_book.SetActionType(parent, kActionNone);
        } else if (parentAction == kActionSelect) {
            m_book.RemoveSelect(parent, q);
        } else if (parentAction == kActionContinue) {
            m_book.SetContinue(parent, nullptr);
        }
        return true;
    }
}

bool NodeDeletion::InheritText(BookItem* q, BookItem* next, BookItem* parent, bool deleteAll) {
    using namespace book;
    if (parent == nullptr) {
        // Without a parent, only an ordinary next may take q's place. A branch end, jump or
        // chapter end as that next is refused.
        if (next != nullptr && next->Action() != kActionBranchEnd &&
            next->Action() != kActionJump && next->Action() != kActionContinue) {
            const bool isRoot = m_book.GetFirstIndex() == q->Index();
            m_book.SetNext(q, nullptr);
            // Only the root hands over the first place; a node that no link
            // reaches leaves its successor where it was (unreached too).
            if (isRoot) {
                m_book.SetFirstIndex(next->Index());
            }
            return true;
        }
        return Refuse("当前节点不能删除");
    }
    switch (parent->Action()) {
    case kActionNext:
        if (next == nullptr) {
            m_book.SetNext(parent, nullptr);
            return true;
        }
        // An option, being a branch's child, may not lead straight into a chapter end or a branch
        // end. AddBranch enforces the same rule.
        if ((next->Action() == kActionContinue || next->Action() == kActionBranchEnd) &&
            parent->Type() == kItemOption) {
            return Refuse("删除失败，“分支”结点后不可以继承“后续”和“支线结束”两种结点!");
        }
        m_book.SetNext(parent, next);
        return true;
    case kActionContinue:
        // Under a chapter end, q's next becomes the next chapter's first node. Two chapter ends in
        // a row are refused.
        if (next != nullptr && next->Action() == kActionContinue) {
            return Refuse("当前节点的子节点和父节点都是后续节点，不能被删除");
        }
        m_book.SetContinue(parent, next);
        return true;
    case kActionSelect:
        // Under a branch, deleteAll removes q and deletes its followers. Otherwise q must be the
        // branch's only option, and the branch point then continues to q's next as a text.
        if (deleteAll || parent->SelectCount() < 2) {
            m_book.RemoveSelect(parent, q);
            if (deleteAll) {
                if (next != nullptr) {
                    m_book.DeleteSubtree(next->Index());
                }
            } else {
                // The branch point, left without options, continues straight on.
                m_book.SetNext(parent, next);
            }
            return true;
        }
        return Refuse("错误的操作！");
    default:
        return Refuse("非法操作！");
    }
}

bool NodeDeletion::InheritBranch(BookItem* q, BookItem* parent, bool deleteAll) {
    using namespace book;
    // q's options move up to the parent according to the parent's action. Under a text parent they
    // are detached from q and re-added to the parent, which then becomes the branch point. Under a
    // chapter end they are only detached, and InheritText, given no next, clears the chapter end's
    // continue link.
    const std::vector<BookItem*> options = OptionsOf(q);
    const int count = static_cast<int>(options.size());
    if (parent == nullptr) {
        return Refuse("当前节点不能删除");
    }
    switch (parent->Action()) {
    case kActionNext:
        if (count == 0) {
            m_book.SetNext(parent, nullptr);
            return true;
        }
        for (BookItem* option : options) {
            m_book.RemoveSelect(q, option);
        }
        for (BookItem* option : options) {
            m_book.AddSelect(parent, option); // the parent becomes the branch point
        }
        return true;
    case kActionContinue:
        for (BookItem* option : options) {
            m_book.RemoveSelect(q, option);
        }
        return InheritText(q, nullptr, parent, true);
    case kActionSelect:
        if (deleteAll) {
            m_book.RemoveSelect(parent, q);
            for (BookItem* option : options) {
                m_book.DeleteSubtree(option->Index());
            }
            return true;
        }
        // q gives up its own place, so the parent ends with SelectCount + count - 1 options. For
        // example, a parent with 3 options deleting one that has 2 options ends with 4, and that
        // total must not exceed kMaxSelects.
        if (parent->SelectCount() + count - 1 > kMaxSelects) {
            return Refuse("节点删除失败，子节点数量过多，不能被父节点继承");
        }
        m_book.RemoveSelect(parent, q);
        for (BookItem* option : options) {
            m_book.RemoveSelect(q, option);
            m_book.AddSelect(parent, option); // q's options join the parent's at the end
        }
        return true;
    default:
        // Any other parent action relinks nothing; q is still removed afterwards.
        return true;
    }
}

bool NodeDeletion::FollowersHoldJumpTarget(const BookItem* x) const {
    // Walks q and its branch options depth-first with an explicit stack. It returns true for any
    // jump with a target and for a text whose next is a jump target. Next links are not followed,
    // so nodes further down a text chain are never visited.
    std::vector<const BookItem*> pending{x};
    while (!pending.empty()) {
        const BookItem* item = pending.back();
        pending.pop_back();
        switch (item->Action()) {
        case book::kActionJump:
            if (item->Jump() != nullptr) {
                return true;
            }
            break;
        case book::kActionSelect:
            for (int i = 0; i < item->SelectCount(); ++i) {
                pending.push_back(item->Select(i));
            }
            break;
        case book::kActionNext:
            // Only the next node itself is looked at, not what follows it.
            if (item->Next() != nullptr && m_book.IsJumpTarget(item->Next())) {
                return true;
            }
            break;
        default:
            break;
        }
    }
    return false;
}

// Takes q out of the book once its followers have been handed on. Whatever
// still points at q (its own jump registration, a parent link the relinking
// did not replace, followers nobody took) is let go first, so no link of the
// book leads to an item that is no longer in it.
void NodeDeletion::RemoveDeleted(BookItem* q) {
    using namespace book;
    if (!m_book.Contains(q)) {
        return; // deleted with its subtree already
    }
    if (q->Action() == kActionJump) {
        m_book.SetJump(q, nullptr);
    }
    // The parent link is cleared only while it still points at q, because relinking may already
    // have given the parent a new follower.
    if (BookItem* parent = m_book.GetParent(q)) {
        if (parent->Action() == kActionNext && parent->Next() == q) {
            m_book.SetNext(parent, nullptr);
        } else if (parent->Action() == kActionSelect && m_book.FindSelect(parent, q) >= 0) {
            m_book.RemoveSelect(parent, q);
        } else if (parent->Action() == kActionContinue && parent->Continue() == q) {
            m_book.SetContinue(parent, nullptr);
        }
    }
    // Followers are unhooked only while they still name q as their parent. A follower already
    // handed to the parent keeps its new link.
    switch (q->Action()) {
    case kActionNext:
        if (q->Next() != nullptr && q->Next()->Parent() == q) {
            m_book.SetNext(q, nullptr);
        }
        break;
    case kActionSelect:
        for (BookItem* option : OptionsOf(q)) {
            if (option->Parent() == q) {
                m_book.RemoveSelect(q, option);
            }
        }
        break;
    case kActionContinue:
        if (q->Continue() != nullptr && q->Continue()->Parent() == q) {
            m_book.SetContinue(q, nullptr);
        }
        break;
    default:
        break;
    }
    // All links that lead to q are gone at this point, so it can be removed from the book.
    m_book.RemoveItem(q->Index());
}

} // namespace editor
