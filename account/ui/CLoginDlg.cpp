/*
 * Builds and drives the login dialog, a fixed frameless popup painted like AccountPopup. Its right
 * half shows either the account face or a lazily created browser on the platform's WeChat login
 * page. The account face holds the account and password fields, two flags, the login button, the
 * reset and registration links, and WeChat. The dialog reads its opening account and flags from
 * the procedure's LoginDialogState. It writes link choices back to that state before ending, which
 * tells Run what to open next. Password and WeChat logins go through LoginProcedure, and the
 * dialog ends with kLoggedIn or kClosed.
 */
#include "account/ui/CLoginDlg.h"

#include "account/LoginProcedure.h"
#include "account/ui/AccountPopup.h"
#include "account/ui/PlatformWebPage.h"
#include "editor/ui/QtImages.h"
#include "editor/ui/QtMessageBox.h"
#include "support/ui/ClickRecorder.h"
#include "support/ui/ImageSource.h"

#include <QCheckBox>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <QVBoxLayout>
#include <QWebEngineView>

namespace account {

namespace {

// 459 x 290 dialog units of the platform's default dialog font.
constexpr int kWidth = 688;
constexpr int kHeight = 472;

// When the picture cannot be loaded, this returns a plain button with no icon. Callers then give
// it text so it is not blank.
QPushButton* PictureButton(const ui::ImageSource& images, const char* picture, QWidget* parent) {
    auto* button = new QPushButton(parent);
    const QImage image = editor::LoadImage(&images, picture);
    if (!image.isNull()) {
        button->setIcon(QPixmap::fromImage(image));
        button->setIconSize(image.size());
        button->setFixedSize(image.size());
        button->setFlat(true);
    }
    return button;
}

QLabel* Link(const QString& text, const QString& tip, QWidget* parent) {
    // The href is a placeholder: only the linkActivated signal is used, never the link target.
    auto* label = new QLabel(QStringLiteral("<a href=\"#\">%1</a>").arg(text), parent);
    label->setToolTip(tip);
    label->setTextInteractionFlags(Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard);
    label->setCursor(Qt::PointingHandCursor);
    return label;
}

} // namespace

CLoginDlg::CLoginDlg(LoginProcedure& procedure, const ui::ImageSource& images, QWidget* parent,
                     const QString& webOrigin)
    : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint), m_procedure(procedure),
      m_images(images), m_webOrigin(webOrigin) {
    setFixedSize(kWidth, kHeight);
    setWindowTitle(QStringLiteral("使用《Yarnly》账号登录"));
    // state and the later opening both refer to the procedure's m_state. A change made through
    // opening therefore shows when the check boxes are set from state.
    const LoginDialogState& state = m_procedure.DialogState();

    // The account face fills the right half.
    auto* face = new QWidget(this);
    m_face = face;
    face->setGeometry(kWidth / 2, 0, kWidth / 2, kHeight);
    auto* column = new QVBoxLayout(face);
    column->setContentsMargins(32, 12, 32, 24);

    auto* top = new QHBoxLayout;
    top->addStretch();
    m_close = PictureButton(m_images, "images/guanbi_gray.png", face);
    m_close->setObjectName(QStringLiteral("close"));
    if (m_close->icon().isNull()) {
        m_close->setText(QStringLiteral("×"));
        m_close->setFlat(true);
    }
    top->addWidget(m_close);
    column->addLayout(top);

    auto* title = new QLabel(QStringLiteral("使用《Yarnly》账号登录"), face);
    QFont titleFont = title->font();
    titleFont.setPointSizeF(titleFont.pointSizeF() * 1.3);
    titleFont.setBold(true);
    title->setFont(titleFont);
    column->addWidget(title);
    column->addSpacing(16);

    auto* grid = new QGridLayout;
    m_account = new QLineEdit(face);
    m_account->setObjectName(QStringLiteral("account"));
    m_password = new QLineEdit(face);
    m_password->setObjectName(QStringLiteral("password"));
    m_password->setEchoMode(QLineEdit::Password);
    grid->addWidget(new QLabel(QStringLiteral("手机账号"), face), 0, 0);
    grid->addWidget(m_account, 0, 1);
    grid->addWidget(new QLabel(QStringLiteral("密  码"), face), 1, 0);
    grid->addWidget(m_password, 1, 1);
    column->addLayout(grid);

    auto* checks = new QHBoxLayout;
    m_remember = new QCheckBox(QStringLiteral("记住帐号(&S)"), face);
    m_remember->setObjectName(QStringLiteral("remember"));
    m_autoLogin = new QCheckBox(QStringLiteral("自动登录(&A)"), face);
    m_autoLogin->setObjectName(QStringLiteral("autoLogin"));
    checks->addWidget(m_remember);
    checks->addWidget(m_autoLogin);
    checks->addStretch();
    column->addLayout(checks);

    m_login = new QPushButton(QStringLiteral("登录(&L)"), face);
    m_login->setObjectName(QStringLiteral("login"));
    m_login->setDefault(true);
    column->addWidget(m_login);

    auto* links = new QHBoxLayout;
    m_forget = Link(QStringLiteral("忘记密码"), QStringLiteral("请点击找回密码"), face);
    m_register = Link(QStringLiteral("注册账号"), QStringLiteral("请点击注册账号"), face);
    links->addWidget(m_forget);
    links->addStretch();
    links->addWidget(m_register);
    column->addLayout(links);
    column->addStretch();

    auto* line = new QFrame(face);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    column->addWidget(line);
    auto* quick = new QLabel(QStringLiteral("快速登录"), face);
    quick->setAlignment(Qt::AlignCenter);
    column->addWidget(quick);
    m_weixin = PictureButton(m_images, "images/weixindenglu.png", face);
    m_weixin->setObjectName(QStringLiteral("weixin"));
    if (m_weixin->icon().isNull()) {
        m_weixin->setText(QStringLiteral("微信登录"));
    }
    column->addWidget(m_weixin, 0, Qt::AlignHCenter);

    // The WeChat face: the platform's login page over the same area, with a
    // close button of its own kept above the page. The browser is made when
    // the face is first shown: most logins never start Chromium.
    m_weixinClose = PictureButton(m_images, "images/guanbi.png", this);
    m_weixinClose->setObjectName(QStringLiteral("weixinClose"));
    if (m_weixinClose->icon().isNull()) {
        m_weixinClose->setText(QStringLiteral("×"));
        m_weixinClose->setFlat(true);
    }
    // The button is a child of the dialog, not of a face, so it stays in place when the faces
    // switch. It sits 12 pixels in from the top-right corner.
    m_weixinClose->move(kWidth - m_weixinClose->sizeHint().width() - 12, 12);
    m_weixinClose->hide();

    // Opening: the auto-login flag implies the remember flag; a saved
    // account carries "+86", which the field does not show.
    LoginDialogState& opening = m_procedure.DialogState();
    if (opening.autoLogin) {
        // This is written back into the shared state before the boxes are set. The remember box
        // therefore opens checked whenever auto login is.
        opening.remember = true;
    }
    // For example, a saved "+8613912345678" fills the field with "13912345678".
    m_account->setText(QString::fromStdString(ShownAccount(state.accountText)));
    m_remember->setChecked(state.remember);
    m_autoLogin->setChecked(state.autoLogin);
    // With an account already filled in, focus goes to the password so the user only types that.
    if (m_account->text().isEmpty()) {
        m_account->setFocus();
    } else {
        m_password->setFocus();
    }

    connect(m_login, &QPushButton::clicked, this, &CLoginDlg::OnLogin);
    connect(m_close, &QPushButton::clicked, this, &CLoginDlg::reject);
    connect(m_forget, &QLabel::linkActivated, this, [this] { FollowLink(true); });
    connect(m_register, &QLabel::linkActivated, this, [this] { FollowLink(false); });
    connect(m_weixin, &QPushButton::clicked, this, [this] { ShowWeixinFace(true); });
    // The WeChat face's own close ends the dialog without an event.
    connect(m_weixinClose, &QPushButton::clicked, this, [this] { done(kClosed); });
    if (state.startInWeixinMode) {
        // Run sets this after the registration dialog returned 1171, so the dialog opens directly
        // on the WeChat page.
        ShowWeixinFace(true);
    }
}

