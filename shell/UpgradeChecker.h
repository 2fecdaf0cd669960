#pragma once

#include "services/UpgradeCheck.h"
#include "support/core/ServiceResult.h"
#include "support/ui/MessageBox.h"

#include <functional>
#include <string>

namespace shell {

// The upgrade check of the timer and of "检查更新": asks for the newest
// release, decides whether it is for this program and offers it. A forced
// upgrade goes straight to the download dialog; an optional one is offered in
// the notice first, and declining it during an automatic check silences the
// automatic checks for that version until the program restarts. A manual
// check that finds nothing says "您的版本已经是最新版本！".
//
// Runs on the user-interface thread; the dialogs are modal.
class UpgradeChecker {
public:
    struct Dialogs {
        // The upgrade information's request (RequestUpgrade).
        std::function<core::ServiceResult(services::UpgradeInfo&)> request;
        // The notice (CUpgradeTipsDlg): true for "立即升级".
        std::function<bool(const services::UpgradeInfo&)> tips;
        // The download dialog (CUpgradeDlg).
        std::function<void(const services::UpgradeInfo&)> upgrade;
    };

    // `box` must outlive the checker.
    UpgradeChecker(ui::MessageBox& box, Dialogs dialogs, std::string ownVersion);

    // `manual` for the command, false for the timer.
    void CheckForUpgrade(bool manual);

    // The version declined in the notice during an automatic check.
    const std::string& DeclinedVersion() const { return m_declined; }
    // Whether an upgrade dialog is showing (a check then offers nothing).
    bool DialogShowing() const { return m_showing; }

private:
    void SayCurrent(bool manual);

    ui::MessageBox& m_box;
    Dialogs m_dialogs;
    std::string m_ownVersion;
    std::string m_declined;
    bool m_showing = false;
};

} // namespace shell
