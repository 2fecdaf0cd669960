#pragma once

#include <string_view>

namespace preview {

// Measures a text wrapped at a width, as the preview draws it: the height of
// the bounds of the laid-out outlines, in pixels.
class WrappedTextMeasure {
public:
    virtual ~WrappedTextMeasure() = default;
    virtual int WrappedHeight(std::string_view text, std::string_view family, int pixelSize,
                              int width) const = 0;
};

} // namespace preview
