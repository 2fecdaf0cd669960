/*
 * Builds the Qt fonts and outlines of cover texts: DrawFont for painting, MeasureFont for
 * measuring, and Outline turns a text and a font into a path centred on 0,0. Measure gives the box
 * of the measuring outline, so layout sizes do not depend on the screen. Two helpers convert
 * between 0x00BBGGRR values and QColor.
 */
#include "publishing/ui/CoverTextPath.h"

#include <QFontMetricsF>
#include <QString>
#include <cstdlib>

namespace publishing {

namespace {

// The dialog's dots per inch, so that sizes do not follow the screen.
constexpr double kDotsPerInch = 96.0;

} // namespace

QFont CoverTextPath::DrawFont(const CoverText& item) {
    QFont font(QString::fromStdString(item.font.face));
    // The height may be negative, so its absolute value is used, at least 1 pixel.
    font.setPixelSize(std::max(1, std::abs(item.font.height)));
    // Weights of 700 and above become bold and all others normal; no weight in between is kept.
    font.setWeight(item.font.weight >= 700 ? QFont::Bold : QFont::Normal);
    font.setItalic(item.font.italic);
    return font;
}

QFont CoverTextPath::MeasureFont(const CoverText& item) {
    QFont font(QString::fromStdString(item.font.face));
    const int points = std::max(1, CoverLayout::MeasurePoints(item.font.height));
    // Points become pixels at 96 dots per inch, rounded: 12 points give 12 × 96 / 72 = 16 pixels,
    // 9 points give 12.
    font.setPixelSize(static_cast<int>(points * kDotsPerInch / 72.0 + 0.5));
    return font;
}

QPainterPath CoverTextPath::Outline(const CoverText& item, const QFont& font) {
    const QFontMetricsF metrics(font);
    const QString text = QString::fromStdString(item.text);
    QPainterPath path;
    if (!item.vertical) {
        const double width = metrics.horizontalAdvance(text);
        const double height = metrics.ascent() + metrics.descent();
        // Starting at -width/2 and with the baseline at -height/2 + ascent centres the text both
        // ways.
        path.addText(-width / 2, -height / 2 + metrics.ascent(), font, text);
        return path;
    }
    // One character a line; surrogate pairs stay together.
    QStringList characters;
    for (int i = 0; i < text.size(); ++i) {
        // A high surrogate followed by another unit takes two units; one at the very end is taken
        // alone.
        const int length = text.at(i).isHighSurrogate() && i + 1 < text.size() ? 2 : 1;
        characters << text.mid(i, length);
        i += length - 1;
    }
    const double line = metrics.height();
    // The column is centred as a whole: with 3 characters, a line height of 20 and an ascent of 16
    // the baselines are -14, 6 and 26.
    double baseline = -line * characters.size() / 2 + metrics.ascent();
    for (const QString& character : characters) {
        path.addText(-metrics.horizontalAdvance(character) / 2, baseline, font, character);
        baseline += line;
    }
    return path;
}

OutlineBox CoverTextPath::Measure(const CoverText& item) {
    // The box comes from the measuring font, not the drawing font.
    const QRectF box = Outline(item, MeasureFont(item)).boundingRect();
    return {box.left(), box.top(), box.right(), box.bottom()};
}

QColor CoverTextPath::Colour(std::uint32_t colourRef) {
    // The low byte is red: 0x00123456 gives red 0x56, green 0x34 and blue 0x12.
    return QColor(static_cast<int>(colourRef & 0xFF), static_cast<int>((colourRef >> 8) & 0xFF),
                  static_cast<int>((colourRef >> 16) & 0xFF));
}

std::uint32_t CoverTextPath::ColourRef(const QColor& colour) {
    // Alpha is dropped and the top byte is always zero.
    return static_cast<std::uint32_t>(colour.red()) |
           (static_cast<std::uint32_t>(colour.green()) << 8) |
           (static_cast<std::uint32_t>(colour.blue()) << 16);
}

} // namespace publishing
