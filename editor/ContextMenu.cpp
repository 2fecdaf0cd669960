/*
 * Builds the story editor's node context menus as trees of labelled entries and picks which menu a
 * node gets. ChooseContextMenu sorts the node into a popup number using its proxy key, action,
 * item type, option count, story-wait marks and the book-list entry's type. BuildPopup turns that
 * number into entries built from the Item, Branches and New helpers. HasNoSuccessor then decides
 * whether the first submenu is relabelled from "新建" to "插入". Nothing is kept between calls.
 */
#include "editor/ContextMenu.h"

#include "editor/NodeKey.h"
#include "editor/WaitSettings.h"

namespace editor {

namespace {

MenuEntry Item(const char* label, Command command) {
    return {label, command, {}};
}

// Count must be 1 to 4, the size of the label table. Entry i carries AddBranch1 + i, so count 2
// yields AddBranch1 and AddBranch2; this relies on the branch commands having consecutive numbers.
MenuEntry Branches(int count) {
    static const char* const kLabels[] = {"1个选项", "2个选项", "3个选项", "4个选项"};
    MenuEntry branch{"分支", std::nullopt, {}};
    for (int i = 0; i < count; ++i) {
        branch.children.push_back(
            Item(kLabels[i], static_cast<Command>(static_cast<int>(Command::AddBranch1) + i)));
    }
    return branch;
}

MenuEntry New(std::vector<MenuEntry> children) {
    return {"新建", std::nullopt, std::move(children)};
}

} // namespace

std::vector<MenuEntry> BuildPopup(int popup) {
    const MenuEntry text = Item("文字", Command::AddText);
    const MenuEntry jump = Item("跳转", Command::AddJump);
    const MenuEntry chapterEnd = Item("章节结束", Command::AddChapterEnd);
    const MenuEntry branchEnd = Item("支线结束", Command::AddBranchEnd);
    const MenuEntry wait = Item("剧情等待", Command::AddStoryWait);
    const MenuEntry edit = Item("编辑", Command::EditNode);
    const MenuEntry remove = Item("删除(&D)", Command::DeleteNode);
    // Popups 2 and 3 offer only deletion, and 8 only new text, with no edit or delete. Popup 7
    // lacks chapter end, 18 lacks story wait, and 11 to 14 narrow the branch choice.
    switch (popup) {
    case 0:
        return {New({Branches(4), text, jump, chapterEnd, branchEnd, wait}), edit, remove};
    case 1:
        return {New({Branches(4), text, jump}), edit, remove};
    case 2:
    case 3:
        return {remove};
    case 4:
        return {New({text}), remove};
    case 7:
        return {New({Branches(4), text, jump, branchEnd, wait}), edit, remove};
    case 8:
        return {New({text})};
    case 11:
        return {New({Branches(3), text, jump}), edit, remove};
    case 12:
        return {New({Branches(2), text, jump}), edit, remove};
    case 13:
        return {New({Branches(1), text, jump}), edit, remove};
    case 14:
        return {New({text, jump}), edit, remove};
    case 17:
        return {New({text}), edit, remove};
    case 18:
        return {New({Branches(4), text, jump, chapterEnd, branchEnd}), edit, remove};
    default:
        return {};
    }
}

bool HasNoSuccessor(const book::CBook& book, const book::BookItem* item) {
    switch (book.GetActionType(item)) {
    case book::kActionNext:
        return book.GetNext(item) == nullptr;
    case book::kActionSelect:
        return book.GetSelectCount(item) == 0;
    case book::kActionJump:
        return book.GetJump(item) == nullptr;
    case book::kActionContinue:
        return book.GetContinue(item) == nullptr;
    default:
        return true;
    }
}

std::optional<ContextMenu> ChooseContextMenu(const book::CBook& book, int key,
                                             const std::optional<BookListEntry>& entry,
                                             bool chapterLocked) {
    using namespace book;
    ContextMenu menu;
    // A proxy box stands for its jumper's target; when the jumper has no target, there is no menu.
    if (IsProxyKey(key)) {
        if (book.GetJump(book.FindItem(JumperOf(key))) == nullptr) {
            return std::nullopt;
        }
        menu.popup = 3;
        menu.entries = BuildPopup(3);
        return menu;
    }
    const BookItem* item = book.FindItem(key);
    if (item == nullptr) {
        return std::nullopt;
    }
    const int action = item->Action();
    if (action == kActionBranchEnd) {
        menu.popup = 2;
    } else if (action == kActionContinue) {
        menu.popup = chapterLocked ? 8 : 4;
    } else if (action >= kActionNone && action <= kActionJump) {
        if (item->Type() == kItemOption) {
            menu.popup = 1;
            if (action == kActionSelect) {
                // Indexed by the option's present select count, which must be 0 to 4. The count
                // plus the largest branch size offered is always four: two options give popup 12,
                // which offers 1 or 2 more.
                static const int kByCount[] = {1, 11, 12, 13, 14};
                menu.popup = kByCount[item->SelectCount()];
            }
        } else {
            const BookItem* next = action == kActionNext ? item->Next() : nullptr;
            // A story wait on the node, or right after it along its next link, limits the
            // additions to text.
            if (IsStoryWait(item->Extend()) || (next != nullptr && IsStoryWait(next->Extend()))) {
                menu.popup = 17;
            } else if (!entry || entry->type != 0) {
                menu.popup = action == kActionSelect && item->SelectCount() > 0 ? 18 : 0;
            } else {
                menu.popup = 7;
            }
        }
    } else {
        return std::nullopt;
    }
    menu.entries = BuildPopup(menu.popup);
    // A node that already has a successor gets its first submenu relabelled "插入". Menus whose
    // first entry is not "新建", such as popup 2, are left alone, and popup 8 always keeps "新建".
    if (menu.popup != 3 && menu.popup != 8 && !HasNoSuccessor(book, item) &&
        !menu.entries.empty() && menu.entries.front().label == "新建") {
        menu.entries.front().label = "插入";
    }
    return menu;
}

} // namespace editor