void CLoginDlg::CreateBrowser() {
    m_browser = new QWebEngineView(this);
    m_browser->setObjectName(QStringLiteral("browser"));
    m_page = new PlatformWebPage(m_browser);
    if (!m_webOrigin.isEmpty()) {
        m_page->SetPlatformOrigins({m_webOrigin});
    }
    // The filter returns OnNavigation's answer: true for a recognised callback address, false
    // otherwise.
    m_page->SetNavigationFilter([this](const QUrl& url) { return OnNavigation(url); });
    m_browser->setPage(m_page);
    m_browser->setGeometry(kWidth / 2, 0, kWidth / 2, kHeight);
    m_browser->setZoomFactor(0.8);
    // No web server known: the face stays blank.
    if (!m_webOrigin.isEmpty()) {
        m_browser->setUrl(QUrl(m_webOrigin + QStringLiteral("/book/h5/weixin/loginweb")));
    }
}

void CLoginDlg::ShowWeixinFace(bool weixin) {
    // The browser is created on the first switch to the WeChat face and kept for the rest of the
    // dialog. Switching away only hides it.
    if (weixin && m_browser == nullptr) {
        CreateBrowser();
    }
    m_weixinFace = weixin;
    m_face->setVisible(!weixin);
    if (m_browser != nullptr) {
        m_browser->setVisible(weixin);
    }
    m_weixinClose->setVisible(weixin);
    if (weixin) {
        // Once the page is up, the close button goes back on top of it.
        QTimer::singleShot(300, this, [this] { m_weixinClose->raise(); });
        m_weixinClose->raise();
    }
}

