/*
 * Implements the profile dialog. It fills its fields from the service's current profile and lets
 * the author edit the nickname and signature. Phone, gender and cover are kept in hidden widgets,
 * so they are compared and sent back unchanged. OK sends each changed field in turn and stops at a
 * logout or a failure. Cancel, Esc or the close box asks whether to save unsent changes. Each
 * comparison rereads the profile from the service, so it is made against what the service holds at
 * that moment.
 */
#include "shell/ui/CUserInfoDlg.h"

#include "editor/EditorEnvironment.h"
#include "editor/ui/QtMessageBox.h"
#include "services/CAppService.h"
#include "support/ui/ClickRecorder.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextCursor>
#include <algorithm>
#include <string>

namespace shell {

namespace {

// The edit gives line breaks back as "\n"; a signature stored with "\r\n"
// is the same signature.
std::string UnifiedBreaks(const std::string& text) {
    // Drops each \r that directly precedes \n: "a\r\nb" becomes "a\nb". A lone \r is kept.
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
            continue;
        }
        out += text[i];
    }
    return out;
}

// The first `limit` UTF-16 units of `text`, never half a surrogate pair.
QString CutAt(const QString& text, int limit) {
    if (text.size() <= limit) {
        return text;
    }
    // When the cut would leave a high surrogate last, one unit fewer is kept. For example, limit 5
    // over a pair at indexes 4 and 5 keeps 4 units.
    if (limit > 0 && text.at(limit - 1).isHighSurrogate()) {
        --limit;
    }
    return text.left(limit);
}

} // namespace

CUserInfoDlg::CUserInfoDlg(services::CAppService& services, ui::ClickRecorder& clicks,
                           QWidget* parent)
    : QDialog(parent), m_services(services), m_clicks(clicks) {
    setWindowTitle(QStringLiteral("个人信息"));
    setFixedSize(360, 210);

    const std::optional<UserProfile> user = m_services.User();

    auto* nicknameLabel = new QLabel(QStringLiteral("昵  称："), this);
    nicknameLabel->setGeometry(20, 22, 60, 24);
    m_nickname = new QLineEdit(this);
    m_nickname->setObjectName(QStringLiteral("nickname"));
    m_nickname->setGeometry(84, 22, 256, 24);

    auto* signatureLabel = new QLabel(QStringLiteral("签  名："), this);
    signatureLabel->setGeometry(20, 58, 60, 24);
    m_signature = new QPlainTextEdit(this);
    m_signature->setObjectName(QStringLiteral("signature"));
    m_signature->setGeometry(84, 58, 256, 90);
    m_signature->setTabChangesFocus(true);

    // Kept from the profile, never shown: the author cannot change them here.
    m_phone = new QLineEdit(this);
    m_phone->setEnabled(false);
    m_phone->hide();
    m_gender = new QComboBox(this);
    m_gender->addItems({QStringLiteral("0.女"), QStringLiteral("1.男"), QStringLiteral("2.其他")});
    m_gender->hide();
    m_cover = new QLineEdit(this);
    m_cover->hide();

    m_ok = new QPushButton(QStringLiteral("确定"), this);
    m_ok->setGeometry(164, 166, 80, 28);
    m_ok->setDefault(true);
    m_cancel = new QPushButton(QStringLiteral("取消"), this);
    m_cancel->setGeometry(260, 166, 80, 28);
    connect(m_ok, &QPushButton::clicked, this, &CUserInfoDlg::OnOk);
    connect(m_cancel, &QPushButton::clicked, this, &CUserInfoDlg::reject);

    if (user) {
        m_nickname->setText(QString::fromStdString(user->nickname));
        m_signature->setPlainText(QString::fromStdString(user->state));
        m_phone->setText(QString::fromStdString(m_services.Session().account));
        // A gender value outside 0 to 2 is shown as entry 2.
        m_gender->setCurrentIndex(user->gender >= 0 && user->gender <= 2 ? user->gender : 2);
        m_cover->setText(QString::fromStdString(user->cover));
    } else {
        m_gender->setCurrentIndex(2);
    }
    // The limits apply to what the author types. A profile the platform
    // already holds may be longer (it takes more than this window lets one
    // type); it is shown whole and never shortened behind the author's back.
    m_nickname->setMaxLength(std::max(kNicknameLimit, static_cast<int>(m_nickname->text().size())));
    const int signatureLimit =
        std::max(kSignatureLimit, static_cast<int>(m_signature->toPlainText().size()));
    connect(m_signature, &QPlainTextEdit::textChanged, this, [this, signatureLimit] {
        // The edit has no length limit of its own: text beyond it is cut off
        // as it arrives, typed or pasted.
        const QString text = m_signature->toPlainText();
        if (text.size() <= signatureLimit) {
            return;
        }
        const QString kept = CutAt(text, signatureLimit);
        // The cursor keeps its place, or goes to the new end if its place is now beyond it.
        // Replacing the text fires textChanged again, but the shortened text is within the limit,
        // so that call returns at once.
        const int position =
            std::min<int>(m_signature->textCursor().position(), static_cast<int>(kept.size()));
        m_signature->setPlainText(kept);
        QTextCursor cursor = m_signature->textCursor();
        cursor.setPosition(position);
        m_signature->setTextCursor(cursor);
    });
    if (parent != nullptr) {
        const QPoint centre = parent->mapToGlobal(parent->rect().center());
        move(centre - QPoint(width() / 2, height() / 2));
    }
}

