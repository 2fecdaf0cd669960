/*
 * Keeps the cover maker's model: picture ids, the portrait's zoom and offset, the text items, and
 * a single selection that is one text index or the portrait. Texts and the portrait are both
 * placed by their centres: each rectangle is centred at the canvas centre plus the item's offset.
 * Press picks what lies under the cursor and arms the drag, Drag moves the selection by the
 * cursor's change, and Release ends it. A text's bounds come only from SetBounds, after the caller
 * has measured it.
 */
#include "publishing/CoverLayout.h"

#include <cmath>
#include <cstdlib>

namespace publishing {

void CoverLayout::SetPortrait(std::string fid) {
    m_portrait = std::move(fid);
    // Only a non-empty id selects the portrait.
    if (HasPortrait()) {
        SelectPortrait();
    }
}

void CoverLayout::RemovePortrait() {
    m_portrait.clear();
    if (m_selection == Selection::Portrait) {
        ClearSelection();
    }
}

// The limit test reads zoom x only, and both axes move by kZoomStep. From kZoomStart 300, 40 steps
// in reach 500 and 59 steps out reach 5.
bool CoverLayout::ZoomIn() {
    if (m_zoomX >= kZoomMax) {
        return false;
    }
    m_zoomX += kZoomStep;
    m_zoomY += kZoomStep;
    return true;
}

bool CoverLayout::ZoomOut() {
    if (m_zoomX <= kZoomMin) {
        return false;
    }
    m_zoomX -= kZoomStep;
    m_zoomY -= kZoomStep;
    return true;
}

ui::Rect CoverLayout::PortraitRect() const {
    // Integer percent scaling: at zoom 300 the portrait is 48*300/100 = 144 wide and 64*300/100 =
    // 192 high.
    const int width = kPortraitBaseWidth * m_zoomX / 100;
    const int height = kPortraitBaseHeight * m_zoomY / 100;
    // Halving with integer division puts any odd pixel on the right or bottom.
    const int left = CentreX() + m_portraitX - width / 2;
    const int top = CentreY() + m_portraitY - height / 2;
    return {left - kMargin, top - kMargin, left + width + kMargin, top + height + kMargin};
}

CoverFont CoverLayout::DefaultFont(int guiFontHeight) {
    CoverFont font;
    // Heights are negative, so rounding up makes the font a little smaller.
    font.height = static_cast<int>(std::ceil(guiFontHeight * 2.7));
    return font;
}

int CoverLayout::PointSize(int height, int dpi) {
    if (dpi <= 0) {
        return 0;
    }
    // Only the magnitude counts. (a + dpi - 1) / dpi rounds up: 29 pixels at 96 dpi give 2088/96 =
    // 21.75, which becomes 22.
    const int pixels = std::abs(height);
    return (pixels * 72 + dpi - 1) / dpi;
}

int CoverLayout::MeasurePoints(int height) {
    // For example, -29 gives ceil(36.25) = 37.
    return static_cast<int>(std::ceil(std::abs(height) * 1.25));
}

ui::Rect CoverLayout::BoundsFromOutline(const OutlineBox& box) {
    // Edges are rounded outward (floor for left and top, ceil for right and bottom) before the
    // 2-pixel widening.
    ui::Rect bounds{
        static_cast<int>(std::floor(box.left)) - 2, static_cast<int>(std::floor(box.top)) - 2,
        static_cast<int>(std::ceil(box.right)) + 2, static_cast<int>(std::ceil(box.bottom)) + 2};
    // The shift keeps the width: left -3 and right 50 become 0 and 53.
    if (bounds.left < 0) {
        bounds.right -= bounds.left;
        bounds.left = 0;
    }
    if (bounds.top < 0) {
        bounds.bottom -= bounds.top;
        bounds.top = 0;
    }
    return bounds;
}

int CoverLayout::AddText(std::string text, const CoverFont& font) {
    // An empty text adds nothing and leaves the selection unchanged.
    if (text.empty()) {
        return -1;
    }
    CoverText item;
    item.text = std::move(text);
    item.font = font;
    m_texts.push_back(std::move(item));
    const int index = TextCount() - 1;
    SelectText(index);
    return index;
}

bool CoverLayout::RemoveText(int index) {
    if (Text(index) == nullptr) {
        return false;
    }
    m_texts.erase(m_texts.begin() + index);
    // Removing an item before the selected one shifts the index down, so the same item stays
    // selected. Removing the selected item clears the selection.
    if (m_selection == Selection::Text) {
        if (m_selectedText == index) {
            ClearSelection();
        } else if (m_selectedText > index) {
            --m_selectedText;
        }
    }
    return true;
}

bool CoverLayout::ResetText(int index) {
    CoverText* item = Text(index);
    if (item == nullptr) {
        return false;
    }
    // Only the offset resets; the bounds, font, colour and direction stay.
    item->offsetX = 0;
    item->offsetY = 0;
    return true;
}

CoverText* CoverLayout::Text(int index) {
    // Every method that takes an index goes through these checks, so an out-of-range index gives
    // null or false instead of touching the vector.
    return index >= 0 && index < TextCount() ? &m_texts[static_cast<std::size_t>(index)] : nullptr;
}

const CoverText* CoverLayout::Text(int index) const {
    return index >= 0 && index < TextCount() ? &m_texts[static_cast<std::size_t>(index)] : nullptr;
}

bool CoverLayout::SetBounds(int index, const OutlineBox& box) {
    CoverText* item = Text(index);
    if (item == nullptr) {
        return false;
    }
    item->bounds = BoundsFromOutline(box);
    return true;
}

ui::Rect CoverLayout::TextRect(int index) const {
    // Built on the hit rect; the 2 added back undoes its raised top before kMargin widens every
    // side. An invalid index returns the empty rect unchanged.
    ui::Rect rect = TextHitRect(index);
    if (Text(index) == nullptr) {
        return rect;
    }
    rect.top += 2;
    return {rect.left - kMargin, rect.top - kMargin, rect.right + kMargin, rect.bottom + kMargin};
}

ui::Rect CoverLayout::TextHitRect(int index) const {
    const CoverText* item = Text(index);
    if (item == nullptr) {
        return {};
    }
    const int width = item->bounds.Width();
    const int height = item->bounds.Height();
    const int left = CentreX() + item->offsetX - width / 2;
    const int top = CentreY() + item->offsetY - height / 2;
    // For example, bounds 100 by 40 at canvas centre (400,300) with no offset give left 350, top
    // 278, right 450, bottom 320.
    return {left, top - 2, left + width, top + height};
}

bool CoverLayout::SelectText(int index) {
    if (Text(index) == nullptr) {
        return false;
    }
    m_selection = Selection::Text;
    m_selectedText = index;
    return true;
}

bool CoverLayout::SelectPortrait() {
    if (!HasPortrait()) {
        return false;
    }
    m_selection = Selection::Portrait;
    // Clears the text index, so SelectedText reads -1.
    m_selectedText = -1;
    return true;
}

void CoverLayout::ClearSelection() {
    m_selection = Selection::None;
    m_selectedText = -1;
}

bool CoverLayout::Contains(const ui::Rect& rect, int x, int y) {
    // Half-open: points on the right and bottom edges lie outside.
    return x >= rect.left && x < rect.right && y >= rect.top && y < rect.bottom;
}

CoverLayout::Selection CoverLayout::Press(int x, int y) {
    // A press on empty space still starts a drag, but with nothing selected Drag moves nothing.
    ClearSelection();
    m_dragging = true;
    m_lastX = x;
    m_lastY = y;
    // Texts are tested in list order before the portrait, so the earlier item wins where texts
    // overlap, and any text wins over the portrait.
    for (int i = 0; i < TextCount(); ++i) {
        if (Contains(TextHitRect(i), x, y)) {
            SelectText(i);
            return m_selection;
        }
    }
    if (HasPortrait() && Contains(PortraitRect(), x, y)) {
        SelectPortrait();
    }
    return m_selection;
}

bool CoverLayout::Drag(int x, int y) {
    if (!m_dragging) {
        return false;
    }
    const int dx = x - m_lastX;
    const int dy = y - m_lastY;
    // The last point is updated before any test, so each move is measured from the previous event
    // even when nothing is moved.
    m_lastX = x;
    m_lastY = y;
    if (dx == 0 && dy == 0) {
        return false;
    }
    // A selected text moves by its offset; otherwise a selected portrait moves, and PortraitRect
    // follows it.
    if (CoverText* item = Text(SelectedText())) {
        item->offsetX += dx;
        item->offsetY += dy;
        return true;
    }
    if (m_selection == Selection::Portrait) {
        m_portraitX += dx;
        m_portraitY += dy;
        return true;
    }
    return false;
}

} // namespace publishing
