/*
 * Wires UpgradeChecker into the program. Its request goes to the services' RequestUpgrade, and its
 * tips step runs CUpgradeTipsDlg modally over the frame. Its upgrade step runs CUpgradeDlg over a
 * package checked against the public key. The frame's command and its timer hook both call
 * CheckForUpgrade.
 */
#include "shell/ui/UpgradeController.h"

#include "services/CAppService.h"
#include "shell/PackageStarter.h"
#include "shell/UpgradePackage.h"
#include "shell/UpgradeRules.h"
#include "shell/ui/CMainFrame.h"
#include "shell/ui/CUpgradeDlg.h"
#include "shell/ui/CUpgradeTipsDlg.h"

namespace shell {

UpgradeController::UpgradeController(CMainFrame& frame, services::CAppService& services,
                                     ui::MessageBox& box, std::string publicPem)
    : m_frame(frame), m_services(services), m_box(box), m_publicPem(std::move(publicPem)),
      m_starter(StartPackageDetached) {
    UpgradeChecker::Dialogs dialogs;
    dialogs.request = [this](services::UpgradeInfo& info) {
        return m_services.RequestUpgrade(info);
    };
    dialogs.tips = [this](const services::UpgradeInfo& info) {
        CUpgradeTipsDlg dialog(QString::fromStdString(info.changelog), &m_frame);
        return dialog.exec() == QDialog::Accepted;
    };
    dialogs.upgrade = [this](const services::UpgradeInfo& info) { ShowUpgrade(info); };
    m_checker = std::make_unique<UpgradeChecker>(m_box, std::move(dialogs), kOwnVersion);
}

void UpgradeController::Install() {
    // The command runs a manual check and the timer's hook an automatic one.
    m_frame.SetHandler(Command::CheckUpgrade, [this] { CheckForUpgrade(true); });
    m_frame.GetHooks().checkUpgrade = [this] { CheckForUpgrade(false); };
}

void UpgradeController::ShowUpgrade(const services::UpgradeInfo& info) {
    UpgradePackage package(m_services.Files(), info, m_publicPem);
    CUpgradeDlg dialog(package, m_dialogBox, m_starter, &m_frame);
    const int result = dialog.exec();
    // Only an installed package or a quit from the dialog closes the frame; any other result
    // leaves it running.
    if (result == CUpgradeDlg::kInstalled || result == CUpgradeDlg::kQuit) {
        m_frame.CloseWithoutAsking();
    }
}

} // namespace shell
