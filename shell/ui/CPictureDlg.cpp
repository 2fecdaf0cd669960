/*
 * Implements the picture dialogs. The base loads its picture from the resource archive once, at
 * construction, and paints it scaled over the whole client area on a solid fill. The splash and
 * the about box only set window flags, size and how they close: the splash accepts itself from a
 * single-shot timer, and the about box accepts on a left-button release.
 */
#include "shell/ui/CPictureDlg.h"

#include "shell/ui/ResourceArchive.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QTimer>

namespace shell {

CPictureDlg::CPictureDlg(const char* picture, QWidget* parent)
    : QDialog(parent), m_picture(ResourceArchive::Image(picture)) {}

void CPictureDlg::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    // The fill shows where the picture is missing and under any transparent parts of it.
    painter.fillRect(rect(), QColor::fromRgba(0xFFE3E3E5));
    if (!m_picture.isNull()) {
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawImage(rect(), m_picture);
    }
}

CStartupDlg::CStartupDlg(QWidget* parent, int lifetimeMs)
    : CPictureDlg("images/startup.jpg", parent) {
    setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint);
    setFixedSize(800, 600);
    if (parent != nullptr) {
        move(parent->geometry().center() - rect().center());
    }
    // The timer has the dialog as its context, so it is dropped if the dialog is destroyed before
    // it fires.
    QTimer::singleShot(lifetimeMs, this, &QDialog::accept);
}

void CStartupDlg::keyPressEvent(QKeyEvent* event) {
    event->accept(); // neither Enter nor Escape ends the splash
}

CAboutDlg::CAboutDlg(QWidget* parent) : CPictureDlg("images/about.jpg", parent) {
    setWindowTitle(QStringLiteral("关于"));
    const QImage picture = ResourceArchive::Image("images/about.jpg");
    resize(picture.isNull() ? QSize(480, 320) : picture.size());
}

void CAboutDlg::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) {
        accept();
    }
}

} // namespace shell
