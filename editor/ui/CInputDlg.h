#pragma once

#include "support/ui/InputDlg.h"

class QWidget;

namespace editor {

// The single-text dialog `CInputDlg` over `parent`: a multi-line edit box
// with "确定" and "取消", centred on its parent. Read-only for texts that
// are only shown (a chapter name under review, the chapter mode warning).
class CInputDlg final : public ui::InputDlg {
public:
    explicit CInputDlg(QWidget* parent = nullptr) : m_parent(parent) {}
    void SetParent(QWidget* parent) { m_parent = parent; }

    ui::InputDlgResult Run(const ui::InputDlgRequest& request) override;

    // The object name of its edit box, for tests that play the author.
    static constexpr const char* kEditName = "inputEdit";

private:
    QWidget* m_parent;
};

} // namespace editor
