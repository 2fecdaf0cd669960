/*
 * Builds the editor's small modal dialogs with Qt, each as a stack object over m_parent that lives
 * for one Run call only. The message and jump dialogs report 1 for OK and 2 for cancel, while the
 * wait and item dialogs use the kOk constants of their interfaces. Those two keep themselves open
 * on bad input: they pass the fields to the editor's check function, show its message through
 * Refuse, and close only once the check accepts.
 */
#include "shell/ui/ProgramDialogs.h"

#include "editor/TextRules.h"
#include "editor/WaitSettings.h"
#include "editor/ui/QtMessageBox.h"

#include <QCheckBox>
#include <QColor>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFontMetrics>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QIntValidator>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPalette>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QShortcut>
#include <QVBoxLayout>

namespace shell {

namespace {

// The explicit length means the view need not end in a null character.
QString Q(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// An OK-only box with the program caption that explains why input was refused; it blocks until
// dismissed and leaves the calling dialog open.
void Refuse(QWidget* over, const std::string& message) {
    QMessageBox box(QMessageBox::NoIcon, QStringLiteral("Yarnly编辑器"), Q(message),
                    QMessageBox::Ok, over);
    editor::QtMessageBox::Prepare(box);
    box.exec();
}

} // namespace

ui::MessageDlgResult ProgramDialogs::Run(std::string_view caption, std::string_view text,
                                         std::string_view checkText) {
    // The buttons are added by hand to get their texts. Any close other than a click on 确定 leaves
    // clickedButton different from ok and gives code 2.
    QMessageBox box(QMessageBox::NoIcon, Q(caption), Q(text), QMessageBox::NoButton, m_parent);
    QPushButton* ok = box.addButton(QStringLiteral("确定"), QMessageBox::AcceptRole);
    box.addButton(QStringLiteral("取消"), QMessageBox::RejectRole);
    // The box owns the check box; its state is read after exec, while the box still exists.
    auto* check = new QCheckBox(Q(checkText), &box);
    box.setCheckBox(check);
    editor::QtMessageBox::Prepare(box);
    box.exec();
    ui::MessageDlgResult result;
    result.code = box.clickedButton() == ok ? 1 : 2;
    result.checked = check->isChecked();
    return result;
}

ui::JumpDlgResult ProgramDialogs::Run(const ui::JumpDlgRequest& request) {
    QDialog dialog(m_parent);
    dialog.setWindowTitle(Q(request.caption));
    auto* layout = new QVBoxLayout(&dialog);
    layout->addWidget(new QLabel(QStringLiteral("请输入指定跳转节点:"), &dialog));
    auto* edit = new QLineEdit(Q(request.initialText), &dialog);
    edit->setReadOnly(request.readOnly);
    // The validator accepts only ASCII digits, including an empty field; the text is selected so
    // that typing replaces it.
    if (request.digitsOnly) {
        edit->setValidator(
            new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), edit));
        edit->selectAll();
        edit->setFocus();
    }
    layout->addWidget(edit);
    auto* buttons = new QDialogButtonBox(&dialog);
    buttons->addButton(QStringLiteral("确定"), QDialogButtonBox::AcceptRole);
    buttons->addButton(QStringLiteral("取消"), QDialogButtonBox::RejectRole);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    layout->addWidget(buttons);
    ui::JumpDlgResult result;
    // The text is read either way, so a cancelled result still carries whatever the field holds.
    result.code = dialog.exec() == QDialog::Accepted ? 1 : 2;
    result.text = edit->text().toStdString();
    return result;
}

