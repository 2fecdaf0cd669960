#include "editor/ui/QtTextMeasure.h"

#include "editor/ui/TreeText.h"

#include <QFont>
#include <QFontMetricsF>
#include <QString>
#include <cmath>

namespace editor {

ui::Rect QtTextMeasure::GlyphBounds(std::string_view text, std::string_view family,
                                    double emSize) const {
    // The face the view paints with, so that boxes fit what is drawn in them.
    const QFont font =
        TreeFont(QString::fromUtf8(family.data(), static_cast<qsizetype>(family.size())),
                 static_cast<int>(std::lround(emSize)));
    const QFontMetricsF metrics(font);
    const QRectF bounds = metrics.tightBoundingRect(
        QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())));
    // Qt measures from the baseline; the text is laid out with its line's
    // top at the origin, so the ascent moves the outlines down.
    const double ascent = metrics.ascent();
    return {static_cast<int>(bounds.left()), static_cast<int>(bounds.top() + ascent),
            static_cast<int>(bounds.right()), static_cast<int>(bounds.bottom() + ascent)};
}

} // namespace editor
