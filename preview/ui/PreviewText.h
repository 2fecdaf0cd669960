#pragma once

#include <QFont>
#include <QRectF>
#include <QString>
#include <QTextLayout>

class QPainter;

namespace preview {

// A text wrapped to a width as the phone shows it: lines 1.4 em apart, as a
// reader's screen spaces them, each glyph row centred in its line. The
// preview measures with this class too, so a box always fits its text.
class PreviewText {
public:
    PreviewText(const QString& text, double width, int pixelSize, const QString& family);
    PreviewText(const PreviewText&) = delete;
    PreviewText& operator=(const PreviewText&) = delete;

    int LineHeight() const { return m_lineHeight; }
    int Height() const { return m_layout.lineCount() * m_lineHeight; }

    // Draws the lines into `rect` with the painter's pen, aligned
    // horizontally by `horizontal`; vertically centred when the text fits,
    // else from the top.
    void Draw(QPainter& painter, const QRectF& rect, Qt::Alignment horizontal) const;

private:
    QTextLayout m_layout;
    int m_lineHeight;
};

} // namespace preview
