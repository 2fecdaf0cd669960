#pragma once

#include "book/CBook.h"
#include "editor/Command.h"
#include "editor/NodeKey.h"
#include "editor/OpenEndIndex.h"
#include "editor/TreeLayout.h"
#include "editor/ViewGeometry.h"
#include "editor/VisibleBoxIndex.h"

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace editor {

// One button of a quick-add bar, or one entry of its fly-out.
struct QuickAddButton {
    int node = kNoNode;
    std::optional<Command> command; // none for a button with a fly-out
    ui::Rect rect;                  // layout coordinates
    std::string caption;
    bool disabled = false;
    bool open = false;
    bool pressed = false;
    std::vector<QuickAddButton> entries; // the fly-out
};

// Where the bars are looked at from: besides the bars themselves, all that
// their places in the viewport depend on.
struct BarViewport {
    Point scroll; // added to layout coordinates to get viewport ones
    int width = 0;
    int height = 0;
    int hoverNode = kNoNode;
    // How far the hover node's box has grown down to show its whole text:
    // its bar moves down with it.
    int hoverGrowth = 0;
    // What the grown hover box covers, its label included (layout
    // coordinates, its right and bottom edges included); empty when none.
    ui::Rect hoverCover;
};

// What a click on a button asks the view for.
struct BarClick {
    bool repaint = false;
    std::optional<Command> command; // to run on `node`
    int node = kNoNode;
};

// The quick-add bars under the open ends of the tree: three buttons each
// ("其他" or "跳转", "文字", "分支"), some with a fly-out of entries, and at
// most one fly-out open. Geometry is in layout coordinates; what is drawn
// where in the viewport follows from a BarViewport.
class QuickAddBars {
public:
    static constexpr std::size_t kButtonsPerBar = 3;
    // The frame around an open fly-out, and how far the fly-out reaches over
    // its button.
    static constexpr int kFlyoutFrame = 2;
    static constexpr int kFlyoutOverlap = 8;

    void Clear();
    // Builds a bar under every open end that has a box, in the order of the
    // open ends; closes the fly-out. `longForm`: the book is long-form, so
    // "其他" offers "章节结束".
    void Rebuild(const book::CBook& book, const TreeLayout& layout, const OpenEndIndex& openEnds,
                 bool longForm);

    // Every button, kButtonsPerBar per bar.
    const std::vector<QuickAddButton>& Buttons() const { return m_buttons; }
    // Button `i` of Buttons(), to press or click.
    QuickAddButton& ButtonAt(std::size_t i) { return m_buttons[i]; }
    std::size_t BarCount() const { return m_buttons.size() / kButtonsPerBar; }
    // The bottom of each bar's open-end box, by bar (what VisibleBoxIndex
    // files the bars by).
    const std::vector<int>& Anchors() const { return m_anchors; }
    // The button whose fly-out is open, and its bar; none when closed.
    const QuickAddButton* OpenButton() const;
    std::optional<std::size_t> OpenBar() const;
    // The bar under open end `node`, if it has one.
    std::optional<std::size_t> BarOf(int node) const;

    // How far the bar of `node` is drawn below its place.
    static int Shift(int node, const BarViewport& view);
    // What to add to an open button's fly-out entries (layout coordinates)
    // to get where they are drawn in the viewport: below the button, or
    // above it when there is no room below, and moved into the view.
    static Point FlyoutOffset(const QuickAddButton& button, const BarViewport& view);
    // Where a button or fly-out entry is drawn, and clicked, in the
    // viewport.
    ui::Rect DrawnRect(const QuickAddButton& button, const BarViewport& view) const;
    // The dashed frame behind a bar, in layout coordinates.
    ui::Rect BackgroundRect(std::size_t bar, const BarViewport& view) const;
    // The bars to draw, ascending: those that may reach into the view, with
    // an open fly-out or moved down with the hover node.
    std::vector<std::size_t> BarsToDraw(const BarViewport& view,
                                        const VisibleBoxIndex& index) const;
    // The button or fly-out entry under a viewport point, or null: an open
    // fly-out first, and nothing under the grown hover box.
    QuickAddButton* HitTest(Point viewportPoint, const BarViewport& view,
                            const VisibleBoxIndex& index);

    // A click on `button`: a disabled one does nothing, one with a fly-out
    // opens it (closing any other) or closes it, any other closes the
    // fly-out, lets go of every pressed button and asks for its command.
    BarClick Click(QuickAddButton& button);
    // Lets go of every pressed button.
    void ReleaseAll();

private:
    std::vector<QuickAddButton> m_buttons;
    std::vector<int> m_anchors;
    std::ptrdiff_t m_open = -1; // the button whose fly-out is open
};

} // namespace editor
