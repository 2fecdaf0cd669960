/*
 * Shows a modal single-text dialog for ui::InputDlg, built afresh on the stack on each Run call.
 * Run fills a plain-text edit from the request and can filter it to digits. It installs the
 * EnterAccepts filter on the edit, centres the dialog over the parent, and returns the exit code
 * with the edited text. EnterAccepts intercepts Enter key presses in the edit so that plain Enter
 * accepts the dialog and Ctrl+Enter breaks the line.
 */
#include "editor/ui/CInputDlg.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QKeyEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace editor {

namespace {

// Enter in the edit box presses "确定", as in a multi-line edit box that does
// not want Return; Ctrl+Enter breaks the line.
class EnterAccepts final : public QObject {
public:
    // The filter is parented to the dialog, so it is deleted with it.
    explicit EnterAccepts(QDialog& dialog) : QObject(&dialog), m_dialog(dialog) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::KeyPress) {
            const auto* key = static_cast<QKeyEvent*>(event);
            const bool enter = key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
            // Returning true stops the edit from also handling the key. A plain Enter accepts even
            // in a read-only edit.
            if (enter && !(key->modifiers() & Qt::ControlModifier)) {
                m_dialog.accept();
                return true;
            }
            // The edit's own Ctrl+Enter handling is consumed, so the line break is inserted here,
            // and only in an editable box.
            if (enter) {
                if (auto* edit = qobject_cast<QPlainTextEdit*>(watched);
                    edit && !edit->isReadOnly()) {
                    edit->insertPlainText(QStringLiteral("\n"));
                }
                return true;
            }
        }
        return QObject::eventFilter(watched, event);
    }

private:
    QDialog& m_dialog;
};

} // namespace

ui::InputDlgResult CInputDlg::Run(const ui::InputDlgRequest& request) {
    QDialog dialog(m_parent);
    dialog.setWindowTitle(QString::fromStdString(request.caption));
    auto* layout = new QVBoxLayout(&dialog);
    auto* edit = new QPlainTextEdit(QString::fromStdString(request.text), &dialog);
    edit->setObjectName(QString::fromLatin1(kEditName));
    edit->setReadOnly(request.readOnly);
    edit->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    edit->setTabChangesFocus(true);
    if (request.digitsOnly) {
        // Strips every non-digit after each change: pasting "a1b2" leaves "12" with the caret at
        // the end. setPlainText fires textChanged again, but then the text is already all digits,
        // so the filter stops.
        QObject::connect(edit, &QPlainTextEdit::textChanged, edit, [edit] {
            const QString text = edit->toPlainText();
            QString digits;
            for (const QChar c : text) {
                if (c.isDigit()) {
                    digits += c;
                }
            }
            if (digits != text) {
                edit->setPlainText(digits);
                edit->moveCursor(QTextCursor::End);
            }
        });
    }
    edit->installEventFilter(new EnterAccepts(dialog));
    layout->addWidget(edit);
    auto* buttons = new QDialogButtonBox(&dialog);
    QPushButton* ok = buttons->addButton(QStringLiteral("确定"), QDialogButtonBox::AcceptRole);
    buttons->addButton(QStringLiteral("取消"), QDialogButtonBox::RejectRole);
    ok->setDefault(true);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    layout->addWidget(buttons);
    dialog.resize(360, 200);
    // The dialog is moved so its centre lands on the parent's centre. A 360 by 200 dialog goes 180
    // left of and 100 above that point.
    if (m_parent != nullptr) {
        const QPoint centre = m_parent->mapToGlobal(m_parent->rect().center());
        dialog.move(centre - QPoint(dialog.width() / 2, dialog.height() / 2));
    }
    edit->setFocus();
    // Starting with everything selected lets the author replace the given text by typing.
    edit->selectAll();
    ui::InputDlgResult result;
    // Any close other than accept gives 2. The text is returned in both cases.
    result.code = dialog.exec() == QDialog::Accepted ? ui::InputDlg::kOk : 2;
    result.text = edit->toPlainText().toStdString();
    return result;
}

} // namespace editor
