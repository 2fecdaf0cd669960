/*
 * Implements the password reset popup on the AccountPopup frame, backed by LoginProcedure. The
 * code button asks for a reset verify code and starts the countdown on success. The reset button
 * runs CheckPasswordReset locally before calling ResetPassword. On success it shows a message and
 * ends with kReset. Refusals from the local checks are shown here; server refusals are left to the
 * service.
 */
#include "account/ui/CForgetPasswordDlg.h"

#include "account/LoginProcedure.h"
#include "account/ui/VerifyCodeButton.h"
#include "editor/ui/QtMessageBox.h"
#include "support/ui/ClickRecorder.h"

#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>

namespace account {

namespace {

constexpr const char* kCaption = "Yarnly编辑器";

} // namespace

CForgetPasswordDlg::CForgetPasswordDlg(LoginProcedure& procedure, const ui::ImageSource& images,
                                       QWidget* parent)
    : AccountPopup(images, "images/guanggaotu.png", QStringLiteral("找回密码"), parent),
      m_procedure(procedure) {
    QWidget* face = Face();
    auto* grid = new QGridLayout;
    const auto field = [&](int row, const QString& label, const char* name) {
        auto* edit = new QLineEdit(face);
        edit->setObjectName(QString::fromLatin1(name));
        grid->addWidget(new QLabel(label, face), row, 0);
        // Row 1's edit spans one column so the verify-code button fits in column 2. The other
        // rows' edits span two columns.
        grid->addWidget(edit, row, 1, 1, row == 1 ? 1 : 2);
        return edit;
    };
    m_phone = field(0, QStringLiteral("手机帐号"), "phone");
    m_phone->setValidator(
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), m_phone));
    m_code = field(1, QStringLiteral("验证码"), "code");
    m_codeButton = new VerifyCodeButton(QStringLiteral("点击获取"), face);
    m_codeButton->setObjectName(QStringLiteral("sendCode"));
    grid->addWidget(m_codeButton, 1, 2);
    m_password = field(2, QStringLiteral("输入新密码"), "password");
    m_password->setEchoMode(QLineEdit::Password);
    m_again = field(3, QStringLiteral("再次输入新密码"), "passwordAgain");
    m_again->setEchoMode(QLineEdit::Password);
    Column()->addLayout(grid);
    Column()->addSpacing(12);
    m_reset = new QPushButton(QStringLiteral("重置密码"), face);
    m_reset->setObjectName(QStringLiteral("reset"));
    m_reset->setDefault(true);
    Column()->addWidget(m_reset);
    Column()->addStretch();
    m_phone->setFocus();

    connect(m_codeButton, &QPushButton::clicked, this, &CForgetPasswordDlg::OnSendCode);
    connect(m_reset, &QPushButton::clicked, this, &CForgetPasswordDlg::OnReset);
}

void CForgetPasswordDlg::OnSendCode() {
    int wait = 0;
    // The countdown starts only when a request was sent and succeeded. An incomplete phone sends
    // nothing and leaves the button as it is.
    if (m_procedure.RequestVerifyCode(m_phone->text().toStdString(), kCodeForReset, wait)) {
        m_codeButton->StartCountdown(wait);
    }
}

void CForgetPasswordDlg::Refuse(const QString& text) {
    QMessageBox box(QMessageBox::Critical, QString::fromUtf8(kCaption), text, QMessageBox::Ok,
                    this);
    editor::QtMessageBox::Prepare(box);
    box.exec();
}

void CForgetPasswordDlg::OnReset() {
    ResetInput input;
    input.phone = m_phone->text().toStdString();
    input.verifyCode = m_code->text().toStdString();
    input.password = m_password->text().toStdString();
    input.passwordAgain = m_again->text().toStdString();
    // Local checks come first, so nothing reaches the server until every field passes in
    // CheckPasswordReset's order.
    const std::string refusal = CheckPasswordReset(input);
    if (!refusal.empty()) {
        Refuse(QString::fromStdString(refusal));
        return;
    }
    // A refusal has been shown by the service; the dialog stays open.
    if (!m_procedure.ResetPassword(input)) {
        return;
    }
    QMessageBox box(QMessageBox::NoIcon, QString::fromUtf8(kCaption),
                    QStringLiteral("重置密码成功！！请重新登录！"), QMessageBox::Ok, this);
    editor::QtMessageBox::Prepare(box);
    box.exec();
    // This is reached only after a successful reset and an acknowledged message. Run then reopens
    // the login dialog.
    done(kReset);
}

void CForgetPasswordDlg::reject() {
    m_procedure.Clicks().RecordClick("btn_forget_cancel", "-1");
    // The close button and Esc both pass through here, so every way of closing records the cancel
    // event.
    done(kClosed);
}

} // namespace account