int CUserInfoDlg::ChosenGender() const {
    // The number before the point of the chosen entry.
    return m_gender->currentText().section(QLatin1Char('.'), 0, 0).toInt();
}

std::string CUserInfoDlg::SignatureText() const {
    return m_signature->toPlainText().toStdString();
}

bool CUserInfoDlg::HasChanges() const {
    const std::optional<UserProfile> user = m_services.User();
    // With no profile it reports no changes. The signature is compared with the stored one after
    // \r\n has become \n.
    return user &&
           (m_nickname->text().toStdString() != user->nickname || ChosenGender() != user->gender ||
            SignatureText() != UnifiedBreaks(user->state) ||
            m_cover->text().toStdString() != user->cover);
}

CUserInfoDlg::Sent CUserInfoDlg::SendChanges() {
    const std::optional<UserProfile> user = m_services.User();
    if (!user) {
        return Sent::Done;
    }
    const std::string nickname = m_nickname->text().toStdString();
    if (nickname != user->nickname) {
        // The login state is checked after each call, before its result. A call that ended the
        // session returns LoggedOut whether or not it reported success.
        const bool sent = static_cast<bool>(m_services.SetUserNickname(nickname));
        if (!m_services.IsLoggedIn()) {
            return Sent::LoggedOut;
        }
        if (!sent) {
            return Sent::NicknameFailed;
        }
    }
    // The gender and cover results are not checked; only a logout stops the sends after them.
    if (const int gender = ChosenGender(); gender != user->gender) {
        (void)m_services.SetUserGender(gender);
        if (!m_services.IsLoggedIn()) {
            return Sent::LoggedOut;
        }
    }
    if (const std::string state = SignatureText(); state != UnifiedBreaks(user->state)) {
        const bool sent = static_cast<bool>(m_services.SetUserState(state));
        if (!m_services.IsLoggedIn()) {
            return Sent::LoggedOut;
        }
        if (!sent) {
            return Sent::SignatureFailed;
        }
    }
    if (const std::string cover = m_cover->text().toStdString(); cover != user->cover) {
        (void)m_services.SetUserCover(cover);
        if (!m_services.IsLoggedIn()) {
            return Sent::LoggedOut;
        }
    }
    return Sent::Done;
}

void CUserInfoDlg::OnOk() {
    switch (SendChanges()) {
    // A logout during the sends closes the dialog without a message.
    case Sent::LoggedOut:
        QDialog::reject();
        return;
    case Sent::NicknameFailed:
        // The service has said why; the author may try again.
        return;
    // A failed signature shows the message and closes. A nickname or gender sent before it stays
    // changed.
    case Sent::SignatureFailed:
        Show(QStringLiteral("修改失败，请重试"));
        QDialog::reject();
        return;
    case Sent::Done:
        break;
    }
    // Reached only when every changed field was sent, or when there was no profile to compare
    // against.
    Show(QStringLiteral("修改成功"));
    m_clicks.RecordClick("btn_accountdetail_done", "-1");
}

void CUserInfoDlg::reject() {
    // The cancel click is recorded before any question, even if the author then chooses to stay.
    m_clicks.RecordClick("btn_accountdetail_cancel", "-1");
    // Once logged out, the changes cannot be sent, so no question is asked.
    if (m_services.IsLoggedIn() && HasChanges()) {
        QMessageBox box(QMessageBox::Question, QString::fromUtf8(editor::kEditorCaption),
                        QStringLiteral("当前用户编辑，有数据改动没有保存，是否需要保存后再退出？"),
                        QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel, this);
        editor::QtMessageBox::Prepare(box);
        const int answer = box.exec();
        if (answer == QMessageBox::Cancel) {
            return;
        }
        // Yes sends, then closes whatever the result. No closes without sending. Cancel has
        // already returned and kept the dialog open.
        if (answer == QMessageBox::Yes) {
            (void)SendChanges();
        }
    }
    QDialog::reject();
}

void CUserInfoDlg::Show(const QString& text) {
    QMessageBox box(QMessageBox::NoIcon, QString::fromUtf8(editor::kEditorCaption), text,
                    QMessageBox::Ok, this);
    editor::QtMessageBox::Prepare(box);
    box.exec();
}

} // namespace shell
