#pragma once

#include <QFont>
#include <QRectF>
#include <QString>
#include <QTextLayout>

class QPainter;

namespace editor {

// The face of every text in the story tree: the family the layout names
// ("宋体", a fontconfig alias) at a pixel size. The layout's measure and the
// painting both take their font from here, so they cannot disagree.
QFont TreeFont(const QString& family = QStringLiteral("宋体"), int pixelSize = 12);

// A text wrapped to a width in the tree font, with lines one em apart.
//
// Windows' Song face sets its lines exactly one em apart, and the box sizes
// of the layout assume that; the Song faces here (Noto Serif CJK, AR PL
// UMing) ask for lines about 1.45 em apart, which pushed a box's text over
// its label and out of the box. So the lines are placed here, each glyph
// row in a cell of one em with the baseline where an ideograph's em box
// ends, whatever the face's own line height.
class TreeText {
public:
    TreeText(const QString& text, double width, int pixelSize = 12);
    TreeText(const TreeText&) = delete;
    TreeText& operator=(const TreeText&) = delete;

    int LineCount() const { return m_layout.lineCount(); }
    int LineHeight() const { return m_pixelSize; }
    // The height the wrapped lines take.
    int Height() const { return LineCount() * m_pixelSize; }

    // Draws the lines into `rect` (as wide as the width given above) with
    // the painter's pen, aligned horizontally by `horizontal`. Vertically
    // centred when the text fits, else from the top (the rest is cut by
    // the caller's clip).
    void Draw(QPainter& painter, const QRectF& rect, Qt::Alignment horizontal) const;

private:
    QTextLayout m_layout;
    int m_pixelSize;
    double m_width;
};

} // namespace editor
