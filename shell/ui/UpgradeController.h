#pragma once

#include "shell/UpgradeChecker.h"

#include <functional>
#include <memory>
#include <string>

namespace services {
class CAppService;
}
namespace ui {
class MessageBox;
}

namespace shell {

class CMainFrame;

// The upgrade in the running program: the frame's upgrade timer and command
// 32870 "检查更新" run UpgradeChecker over the services' RequestUpgrade, with
// CUpgradeTipsDlg and CUpgradeDlg over the frame. Once a package runs, or the
// author quits a forced upgrade, the frame closes in its shutdown order
// without asking about unsent saves (they stay pending on disk for the next
// start).
class UpgradeController {
public:
    using Starter = std::function<bool(const std::string& path, std::string& error)>;

    // Everything named must outlive the controller. `publicPem` is the
    // platform's public key from resource.zip.
    UpgradeController(CMainFrame& frame, services::CAppService& services, ui::MessageBox& box,
                      std::string publicPem);

    // Installs the command and the timer's hook on the frame.
    void Install();
    void CheckForUpgrade(bool manual) { m_checker->CheckForUpgrade(manual); }
    UpgradeChecker& Checker() { return *m_checker; }
    // Replaces how a package is started, and the download dialog's questions
    // (tests; null: real boxes over the dialog).
    void SetStarter(Starter starter) { m_starter = std::move(starter); }
    void SetDialogBox(ui::MessageBox* box) { m_dialogBox = box; }

private:
    void ShowUpgrade(const services::UpgradeInfo& info);

    CMainFrame& m_frame;
    services::CAppService& m_services;
    ui::MessageBox& m_box;
    std::string m_publicPem;
    Starter m_starter;
    ui::MessageBox* m_dialogBox = nullptr;
    std::unique_ptr<UpgradeChecker> m_checker;
};

} // namespace shell
