/*
 * Keeps a book's items, their action links and their chapter data in one object. Items live in
 * blocks that the book allocates and never moves, so a pointer stays readable after its item is
 * removed. The list m_items holds items in order. A removal leaves a null hole there, and
 * CompactItems squeezes the holes out before any call that counts by position. The index map
 * decides membership: the per-item getters and setters check Contains, so a removed item yields
 * -1, an empty string or null. Next, option and continue targets carry a parent back-link, while
 * jumps are kept by index in a forward map and a reverse map instead.
 */
#include "book/CBook.h"

#include <algorithm>
#include <atomic>
#include <unordered_set>
#include <utility>

namespace book {

namespace {

// Books are made on more than one thread (the loaders), each with its own
// number.
std::atomic<std::uint64_t> g_nextSerial{1};

} // namespace

// Only the distinctness of serials matters, so a relaxed fetch_add is enough; each book takes the
// next value once, starting at 1.
CBook::CBook(std::int64_t id, std::string_view name, std::string_view author)
    : m_serial(g_nextSerial.fetch_add(1, std::memory_order_relaxed)), m_id(id), m_name(name),
      m_author(author) {}

CBook::~CBook() = default;

bool CBook::SetName(std::string_view name) {
    m_name = name;
    return true;
}

bool CBook::SetExtendInfo(std::string_view text) {
    m_extendInfo = text;
    return true;
}

// Const because it changes only the list's layout, not the items in it. It drops the null holes
// left by RemoveItem and renumbers m_slot so that m_items[item->m_slot] == item holds again: [A,
// null, B] becomes [A, B], and B's slot goes from 2 to 1.
void CBook::CompactItems() const {
    if (m_holes == 0) {
        return;
    }
    std::erase_if(m_items, [](const BookItem* item) { return item == nullptr; });
    for (std::size_t i = 0; i < m_items.size(); ++i) {
        m_items[i]->m_slot = i;
    }
    m_holes = 0;
}

void CBook::ReserveItems(int count) {
    // The count comes from a file: it only ever saves reallocations, and a
    // damaged one must not take memory the items themselves do not.
    constexpr int kMostReserved = 1 << 20;
    // Counts of zero, below zero or above 1048576 reserve nothing. For example, a count of 300
    // makes the next NewItem allocate one block of 300 items, while 500000 still reserves list
    // space but caps that block at 65536.
    if (count > 0 && count <= kMostReserved) {
        m_items.reserve(static_cast<std::size_t>(count));
        // The next block holds them all, up to a size that a damaged count
        // cannot make much larger than the list itself.
        constexpr int kLargestReservedBlock = 1 << 16;
        m_reservedBlock = static_cast<std::size_t>(std::min(count, kLargestReservedBlock));
    }
}

// Compacts first so the size test counts only live items. Succeeds only when indexes names every
// live item exactly once, and changes nothing when it fails. A book that ever received a duplicate
// index is refused outright.
bool CBook::ReorderItems(const std::vector<int>& indexes) {
    CompactItems();
    if (m_hasDuplicateIndexes || indexes.size() != m_items.size()) {
        return false;
    }
    std::vector<BookItem*> ordered;
    ordered.reserve(indexes.size());
    for (const int index : indexes) {
        BookItem* item = FindItem(index);
        // An index named twice finds the same item twice; the slot check
        // below catches it.
        if (item == nullptr) {
            return false;
        }
        ordered.push_back(item);
    }
    // Every found item is live and its m_slot is its position, so the slot serves as an identity.
    // With items indexed 5, 7 and 9, the list {9, 9, 7} fails on the second 9, while {9, 5, 7}
    // passes and reorders them.
    std::vector<bool> placed(m_items.size(), false);
    for (BookItem* item : ordered) {
        if (placed[item->m_slot]) {
            return false;
        }
        placed[item->m_slot] = true;
    }
    // The new positions become the slots, keeping m_slot in step with the list.
    m_items = std::move(ordered);
    for (std::size_t i = 0; i < m_items.size(); ++i) {
        m_items[i]->m_slot = i;
    }
    Touch();
    return true;
}

// RemoveItem counts each hole once, so this gives the live count without compacting.
int CBook::GetItemCount() const {
    return static_cast<int>(m_items.size() - m_holes);
}

// Positions count live items only, hence the compaction; a removal shifts the position of every
// later item.
BookItem* CBook::GetItemAt(int position) const {
    CompactItems();
    if (position < 0 || position >= static_cast<int>(m_items.size())) {
        return nullptr;
    }
    return m_items[static_cast<std::size_t>(position)];
}

BookItem* CBook::FindItem(int index) const {
    return m_indexMap.Find(index);
}

// Membership means the index map gives back this very pointer. A removed item, or one whose index
// maps to a different item, fails even though its memory is still readable.
bool CBook::Contains(const BookItem* item) const {
    return item != nullptr && FindItem(item->m_index) == item;
}

// This getter and the ones below give -1, an empty string or null for any item not in the book.
int CBook::GetIndex(const BookItem* item) const {
    return Contains(item) ? item->m_index : -1;
}

int CBook::GetChapter(const BookItem* item) const {
    return Contains(item) ? item->m_chapter : -1;
}

int CBook::GetType(const BookItem* item) const {
    return Contains(item) ? item->m_type : -1;
}

std::string CBook::GetText(const BookItem* item) const {
    return Contains(item) ? item->m_context : std::string();
}

std::string CBook::GetExtend(const BookItem* item) const {
    return Contains(item) ? item->m_extend : std::string();
}

BookItem* CBook::GetParent(const BookItem* item) const {
    return Contains(item) ? item->m_parent : nullptr;
}

int CBook::GetActionType(const BookItem* item) const {
    return Contains(item) ? item->m_actionType : -1;
}

// The target is reported only while the action type matches; GetJump and GetContinue below follow
// the same rule.
BookItem* CBook::GetNext(const BookItem* item) const {
    return Contains(item) && item->m_actionType == kActionNext ? item->m_next : nullptr;
}

// -1 covers both a non-member and an item that is not a select, so GetSelect rejects every
// position for such an item and FindSelect finds nothing.
int CBook::GetSelectCount(const BookItem* item) const {
    return Contains(item) && item->m_actionType == kActionSelect ? item->m_selectCount : -1;
}

BookItem* CBook::GetSelect(const BookItem* item, int position) const {
    if (GetSelectCount(item) <= position || position < 0) {
        return nullptr;
    }
    return item->Select(position);
}

int CBook::FindSelect(const BookItem* item, const BookItem* option) const {
    const int count = GetSelectCount(item);
    for (int i = 0; i < count; ++i) {
        if (option != nullptr && item->Select(i) == option) {
            return i;
        }
    }
    return -1;
}

BookItem* CBook::GetJump(const BookItem* item) const {
    return Contains(item) && item->m_actionType == kActionJump ? item->m_jump : nullptr;
}

BookItem* CBook::GetContinue(const BookItem* item) const {
    return Contains(item) && item->m_actionType == kActionContinue ? item->m_continue : nullptr;
}

// UnregisterJump drops a target's entry once its last source goes, so an entry means at least one
// jump still aims here.
bool CBook::IsJumpTarget(const BookItem* item) const {
    return Contains(item) && m_reverseJumpMap.contains(item->m_index);
}

// A bump allocator: items come from the last block and are never freed singly or moved. A full
// block starts a new one, sized once by a pending ReserveItems and otherwise by m_nextBlockSize.
// That size doubles after each such use, up to 4096, and a reserved block does not advance the
// doubling.
BookItem* CBook::NewItem() {
    if (m_blockUsed == m_blockSize) {
        constexpr std::size_t kLargestUsualBlock = 4096;
        std::size_t size = m_nextBlockSize;
        if (m_reservedBlock > 0) {
            size = std::exchange(m_reservedBlock, 0);
        } else {
            m_nextBlockSize = std::min(2 * m_nextBlockSize, kLargestUsualBlock);
        }
        m_blocks.push_back(std::unique_ptr<BookItem[]>(new BookItem[size]));
        m_blockSize = size;
        m_blockUsed = 0;
    }
    return &m_blocks.back()[m_blockUsed++];
}

// The requested index is kept only inside [0, m_nextId); anything else takes a fresh one. With
// m_nextId at 10, a request of 3 gives 3, while 12 or -1 gives 10 and moves m_nextId to 11.
BookItem* CBook::CreateItem(std::string_view text, int type, int requestedIndex, int chapter) {
    Touch();
    BookItem* item = NewItem();
    item->m_context = text;
    item->m_type = type;
    item->m_chapter = chapter;
    if (requestedIndex >= 0 && requestedIndex < m_nextId) {
        item->m_index = requestedIndex;
    } else {
        item->m_index = m_nextId++;
    }
    item->m_slot = m_items.size();
    // A refused insert means the index is already taken. The item is still listed, and the flag,
    // which stays set, makes ReorderItems refuse and RemoveItem search the list by index.
    if (!m_indexMap.Insert(item->m_index, item, m_items.size() + 1)) {
        m_hasDuplicateIndexes = true;
    }
    m_items.push_back(item);
    return item;
}

bool CBook::SetText(BookItem* item, std::string_view text) {
    if (!Contains(item)) {
        return false;
    }
    item->m_context = text;
    return true;
}

bool CBook::SetExtend(BookItem* item, std::string_view text) {
    if (!Contains(item)) {
        return false;
    }
    item->m_extend = text;
    return true;
}

bool CBook::SetChapter(BookItem* item, int chapter) {
    Touch();
    if (!Contains(item)) {
        return false;
    }
    item->m_chapter = chapter;
    return true;
}

// Keeping the same type keeps the current targets. Changing the type first undoes the old action:
// the old next, option or continue targets lose their parent link, and a jump leaves the jump
// maps. Switching a select with options A and B to next leaves A and B without a parent and the
// item with no targets.
bool CBook::SetActionType(BookItem* item, int type) {
    Touch();
    if (!Contains(item)) {
        return false;
    }
    if (item->m_actionType == type) {
        if (type == kActionJump) {
            // The pointer stays: SetJump registers the new target right after.
            UnregisterJump(item);
        }
        return true;
    }
    switch (item->m_actionType) {
    case kActionNext:
        if (item->m_next != nullptr) {
            item->m_next->m_parent = nullptr;
        }
        break;
    case kActionSelect:
        for (int i = 0; i < item->m_selectCount; ++i) {
            item->Select(i)->m_parent = nullptr;
        }
        break;
    case kActionJump:
        UnregisterJump(item);
        break;
    case kActionContinue:
        if (item->m_continue != nullptr) {
            item->m_continue->m_parent = nullptr;
        }
        break;
    default:
        break;
    }
    item->ClearActionFields();
    item->m_actionType = type;
    return true;
}

// A null target only unlinks the current next item and leaves the action type as it is. A real
// target converts the item to next first, which undoes any other action it had.
bool CBook::SetNext(BookItem* item, BookItem* target) {
    Touch();
    if (!Contains(item)) {
        return false;
    }
    if (target == nullptr) {
        if (item->m_next != nullptr) {
            item->m_next->m_parent = nullptr;
            item->m_next = nullptr;
        }
        return true;
    }
    if (!Contains(target)) {
        return false;
    }
    SetActionType(item, kActionNext);
    item->m_next = target;
    target->m_parent = item;
    return true;
}

// Mirrors SetNext for the continue link, which RenumberChapters treats as the start of a new
// chapter.
bool CBook::SetContinue(BookItem* item, BookItem* target) {
    Touch();
    if (!Contains(item)) {
        return false;
    }
    if (target == nullptr) {
        if (item->m_continue != nullptr) {
            item->m_continue->m_parent = nullptr;
            item->m_continue = nullptr;
        }
        return true;
    }
    if (!Contains(target)) {
        return false;
    }
    SetActionType(item, kActionContinue);
    item->m_continue = target;
    target->m_parent = item;
    return true;
}

// The conversion to select happens before the limit and duplicate checks. A refused option
// therefore still leaves the item a select, with its earlier action undone. Options are capped at
// kMaxSelects, and each may appear only once.
bool CBook::AddSelect(BookItem* item, BookItem* option) {
    Touch();
    if (!Contains(item) || !Contains(option)) {
        return false;
    }
    SetActionType(item, kActionSelect);
    if (item->m_selectCount >= kMaxSelects || FindSelect(item, option) >= 0) {
        return false;
    }
    item->m_selects[static_cast<std::size_t>(item->m_selectCount++)] = option;
    option->m_parent = item;
    return true;
}

bool CBook::RemoveSelect(BookItem* item, BookItem* option) {
    Touch();
    if (!Contains(item) || !Contains(option) || item->m_actionType != kActionSelect) {
        return false;
    }
    const int position = FindSelect(item, option);
    if (position < 0) {
        return false;
    }
    auto& selects = item->m_selects;
    // Later options shift down to keep their order: removing B from [A, B, C] gives [A, C], and
    // the freed last entry is set to null.
    std::move(selects.begin() + position + 1, selects.begin() + item->m_selectCount,
              selects.begin() + position);
    selects[static_cast<std::size_t>(--item->m_selectCount)] = nullptr;
    option->m_parent = nullptr;
    return true;
}

// Unlike next and continue, a jump target gets no parent link; RegisterJump tracks it by index
// instead. A null target clears the pointer and the map entry but keeps the jump type.
bool CBook::SetJump(BookItem* item, BookItem* target) {
    Touch();
    if (!Contains(item)) {
        return false;
    }
    if (target == nullptr) {
        if (item->m_jump != nullptr) {
            item->m_jump = nullptr;
            UnregisterJump(item);
        }
        return true;
    }
    if (!Contains(target)) {
        return false;
    }
    SetActionType(item, kActionJump);
    item->m_jump = target;
    RegisterJump(item, target);
    return true;
}

// Unregistering first keeps each source in at most one reverse set, so retargeting a jump moves it
// rather than leaving a stale entry.
void CBook::RegisterJump(BookItem* source, BookItem* target) {
    UnregisterJump(source);
    m_jumpMap[source->m_index] = target->m_index;
    m_reverseJumpMap[target->m_index].insert(source->m_index);
}

// Emptied sets are erased so that IsJumpTarget turns false when the last jump to a target goes.
void CBook::UnregisterJump(BookItem* source) {
    const auto it = m_jumpMap.find(source->m_index);
    if (it == m_jumpMap.end()) {
        return;
    }
    const auto reverse = m_reverseJumpMap.find(it->second);
    if (reverse != m_reverseJumpMap.end()) {
        reverse->second.erase(source->m_index);
        if (reverse->second.empty()) {
            m_reverseJumpMap.erase(reverse);
        }
    }
    m_jumpMap.erase(it);
}

// Undoes the link through the setter that matches the parent's current action type, so the
// parent's option order and jump maps are updated as well.
void CBook::ReleaseFromParent(BookItem* item) {
    BookItem* parent = item->m_parent;
    if (parent == nullptr) {
        return;
    }
    switch (parent->m_actionType) {
    case kActionNext:
        SetNext(parent, nullptr);
        break;
    case kActionSelect:
        RemoveSelect(parent, item);
        break;
    case kActionJump:
        SetJump(parent, nullptr);
        break;
    case kActionContinue:
        SetContinue(parent, nullptr);
        break;
    default:
        break;
    }
}

// Deletes the item with this index and everything reached from it through next, option and
// continue links. Jumps are not followed, but jumps out of or into any deleted item are cleared.
// An unknown index does nothing, and the seen set collects a shared or cyclic item once.
void CBook::DeleteSubtree(int index) {
    Touch();
    BookItem* top = FindItem(index);
    if (top == nullptr) {
        return;
    }
    // Children are deleted before their parent, options in order, as a
    // recursive walk would; done with an explicit stack because long chains of
    // next links would overflow the call stack.
    std::vector<BookItem*> order;
    std::vector<BookItem*> stack{top};
    std::unordered_set<const BookItem*> seen{top};
    auto push = [&](BookItem* child) {
        if (child != nullptr && seen.insert(child).second) {
            stack.push_back(child);
        }
    };
    while (!stack.empty()) {
        BookItem* item = stack.back();
        stack.pop_back();
        order.push_back(item);
        switch (item->m_actionType) {
        case kActionNext:
            push(item->m_next);
            break;
        case kActionSelect:
            for (int i = 0; i < item->m_selectCount; ++i) {
                push(item->Select(i));
            }
            break;
        case kActionContinue:
            push(item->m_continue);
            break;
        default:
            break;
        }
    }
    // Pre-order with children pushed first-to-last, reversed, is post-order
    // with children first-to-last.
    for (auto it = order.rbegin(); it != order.rend(); ++it) {
        // For a top item T whose next is A, where A is a select of B then C, the collection order
        // is T, A, C, B, and deletion runs B, C, A, T.
        BookItem* item = *it;
        // An item that was reached but is no longer in the book, or is not the one its index maps
        // to, is skipped.
        if (!Contains(item)) {
            continue;
        }
        if (item->m_actionType == kActionJump) {
            SetJump(item, nullptr);
        }
        const auto reverse = m_reverseJumpMap.find(item->m_index);
        if (reverse != m_reverseJumpMap.end()) {
            // Copied because each SetJump unregisters its source and so edits this very set.
            const std::set<int> sources = reverse->second;
            for (int source : sources) {
                SetJump(FindItem(source), nullptr);
            }
            // Drops the entry even when a source index finds no item, since SetJump on null
            // changes nothing.
            m_reverseJumpMap.erase(item->m_index);
        }
        ReleaseFromParent(item);
        RemoveItem(item->m_index);
    }
}

// Removal leaves a null hole instead of erasing, so other items keep their slots. The item stays
// in its block, so old pointers fail Contains rather than dangle. An unknown index does nothing.
void CBook::RemoveItem(int index) {
    Touch();
    BookItem* mapped = m_indexMap.Erase(index);
    if (mapped == nullptr) {
        return;
    }
    BookItem** slot = nullptr;
    // CreateItem, ReorderItems and CompactItems keep slots exact, and holes shift nothing, so
    // without duplicates the mapped item's slot is its place in the list.
    if (!m_hasDuplicateIndexes) {
        slot = &m_items[mapped->m_slot];
    } else {
        // An earlier item replaced under the same index may come first in the
        // list; the first one with this index is the one taken out.
        for (auto& item : m_items) {
            if (item && item->m_index == index) {
                slot = &item;
                break;
            }
        }
    }
    if (slot != nullptr && *slot != nullptr) {
        *slot = nullptr; // the item itself stays in its block
        ++m_holes;
    }
}

// Returns the cached index when one is set. Otherwise it caches the index of the first listed item
// that has no parent or is not the item its index maps to. Gives -1, uncached, when no item
// qualifies.
int CBook::GetFirstIndex() const {
    if (m_firstIndex >= 0) {
        return m_firstIndex;
    }
    for (const auto& item : m_items) {
        if (item && (item->m_parent == nullptr || FindItem(item->m_index) != item)) {
            m_firstIndex = item->m_index;
            return m_firstIndex;
        }
    }
    return -1;
}

// Only an index that finds an item is accepted.
bool CBook::SetFirstIndex(int index) {
    Touch();
    if (FindItem(index) == nullptr) {
        return false;
    }
    m_firstIndex = index;
    return true;
}

std::string CBook::GetChapterName(int chapter) const {
    const auto it = m_chapterNames.find(chapter);
    return it == m_chapterNames.end() ? std::string() : it->second;
}

// Names are allowed only for chapters that the last RenumberChapters counted.
bool CBook::SetChapterName(int chapter, std::string_view name) {
    if (chapter < 0 || chapter >= m_chapterCount) {
        return false;
    }
    m_chapterNames[chapter] = std::string(name);
    return true;
}

// Numbers chapters from the first item. The chapter grows by one after each continue link, options
// inherit their branch's chapter, and each item is numbered once, on its first depth-first visit,
// with options taken in order. For A next B, B continue C, C next D, items A and B get 0, C and D
// get 1, and the count becomes 2. Unreached items keep their old chapter, and names beyond the new
// count are dropped.
void CBook::RenumberChapters() {
    Touch();
    m_chapterCount = 0;
    struct Pending {
        BookItem* item;
        int chapter;
    };
    std::vector<Pending> stack;
    if (BookItem* first = FindItem(GetFirstIndex())) {
        stack.push_back({first, 0});
    }
    // Items seen, by index: a slot per index for the usual dense indexes,
    // and a set for the rest (indexes beyond them, or an item whose index
    // another one already holds).
    const std::size_t dense =
        std::min(static_cast<std::size_t>(std::max(m_nextId, 0)), 8 * m_items.size() + 4096);
    // For example, 100 items with m_nextId 500 get 500 slots, while a damaged m_nextId of a
    // billion is held to 8 * 100 + 4096 = 4896.
    std::vector<const BookItem*> seenAt(dense, nullptr);
    std::unordered_set<const BookItem*> seenOther;
    auto firstVisit = [&](const BookItem* item) {
        const auto index = static_cast<std::size_t>(item->m_index);
        if (item->m_index >= 0 && index < dense) {
            const BookItem*& slot = seenAt[index];
            // A slot held by a different item means a duplicate index, so that item falls through
            // to the set.
            if (slot == item) {
                return false;
            }
            if (slot == nullptr) {
                slot = item;
                return true;
            }
        }
        return seenOther.insert(item).second;
    };
    while (!stack.empty()) {
        auto [item, chapter] = stack.back();
        stack.pop_back();
        // Follow the chain in place; only branches need the stack.
        while (item != nullptr && firstVisit(item)) {
            item->m_chapter = chapter;
            m_chapterCount = std::max(m_chapterCount, chapter);
            BookItem* next = nullptr;
            switch (item->m_actionType) {
            case kActionNext:
                next = item->m_next;
                break;
            case kActionContinue:
                next = item->m_continue;
                ++chapter;
                break;
            case kActionSelect:
                // Options are numbered in order: push them last-first.
                for (int i = item->m_selectCount - 1; i >= 0; --i) {
                    stack.push_back({item->Select(i), chapter});
                }
                break;
            default:
                break;
            }
            item = next;
        }
    }
    // The highest chapter plus one; a book with no reachable first item still counts one chapter.
    ++m_chapterCount;
    std::erase_if(m_chapterNames, [this](const auto& entry) {
        return entry.first < 0 || entry.first >= m_chapterCount;
    });
}

// Walks depth-first from item, calling callback with each item and its parent. An answer of 1
// stops the whole walk with 1, any answer other than 0, 1 or 2 stops it with -1, and 0 or 2 go on.
// A jump target is reported with the jumping item as its parent, but its answer is ignored and it
// is not followed.
int CBook::Walk(BookItem* item, const WalkCallback& callback) {
    if (item == nullptr || !callback) {
        return -1;
    }
    // Branches whose options are still being walked: (branch, option position).
    struct Frame {
        BookItem* branch;
        int position;
    };
    std::vector<Frame> frames;
    std::unordered_set<const BookItem*> seen;
    BookItem* current = item;
    int result = 2;
    for (;;) {
        // Walk from `current` along its chain until something gives a result.
        for (;;) {
            // An item met again ends this chain as if it had no successor, which stops cycles.
            if (!seen.insert(current).second) {
                result = 2;
                break;
            }
            const int answer = callback(current, current->m_parent);
            if (answer == 1) {
                result = 1;
                break;
            }
            if (answer != 0 && answer != 2) {
                result = -1;
                break;
            }
            BookItem* next = nullptr;
            switch (current->m_actionType) {
            case kActionNext:
                next = current->m_next;
                break;
            case kActionContinue:
                next = current->m_continue;
                break;
            case kActionSelect:
                if (current->m_selectCount > 0 && current->Select(0) != nullptr) {
                    frames.push_back({current, 0});
                    next = current->Select(0);
                }
                break;
            case kActionJump:
                if (current->m_jump != nullptr) {
                    callback(current->m_jump, current);
                }
                break;
            default:
                break;
            }
            if (next == nullptr) {
                result = 2;
                break;
            }
            current = next;
        }
        // Hand the result up through the branches being walked.
        BookItem* resume = nullptr;
        // A chain that ended normally moves on to the innermost branch's next option. A branch
        // whose options are all done sets the result to 0 and passes it to the branch above. So a
        // root select with options A and B, each of which ends, calls root, A and B and returns 0,
        // while a plain chain that ends returns 2.
        while (!frames.empty() && resume == nullptr) {
            Frame& frame = frames.back();
            if (result != 0 && result != 2) {
                result = result == 1 ? 1 : -1;
                frames.pop_back();
                continue;
            }
            ++frame.position;
            if (frame.position < frame.branch->m_selectCount) {
                resume = frame.branch->Select(frame.position);
            } else {
                result = 0;
                frames.pop_back();
            }
        }
        if (resume == nullptr) {
            return result;
        }
        current = resume;
    }
}

} // namespace book
