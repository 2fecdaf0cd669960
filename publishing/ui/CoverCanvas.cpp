/*
 * Draws a CoverLayout onto the widget, with dashed frames around the selection, and without frames
 * into an off-screen picture. Mouse presses, left-button drags and releases go to the layout's
 * Press, Drag and Release, and signals report what changed. Paint is shared by paintEvent and
 * Render; Render shifts the painter so the canvas's corner lands on the picture's origin. The
 * pictures come from SetPictures, and each change repaints.
 */
#include "publishing/ui/CoverCanvas.h"

#include "publishing/ui/CoverTextPath.h"

#include <QMouseEvent>
#include <QPainter>

namespace publishing {

namespace {

QRect ToQRect(const ui::Rect& rect) {
    // ui::Rect holds edges, so the width and height come from the rect itself.
    return QRect(rect.left, rect.top, rect.Width(), rect.Height());
}

// A dashed 1-pixel frame just inside `rect`.
void DashedFrame(QPainter& painter, const QRect& rect) {
    QPen pen(Qt::black, 1, Qt::DashLine);
    pen.setCosmetic(true);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    // Shrinking by one pixel keeps the 1-pixel pen inside rect; the cosmetic pen stays 1 pixel
    // wide under Render's translation.
    painter.drawRect(rect.adjusted(0, 0, -1, -1));
}

} // namespace

CoverCanvas::CoverCanvas(CoverLayout& layout, QWidget* parent) : QWidget(parent), m_layout(layout) {
    setObjectName(QStringLiteral("canvas1057"));
    // Two extra pixels in each direction hold the 1-pixel frame on every side, giving a 302 x 402
    // widget.
    setFixedSize(kWidth + 2, kHeight + 2);
    // Moves are then reported only while a button is held, which is all mouseMoveEvent acts on.
    setMouseTracking(false);
}

void CoverCanvas::SetPictures(QImage background, QImage portrait) {
    m_background = std::move(background);
    m_portrait = std::move(portrait);
    update();
}

void CoverCanvas::Paint(QPainter& painter, bool frames) const {
    const QRect canvas = ToQRect(m_layout.Canvas());
    painter.save();
    // The clip keeps pictures and texts from spilling past the canvas onto the frame.
    painter.setClipRect(canvas);
    painter.fillRect(canvas, Qt::white);
    if (!m_background.isNull()) {
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        // The background is stretched to fill the whole canvas.
        painter.drawImage(canvas, m_background);
    }
    // A portrait is drawn only when the layout has one and its picture has been decoded.
    if (m_layout.HasPortrait() && !m_portrait.isNull()) {
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawImage(ToQRect(m_layout.PortraitRect()), m_portrait);
    }
    if (frames && m_layout.GetSelection() == CoverLayout::Selection::Portrait) {
        DashedFrame(painter, ToQRect(m_layout.PortraitRect()));
    }
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    for (int i = 0; i < m_layout.TextCount(); ++i) {
        const CoverText& item = *m_layout.Text(i);
        // Outlines are centred on 0,0, so each one is moved to the centre of its text rectangle.
        const QRectF place = ToQRect(m_layout.TextRect(i));
        const QPainterPath outline = CoverTextPath::Outline(item, CoverTextPath::DrawFont(item));
        painter.setPen(Qt::NoPen);
        painter.setBrush(CoverTextPath::Colour(item.colour));
        painter.drawPath(outline.translated(place.center()));
    }
    // Antialiasing is turned off again so the dashed frame stays sharp.
    painter.setRenderHint(QPainter::Antialiasing, false);
    if (frames && m_layout.SelectedText() >= 0) {
        // The text's frame uses the hit rectangle, the area a press selects, not the drawing
        // rectangle.
        DashedFrame(painter, ToQRect(m_layout.TextHitRect(m_layout.SelectedText())));
    }
    painter.restore();
}

QImage CoverCanvas::Render() const {
    QImage image(kWidth, kHeight, QImage::Format_RGB32);
    // The white fill keeps the picture's background defined even where Paint draws nothing.
    image.fill(Qt::white);
    QPainter painter(&image);
    // The canvas's top left corner becomes the picture's.
    painter.translate(-m_layout.Canvas().left, -m_layout.Canvas().top);
    Paint(painter, false);
    painter.end();
    return image;
}

void CoverCanvas::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    // The button colour fills the margin outside the canvas.
    painter.fillRect(rect(), palette().button());
    // The 1-pixel frame around the canvas.
    painter.setPen(QColor(0, 0, 0, 0xFA));
    painter.drawRect(rect().adjusted(0, 0, -1, -1));
    Paint(painter, true);
}

void CoverCanvas::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    const QPoint at = event->position().toPoint();
    // The press is in widget coordinates; selectionChanged is emitted on every left press, whether
    // or not the selection changed.
    m_layout.Press(at.x(), at.y());
    update();
    emit selectionChanged();
}

void CoverCanvas::mouseMoveEvent(QMouseEvent* event) {
    const QPoint at = event->position().toPoint();
    // Drag reports whether anything moved; only then is the canvas repainted and moved emitted.
    if ((event->buttons() & Qt::LeftButton) && m_layout.Drag(at.x(), at.y())) {
        update();
        emit moved();
    }
}

void CoverCanvas::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) {
        // A left release ends any drag and emits nothing.
        m_layout.Release();
        return;
    }
    // A right release is reported only when no drag is under way.
    if (event->button() == Qt::RightButton && !m_layout.Dragging()) {
        emit rightReleased(event->globalPosition().toPoint());
    }
}

} // namespace publishing
