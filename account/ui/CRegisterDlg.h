#pragma once

#include "account/ui/AccountPopup.h"

class QCheckBox;
class QLineEdit;
class QPushButton;

namespace account {

class LoginProcedure;
class VerifyCodeButton;

// Registration of a phone account: phone, verify code with "发送验证码",
// password twice, nickname, "记住帐号(&S)" and "自动登录(&A)". Ends with 1
// once registered and logged in, with 1171 when the author chose the WeChat
// login instead, with 2 when closed.
class CRegisterDlg : public AccountPopup {
    Q_OBJECT
public:
    static constexpr int kRegistered = 1;
    static constexpr int kClosed = 2;
    static constexpr int kWeixinChosen = 1171;

    CRegisterDlg(LoginProcedure& procedure, const ui::ImageSource& images,
                 QWidget* parent = nullptr);

    // Close (2), Esc included: records "btn_register_cancel".
    void reject() override;

    QLineEdit* PhoneEdit() const { return m_phone; }
    QLineEdit* CodeEdit() const { return m_code; }
    VerifyCodeButton* CodeButton() const { return m_codeButton; }
    QLineEdit* PasswordEdit() const { return m_password; }
    QLineEdit* PasswordAgainEdit() const { return m_again; }
    QLineEdit* NicknameEdit() const { return m_nickname; }
    QCheckBox* RememberBox() const { return m_remember; }
    QCheckBox* AutoLoginBox() const { return m_autoLogin; }
    QPushButton* RegisterButton() const { return m_register; }
    QPushButton* WeixinButton() const { return m_weixin; }

private:
    void OnSendCode();
    void OnRegister();

    LoginProcedure& m_procedure;
    QLineEdit* m_phone = nullptr;
    QLineEdit* m_code = nullptr;
    VerifyCodeButton* m_codeButton = nullptr;
    QLineEdit* m_password = nullptr;
    QLineEdit* m_again = nullptr;
    QLineEdit* m_nickname = nullptr;
    QCheckBox* m_remember = nullptr;
    QCheckBox* m_autoLogin = nullptr;
    QPushButton* m_register = nullptr;
    QPushButton* m_weixin = nullptr;
};

} // namespace account
