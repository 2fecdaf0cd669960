/*
 * Builds the QQ-number window with fixed positions taken from Units rectangles. "发送" copies the
 * box's text into m_qq before accepting, so Qq() holds the number only after an accepted exec.
 * showEvent centres the window over its parent and puts the cursor in the box.
 */
#include "publishing/ui/CApplySignDlg.h"

#include "publishing/ui/DialogText.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>

namespace publishing {

CApplySignDlg::CApplySignDlg(QWidget* parent) : QDialog(parent) {
    setWindowTitle(QStringLiteral("申请签约"));
    // The window is fixed to the size of this Units rectangle, so it cannot be resized.
    setFixedSize(Units(0, 0, 199, 109).size());
    QFont font = this->font();
    font.setPointSize(8);
    setFont(font);

    auto* notice = new QLabel(QStringLiteral("若作品达到签约标准，编辑会通过QQ联系您走正式签约流"
                                             "程。为顺利签约，请仔细核对您填写的QQ号码。"),
                              this);
    notice->setWordWrap(true);
    notice->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    notice->setGeometry(Units(10, 9, 179, 34));
    auto* label = new QLabel(QStringLiteral("请输入QQ号:"), this);
    label->setGeometry(Units(10, 52, 50, 12));
    m_box = new QLineEdit(this);
    m_box->setGeometry(Units(62, 50, 127, 14));
    // Digits only, as a number box takes them.
    m_box->setValidator(
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), m_box));
    // No QQ number is longer; the platform keeps at most this many digits
    // and would drop a longer application without a word.
    m_box->setMaxLength(20);
    m_send = new QPushButton(QStringLiteral("发送"), this);
    m_send->setGeometry(Units(74, 80, 50, 16));
    m_send->setDefault(true);
    connect(m_send, &QPushButton::clicked, this, [this] {
        // toStdString yields UTF-8, as Qq() promises.
        m_qq = m_box->text().toStdString();
        accept();
    });
}

void CApplySignDlg::showEvent(QShowEvent* event) {
    // The base event runs first. The window is then placed so that its centre is on the parent's
    // centre in global coordinates; without a parent, placement is left to Qt.
    QDialog::showEvent(event);
    if (QWidget* owner = parentWidget()) {
        const QPoint centre = owner->mapToGlobal(owner->rect().center());
        move(centre - QPoint(width() / 2, height() / 2));
    }
    // Focus is set after showing, so typing goes straight into the box.
    m_box->setFocus();
}

} // namespace publishing
