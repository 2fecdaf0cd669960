#pragma once

#include <QDialog>
#include <string>

class QComboBox;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

namespace services {
class CAppService;
}
namespace ui {
class ClickRecorder;
}

namespace shell {

// "个人信息": the logged-in author's nickname and signature, changed on the
// platform with the profile setters. "确定" sends what differs from the
// profile and says "修改成功" (the window stays); closing with unsent
// changes asks whether to send them first. The telephone, gender and
// picture are kept in hidden fields and sent only when they differ, which
// the author cannot make happen, except for a gender outside 0 to 2 that
// the hidden list shows as "2.其他".
class CUserInfoDlg final : public QDialog {
    Q_OBJECT
public:
    // At most this many characters (UTF-16 units): within what the platform
    // stores even for text of three-byte characters.
    static constexpr int kNicknameLimit = 20;
    static constexpr int kSignatureLimit = 40;

    // Both must outlive the window.
    CUserInfoDlg(services::CAppService& services, ui::ClickRecorder& clicks,
                 QWidget* parent = nullptr);

    QLineEdit* Nickname() const { return m_nickname; }
    QPlainTextEdit* Signature() const { return m_signature; }
    QComboBox* Gender() const { return m_gender; }
    QPushButton* OkButton() const { return m_ok; }
    QPushButton* CancelButton() const { return m_cancel; }

    void reject() override;

private:
    enum class Sent { Done, NicknameFailed, SignatureFailed, LoggedOut };

    void OnOk();
    // Sends each value that differs from the profile, in the platform's
    // order, stopping at a failure that leaves the window open or closes it.
    Sent SendChanges();
    bool HasChanges() const;
    int ChosenGender() const;
    std::string SignatureText() const;
    void Show(const QString& text);

    services::CAppService& m_services;
    ui::ClickRecorder& m_clicks;
    QLineEdit* m_phone = nullptr;
    QLineEdit* m_nickname = nullptr;
    QPlainTextEdit* m_signature = nullptr;
    QComboBox* m_gender = nullptr;
    QLineEdit* m_cover = nullptr;
    QPushButton* m_ok = nullptr;
    QPushButton* m_cancel = nullptr;
};

} // namespace shell
