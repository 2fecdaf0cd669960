#pragma once

#include "support/ui/Rect.h"

#include <cstdint>
#include <string>
#include <vector>

namespace publishing {

// The font of one cover text, as the platform's font dialog describes it.
struct CoverFont {
    std::string face = "宋体";
    int height = 0;   // pixels; negative: the character height without leading
    int weight = 400; // 400 regular, 700 bold
    bool italic = false;
};

// One line of lettering on a composed cover.
struct CoverText {
    std::string text;
    int offsetX = 0; // centre relative to the canvas centre, pixels
    int offsetY = 0;
    CoverFont font;
    bool vertical = false;    // runs top to bottom
    std::uint32_t colour = 0; // 0x00BBGGRR
    ui::Rect bounds;          // measured extent, origin at 0,0
};

// The extent of a text's outline as a text engine reports it, around 0,0.
struct OutlineBox {
    double left = 0;
    double top = 0;
    double right = 0;
    double bottom = 0;
};

// The geometry of the cover maker, without a screen: the canvas, the
// background and portrait chosen, the portrait's zoom and place, the text
// items with their places and measured bounds, the selection, hit testing
// (texts before the portrait, in list order) and dragging. All coordinates
// are those of the canvas's owner; the canvas rectangle is given once.
class CoverLayout {
public:
    enum class Selection { None, Text, Portrait };

    static constexpr int kZoomStart = 300; // percent, both axes
    static constexpr int kZoomStep = 5;
    static constexpr int kZoomMin = 5;
    static constexpr int kZoomMax = 500;
    static constexpr int kPortraitBaseWidth = 48;
    static constexpr int kPortraitBaseHeight = 64;
    // Placed rectangles reach this far beyond what they hold.
    static constexpr int kMargin = 20;
    // The platform's default GUI font is 11 pixels high.
    static constexpr int kDefaultGuiFontHeight = -11;

    explicit CoverLayout(ui::Rect canvas) : m_canvas(canvas) {}

    const ui::Rect& Canvas() const { return m_canvas; }
    int CentreX() const { return (m_canvas.left + m_canvas.right) / 2; }
    int CentreY() const { return (m_canvas.top + m_canvas.bottom) / 2; }

    // ---- Pictures (file server addresses; empty for none) ----
    void SetBackground(std::string fid) { m_background = std::move(fid); }
    const std::string& Background() const { return m_background; }
    // Makes `fid` the portrait and selects it.
    void SetPortrait(std::string fid);
    // Removes the portrait (and its selection); zoom and place stay.
    void RemovePortrait();
    const std::string& Portrait() const { return m_portrait; }
    bool HasPortrait() const { return !m_portrait.empty(); }

    // Both zoom values change together, in steps of kZoomStep while zoom x
    // is below kZoomMax (in) or above kZoomMin (out). False at the limit.
    bool ZoomIn();
    bool ZoomOut();
    int ZoomX() const { return m_zoomX; }
    int ZoomY() const { return m_zoomY; }
    int PortraitOffsetX() const { return m_portraitX; }
    int PortraitOffsetY() const { return m_portraitY; }
    // The scaled portrait centred at the canvas centre plus its offset,
    // widened by kMargin on every side: where it is drawn and hit.
    ui::Rect PortraitRect() const;

    // ---- Texts ----
    // The font of a new item: the GUI font's height times 2.7, rounded up
    // (towards positive infinity), face "宋体", regular.
    static CoverFont DefaultFont(int guiFontHeight = kDefaultGuiFontHeight);
    // A font height as points on a screen of `dpi` dots per inch, rounded up.
    static int PointSize(int height, int dpi);
    // The points of the font a text is measured with: |height| x 1.25,
    // rounded up.
    static int MeasurePoints(int height);
    // Bounds from an outline box: widened by 2 on every side, moved to start
    // at 0 when they would begin left of or above 0.
    static ui::Rect BoundsFromOutline(const OutlineBox& box);

    // Adds an item with the default font, black, at the centre, horizontal,
    // and selects it. -1 (nothing added) for an empty text.
    int AddText(std::string text, const CoverFont& font = DefaultFont());
    bool RemoveText(int index);
    // Back to the canvas centre.
    bool ResetText(int index);
    // The item, or null for an index out of range. Whoever changes what is
    // measured (text, font, direction) sets the bounds again.
    CoverText* Text(int index);
    const CoverText* Text(int index) const;
    const std::vector<CoverText>& Texts() const { return m_texts; }
    int TextCount() const { return static_cast<int>(m_texts.size()); }
    bool SetBounds(int index, const OutlineBox& box);
    // The item's bounds centred at the canvas centre plus its offset,
    // widened by kMargin on every side: where it is drawn.
    ui::Rect TextRect(int index) const;
    // The same placement without the margin and with the top raised by 2:
    // where it is hit and framed.
    ui::Rect TextHitRect(int index) const;

    // ---- Selection and the mouse ----
    Selection GetSelection() const { return m_selection; }
    // The selected text item, or -1.
    int SelectedText() const { return m_selection == Selection::Text ? m_selectedText : -1; }
    bool SelectText(int index);
    bool SelectPortrait();
    void ClearSelection();
    // Left button down: clears the selection, then selects the first text
    // item hit, else the portrait when hit. Starts a drag from the point.
    Selection Press(int x, int y);
    // Cursor moved with the button held: the selection follows by the
    // movement since the last point. False when nothing moved.
    bool Drag(int x, int y);
    // Left button up: the drag ends.
    void Release() { m_dragging = false; }
    bool Dragging() const { return m_dragging; }

private:
    static bool Contains(const ui::Rect& rect, int x, int y);

    ui::Rect m_canvas;
    std::string m_background;
    std::string m_portrait;
    int m_zoomX = kZoomStart;
    int m_zoomY = kZoomStart;
    int m_portraitX = 0;
    int m_portraitY = 0;
    std::vector<CoverText> m_texts;
    Selection m_selection = Selection::None;
    int m_selectedText = -1;
    bool m_dragging = false;
    int m_lastX = 0;
    int m_lastY = 0;
};

} // namespace publishing
