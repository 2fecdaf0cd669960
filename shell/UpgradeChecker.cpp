/*
 * Runs one upgrade check: fetches the newest release through the request callback, filters it with
 * UpgradeApplies, then sends a forced upgrade straight to the download callback and an optional
 * one through the notice first. m_showing blocks nested checks while a dialog is open; m_declined
 * holds a version an automatic check saw turned down.
 */
#include "shell/UpgradeChecker.h"

#include "shell/UpgradeRules.h"

namespace shell {

UpgradeChecker::UpgradeChecker(ui::MessageBox& box, Dialogs dialogs, std::string ownVersion)
    : m_box(box), m_dialogs(std::move(dialogs)), m_ownVersion(std::move(ownVersion)) {}

void UpgradeChecker::SayCurrent(bool manual) {
    if (manual) {
        m_box.Show("您的版本已经是最新版本！", "Yarnly编辑器", ui::Icon::Information,
                   ui::Buttons::Ok);
    }
}

void UpgradeChecker::CheckForUpgrade(bool manual) {
    // A check while a dialog shows (the timer fires under a modal dialog)
    // would only ask the server for what is already on screen.
    if (m_showing) {
        return;
    }
    services::UpgradeInfo info;
    // A missing request callback, a failed request or an upgrade that does not apply all end here
    // as "current".
    if (!m_dialogs.request || !m_dialogs.request(info) || !UpgradeApplies(m_ownVersion, info)) {
        SayCurrent(manual);
        return;
    }
    // Sets the flag for its scope and clears it on every return path, so a timer check arriving
    // under the modal dialog returns early.
    struct Showing {
        bool& flag;
        explicit Showing(bool& f) : flag(f) { flag = true; }
        ~Showing() { flag = false; }
    };
    if (info.force) {
        Showing showing(m_showing);
        if (m_dialogs.upgrade) {
            m_dialogs.upgrade(info);
        }
        return;
    }
    if (!manual && info.version == m_declined) {
        return;
    }
    Showing showing(m_showing);
    const bool accepted = m_dialogs.tips && m_dialogs.tips(info);
    if (accepted) {
        if (m_dialogs.upgrade) {
            m_dialogs.upgrade(info);
        }
    } else if (!manual) {
        m_declined = info.version;
    }
}

} // namespace shell
