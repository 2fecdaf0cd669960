#pragma once

#include "shell/UpgradePackage.h"
#include "support/ui/MessageBox.h"

#include <QDialog>
#include <QTimer>
#include <functional>
#include <memory>
#include <string>

class QLabel;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;

namespace shell {

// The download dialog of an upgrade (dialog 261, "更新"; "强制升级" when the
// upgrade is forced): the change notes, the package's download through the
// file cache with its progress every 100 ms, the checks (MD5 and signature,
// UpgradePackage), retry on failure, and the start of the package. A forced
// upgrade cannot be left except by quitting the program.
//
// exec() ends with kInstalled once the package runs and with kQuit when the
// author chose to end the program; the caller then ends it. Rejected: the
// author left an optional upgrade.
class CUpgradeDlg : public QDialog {
    Q_OBJECT
public:
    static constexpr int kInstalled = 10;
    static constexpr int kQuit = 11;

    // Starts the package at the path; false (with a reason) when it could not.
    using Starter = std::function<bool(const std::string& path, std::string& error)>;

    // `package` and `box` must outlive the dialog; without a box the
    // questions are real message boxes over the dialog.
    CUpgradeDlg(UpgradePackage& package, ui::MessageBox* box, Starter starter,
                QWidget* parent = nullptr);
    ~CUpgradeDlg() override;

    bool Ready() const { return m_ready; }
    bool Downloading() const { return m_downloading; }
    QString StatusText() const;
    QString ButtonText() const;
    QPushButton* Button() const { return m_button; }
    QProgressBar* Progress() const { return m_progress; }

    void reject() override;

private:
    void StartDownload();
    void OnTimer();
    void OnButton();
    void SetReady(const QString& status, const QString& button);
    // The retry question after a failed or unusable download; true for Yes.
    bool AskRetry();

    UpgradePackage& m_package;
    std::unique_ptr<ui::MessageBox> m_ownBox;
    ui::MessageBox& m_box;
    Starter m_starter;
    bool m_forced = false;
    bool m_ready = false;
    bool m_downloading = false;
    QTimer m_timer;
    QPlainTextEdit* m_notes = nullptr;
    QProgressBar* m_progress = nullptr;
    QLabel* m_status = nullptr;
    QPushButton* m_button = nullptr;
};

} // namespace shell
