#pragma once

#include "support/ui/TextMeasure.h"

namespace editor {

// Measures glyph outlines with Qt's font metrics (tight bounding rectangle
// of the text at a pixel size).
class QtTextMeasure final : public ui::TextMeasure {
public:
    ui::Rect GlyphBounds(std::string_view text, std::string_view family,
                         double emSize) const override;
};

} // namespace editor
