#pragma once

#include "support/ui/ItemEditDlg.h"
#include "support/ui/MessageBox.h"

#include <QDialog>
#include <QString>
#include <string>

class QPushButton;
class QShortcut;
class QTextEdit;

namespace editor {

// The node text dialog: one multi-line edit control with "确定(Ctrl+Enter)"
// and "取消". It shows the node's text prepared for editing (default texts
// cleared, indent or centring applied), keeps the title's character count
// up to date while the author types, warns when the limit is passed, keeps
// the paragraph indent in place as the author types, and on OK refuses an
// empty or too long text with a message and otherwise hands back the
// normalised text.
//
// One object serves every edit: Run prepares it for the request and runs it
// modally. Messages go through `messages` with the editor's caption.
class CItemEditDlg final : public QDialog, public ui::ItemEditDlg {
    Q_OBJECT
public:
    explicit CItemEditDlg(ui::MessageBox& messages, QWidget* parent = nullptr);
    ~CItemEditDlg() override;

    // ui::ItemEditDlg: Prepare, then a modal run.
    ui::ItemEditResult Run(const ui::ItemEditRequest& request) override;

    // Sets the dialog up for a request without running it (Run does this
    // first; tests drive a prepared dialog shown without exec).
    void Prepare(const ui::ItemEditRequest& request);
    // The end code (1143 or 2) and, after OK, the finished text.
    ui::ItemEditResult Result() const { return m_result; }

    QTextEdit* Editor() const { return m_edit; }
    QPushButton* OkButton() const { return m_ok; }
    QPushButton* CancelButton() const { return m_cancel; }

    // The text shown when a node opens: empty for the default texts of new
    // options and of the start node, and for any text holding "未命名";
    // otherwise the stored text with its breaks centred, its indent removed
    // or applied as the book's settings say.
    static std::string ShownText(const ui::ItemEditRequest& request);

private:
    // Paints the window under the dialog after it has closed.
    void RepaintOwner();
    void OnTextChanged();
    void OnOk();
    void UpdateTitle();
    void ShowEditMenu(const QPoint& pos);
    void Warn(const char* text);
    // The control's text with its breaks as the stored texts have them.
    std::string TypedText() const;

    ui::MessageBox& m_messages;
    QTextEdit* m_edit = nullptr;
    QPushButton* m_ok = nullptr;
    QPushButton* m_cancel = nullptr;
    QShortcut* m_okKey = nullptr;
    QShortcut* m_okKeypad = nullptr;

    ui::ItemEditRequest m_request;
    ui::ItemEditResult m_result;
    // The control's text at the last change (its line breaks "\n").
    std::string m_lastText;
    bool m_rewriting = false;
};

} // namespace editor
