/*
 * Builds a read-only text dialog from a Setup. An empty title or check text falls back to the
 * built-in wording, and the text is shown at 150% line height. In mode 2 the agreement box enables
 * "继续" and must be checked for it to accept. Any other mode renames the button "确定" and hides both
 * the box and "取消", so the button always accepts.
 */
#include "publishing/ui/CLicenseDlg.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QPushButton>
#include <QTextBlockFormat>
#include <QTextCursor>
#include <QTextEdit>
#include <QVBoxLayout>

namespace publishing {

CLicenseDlg::CLicenseDlg(const Setup& setup, QWidget* parent)
    : QDialog(parent), m_mode(setup.mode) {
    setWindowTitle(setup.title.empty() ? QStringLiteral("协议")
                                       : QString::fromStdString(setup.title));
    m_text = new QTextEdit(this);
    m_text->setReadOnly(true);
    m_text->setPlainText(QString::fromStdString(setup.text));
    // One and a half lines apart: a long text reads more easily.
    QTextCursor cursor(m_text->document());
    cursor.select(QTextCursor::Document);
    QTextBlockFormat spacing;
    spacing.setLineHeight(150, QTextBlockFormat::ProportionalHeight);
    cursor.mergeBlockFormat(spacing);
    // Puts the editor's cursor back at the start, so the view opens at the top of the text.
    m_text->moveCursor(QTextCursor::Start);

    m_agree = new QCheckBox(setup.checkText.empty() ? QStringLiteral("我已阅读并同意该协议")
                                                    : QString::fromStdString(setup.checkText),
                            this);
    m_continue = new QPushButton(QStringLiteral("继续"), this);
    m_continue->setDefault(true);
    auto* cancel = new QPushButton(QStringLiteral("取消"), this);
    // The button's starting state follows setup.checked, and the toggled connection below keeps
    // the two in step from then on.
    if (m_mode == 2) {
        m_agree->setChecked(setup.checked);
        m_continue->setEnabled(setup.checked);
    } else {
        m_continue->setText(QStringLiteral("确定"));
        m_agree->hide();
        cancel->hide();
    }
    connect(m_agree, &QCheckBox::toggled, m_continue, &QPushButton::setEnabled);
    connect(m_continue, &QPushButton::clicked, this, [this] {
        // The check is repeated here so that in mode 2 an unchecked box never accepts. Other modes
        // ignore the hidden box.
        if (m_mode != 2 || m_agree->isChecked()) {
            accept();
        }
    });
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(m_agree);
    buttons->addStretch(1);
    buttons->addWidget(m_continue);
    buttons->addWidget(cancel);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_text, 1);
    layout->addLayout(buttons);
    resize(560, 460);
}

} // namespace publishing
