#pragma once

#include "book/BookItem.h"
#include "book/ItemIndex.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace book {

// A branching story: items linked by next, option, jump and continue actions.
//
// The book owns its items; BookItem pointers it hands out stay valid for the
// book's whole life, even after the item has been removed, so that callers
// holding one never dangle. Every operation first checks that a given item
// belongs to the book (the index map holds that very pointer) and otherwise
// fails with false, -1, null or "" and changes nothing. Nothing throws.
// Used from one thread only.
class CBook {
public:
    // The callback of Walk: (item, parent) → 0 or 2 go on, 1 stop, else abort.
    using WalkCallback = std::function<int(BookItem* item, BookItem* parent)>;

    CBook(std::int64_t id, std::string_view name, std::string_view author);
    ~CBook();
    CBook(const CBook&) = delete;
    CBook& operator=(const CBook&) = delete;

    // A number no other book of this run has: a book replaced by another
    // (a reload, an undo) never passes for it, even at the same address.
    std::uint64_t GetSerial() const { return m_serial; }
    // Grows with every change that can move a box of the tree or change what
    // follows an item: items, links, action types, chapters, the first item.
    // Texts and extends leave it, so whatever is worked out from the tree's
    // shape alone can be kept over a text edit.
    std::uint64_t GetStructureRevision() const { return m_structureRevision; }

    // Book properties.
    std::int64_t GetId() const { return m_id; }
    void SetId(std::int64_t id) { m_id = id; }
    const std::string& GetName() const { return m_name; }
    bool SetName(std::string_view name);
    const std::string& GetAuthor() const { return m_author; }
    bool GetComplete() const { return m_complete; }
    void SetComplete(bool complete) { m_complete = complete; }
    const std::string& GetExtendInfo() const { return m_extendInfo; }
    bool SetExtendInfo(std::string_view text);

    // The item list, in creation (or document) order.
    int GetItemCount() const;
    BookItem* GetItemAt(int position) const;
    BookItem* FindItem(int index) const;
    // The next index that automatic allocation hands out. Only the XML loader
    // sets it, from the stored "currentindex".
    int GetNextId() const { return m_nextId; }
    void SetNextId(int nextId) {
        Touch();
        m_nextId = nextId;
    }
    // Whether two items of the list were ever stored under one index.
    bool HasDuplicateIndexes() const { return m_hasDuplicateIndexes; }
    // Puts the item list in the order of `indexes`, which must name every
    // item of the list once; false (and nothing changed) otherwise.
    bool ReorderItems(const std::vector<int>& indexes);
    // Room for `count` items without reallocating the item list (a loader
    // that knows how many follow); a count beyond reason is ignored.
    void ReserveItems(int count);

    // Item queries.
    bool Contains(const BookItem* item) const;
    int GetIndex(const BookItem* item) const;
    int GetChapter(const BookItem* item) const;
    int GetType(const BookItem* item) const;
    std::string GetText(const BookItem* item) const;
    std::string GetExtend(const BookItem* item) const;
    BookItem* GetParent(const BookItem* item) const;
    int GetActionType(const BookItem* item) const;
    BookItem* GetNext(const BookItem* item) const;
    int GetSelectCount(const BookItem* item) const;
    BookItem* GetSelect(const BookItem* item, int position) const;
    int FindSelect(const BookItem* item, const BookItem* option) const;
    BookItem* GetJump(const BookItem* item) const;
    BookItem* GetContinue(const BookItem* item) const;
    bool IsJumpTarget(const BookItem* item) const;

