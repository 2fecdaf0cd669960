/*
 * Builds, places and hit-tests the quick-add bars shown under each open end of the tree. Rebuild
 * turns the OpenEndIndex entries, in their ascending node order, into three consecutive buttons
 * per bar in m_buttons, with the box bottom stored in m_anchors. Bar b therefore starts at button
 * b * kButtonsPerBar. A button without a command opens a fly-out of entry buttons; at most one
 * fly-out is open at a time, tracked by m_open. Drawing and hit tests add the scroll offset, the
 * hover node's growth and the fly-out placement, and Click reports the command and node to run.
 */
#include "editor/QuickAddBars.h"

#include "editor/WaitSettings.h"

#include <algorithm>
#include <utility>

namespace editor {

void QuickAddBars::Clear() {
    m_buttons.clear();
    m_anchors.clear();
    m_open = -1;
}

void QuickAddBars::Rebuild(const book::CBook& book, const TreeLayout& layout,
                           const OpenEndIndex& openEnds, bool longForm) {
    Clear();
    for (const auto& entry : openEnds.Entries()) {
        // Named copies: the lambdas below capture them (a structured
        // binding cannot be captured by every compiler we build with).
        const int index = entry.first;
        const auto kind = entry.second;
        const ui::Rect* r = layout.FindBox(index);
        const book::BookItem* item = book.FindItem(index);
        if (!r || !item) {
            continue;
        }
        // A bar of 140 x 40 centred 10 px below the box; buttons of 40 x 25.
        const int left = r->left + int((r->Width() - 140) * 0.5);
        const int top = r->bottom + 10 + (40 - 25) / 2;
        // The x offsets used below, 5, 50 and 95, place three 40-px buttons 5 px apart across the
        // bar.
        auto button = [&](int x, const char* caption, std::optional<Command> command) {
            QuickAddButton b;
            b.node = index;
            b.command = command;
            b.rect = {left + x, top, left + x + 40, top + 25};
            b.caption = caption;
            return b;
        };
        // Entries of 60 x 30 stacked from just inside the button's lower
        // right corner.
        auto flyout = [&](QuickAddButton& b, std::vector<std::pair<const char*, Command>> entries) {
            // The first entry starts 8 px above the button's bottom and 10 px left of its right
            // edge, so the entry column overlaps the button's corner.
            int y = b.rect.bottom - 8;
            for (const auto& [caption, command] : entries) {
                QuickAddButton e;
                e.node = index;
                e.command = command;
                e.rect = {b.rect.right - 10, y, b.rect.right + 50, y + 30};
                e.caption = caption;
                b.entries.push_back(std::move(e));
                y += 30;
            }
        };
        // An option end offers a direct jump button. The other kinds get a menu button whose
        // fly-out holds jump, chapter end (long form only), branch end and story wait. A chapter
        // start disables both menus, leaving only text. On a story-wait node the menu is disabled,
        // although its entries are still built.
        QuickAddButton other = kind == kBarOption ? button(5, "跳转", Command::AddJump)
                                                  : button(5, "其他", std::nullopt);
        QuickAddButton text = button(50, "文字", Command::AddText);
        QuickAddButton branch = button(95, "分支", std::nullopt);
        if (kind == kBarChapterStart) {
            other.disabled = true;
            branch.disabled = true;
        } else {
            if (kind != kBarOption) {
                other.disabled = IsStoryWait(item->Extend());
                std::vector<std::pair<const char*, Command>> entries = {{"跳转", Command::AddJump}};
                if (longForm) {
                    entries.push_back({"章节结束", Command::AddChapterEnd});
                }
                entries.push_back({"支线结束", Command::AddBranchEnd});
                entries.push_back({"剧情等待", Command::AddStoryWait});
                flyout(other, entries);
            }
            flyout(branch, {{"1个选项", Command::AddBranch1},
                            {"2个选项", Command::AddBranch2},
                            {"3个选项", Command::AddBranch3},
                            {"4个选项", Command::AddBranch4}});
        }
        m_buttons.push_back(std::move(other));
        m_buttons.push_back(std::move(text));
        m_buttons.push_back(std::move(branch));
        // One anchor per bar, in bar order; BackgroundRect reads it by bar number.
        m_anchors.push_back(r->bottom);
    }
}

const QuickAddButton* QuickAddBars::OpenButton() const {
    // m_open is an index into m_buttons. Rebuild resets it through Clear before the vector is
    // refilled.
    return m_open >= 0 ? &m_buttons[static_cast<std::size_t>(m_open)] : nullptr;
}

std::optional<std::size_t> QuickAddBars::OpenBar() const {
    if (m_open < 0) {
        return std::nullopt;
    }
    // Integer division maps a button index to its bar.
    return static_cast<std::size_t>(m_open) / kButtonsPerBar;
}

std::optional<std::size_t> QuickAddBars::BarOf(int node) const {
    // The bars follow the open ends, ascending by node.
    std::size_t low = 0;
    std::size_t high = BarCount();
    while (low < high) {
        const std::size_t middle = low + (high - low) / 2;
        if (m_buttons[middle * kButtonsPerBar].node < node) {
            low = middle + 1;
        } else {
            high = middle;
        }
    }
    // low is now the first bar whose node is not below the one sought. It is the answer only if
    // its node matches exactly.
    if (low < BarCount() && m_buttons[low * kButtonsPerBar].node == node) {
        return low;
    }
    return std::nullopt;
}

int QuickAddBars::Shift(int node, const BarViewport& view) {
    // Only the hover node's bar moves, and it moves down by the height the hover box has grown.
    return node != kNoNode && node == view.hoverNode ? view.hoverGrowth : 0;
}

Point QuickAddBars::FlyoutOffset(const QuickAddButton& button, const BarViewport& view) {
    if (button.entries.empty()) {
        return {};
    }
    // Returns the offset that maps entry layout rects to viewport coordinates. Normally this is
    // the scroll plus the hover shift. When the framed entries would pass the view's bottom, they
    // move up so the last row overlaps the button top by kFlyoutOverlap, then are clamped into the
    // view; the top clamp runs last and wins. A right overflow moves the frame left, but never
    // past the left edge.
    const int shift = Shift(button.node, view);
    ui::Rect entries;
    for (const QuickAddButton& e : button.entries) {
        entries = United(entries, e.rect);
    }
    // In viewport coordinates, with the frame drawn around the entries.
    const ui::Rect frame =
        Grown(Translated(entries, view.scroll.x, view.scroll.y + shift), kFlyoutFrame);
    const ui::Rect owner = Translated(button.rect, view.scroll.x, view.scroll.y + shift);
    const ui::Rect client{0, 0, view.width, view.height};
    int dy = 0;
    if (frame.bottom > client.bottom) {
        // No room below: open upwards, the last entry's row reaching as far
        // over the button as the downward fly-out does, then keep it in the
        // view.
        const int lastRow = frame.bottom - 1 - kFlyoutFrame;
        dy = (owner.top + kFlyoutOverlap) - lastRow;
        if (frame.bottom + dy > client.bottom) {
            dy = client.bottom - frame.bottom;
        }
        if (frame.top + dy < client.top) {
            dy = client.top - frame.top;
        }
    }
    int dx = 0;
    if (frame.right > client.right) {
        dx = std::max(client.right - frame.right, client.left - frame.left);
    } else if (frame.left < client.left) {
        dx = client.left - frame.left;
    }
    return {view.scroll.x + dx, view.scroll.y + shift + dy};
}

ui::Rect QuickAddBars::DrawnRect(const QuickAddButton& button, const BarViewport& view) const {
    // A fly-out entry belongs to the open button (the only one drawn).
    if (const QuickAddButton* open = OpenButton(); open && !open->entries.empty()) {
        // The pointer range check tells whether the button is one of the open button's own
        // entries. Entries of closed buttons fall through to the plain translation.
        const QuickAddButton* first = open->entries.data();
        if (&button >= first && &button < first + open->entries.size()) {
            const Point offset = FlyoutOffset(*open, view);
            return Translated(button.rect, offset.x, offset.y);
        }
    }
    return Translated(button.rect, view.scroll.x, view.scroll.y + Shift(button.node, view));
}

ui::Rect QuickAddBars::BackgroundRect(std::size_t bar, const BarViewport& view) const {
    const QuickAddButton& first = m_buttons[bar * kButtonsPerBar];
    // The background is a 140 x 45 bar that starts at the box bottom, 5 px left of the first
    // button, and is shifted with the hover node.
    const int top = m_anchors[bar] + Shift(first.node, view);
    return {first.rect.left - 5, top, first.rect.left - 5 + 140, top + 45};
}

std::vector<std::size_t> QuickAddBars::BarsToDraw(const BarViewport& view,
                                                  const VisibleBoxIndex& index) const {
    // viewTop and viewBottom give the visible range in content coordinates.
    const int viewTop = -view.scroll.y;
    const int viewBottom = view.height - view.scroll.y;
    // A bar whose open end's box ends a little above the view may still
    // reach into it with an open fly-out; the hover node's bar may have
    // moved down with its grown box.
    std::vector<std::size_t> bars = index.BarsInRange(viewTop - 260, viewBottom + 1);
    if (const std::optional<std::size_t> open = OpenBar()) {
        bars.push_back(*open);
    }
    if (Shift(view.hoverNode, view) != 0) {
        if (const std::optional<std::size_t> moved = BarOf(view.hoverNode)) {
            bars.push_back(*moved);
        }
    }
    // Sorting and unique remove bars that were added twice. The filter then keeps a bar only if
    // its shifted first button lies less than 200 px above the view or 30 px below it.
    std::sort(bars.begin(), bars.end());
    bars.erase(std::unique(bars.begin(), bars.end()), bars.end());
    std::erase_if(bars, [&](std::size_t bar) {
        const QuickAddButton& first = m_buttons[bar * kButtonsPerBar];
        const ui::Rect r = Translated(first.rect, 0, Shift(first.node, view));
        return r.bottom - 1 + 200 < viewTop || r.top - 30 > viewBottom;
    });
    return bars;
}

QuickAddButton* QuickAddBars::HitTest(Point p, const BarViewport& view,
                                      const VisibleBoxIndex& index) {
    if (m_open >= 0) {
        // Entries of the open fly-out are tested first, since they are drawn above everything
        // else.
        for (QuickAddButton& e : m_buttons[static_cast<std::size_t>(m_open)].entries) {
            if (Contains(DrawnRect(e, view), p)) {
                return &e;
            }
        }
    }
    // The hover node is drawn over the bars: what it covers, its outline
    // included, cannot be clicked through.
    if (view.hoverNode != kNoNode && !IsEmpty(view.hoverCover)) {
        const ui::Rect c = Translated(view.hoverCover, view.scroll.x, view.scroll.y);
        if (p.x >= c.left && p.x <= c.right && p.y >= c.top && p.y <= c.bottom) {
            return nullptr;
        }
    }
    // A button lies 17 to 42 px below its open end's box, or as much lower
    // as the hover node has grown.
    const int y = p.y - view.scroll.y;
    // A button spans 17 to 42 px below its box, so box bottoms from y - 45 to y - 10 cover every
    // bar whose buttons might contain the point.
    std::vector<std::size_t> bars = index.BarsInRange(y - 45, y - 10);
    if (const int shift = Shift(view.hoverNode, view); shift != 0) {
        // With a grown hover node, the same range moved up by its growth is searched as well.
        const std::vector<std::size_t> moved = index.BarsInRange(y - 45 - shift, y - 10 - shift);
        bars.insert(bars.end(), moved.begin(), moved.end());
    }
    for (std::size_t bar : bars) {
        for (std::size_t k = bar * kButtonsPerBar; k < (bar + 1) * kButtonsPerBar; ++k) {
            if (Contains(DrawnRect(m_buttons[k], view), p)) {
                return &m_buttons[k];
            }
        }
    }
    return nullptr;
}

BarClick QuickAddBars::Click(QuickAddButton& button) {
    // Disabled buttons do nothing. A menu button toggles its own fly-out, closes any other one and
    // returns no command. A command button closes any open fly-out, clears every pressed state and
    // returns its command with its node.
    if (button.disabled) {
        return {};
    }
    if (!button.command) {
        const bool open = !button.open;
        if (m_open >= 0) {
            m_buttons[static_cast<std::size_t>(m_open)].open = false;
        }
        button.open = open;
        // The button's position in m_buttons becomes m_open. Only top-level buttons get here,
        // since every fly-out entry carries a command.
        m_open = open ? &button - m_buttons.data() : -1;
        return {true, std::nullopt, kNoNode};
    }
    if (m_open >= 0) {
        m_buttons[static_cast<std::size_t>(m_open)].open = false;
        m_open = -1;
    }
    ReleaseAll();
    return {true, button.command, button.node};
}

void QuickAddBars::ReleaseAll() {
    for (QuickAddButton& b : m_buttons) {
        b.pressed = false;
    }
}

} // namespace editor
