/*
 * Measures with the same PreviewText the preview draws with, so measured heights match drawn ones,
 * capped at a fixed limit.
 */
#include "preview/ui/QtWrappedTextMeasure.h"

#include "preview/ui/PreviewText.h"

#include <QString>
#include <algorithm>

namespace preview {

int QtWrappedTextMeasure::WrappedHeight(std::string_view text, std::string_view family,
                                        int pixelSize, int width) const {
    // The drawing is cut at 2048 pixels; so is the measure.
    constexpr int kHeightLimit = 2048;
    const PreviewText wrapped(
        QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())), width, pixelSize,
        QString::fromUtf8(family.data(), static_cast<qsizetype>(family.size())));
    // A text whose wrapped height is above 2048 measures as exactly 2048.
    return std::min(kHeightLimit, wrapped.Height());
}

} // namespace preview
