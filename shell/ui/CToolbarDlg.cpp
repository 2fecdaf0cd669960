/*
 * Draws and drives the toolbar band as a Qt widget over ToolbarModel, which holds the buttons,
 * their layout, states, hover index and badge. Each setter forwards to the model and repaints only
 * when the model reports a change. Pictures are decoded from the image source on first use and
 * then cached by name. Mouse moves arm a single-shot hover timer that hit-tests the last position.
 * A left release over an enabled button clears the hover and emits CommandClicked.
 */
#include "shell/ui/CToolbarDlg.h"

#include "support/ui/ImageSource.h"

#include <QEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

namespace shell {

namespace {

const QColor kBadgeFill = QColor::fromRgba(0xFFFF4C4C);
const QColor kBadgeEdge = QColor::fromRgba(0xFFCDCDCD);

QRect ToQRect(const ui::Rect& r) {
    // ui::Rect keeps edges, while QRect takes the top-left corner plus a width and height.
    return QRect(r.left, r.top, r.Width(), r.Height());
}

} // namespace

CToolbarDlg::CToolbarDlg(const ui::ImageSource& images, const std::string& supportNumber,
                         QWidget* parent)
    : QWidget(parent), m_images(images), m_model(supportNumber) {
    setMouseTracking(true);
    setAutoFillBackground(true);
    setMinimumHeight(kHeight);
    m_hoverTimer.setInterval(kHoverDelayMs);
    m_hoverTimer.setSingleShot(true);
    connect(&m_hoverTimer, &QTimer::timeout, this, &CToolbarDlg::OnHoverTimer);
    // Lays out for the starting width, so the model has rectangles before the first resize or
    // paint.
    m_model.Layout(width());
}

QSize CToolbarDlg::sizeHint() const {
    return {900, kHeight};
}

void CToolbarDlg::EnableButton(int command, bool enabled) {
    if (m_model.EnableButton(command, enabled)) {
        update();
    }
}

void CToolbarDlg::CheckButton(int command, bool checked) {
    if (m_model.CheckButton(command, checked)) {
        update();
    }
}

void CToolbarDlg::SetButtonCaption(int command, const QString& text) {
    if (m_model.SetButtonCaption(command, text.toStdString())) {
        update();
    }
}

void CToolbarDlg::SetBadge(int count) {
    if (m_model.SetBadge(count)) {
        update();
    }
}

void CToolbarDlg::SetButtonPictures(int command, const std::string& baseName) {
    if (m_model.SetButtonPictures(command, baseName)) {
        update();
    }
}

// Every name asked for is cached, including those whose bytes are missing or do not decode, so a
// missing picture is looked up once and then drawn as nothing. The returned reference stays valid
// across later insertions, because map entries do not move.
const QImage& CToolbarDlg::Picture(const std::string& name) {
    auto it = m_pictures.find(name);
    if (it == m_pictures.end()) {
        core::Buffer bytes;
        QImage image;
        if (m_images.ImageBytes(name.c_str(), bytes)) {
            image.loadFromData(bytes.Data(), static_cast<int>(bytes.Length()));
        }
        it = m_pictures.emplace(name, std::move(image)).first;
    }
    return it->second;
}

void CToolbarDlg::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    m_model.Layout(width());
}

void CToolbarDlg::paintEvent(QPaintEvent*) {
    // Laid out again before each paint, not only on resize, so the rectangles match the current
    // width whatever the setters changed since.
    m_model.Layout(width());
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    QFont captionFont(QStringLiteral("宋体"));
    captionFont.setPixelSize(12);
    QFont badgeFont = font();
    badgeFont.setPixelSize(10);

    const std::vector<ToolbarButton>& buttons = m_model.Buttons();
    for (std::size_t i = 0; i < buttons.size(); ++i) {
        const ToolbarButton& button = buttons[i];
        const int index = static_cast<int>(i);
        const QRect rect = ToQRect(button.rectangle);

        // PictureOf chooses which of the button's pictures fits its current state. The icon is
        // iconWidth wide, centred horizontally in the button's rectangle and over its full height.
        const QImage& picture = Picture(button.pictures[m_model.PictureOf(index)]);
        if (!picture.isNull()) {
            const QRect target(rect.left() + (rect.width() - button.iconWidth) / 2, rect.top(),
                               button.iconWidth, rect.height());
            painter.drawImage(target, picture);
        }

        painter.setFont(captionFont);
        painter.setPen(Qt::black);
        // The caption is centred in a rectangle of the same size directly below the button's. For
        // example, a button with top 4 and height 30 gets its caption in rows 34 to 63.
        painter.drawText(rect.translated(0, rect.height()), Qt::AlignCenter,
                         QString::fromStdString(button.caption));

        if (const std::optional<ToolbarBadge> badge = m_model.BadgeOf(index)) {
            const QRectF mark(badge->left, badge->top, badge->width, badge->height);
            painter.setPen(QPen(kBadgeEdge, 1));
            painter.setBrush(kBadgeFill);
            const qreal radius = badge->height / 2;
            // Inset by half a pixel so the 1-pixel edge falls on whole pixels. The radius is half
            // the height, which gives round ends: a 14-high badge gets radius 7, drawn as 6.5.
            painter.drawRoundedRect(mark.adjusted(0.5, 0.5, -0.5, -0.5), radius - 0.5,
                                    radius - 0.5);
            painter.setBrush(Qt::NoBrush);
            painter.setFont(badgeFont);
            painter.setPen(Qt::white);
            painter.drawText(mark, Qt::AlignCenter, QString::fromStdString(badge->text));
        }
    }
}

void CToolbarDlg::mouseMoveEvent(QMouseEvent* event) {
    m_mouse = event->position().toPoint();
    // The timer is not restarted while it runs. During movement the hover therefore updates about
    // every 100 ms, rather than waiting for the mouse to stop.
    if (!m_hoverTimer.isActive()) {
        m_hoverTimer.start();
    }
    QWidget::mouseMoveEvent(event);
}

void CToolbarDlg::OnHoverTimer() {
    m_hoverTimer.stop();
    if (m_model.SetHovered(m_model.HitTest(m_mouse.x(), m_mouse.y()))) {
        update();
    }
}

void CToolbarDlg::mouseReleaseEvent(QMouseEvent* event) {
    QWidget::mouseReleaseEvent(event);
    if (event->button() != Qt::LeftButton) {
        return;
    }
    const QPoint at = event->position().toPoint();
    const int index = m_model.HitTest(at.x(), at.y());
    // A miss (negative index) or a disabled button does nothing. The click is judged only by where
    // the button is released.
    if (index < 0 || m_model.Buttons()[static_cast<std::size_t>(index)].disabled) {
        return;
    }
    const int command = m_model.Buttons()[static_cast<std::size_t>(index)].command;
    // The hover is cleared before the signal, so no button stays lit after the click.
    ClearHover();
    emit CommandClicked(command);
}

void CToolbarDlg::leaveEvent(QEvent* event) {
    // The mouse left the band: nothing under it stays lit.
    ClearHover();
    QWidget::leaveEvent(event);
}

void CToolbarDlg::changeEvent(QEvent* event) {
    // When the window stops being the active one, the lit button goes dark, as it does when the
    // mouse leaves the band.
    if (event->type() == QEvent::ActivationChange && !isActiveWindow()) {
        ClearHover();
    }
    QWidget::changeEvent(event);
}

void CToolbarDlg::ClearHover() {
    // Stopping the timer first keeps a pending hover tick from lighting a button again after the
    // clear.
    m_hoverTimer.stop();
    if (m_model.SetHovered(-1)) {
        update();
    }
}

} // namespace shell