    // Changes.
    // Creates an item. It gets `requestedIndex` when 0 <= requestedIndex <
    // next id, else next id (which then grows). An item already stored under
    // that index stays in the item list but is no longer found by index.
    BookItem* CreateItem(std::string_view text, int type, int requestedIndex, int chapter);
    bool SetText(BookItem* item, std::string_view text);
    bool SetExtend(BookItem* item, std::string_view text);
    bool SetChapter(BookItem* item, int chapter);
    bool SetActionType(BookItem* item, int type);
    bool SetNext(BookItem* item, BookItem* target);
    bool AddSelect(BookItem* item, BookItem* option);
    bool RemoveSelect(BookItem* item, BookItem* option);
    bool SetJump(BookItem* item, BookItem* target);
    bool SetContinue(BookItem* item, BookItem* target);
    // Removes the item and everything after it through next, option and
    // continue links; jumps into the removed items lose their targets.
    void DeleteSubtree(int index);
    // Takes the item out of the index map and the item list; links untouched.
    void RemoveItem(int index);
    int GetFirstIndex() const;
    bool SetFirstIndex(int index);
    // Stores a first index as read from a file, before its items exist.
    void SetFirstIndexUnchecked(int index) {
        Touch();
        m_firstIndex = index;
    }

    // Chapters.
    int GetChapterCount() const { return m_chapterCount; }
    void SetChapterCount(int count) {
        Touch();
        m_chapterCount = count;
    }
    std::string GetChapterName(int chapter) const;
    bool SetChapterName(int chapter, std::string_view name);
    const std::map<int, std::string>& GetChapterNames() const { return m_chapterNames; }
    // Puts `names` in place of every chapter name, whatever the chapter
    // count; the next RenumberChapters drops those beyond the chapters.
    void ReplaceChapterNames(std::map<int, std::string> names) {
        m_chapterNames = std::move(names);
    }
    void RenumberChapters();

    // Depth-first visit from `item` through next, option and continue links;
    // a jump calls the callback for its target (with the jumping item as
    // parent) but does not walk on. Returns the last result as described for
    // WalkCallback, 0 after a branch's options, or -1 for a null item or
    // callback. Each item is visited at most once, so damaged links that form
    // a loop cannot make it run for ever.
    int Walk(BookItem* item, const WalkCallback& callback);

    // Jump bookkeeping: jumping item index → target index, and the reverse.
    const std::map<int, int>& GetJumpMap() const { return m_jumpMap; }
    const std::map<int, std::set<int>>& GetReverseJumpMap() const { return m_reverseJumpMap; }

private:
    void Touch() { ++m_structureRevision; }
    // A fresh item from the blocks.
    BookItem* NewItem();
    void RegisterJump(BookItem* source, BookItem* target);
    void UnregisterJump(BookItem* source);
    void ReleaseFromParent(BookItem* item);
    // Closes the gaps that removals leave in the item list.
    void CompactItems() const;

    std::uint64_t m_serial = 0;
    std::uint64_t m_structureRevision = 0;
    std::int64_t m_id = 0;
    std::string m_name;
    std::string m_author;
    bool m_complete = false;
    // The items live in blocks the book owns, in creation order: a book of
    // 50 000 items is a few allocations instead of 50 000, and the items of
    // one stretch of the story lie side by side. An item stays in its block
    // until the book dies, removed or not, so stale pointers held by callers
    // stay safe to pass back (they then simply fail the check).
    std::vector<std::unique_ptr<BookItem[]>> m_blocks;
    std::size_t m_blockSize = 0;      // items in the last block
    std::size_t m_blockUsed = 0;      // of them handed out
    std::size_t m_nextBlockSize = 16; // grows with the book
    std::size_t m_reservedBlock = 0;  // the size of the next block, when known
    // The item list. Removal leaves an empty slot (so that removing many
    // items stays linear); the slots are closed before positions are next used.
    mutable std::vector<BookItem*> m_items;
    mutable std::size_t m_holes = 0;
    bool m_hasDuplicateIndexes = false;
    ItemIndex m_indexMap;
    std::map<int, int> m_jumpMap;
    std::map<int, std::set<int>> m_reverseJumpMap;
    int m_chapterCount = 0;
    std::map<int, std::string> m_chapterNames;
    int m_nextId = 0;
    mutable int m_firstIndex = -1; // worked out on demand while unknown
    std::string m_extendInfo;
};

} // namespace book
