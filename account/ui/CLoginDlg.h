#pragma once

#include <QDialog>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QUrl;
class QWebEngineView;

namespace ui {
class ImageSource;
}

namespace account {

class LoginProcedure;
struct LoginDialogState;

class PlatformWebPage;

// The login dialog: a caption-less popup with two faces. The account face
// has the phone account and password, "记住帐号(&S)", "自动登录(&A)",
// "登录(&L)", the "忘记密码" and "注册账号" links and the WeChat button; the
// WeChat face shows the platform's WeChat login page in an embedded browser
// and logs in with the code of its callback address. It ends with 1 after a
// successful login and with 2 when closed or when a link was chosen (the
// procedure's state says which).
class CLoginDlg : public QDialog {
    Q_OBJECT
public:
    static constexpr int kLoggedIn = 1;
    static constexpr int kClosed = 2;

    // `procedure` performs the login and owns `state`, which the dialog
    // reads on opening and updates on closing.
    // Its pictures come from `images`, which must outlive the dialog.
    // `webOrigin` ("http://host:port") is the platform's web server, where
    // the WeChat login page lives; empty while it is not known (the WeChat
    // face then stays blank).
    CLoginDlg(LoginProcedure& procedure, const ui::ImageSource& images, QWidget* parent = nullptr,
              const QString& webOrigin = {});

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
    QPushButton* WeixinCloseButton() const { return m_weixinClose; }
    // The WeChat face's browser; null until that face was first shown.
    QWebEngineView* Browser() const { return m_browser; }
    bool IsWeixinFace() const { return m_weixinFace; }
    // Shows the WeChat face (true) or the account face.
    void ShowWeixinFace(bool weixin);

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void OnLogin();
    void FollowLink(bool reset);
    void CreateBrowser();
    // Before each navigation of the WeChat page: the callback address gives
    // the code and is taken over.
    bool OnNavigation(const QUrl& url);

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
    QWidget* m_face = nullptr;
    QWebEngineView* m_browser = nullptr;
    PlatformWebPage* m_page = nullptr;
    QPushButton* m_weixinClose = nullptr;
    QString m_webOrigin;
    bool m_weixinFace = false;
};

} // namespace account
