#include "editor/ui/TreeText.h"

#include <QPainter>
#include <QTextLine>
#include <QTextOption>
#include <algorithm>
#include <cmath>

namespace editor {

namespace {

// Where the baseline of an ideograph's em box lies below the top of its
// cell (the em box runs from 0.88 em above the baseline to 0.12 em below).
double BaselineInCell(int pixelSize) {
    return std::round(pixelSize * 0.88);
}

} // namespace

QFont TreeFont(const QString& family, int pixelSize) {
    QFont font(family);
    font.setPixelSize(pixelSize);
    return font;
}

TreeText::TreeText(const QString& text, double width, int pixelSize)
    : m_layout(text, TreeFont(QStringLiteral("宋体"), pixelSize)), m_pixelSize(pixelSize),
      m_width(std::max(1.0, width)) {
    QTextOption option;
    // CJK text breaks between any two characters; a Latin word too long
    // for the box breaks inside it rather than running out of the box.
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    m_layout.setTextOption(option);
    m_layout.beginLayout();
    for (int row = 0;; ++row) {
        QTextLine line = m_layout.createLine();
        if (!line.isValid()) {
            break;
        }
        line.setLineWidth(m_width);
        line.setPosition(
            QPointF(0, row * m_pixelSize + BaselineInCell(m_pixelSize) - line.ascent()));
    }
    m_layout.endLayout();
}

void TreeText::Draw(QPainter& painter, const QRectF& rect, Qt::Alignment horizontal) const {
    const double height = Height();
    const double top =
        height <= rect.height() ? rect.top() + (rect.height() - height) / 2 : rect.top();
    for (int i = 0; i < m_layout.lineCount(); ++i) {
        const QTextLine line = m_layout.lineAt(i);
        double x = rect.left();
        if (horizontal & Qt::AlignHCenter) {
            x += (rect.width() - line.naturalTextWidth()) / 2;
        } else if (horizontal & Qt::AlignRight) {
            x += rect.width() - line.naturalTextWidth();
        }
        line.draw(&painter, QPointF(x, top));
    }
}

} // namespace editor
