#pragma once

#include "support/ui/Rect.h"

#include <string_view>

namespace ui {

// Measures drawn text for the layout.
class TextMeasure {
public:
    virtual ~TextMeasure() = default;
    // The bounds of the glyph outlines of `text` laid out from the origin
    // (0, 0) at `emSize` pixels in the font `family`, truncated to integers.
    virtual Rect GlyphBounds(std::string_view text, std::string_view family,
                             double emSize) const = 0;
};

} // namespace ui
