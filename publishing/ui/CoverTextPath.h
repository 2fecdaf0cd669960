#pragma once

#include "publishing/CoverLayout.h"

#include <QColor>
#include <QFont>
#include <QPainterPath>

namespace publishing {

// How a cover text is shaped with Qt: its outline, centred on 0,0 the way a
// string format centred both ways lays it out; a vertical text has one
// character a line, top to bottom. Measuring uses the item's face at
// CoverLayout::MeasurePoints of its height in regular style; drawing uses
// its own height, weight and slant.
class CoverTextPath {
public:
    // The font a text is drawn with (pixel size |height|).
    static QFont DrawFont(const CoverText& item);
    // The font a text is measured with (points at 96 dots per inch).
    static QFont MeasureFont(const CoverText& item);
    static QPainterPath Outline(const CoverText& item, const QFont& font);
    // The outline box of the measuring font, for CoverLayout::SetBounds.
    static OutlineBox Measure(const CoverText& item);
    // 0x00BBGGRR as an opaque colour, and back.
    static QColor Colour(std::uint32_t colourRef);
    static std::uint32_t ColourRef(const QColor& colour);
};

} // namespace publishing
