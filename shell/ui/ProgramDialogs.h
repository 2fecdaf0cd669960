#pragma once

#include "support/ui/ItemEditDlg.h"
#include "support/ui/JumpDlg.h"
#include "support/ui/MessageDlg.h"
#include "support/ui/WaitTimeDlg.h"

class QWidget;

namespace shell {

// The editor's small modal dialogs in the running program: the confirmation
// dialog with its check box, the jump target, the story wait and the node
// text. Each is a plain Qt form that applies the editor's own input rules
// (editor/TextRules, editor/WaitSettings) and stays open with their message
// until the input is acceptable or the author cancels.
class ProgramDialogs final : public ui::MessageDlg,
                             public ui::JumpDlg,
                             public ui::WaitTimeDlg,
                             public ui::ItemEditDlg {
public:
    // Dialogs open over `parent`, which may change later (SetParent).
    explicit ProgramDialogs(QWidget* parent = nullptr) : m_parent(parent) {}
    void SetParent(QWidget* parent) { m_parent = parent; }

    ui::MessageDlgResult Run(std::string_view caption, std::string_view text,
                             std::string_view checkText) override;
    ui::JumpDlgResult Run(const ui::JumpDlgRequest& request) override;
    int Run(ui::WaitTimeValues& values) override;
    ui::ItemEditResult Run(const ui::ItemEditRequest& request) override;

private:
    QWidget* m_parent;
};

} // namespace shell
