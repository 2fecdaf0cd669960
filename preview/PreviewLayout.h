#pragma once

#include "preview/WrappedTextMeasure.h"
#include "support/ui/Rect.h"

#include <set>
#include <string>
#include <utility>
#include <vector>

namespace book {
class BookItem;
class CBook;
} // namespace book

namespace preview {

// One laid-out box of the phone screen: a text box or a button.
struct PreviewEntry {
    enum State : int { kNormal = 0, kChosen = 1, kNotChosen = 2 };

    int item = -1;
    ui::Rect rect; // unscrolled client coordinates
    int state = kNormal;

    bool operator==(const PreviewEntry&) const = default;
};

// What the phone preview shows around one node, without a screen: the node,
// the reader's path above it and the continuation below it, each at most ten
// steps, and what a click or the wheel does to them. The widget draws the
// entries with the scroll offset added and asks the layout what to write in
// each.
//
// Entries name items by index and are resolved against the book on every
// use, so an edit between two calls never leaves a dangling item behind.
class PreviewLayout {
public:
    static constexpr int kProxyBase = 1000000000;
    static constexpr int kMaxSteps = 10;
    static constexpr int kScreenHalfWidth = 151;
    static constexpr int kScreenHalfHeight = 262;
    static constexpr int kBoxWidth = 270;     // screen width - 32
    static constexpr int kMeasureWidth = 238; // screen width - 64
    static constexpr int kButtonWidth = 131;  // (box width - 8) / 2
    static constexpr int kButtonHeight = 64;
    static constexpr int kChapterButtonWidth = 135;
    static constexpr int kMinTextHeight = 68;
    static constexpr int kWheelStep = 20; // pixels per 120 units of wheel delta
    static constexpr const char* kEndText =
        "这段故事已经走到了终点！ "
        "选择重新开始即可展开新的剧情，或穿越回任意选项位置改变选择探索新的结局。";

    // What a click did.
    struct ClickResult {
        int item = -1;       // the clicked item, -1 when nothing was hit
        bool played = false; // the continuation was laid out again
    };

    explicit PreviewLayout(const WrappedTextMeasure& measure);

    // The book shown (null: none). Another book forgets the remembered jumps.
    void SetBook(const book::CBook* book);
    const book::CBook* Book() const { return m_book; }
    // The client area's size. The content keeps its place relative to the
    // client centre: the entries follow the centre across, the scroll offset
    // follows it down.
    void SetClientSize(int width, int height);

    // Shows node `key` (a proxy key shows its target; below 0 clears) and
    // reads the alignment from the book.
    void ShowNode(int key);
    // A left click at a client point. When an entry is hit, the caller makes
    // its item the editor's current node.
    ClickResult Click(int x, int y);
    // The mouse wheel: positive deltas move the content down. Returns whether
    // anything moved.
    bool Wheel(int delta);

    // What is laid out.
    const std::vector<PreviewEntry>& Entries() const { return m_entries; }
    int ScrollOffset() const { return m_scroll; }
    int CurrentItem() const { return m_current; }
    ui::Rect Screen() const;
    const std::vector<int>& Visited() const { return m_visited; }
    const std::vector<std::pair<int, int>>& JumpPairs() const { return m_jumpPairs; }
    bool AlignCentre() const { return m_alignCentre; }

    // How an entry is drawn.
    std::string EntryText(const PreviewEntry& entry) const;
    bool IsButton(const PreviewEntry& entry) const;
    // 14, or 12 for a button text of 13 or more UTF-16 units.
    int TextPixelSize(const PreviewEntry& entry) const;
    bool IsLeftAligned(const PreviewEntry& entry) const;

private:
    const book::BookItem* Find(int index) const;
    std::string ItemText(const book::BookItem* item) const;
    int MeasuredHeight(const book::BookItem* item) const;
    void Record(const book::BookItem* item);
    bool IsOptionOfBranch(const book::BookItem* item) const;
    int CentreX() const { return m_width / 2; }
    int CentreY() const { return m_height / 2; }

    void LayoutCurrent(const book::BookItem* item);
    // Drops what follows the entry at `position` (its whole option group for
    // an option) and walks forward from `from`, the item it shows.
    void LayoutForward(int position, const book::BookItem* from);
    void LayoutHistory(const book::BookItem* item);
    int GroupEnd(int position) const;   // last entry of the option group at `position`
    int GroupStart(int position) const; // first entry of that group
    std::vector<PreviewEntry> OptionRow(const book::BookItem* branch, int left, int top,
                                        int chosen) const;
    // The newest walked jump into `target` that the book still has.
    const book::BookItem* RememberedSource(int target) const;

    const WrappedTextMeasure& m_measure;
    const book::CBook* m_book = nullptr;
    int m_width = 0;
    int m_height = 0;
    int m_current = -1;
    int m_scroll = 0;
    bool m_alignCentre = false;
    std::vector<PreviewEntry> m_entries;
    std::set<int> m_reached;
    std::vector<int> m_visited;
    std::vector<std::pair<int, int>> m_jumpPairs; // (target, source), newest last
};

} // namespace preview
