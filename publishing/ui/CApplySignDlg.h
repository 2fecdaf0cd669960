#pragma once

#include <QDialog>
#include <string>

class QLineEdit;
class QPushButton;

namespace publishing {

// The QQ window "申请签约": a notice, a box for the author's QQ number
// (digits only) and "发送", which keeps the number and ends the window with
// OK. Esc and the close box end it without.
class CApplySignDlg final : public QDialog {
    Q_OBJECT
public:
    explicit CApplySignDlg(QWidget* parent = nullptr);

    // The number given with "发送" (UTF-8); empty before.
    const std::string& Qq() const { return m_qq; }

    QLineEdit* QqBox() const { return m_box; }
    QPushButton* SendButton() const { return m_send; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    std::string m_qq;
    QLineEdit* m_box = nullptr;
    QPushButton* m_send = nullptr;
};

} // namespace publishing
