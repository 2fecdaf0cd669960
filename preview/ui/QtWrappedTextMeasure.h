#pragma once

#include "preview/WrappedTextMeasure.h"

namespace preview {

// Wraps and measures text the way the preview draws it (PreviewText).
class QtWrappedTextMeasure final : public WrappedTextMeasure {
public:
    int WrappedHeight(std::string_view text, std::string_view family, int pixelSize,
                      int width) const override;
};

} // namespace preview