void CLoginDlg::FollowLink(bool reset) {
    LoginDialogState& state = m_procedure.DialogState();
    if (reset) {
        m_procedure.Clicks().RecordClick("btn_login_forgetpasswprd", "-1");
        state.resetRequested = true;
    } else {
        m_procedure.Clicks().RecordClick("btn_login_register", "-1");
        state.registerRequested = true;
    }
    // The link's request is written into the shared state before ending, and Run reads it after
    // the dialog returns kClosed.
    done(kClosed);
}

bool CLoginDlg::OnNavigation(const QUrl& url) {
    const std::optional<std::string> code =
        WeixinCodeFromAddress(url.toString().toStdString(), m_webOrigin.toStdString());
    if (!code) {
        return false;
    }
    const core::ServiceResult result = m_procedure.WeixinLogin(*code);
    if (result) {
        done(kLoggedIn);
        // A recognised callback returns true whether or not the login succeeded. Only success ends
        // the dialog.
        return true;
    }
    // The face stays open: the page may be used again.
    if (!result.error.empty()) {
        QMessageBox box(QMessageBox::Critical, QStringLiteral("Yarnly编辑器"),
                        QString::fromStdString(result.error), QMessageBox::Ok, this);
        editor::QtMessageBox::Prepare(box);
        box.exec();
    }
    return true;
}

void CLoginDlg::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    AccountPopup::CentreOnParent(*this);
}

void CLoginDlg::paintEvent(QPaintEvent* event) {
    QDialog::paintEvent(event);
    // The null picture makes PaintFrame draw the emblem on the left half.
    AccountPopup::PaintFrame(*this, m_images, nullptr);
}

void CLoginDlg::OnLogin() {
    // PasswordLogin stores the flags and typed account in the shared state before calling the
    // server. They therefore carry over to the next run even when this login fails.
    const core::ServiceResult result =
        m_procedure.PasswordLogin(m_account->text().toStdString(), m_password->text().toStdString(),
                                  m_remember->isChecked(), m_autoLogin->isChecked());
    if (!result) {
        // The dialog stays open after a failure so the user can correct the account or password.
        QMessageBox box(QMessageBox::NoIcon, QString(),
                        QStringLiteral("登录失败，ERR:") + QString::fromStdString(result.error),
                        QMessageBox::Ok, this);
        editor::QtMessageBox::Prepare(box);
        box.exec();
        return;
    }
    done(kLoggedIn);
}

void CLoginDlg::reject() {
    m_procedure.Clicks().RecordClick("btn_login_cancel", "-1");
    // The close button and Esc both come here and record the cancel event. The WeChat face's own
    // close ends the dialog without it.
    done(kClosed);
}

} // namespace account
