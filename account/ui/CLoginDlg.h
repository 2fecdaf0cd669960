#pragma once

#include <QDialog>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace ui {
class ImageSource;
}

namespace account {

class LoginProcedure;
struct LoginDialogState;

// The login dialog's account face: a caption-less popup with the phone
// account and password, "记住帐号(&S)", "自动登录(&A)" and "登录(&L)". It ends
// with 1 after a successful login and with 2 when closed. The WeChat face
// and the registration and password-reset links wait for their dialogs:
// they are shown but disabled.
class CLoginDlg : public QDialog {
    Q_OBJECT
public:
    static constexpr int kLoggedIn = 1;
    static constexpr int kClosed = 2;

    // `procedure` performs the login and owns `state`, which the dialog
    // reads on opening and updates on closing.
    // Its pictures come from `images`, which must outlive the dialog.
    CLoginDlg(LoginProcedure& procedure, const ui::ImageSource& images, QWidget* parent = nullptr);

    // Close (2), Esc included: records "btn_login_cancel".
    void reject() override;

    QLineEdit* AccountEdit() const { return m_account; }
    QLineEdit* PasswordEdit() const { return m_password; }
    QCheckBox* RememberBox() const { return m_remember; }
    QCheckBox* AutoLoginBox() const { return m_autoLogin; }
    QPushButton* LoginButton() const { return m_login; }
    QPushButton* CloseButton() const { return m_close; }
    QLabel* ForgetLink() const { return m_forget; }
    QLabel* RegisterLink() const { return m_register; }
    QPushButton* WeixinButton() const { return m_weixin; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void OnLogin();

    LoginProcedure& m_procedure;
    const ui::ImageSource& m_images;
    QLineEdit* m_account = nullptr;
    QLineEdit* m_password = nullptr;
    QCheckBox* m_remember = nullptr;
    QCheckBox* m_autoLogin = nullptr;
    QPushButton* m_login = nullptr;
    QPushButton* m_close = nullptr;
    QLabel* m_forget = nullptr;
    QLabel* m_register = nullptr;
    QPushButton* m_weixin = nullptr;
};

} // namespace account
