#pragma once

#include "account/LoginProcedure.h"
#include "editor/ui/QtMessageBox.h"
#include "library/AppServiceBookCloud.h"
#include "library/CLocalBookStore.h"
#include "library/CloudBookListSource.h"
#include "library/StoreSaveTarget.h"
#include "services/CAppService.h"
#include "services/MessagePoller.h"
#include "services/ServerRegistry.h"
#include "services/UserPrefs.h"
#include "shell/CrashDumpUploader.h"
#include "shell/ui/CMainFrame.h"
#include "shell/ui/ProgramDialogs.h"
#include "support/ui/ClickRecorder.h"
#include "support/ui/EditorNotifications.h"
#include "support/ui/SyncDialog.h"
#include "web/AnnouncementService.h"
#include "web/CloudFileManager.h"
#include "web/ImageCatalogue.h"
#include "web/LabelCatalogue.h"
#include "web/StyleCatalogue.h"

#include <QPointer>
#include <QString>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <stop_token>
#include <string>
#include <thread>
#include <vector>

namespace editor {
class CItemEditDlg;
class CTaleloomView;
} // namespace editor
namespace library {
class SyncController;
}
namespace preview {
class CBookPreviewDlg;
}
namespace account {
class CWebDlg;
}

namespace shell {

class ChapterFeatures;
class UpgradeController;
class ReviewFeatures;
class SigningFeatures;

// Where the program finds its files; tests point them at temp folders.
struct ProgramOptions {
    // The data folder; empty: library::DefaultDataFolder().
    std::filesystem::path dataFolder;
    QString resourcePath = QStringLiteral("resource.zip");
    FrameOptions frame;
    // How long the message poller sleeps between its rounds.
    std::chrono::milliseconds messagePollPeriod{60000};
    // Where crash dumps of earlier runs wait for their upload (none: no
    // upload thread), and the upload's pace.
    std::vector<std::filesystem::path> crashDumpFolders;
    CrashDumpUploader::Timing crashDumpTiming;
};

// The running program: the services object with its registry and file
// manager over resource.zip and the data folder, the local book store, the
// main frame with the story view in its view pane, and the login procedure
// with the frame's logged-in and logged-out actions. One instance per
// process (the services' reply handlers are process-wide).
//
// Destruction order matters and is fixed by the member order: the frame (and
// the view it owns) goes first, then the services object, the file manager
// and the registry, which stop and join their threads.
class TaleloomProgram final : private ui::EditorNotifications,
                              private ui::ClickRecorder,
                              private ui::SyncDialog {
public:
    // Later features plug in here.
    struct Features {
        // After the logged-in actions: the book list refresh and its dialog.
        std::function<void()> booksAfterLogin;
        // The synchronisation dialog; while unset, an editing gate that
        // would need it does not go ahead.
        std::function<int(int mode, std::int64_t bookId)> syncDialog;
        // The author messages' poller: the session's credentials at login
        // (empty texts at logout), and one poll, run by the poller thread
        // while a user is logged in. Called on the user-interface thread
        // (credentials) and the poller thread (poll).
        std::function<void(const std::string& account, const std::string& token)>
            messageCredentials;
        std::function<void()> pollMessages;
    };

    explicit TaleloomProgram(ProgramOptions options = {});
    ~TaleloomProgram() override;
    TaleloomProgram(const TaleloomProgram&) = delete;
    TaleloomProgram& operator=(const TaleloomProgram&) = delete;

    // Starts the services (data folder, device identity, remembered user,
    // server configuration, file manager), connects their message sink and
    // logout listener to the frame, starts the server list keeper and shows
    // the frame. The frame's login timer then runs the first login. False
    // when the services cannot start.
    bool Start();

    CMainFrame& Frame() { return *m_frame; }
    editor::CTaleloomView& View() { return *m_view; }
    services::CAppService& Services() { return m_services; }
    services::ServerRegistry& Registry() { return m_registry; }
    library::CLocalBookStore& Store() { return m_store; }
    account::LoginProcedure& Login() { return m_login; }
    library::SyncController& Sync() { return *m_sync; }
    ChapterFeatures& Chapters() { return *m_chapters; }
    ReviewFeatures& Review() { return *m_review; }
    SigningFeatures& Signing() { return *m_signing; }
    preview::CBookPreviewDlg& Preview() { return *m_preview; }
    UpgradeController& Upgrade() { return *m_upgrade; }
    // The upload of earlier crash dumps; null when no folders were given.
    CrashDumpUploader* CrashDumps() { return m_crashDumps.get(); }
    Features& GetFeatures() { return m_features; }
    const std::filesystem::path& DataFolder() const { return m_dataFolder; }

    // The login procedure (automatic token login allowed or not).
    bool RunLoginProcedure(bool allowAuto);
    // The frame's logged-in actions, after a login or registration.
    void EnterLoggedIn();
    // The logged-out state; `byLogoutCommand` also records the logout.
    void EnterLoggedOut(bool byLogoutCommand = false);
    // The logout command: the pending-save gate, the question, the logout.
    void LogoutCommand();

private:
    // ui::EditorNotifications (what the view passes on)
    void ShowNode(int key) override;
    void SelectChapter(int chapter) override;
    void ChapterListChanged() override;
    void SaveStateChanged() override;
    void UndoEnabled(bool enabled) override;
    void LayoutChanged() override {}
    void Repaint() override {}
    void RevealNode(int) override {}
    void ScrollToNode(int) override {}
    void ScrollToEnd() override {}
    // ui::ClickRecorder: the usage events go through the frame's click hook.
    void RecordClick(std::string_view tag, std::string_view bookId) override;
    // ui::SyncDialog
    int Run(int mode, std::int64_t bookId) override;

    void ConnectCommands();
    // The platform's web server ("http://host:port"), empty while unknown.
    QString WebOrigin() const;
    // 32810: registration, or the login dialog in WeChat mode when the
    // author chose it there.
    void RegisterCommand();
    // 32876: the account information dialog, then the names shown refresh.
    void AccountInfoCommand();
    // 32911: the badge goes, then the message window over the active window.
    void MyMessagesCommand();
    // 32962: the announcement window on the address the check stored.
    void ShowAnnouncement();
    // 32880 and 32908: the one web window, made anew on the web server's
    // help or contact page.
    void OpenWebWindow(const QString& title, const char* path);
    void ShowServiceMessage(const std::string& text, int icon);
    // The message poller follows the login state: credentials while logged
    // in, none after; one poll's result reaches the frame as 32954.
    void UpdateMessagePoller();
    void OnMessagesPolled();
    // The poller thread: one round per period, each ending with 32954.
    void PollLoop(std::stop_token stop);
    void CloseBook();
    // The phone preview: its window beside the view, and 32873, which shows
    // or hides it and remembers the choice for the author.
    void CreatePreview();
    void ShowPreview(bool shown);
    // The frame's title for the open book, and what the empty view says.
    void UpdateTitle();
    void UpdateIdleMessage();

    ProgramOptions m_options;
    std::filesystem::path m_dataFolder;
    Features m_features;

    services::ServerRegistry m_registry;
    web::CloudFileManager m_files;
    services::CAppService m_services;
    services::MessagePoller m_messagePoller{m_services};
    library::CLocalBookStore m_store;
    library::StoreSaveTarget m_saveTarget{m_store};
    library::AppServiceBookCloud m_cloud{m_services};
    library::CloudBookListSource m_bookList{m_cloud};
    web::LabelCatalogue m_labels{m_registry};
    web::StyleCatalogue m_styles{m_registry};
    web::ImageCatalogue m_images{m_registry};
    web::AnnouncementService m_announcements{m_registry};
    ProgramDialogs m_dialogs;
    services::UserPrefs m_prefs{m_dataFolder};
    account::LoginProcedure m_login;

    // Both open over the frame, so they come after it and go before it.
    std::unique_ptr<CMainFrame> m_frame;
    std::unique_ptr<editor::QtMessageBox> m_messageBox;
    // The cloud sync: its dialogs open over the frame, its threads are
    // joined before the frame and the services go.
    std::unique_ptr<library::SyncController> m_sync;
    // The chapter list, statistics window and modified-content list: they go
    // before the sync, whose session they use.
    std::unique_ptr<ChapterFeatures> m_chapters;
    // The upgrade check and its dialogs over the frame.
    std::unique_ptr<UpgradeController> m_upgrade;
    // Stopped and joined before the services it sends through go.
    std::unique_ptr<CrashDumpUploader> m_crashDumps;
    // The self check and the review submission, over the same session.
    std::unique_ptr<ReviewFeatures> m_review;
    // The outline and the signing application, which check through the
    // review features.
    std::unique_ptr<SigningFeatures> m_signing;

    // Saves reach the server on the upload thread: the title's "*" follows
    // them on this timer.

    std::mutex m_pollMutex;
    std::condition_variable_any m_pollWake;
    std::jthread m_pollThread;                     // stopped and joined before the frame goes
    std::jthread m_announcementThread;             // joined before the frame goes
    editor::CTaleloomView* m_view = nullptr;       // owned by the frame's splitter
    editor::CItemEditDlg* m_itemEdit = nullptr;    // owned by the frame
    preview::CBookPreviewDlg* m_preview = nullptr; // owned by the frame's splitter
    QPointer<account::CWebDlg> m_webWindow;        // owned by the frame
};

} // namespace shell
