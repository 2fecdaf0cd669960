#pragma once

#include "account/ui/AccountPopup.h"

class QLineEdit;
class QPushButton;

namespace account {

class LoginProcedure;
class VerifyCodeButton;

// Password reset with a verify code: phone (digits only), the code with
// "点击获取", the new password twice and "重置密码". Ends with 1 once the
// password was reset, with 2 when closed.
class CForgetPasswordDlg : public AccountPopup {
    Q_OBJECT
public:
    static constexpr int kReset = 1;
    static constexpr int kClosed = 2;

    CForgetPasswordDlg(LoginProcedure& procedure, const ui::ImageSource& images,
                       QWidget* parent = nullptr);

    // Close (2), Esc included: records "btn_forget_cancel".
    void reject() override;

    QLineEdit* PhoneEdit() const { return m_phone; }
    QLineEdit* CodeEdit() const { return m_code; }
    VerifyCodeButton* CodeButton() const { return m_codeButton; }
    QLineEdit* PasswordEdit() const { return m_password; }
    QLineEdit* PasswordAgainEdit() const { return m_again; }
    QPushButton* ResetButton() const { return m_reset; }

private:
    void OnSendCode();
    void OnReset();
    void Refuse(const QString& text);

    LoginProcedure& m_procedure;
    QLineEdit* m_phone = nullptr;
    QLineEdit* m_code = nullptr;
    VerifyCodeButton* m_codeButton = nullptr;
    QLineEdit* m_password = nullptr;
    QLineEdit* m_again = nullptr;
    QPushButton* m_reset = nullptr;
};

} // namespace account
