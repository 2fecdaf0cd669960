/*
 * Builds the frameless, fixed-size frame shared by the account popups. A right-half widget holds a
 * vertical column, topped by a close button and a bold heading, and the left half is painted
 * rather than laid out. Subclasses add their controls to Column() after this constructor. The
 * static CentreOnParent and PaintFrame are also called by the login dialog, which draws the same
 * frame while deriving from QDialog directly.
 */
#include "account/ui/AccountPopup.h"

#include "editor/ui/QtImages.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

namespace account {

AccountPopup::AccountPopup(const ui::ImageSource& images, const char* leftPicture,
                           const QString& title, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint), m_images(images),
      m_leftPicture(leftPicture) {
    setFixedSize(kWidth, kHeight);
    setWindowTitle(title);
    m_face = new QWidget(this);
    // The face covers only the right half, which leaves the left half free for PaintFrame to draw
    // on.
    m_face->setGeometry(kWidth / 2, 0, kWidth / 2, kHeight);
    m_column = new QVBoxLayout(m_face);
    m_column->setContentsMargins(32, 12, 32, 20);

    auto* top = new QHBoxLayout;
    top->addStretch();
    m_close = new QPushButton(m_face);
    m_close->setObjectName(QStringLiteral("close"));
    const QImage cross = editor::LoadImage(&m_images, "images/guanbi_gray.png");
    if (!cross.isNull()) {
        m_close->setIcon(QPixmap::fromImage(cross));
        m_close->setIconSize(cross.size());
        m_close->setFixedSize(cross.size());
    } else {
        // Without the picture the button shows a text cross instead, so it stays visible and
        // clickable.
        m_close->setText(QStringLiteral("×"));
    }
    m_close->setFlat(true);
    top->addWidget(m_close);
    m_column->addLayout(top);

    auto* heading = new QLabel(title, m_face);
    QFont font = heading->font();
    font.setPointSizeF(font.pointSizeF() * 1.3);
    font.setBold(true);
    heading->setFont(font);
    m_column->addWidget(heading);
    m_column->addSpacing(8);
    connect(m_close, &QPushButton::clicked, this, &AccountPopup::reject);
}

void AccountPopup::CentreOnParent(QWidget& dialog) {
    const QWidget* parent = dialog.parentWidget();
    // A hidden parent counts as none, and the dialog centres on its screen's available area
    // instead. With no screen either, the area is invalid and the position is left as it is.
    const QWidget* over = parent != nullptr && parent->isVisible() ? parent : nullptr;
    const QRect area = over != nullptr              ? over->frameGeometry()
                       : dialog.screen() != nullptr ? dialog.screen()->availableGeometry()
                                                    : QRect();
    if (area.isValid()) {
        dialog.move(area.center() - dialog.rect().center());
    }
}

void AccountPopup::PaintFrame(QWidget& dialog, const ui::ImageSource& images,
                              const char* leftPicture) {
    QPainter p(&dialog);
    const QRect left(0, 0, kWidth / 2, kHeight);
    p.fillRect(left, QColor(0xE3, 0xE3, 0xE5));
    const QImage picture =
        leftPicture != nullptr ? editor::LoadImage(&images, leftPicture) : QImage();
    if (!picture.isNull()) {
        p.drawImage(left, picture);
    } else {
        const QImage emblem = editor::LoadImage(&images, "images/icon.png");
        if (!emblem.isNull()) {
            // The emblem is fitted within half of the left half, keeping its aspect ratio. On the
            // 344 x 472 half it is bounded by 172 x 236, then centred.
            const QSize size = emblem.size().scaled(left.size() / 2, Qt::KeepAspectRatio);
            p.drawImage(QRect(left.center() - QPoint(size.width() / 2, size.height() / 2), size),
                        emblem);
        }
    }
    p.setPen(QColor(0xC8, 0xC8, 0xCC));
    // The rectangle is shrunk by one pixel so the right and bottom edges of the border fall inside
    // the widget.
    p.drawRect(dialog.rect().adjusted(0, 0, -1, -1));
}

void AccountPopup::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    CentreOnParent(*this);
}

void AccountPopup::paintEvent(QPaintEvent* event) {
    QDialog::paintEvent(event);
    PaintFrame(*this, m_images, m_leftPicture);
}

} // namespace account
