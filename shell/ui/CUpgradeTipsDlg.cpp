/*
 * Builds the optional-upgrade notice: a prompt label, the read-only change notes, and two buttons
 * wired directly to accept and reject, centred under the notes. The dialog is sized to its
 * contents and then centred on its parent.
 */
#include "shell/ui/CUpgradeTipsDlg.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace shell {

CUpgradeTipsDlg::CUpgradeTipsDlg(const QString& changelog, QWidget* parent) : QDialog(parent) {
    setWindowTitle(QStringLiteral("升级"));
    setModal(true);
    auto* label = new QLabel(QStringLiteral("检查到新版本升级，更新内容如下："), this);
    m_notes = new QPlainTextEdit(this);
    m_notes->setObjectName(QStringLiteral("edit1095"));
    m_notes->setReadOnly(true);
    m_notes->setPlainText(changelog);
    m_notes->setMinimumSize(360, 160);
    m_upgrade = new QPushButton(QStringLiteral("立即升级"), this);
    m_upgrade->setObjectName(QStringLiteral("button1"));
    m_upgrade->setDefault(true);
    m_later = new QPushButton(QStringLiteral("本次不再提醒"), this);
    m_later->setObjectName(QStringLiteral("button2"));
    // Not auto-default, so Enter still triggers the upgrade button even while this one has focus.
    m_later->setAutoDefault(false);
    connect(m_upgrade, &QPushButton::clicked, this, &QDialog::accept);
    connect(m_later, &QPushButton::clicked, this, &QDialog::reject);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(m_upgrade);
    buttons->addWidget(m_later);
    buttons->addStretch(1);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(label);
    layout->addWidget(m_notes, 1);
    layout->addLayout(buttons);
    // Sized before centring, so that rect() already holds the final size.
    adjustSize();
    if (parent != nullptr) {
        move(parent->geometry().center() - rect().center());
    }
}

} // namespace shell
