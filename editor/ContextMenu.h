#pragma once

#include "book/CBook.h"
#include "editor/BookListEntry.h"
#include "editor/Command.h"

#include <optional>
#include <string>
#include <vector>

namespace editor {

// One entry of a node context menu: a command, or a submenu when `children`
// is not empty.
struct MenuEntry {
    std::string label;
    std::optional<Command> command;
    std::vector<MenuEntry> children;
};

// A node context menu: the popup of the menu resource it comes from and its
// entries (the first one, "新建" or "插入", holds the additions).
struct ContextMenu {
    int popup = -1;
    std::vector<MenuEntry> entries;
};

// The entries of popup `popup` of the node menus (0 to 4, 7, 8, 11 to 14,
// 17, 18), with "新建" as the first label; empty for any other number.
std::vector<MenuEntry> BuildPopup(int popup);

// Which menu a node offers (its locks already checked by the caller). `key`
// may be a proxy key; `chapterLocked` is IsChapterLocked of the node's
// chapter. Nothing for an unknown key or an item of an unknown action.
std::optional<ContextMenu> ChooseContextMenu(const book::CBook& book, int key,
                                             const std::optional<BookListEntry>& entry,
                                             bool chapterLocked);

// True when the item has nothing after it: action 0, 1 without next, 2
// without options, 4 without target, 5 without continue target, and any other
// action.
bool HasNoSuccessor(const book::CBook& book, const book::BookItem* item);

} // namespace editor