// values is overwritten only when CheckWaitTimeInput accepts all five fields, and then kOk is
// returned; every other way of closing returns kCancel and leaves values unchanged.
int ProgramDialogs::Run(ui::WaitTimeValues& values) {
    QDialog dialog(m_parent);
    dialog.setWindowTitle(QStringLiteral("剧情等待..."));
    auto* layout = new QVBoxLayout(&dialog);
    auto* intro = new QLabel(
        QStringLiteral("剧情等待是剧情发展一定阶段后，需要读者等待一段时间后才能继续阅读的设置。"),
        &dialog);
    intro->setWordWrap(true);
    layout->addWidget(intro);
    // The grey lines under each field say what it is for.
    auto note = [&](const char* text) {
        auto* label = new QLabel(QString::fromUtf8(text), &dialog);
        label->setWordWrap(true);
        QPalette palette = label->palette();
        palette.setColor(QPalette::WindowText, QColor(0x80, 0x80, 0x80));
        label->setPalette(palette);
        return label;
    };
    // Each number field is as wide as four digits plus padding; an emptied field reaches the check
    // as an empty string.
    auto digits = [&](int value) {
        auto* edit = new QLineEdit(QString::number(value), &dialog);
        edit->setValidator(
            new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), edit));
        edit->setFixedWidth(edit->fontMetrics().horizontalAdvance(QStringLiteral("0000")) + 16);
        return edit;
    };
    QLineEdit* hours = digits(values.hours);
    QLineEdit* minutes = digits(values.minutes);
    QLineEdit* seconds = digits(values.seconds);
    auto* time = new QHBoxLayout;
    time->addWidget(new QLabel(QStringLiteral("剧情等待时间："), &dialog));
    time->addWidget(hours);
    time->addWidget(new QLabel(QStringLiteral("小时"), &dialog));
    time->addWidget(minutes);
    time->addWidget(new QLabel(QStringLiteral("分钟"), &dialog));
    time->addWidget(seconds);
    time->addWidget(new QLabel(QStringLiteral("秒"), &dialog));
    time->addStretch(1);
    layout->addLayout(time);
    layout->addWidget(note("剧情等待触发后，想要继续往下阅读需要等待的时间"));
    // Room for the longest text allowed (13 characters) on one line, and a
    // second line to see a break.
    auto textBox = [&](const std::string& value) {
        auto* edit = new QPlainTextEdit(Q(value), &dialog);
        const QFontMetrics metrics(edit->font());
        // The width is measured on 14 copies of one character plus 24 pixels of frame, the height
        // on two lines plus 16.
        edit->setFixedSize(metrics.horizontalAdvance(QString(14, QChar(0x5B57))) + 24,
                           2 * metrics.lineSpacing() + 16);
        // Without wrapping, a second line appears only where the author typed a break.
        edit->setLineWrapMode(QPlainTextEdit::NoWrap);
        // A short text: Tab goes on to the next field.
        edit->setTabChangesFocus(true);
        return edit;
    };
    auto* text = textBox(values.text);
    auto* finish = textBox(values.finishText);
    auto* grid = new QGridLayout;
    grid->addWidget(new QLabel(QStringLiteral("等待中显示文字："), &dialog), 0, 0, Qt::AlignTop);
    grid->addWidget(text, 0, 1);
    grid->addWidget(note("剧情等待触发后展示的文字内容"), 1, 1);
    grid->addWidget(new QLabel(QStringLiteral("等待结束推送文字："), &dialog), 2, 0, Qt::AlignTop);
    grid->addWidget(finish, 2, 1);
    grid->addWidget(note("等待结束后，Yarnly向读者手机推送的文字"), 3, 1);
    grid->setColumnStretch(2, 1);
    layout->addLayout(grid);
    auto* buttons = new QDialogButtonBox(&dialog);
    // ActionRole buttons do not close the dialog by themselves; it ends only through done, so a
    // refused OK keeps it open.
    QPushButton* ok = buttons->addButton(QStringLiteral("确定"), QDialogButtonBox::ActionRole);
    QPushButton* cancel = buttons->addButton(QStringLiteral("取消"), QDialogButtonBox::ActionRole);
    layout->addWidget(buttons);
    QObject::connect(cancel, &QPushButton::clicked, &dialog, [&] { dialog.done(kCancel); });
    QObject::connect(ok, &QPushButton::clicked, &dialog, [&] {
        // The check writes its parsed values into this copy, and they reach values only once the
        // check has accepted them.
        ui::WaitTimeValues checked;
        const std::string refusal = editor::CheckWaitTimeInput(
            hours->text().toStdString(), minutes->text().toStdString(),
            seconds->text().toStdString(), text->toPlainText().toStdString(),
            finish->toPlainText().toStdString(), checked);
        if (!refusal.empty()) {
            Refuse(&dialog, refusal);
            return;
        }
        values = checked;
        dialog.done(ui::WaitTimeDlg::kOk);
    });
    // Esc or the close button give the rejected code, which is not kOk and so becomes kCancel.
    const int code = dialog.exec();
    return code == ui::WaitTimeDlg::kOk ? ui::WaitTimeDlg::kOk : kCancel;
}

ui::ItemEditResult ProgramDialogs::Run(const ui::ItemEditRequest& request) {
    QDialog dialog(m_parent);
    // The window title is the sentence number.
    dialog.setWindowTitle(QString::number(request.sentenceNumber));
    auto* layout = new QVBoxLayout(&dialog);
    auto* edit = new QPlainTextEdit(Q(request.text), &dialog);
    edit->setReadOnly(request.readOnly);
    layout->addWidget(edit);
    auto* buttons = new QDialogButtonBox(&dialog);
    QPushButton* ok =
        buttons->addButton(QStringLiteral("确定(Ctrl+Enter)"), QDialogButtonBox::ActionRole);
    QPushButton* cancel = buttons->addButton(QStringLiteral("取消"), QDialogButtonBox::ActionRole);
    // In read-only mode OK is disabled and accept returns early, so the shortcuts do nothing
    // either.
    ok->setEnabled(!request.readOnly);
    layout->addWidget(buttons);
    dialog.resize(520, 320);

    // Cancel, Esc or a read-only close return this result as it was default-constructed.
    ui::ItemEditResult result;
    QObject::connect(cancel, &QPushButton::clicked, &dialog, [&] { dialog.done(2); });
    auto accept = [&] {
        if (request.readOnly) {
            return;
        }
        const editor::ItemTextCheck check = editor::CheckItemText(
            edit->toPlainText().toStdString(), request.option, request.indentInEffect);
        if (!check.accepted) {
            Refuse(&dialog, check.message);
            return;
        }
        result.code = ui::ItemEditDlg::kOk;
        // The check may hand back adjusted text, and that text is returned rather than the raw
        // contents of the field.
        result.text = check.text;
        dialog.done(ui::ItemEditDlg::kOk);
    };
    QObject::connect(ok, &QPushButton::clicked, &dialog, accept);
    // Ctrl with either the main Return key or the keypad Enter confirms.
    for (const QKeySequence& keys :
         {QKeySequence(Qt::CTRL | Qt::Key_Return), QKeySequence(Qt::CTRL | Qt::Key_Enter)}) {
        auto* shortcut = new QShortcut(keys, &dialog);
        QObject::connect(shortcut, &QShortcut::activated, &dialog, accept);
    }
    edit->setFocus();
    dialog.exec();
    return result;
}

} // namespace shell
