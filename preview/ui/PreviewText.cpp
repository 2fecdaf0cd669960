#include "preview/ui/PreviewText.h"

#include <QPainter>
#include <QTextLine>
#include <QTextOption>
#include <algorithm>
#include <cmath>

namespace preview {

namespace {

// A node's own line breaks break its lines on the phone too.
QString WithLineBreaks(QString text) {
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text.replace(QLatin1Char('\n'), QChar::LineSeparator);
    return text;
}

QFont TextFont(const QString& family, int pixelSize) {
    QFont font(family);
    font.setPixelSize(pixelSize);
    return font;
}

} // namespace

PreviewText::PreviewText(const QString& text, double width, int pixelSize, const QString& family)
    : m_layout(WithLineBreaks(text), TextFont(family, pixelSize)),
      m_lineHeight(static_cast<int>(std::lround(pixelSize * 1.4))) {
    QTextOption option;
    // CJK text breaks between any two characters; a Latin word too long
    // for the box breaks inside it rather than running out of the box.
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    m_layout.setTextOption(option);
    // The baseline where an ideograph's em box (0.88 em above the baseline,
    // 0.12 below) sits in the middle of the line, whatever the face's own
    // line height.
    const double baseline = (m_lineHeight - pixelSize) / 2.0 + pixelSize * 0.88;
    m_layout.beginLayout();
    for (int row = 0;; ++row) {
        QTextLine line = m_layout.createLine();
        if (!line.isValid()) {
            break;
        }
        line.setLineWidth(std::max(1.0, width));
        line.setPosition(QPointF(0, row * m_lineHeight + baseline - line.ascent()));
    }
    m_layout.endLayout();
}

void PreviewText::Draw(QPainter& painter, const QRectF& rect, Qt::Alignment horizontal) const {
    const double height = Height();
    const double top =
        height <= rect.height() ? rect.top() + (rect.height() - height) / 2 : rect.top();
    for (int i = 0; i < m_layout.lineCount(); ++i) {
        const QTextLine line = m_layout.lineAt(i);
        double x = rect.left();
        if (horizontal & Qt::AlignHCenter) {
            x += (rect.width() - line.naturalTextWidth()) / 2;
        }
        line.draw(&painter, QPointF(x, top));
    }
}

} // namespace preview
