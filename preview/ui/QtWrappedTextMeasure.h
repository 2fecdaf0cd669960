#pragma once

#include "preview/WrappedTextMeasure.h"

namespace preview {

// Wraps and measures text the way the tree and the preview draw it
// (editor::TreeText: lines one em apart).
class QtWrappedTextMeasure final : public WrappedTextMeasure {
public:
    int WrappedHeight(std::string_view text, std::string_view family, int pixelSize,
                      int width) const override;
};

} // namespace preview
