#pragma once

#include <QDialog>
#include <QString>

class QPlainTextEdit;
class QPushButton;

namespace shell {

// The notice of an optional upgrade (dialog 263, "升级"): the change notes and
// the choice between "立即升级" (accepted) and "本次不再提醒" (rejected, also
// by Esc and the close box).
class CUpgradeTipsDlg : public QDialog {
    Q_OBJECT
public:
    explicit CUpgradeTipsDlg(const QString& changelog, QWidget* parent = nullptr);

    QPushButton* UpgradeButton() const { return m_upgrade; }
    QPushButton* LaterButton() const { return m_later; }

private:
    QPlainTextEdit* m_notes = nullptr;
    QPushButton* m_upgrade = nullptr;
    QPushButton* m_later = nullptr;
};

} // namespace shell
