#pragma once

#include "book/CBook.h"
#include "editor/RowOverlap.h"
#include "support/ui/Rect.h"
#include "support/ui/TextMeasure.h"

#include <cstdint>
#include <map>
#include <unordered_map>
#include <vector>

namespace editor {

// The two measure rectangles that box sizes come from: the glyph bounds of
// "一二三四五六七八九十" (wide) and "一二三四五" (narrow) at em size 12 in
// "宋体".
struct MeasureRects {
    ui::Rect wide;
    ui::Rect narrow;
};

// Measures the two strings once, as the view does when it is created.
MeasureRects MeasureBoxTexts(const ui::TextMeasure& measure);

struct LayoutOptions {
    RowResolver resolveRow = &ResolveRowOverlaps;
    // Moves every chapter's boxes one by one through the book's links, as the
    // rule is worded, instead of through accumulated offsets. Same result,
    // quadratic in the number of chapters; kept to check the fast path.
    bool literalChapterMoves = false;
};

// The layout of a book's tree: one rectangle per placed node key (items
// reachable from the first item through next, option and continue links, and
// a proxy box under every jump node with a target), the rows, the chapter
// groups and the chapter bands, in tree coordinates.
//
// Rows have 64-bit keys: a chapter's first row is chapter x 1 000 000, which
// leaves the int range for books of more than 2 147 chapters.
class TreeLayout {
public:
    // Forgets everything.
    void Clear();
    // Changes with every Clear and Rebuild, to a number no other layout of
    // this run had: what is worked out from a layout is current while its
    // generation is the same.
    std::uint64_t Generation() const { return m_generation; }

    // Lays the book out from scratch below a 200 x 100 title box centred at
    // the top of `client`. The book's chapters must be renumbered first.
    // Works without recursion, so chains of any length are fine.
    void Rebuild(const book::CBook& book, const ui::Rect& client, const MeasureRects& measures,
                 const LayoutOptions& options = {});

    // The box of a node key, or null when the key is not placed.
    const ui::Rect* FindBox(int key) const;
    std::size_t BoxCount() const { return m_nodes.size(); }
    // Every placed key, ascending (items first, then proxies).
    const std::vector<int>& SortedKeys() const;
    // The item index a box hangs from (for a proxy: its jump node), or -1.
    int ParentOf(int key) const;
    // The chapter group of a box (the index of the first item of its chapter
    // part), or -1 when not placed.
    int GroupOf(int key) const;
    // The row of a box, or -1 when not placed.
    std::int64_t RowOf(int key) const;
    // Row key → node keys in placement order.
    const std::map<std::int64_t, std::vector<int>>& Rows() const { return m_rows; }
    // Chapter → ascending indexes of the items that start it (the root under 0).
    const std::map<int, std::vector<int>>& ChapterStarts() const { return m_chapterStarts; }
    // Chapter → band rectangle behind its boxes, stacked one below the other.
    const std::map<int, ui::Rect>& ChapterBands() const { return m_bands; }
    const ui::Rect& TitleBox() const { return m_title; }
    int ExtentLeft() const { return m_extentLeft; }
    int ExtentRight() const { return m_extentRight; }

private:
    struct Node {
        int key;
        ui::Rect rect;
        int parent;       // item index, or -1
        int group;        // group key
        std::int64_t row; // row key
        int owner;        // the chapter start whose moves carry this box, or -1
    };

    // Node key → position in m_nodes: arrays indexed by item index for items
    // and proxies, with a map for keys beyond them (books whose next id is
    // far above their item count, or damaged ones).
    class Slots {
    public:
        void Reset(int nextId, std::size_t itemCount);
        int Find(int key) const;
        void Insert(int key, int slot);

    private:
        std::vector<int> m_items;
        std::vector<int> m_proxies;
        std::unordered_map<int, int> m_others;
    };

    int SlotOf(int key) const { return m_slots.Find(key); }
    void Place(const book::CBook& book, const MeasureRects& measures);
    void ResolveRows(RowResolver resolve);
    void StackChapters();
    void StackChaptersLiterally(const book::CBook& book);
    void Widen(const ui::Rect& rect);

    std::vector<Node> m_nodes; // in placement order
    Slots m_slots;
    std::map<std::int64_t, std::vector<int>> m_rows;
    std::map<int, std::vector<int>> m_chapterStarts;
    std::map<int, ui::Rect> m_bands;
    // Chapter starts other than the root: chapter, and the owner of the box
    // it hangs from (the start before it on its path, or -1).
    std::unordered_map<int, int> m_startChapter;
    std::unordered_map<int, int> m_startParentOwner;
    ui::Rect m_title;
    int m_extentLeft = 0;
    int m_extentRight = 0;
    mutable std::vector<int> m_sortedKeys;
    std::uint64_t m_generation = 0;
    mutable bool m_sortedValid = false;
};

} // namespace editor
