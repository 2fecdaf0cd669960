/*
 * Builds the registration form on the face and column that AccountPopup provides, and hands all
 * account work to the LoginProcedure. The send-code button asks the procedure for a registration
 * code and, when it is granted, starts the button's countdown with the wait the procedure reports.
 * Registering gathers every field into a RegistrationInput and shows CheckRegistration's refusal
 * in a message box; otherwise it asks the procedure to register and ends with kRegistered on
 * success. The WeChat button ends with kWeixinChosen, while closing clears any pending WeChat
 * start, records the click and ends with kClosed.
 */
#include "account/ui/CRegisterDlg.h"

#include "account/LoginProcedure.h"
#include "account/ui/VerifyCodeButton.h"
#include "editor/ui/QtImages.h"
#include "editor/ui/QtMessageBox.h"
#include "support/ui/ClickRecorder.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QVBoxLayout>

namespace account {

CRegisterDlg::CRegisterDlg(LoginProcedure& procedure, const ui::ImageSource& images,
                           QWidget* parent)
    : AccountPopup(images, "images/guanggaotu.png", QStringLiteral("注册《Yarnly》账号"), parent),
      m_procedure(procedure) {
    QWidget* face = Face();
    auto* grid = new QGridLayout;
    // Puts the label in column 0 and the edit in column 1. The edit spans columns 1 and 2 on every
    // row except row 1, whose column 2 holds the send-code button, so the phone edit on row 0 is
    // wide and the code edit on row 1 is narrow.
    const auto field = [&](int row, const QString& label, const char* name) {
        auto* edit = new QLineEdit(face);
        edit->setObjectName(QString::fromLatin1(name));
        grid->addWidget(new QLabel(label, face), row, 0);
        grid->addWidget(edit, row, 1, 1, row == 1 ? 1 : 2);
        return edit;
    };
    m_phone = field(0, QStringLiteral("手机号"), "phone");
    m_phone->setMaxLength(11);
    m_code = field(1, QStringLiteral("验证码"), "code");
    m_codeButton = new VerifyCodeButton(QStringLiteral("发送验证码"), face);
    m_codeButton->setObjectName(QStringLiteral("sendCode"));
    grid->addWidget(m_codeButton, 1, 2);
    m_password = field(2, QStringLiteral("密  码"), "password");
    m_password->setEchoMode(QLineEdit::Password);
    m_again = field(3, QStringLiteral("再次输入密码"), "passwordAgain");
    m_again->setEchoMode(QLineEdit::Password);
    m_nickname = field(4, QStringLiteral("昵  称"), "nickname");
    Column()->addLayout(grid);

    auto* checks = new QHBoxLayout;
    m_remember = new QCheckBox(QStringLiteral("记住帐号(&S)"), face);
    m_remember->setObjectName(QStringLiteral("remember"));
    m_autoLogin = new QCheckBox(QStringLiteral("自动登录(&A)"), face);
    m_autoLogin->setObjectName(QStringLiteral("autoLogin"));
    // Both boxes start checked, so registering without touching them asks for a remembered account
    // and automatic login.
    m_remember->setChecked(true);
    m_autoLogin->setChecked(true);
    checks->addWidget(m_remember);
    checks->addWidget(m_autoLogin);
    checks->addStretch();
    Column()->addLayout(checks);

    m_register = new QPushButton(QStringLiteral("注册(&R)"), face);
    m_register->setObjectName(QStringLiteral("register"));
    // As the default button, it is pressed by Enter in any field, so Enter starts registration.
    m_register->setDefault(true);
    Column()->addWidget(m_register);
    Column()->addStretch();

    auto* quick = new QLabel(QStringLiteral("使用微信登录"), face);
    quick->setAlignment(Qt::AlignCenter);
    Column()->addWidget(quick);
    m_weixin = new QPushButton(face);
    m_weixin->setObjectName(QStringLiteral("weixin"));
    const QImage badge = editor::LoadImage(&Images(), "images/weixindenglu.png");
    // Without the picture, the button falls back to a text caption at its natural size.
    if (!badge.isNull()) {
        m_weixin->setIcon(QPixmap::fromImage(badge));
        m_weixin->setIconSize(badge.size());
        m_weixin->setFixedSize(badge.size());
        m_weixin->setFlat(true);
    } else {
        m_weixin->setText(QStringLiteral("微信登录"));
    }
    Column()->addWidget(m_weixin, 0, Qt::AlignHCenter);
    m_phone->setFocus();

    connect(m_codeButton, &QPushButton::clicked, this, &CRegisterDlg::OnSendCode);
    connect(m_register, &QPushButton::clicked, this, &CRegisterDlg::OnRegister);
    connect(m_weixin, &QPushButton::clicked, this, [this] { done(kWeixinChosen); });
}

void CRegisterDlg::OnSendCode() {
    // RequestVerifyCode fills this in. A wait of 0 or less leaves the button enabled, since
    // StartCountdown ignores it.
    int wait = 0;
    if (m_procedure.RequestVerifyCode(m_phone->text().toStdString(), kCodeForRegistration, wait)) {
        m_codeButton->StartCountdown(wait);
    }
}

void CRegisterDlg::OnRegister() {
    RegistrationInput input;
    input.phone = m_phone->text().toStdString();
    input.verifyCode = m_code->text().toStdString();
    input.password = m_password->text().toStdString();
    input.passwordAgain = m_again->text().toStdString();
    input.nickname = m_nickname->text().toStdString();
    input.rememberChecked = m_remember->isChecked();
    input.autoLoginChecked = m_autoLogin->isChecked();
    const std::string refusal = CheckRegistration(input);
    // An empty string from CheckRegistration means the input passed. Any other text is shown as it
    // is, and the procedure is not called.
    if (!refusal.empty()) {
        QMessageBox box(QMessageBox::NoIcon, QString(), QString::fromStdString(refusal),
                        QMessageBox::Ok, this);
        editor::QtMessageBox::Prepare(box);
        box.exec();
        return;
    }
    // A refusal has been shown by the service; the dialog stays open.
    if (m_procedure.RegisterAccount(input)) {
        done(kRegistered);
    }
}

void CRegisterDlg::reject() {
    // No WeChat start is pending once the author closed registration.
    m_procedure.DialogState().startInWeixinMode = false;
    m_procedure.Clicks().RecordClick("btn_register_cancel", "-1");
    done(kClosed);
}

} // namespace account
