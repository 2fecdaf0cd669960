/*
 * Builds and runs the editor's program object. It holds the services, the file queue, the local
 * store, the main frame, the editor view and the feature objects, and wires them together through
 * hooks and command handlers. The constructor creates the frame, view, preview and sync
 * controller, then installs the command groups. It chains the book-session hooks so that each
 * earlier handler still runs before the later one. Start brings up the services, the message poll
 * thread, crash dump uploads and the announcement check, then shows the frame. Login and logout
 * move the frame, the review window, the idle message and the message poller together. The
 * destructor silences worker callbacks and stops threads before it frees the frame.
 */
#include "shell/ui/TaleloomProgram.h"

#include "account/ui/CAnnouncementWebDlg.h"
#include "account/ui/CForgetPasswordDlg.h"
#include "account/ui/CLoginDlg.h"
#include "account/ui/CRegisterDlg.h"
#include "account/ui/CWebDlg.h"
#include "book/JsonValues.h"
#include "editor/EditorEnvironment.h"
#include "editor/TreeLayout.h"
#include "editor/ui/CItemEditDlg.h"
#include "editor/ui/CTaleloomView.h"
#include "editor/ui/QtTextMeasure.h"
#include "library/DataFolder.h"
#include "library/ui/SyncController.h"
#include "preview/ui/CBookPreviewDlg.h"
#include "publishing/ui/CBookMessageListDlg.h"
#include "services/GateConfig.h"
#include "shell/ui/CToolbarDlg.h"
#include "shell/ui/CUserInfoDlg.h"
#include "shell/ui/ChapterFeatures.h"
#include "shell/ui/CoverCommand.h"
#include "shell/ui/DetailsCommand.h"
#include "shell/ui/ResourceArchive.h"
#include "shell/ui/ReviewFeatures.h"
#include "shell/ui/SigningFeatures.h"
#include "shell/ui/SyncCommands.h"
#include "shell/ui/TreeCommands.h"
#include "shell/ui/UpgradeController.h"
#include "shell/ui/ViewCommands.h"
#include "support/core/ZipFileReader.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QThread>
#include <QUrl>
#include <ctime>

namespace shell {

namespace {

// An empty data folder in the options means the default one.
std::filesystem::path ChosenDataFolder(const ProgramOptions& options) {
    return options.dataFolder.empty() ? library::DefaultDataFolder() : options.dataFolder;
}

// The identity the program reports to the platform.
constexpr const char* kVersionText = "1.0.0.118";
// Start passes this to StartServices together with the version text and number.
constexpr const char* kChannel = "v_ovad";
constexpr int kVersionNumber = 100118;

} // namespace

// The login procedure gets its three dialogs as callbacks. Each one builds its dialog on the stack
// and returns the exec result. Both success actions lead to EnterLoggedIn.
TaleloomProgram::TaleloomProgram(ProgramOptions options)
    : m_options(std::move(options)), m_dataFolder(ChosenDataFolder(m_options)),
      m_files(m_registry, m_dataFolder / "CloudFile"),
      m_services(m_registry, m_files, ResourceArchive::Reader(), m_dataFolder),
      m_store(m_dataFolder),
      m_login(m_services, *this,
              account::LoginProcedure::Dialogs{
                  [this](account::LoginDialogState&) {
                      account::CLoginDlg dialog(m_login, ResourceArchive::Images(), m_frame.get(),
                                                WebOrigin());
                      return dialog.exec();
                  },
                  [this] {
                      account::CRegisterDlg dialog(m_login, ResourceArchive::Images(),
                                                   m_frame.get());
                      return dialog.exec();
                  },
                  [this] {
                      account::CForgetPasswordDlg dialog(m_login, ResourceArchive::Images(),
                                                         m_frame.get());
                      return dialog.exec();
                  }},
              account::LoginProcedure::Actions{[this] { EnterLoggedIn(); },
                                               [this] { EnterLoggedIn(); }}) {
    // The start time comes first: the frame shows the splash for a second.
    m_services.SetStartTime(static_cast<std::int64_t>(std::time(nullptr)));
    // The message box, the shared dialogs, the item edit dialog and the sync controller all take
    // the frame as parent, so the frame must exist before any of them.
    m_frame = std::make_unique<CMainFrame>(m_options.frame);
    m_messageBox = std::make_unique<editor::QtMessageBox>(m_frame.get());
    m_dialogs.SetParent(m_frame.get());
    // Created with new and given the frame as its parent rather than being held by a smart pointer
    // here.
    m_itemEdit = new editor::CItemEditDlg(*m_messageBox, m_frame.get());
    ui::ClickRecorder& clicks = *this;
    m_sync = std::make_unique<library::SyncController>(m_cloud, m_store, *m_messageBox, clicks,
                                                       m_frame->Gui(), m_frame.get());
    // The title's "*" follows the upload rounds.
    m_sync->SetAfterRound([this](const library::SyncRound&) { UpdateTitle(); });

    // This object fills several of the environment's slots, so the editor calls back into the
    // methods near the end of this file.
    const editor::EditorEnvironment environment{*m_messageBox, m_dialogs, m_dialogs, m_dialogs,
                                                *m_itemEdit,   *this,     *this,     *this,
                                                m_saveTarget,  m_bookList};
    const editor::QtTextMeasure measure;
    m_view = new editor::CTaleloomView(environment, editor::MeasureBoxTexts(measure));
    m_view->SetImageSource(&ResourceArchive::Images());
    m_frame->SetViewPane(m_view);
    CreatePreview();
    m_sync->Attach(m_view->Engine());
    ConnectCommands();
    {
        // The platform's public key, which upgrade packages are signed for.
        core::Buffer pem;
        (void)ResourceArchive::Reader().ExtractFile(services::kPublicKeyEntry, pem);
        m_upgrade = std::make_unique<UpgradeController>(*m_frame, m_services, *m_messageBox,
                                                        std::string(pem.View()));
        m_upgrade->Install();
    }
    InstallViewCommands(*m_frame, *m_view);
    // InstallSyncCommands sets the session's bookOpened and bookClosed hooks. The wrappers below
    // move those out and call them, so they must be installed after it.
    InstallSyncCommands(*m_frame, *m_sync);
    InstallTreeCommands(*m_frame, *m_view, *m_messageBox, clicks);
    // A new template shows in the preview at once: its skin is fetched.
    publishing::CBookReviewCommitDlg* details = InstallDetailsCommand(
        *m_frame, m_services, *m_view, m_labels, m_styles, *m_messageBox, clicks,
        [this] { UpdateTitle(); },
        [this] {
            const editor::EditorEngine& engine = m_view->Engine();
            m_preview->ShowNode(engine.Book(), engine.CurrentNode());
        });
    // The cover: its own command, and the cover buttons of every book form.
    const publishing::CoverServices covers{&m_services, &m_images};
    details->SetCoverServices(covers);
    InstallCoverCommand(*m_frame, covers, *m_view, *m_messageBox);
    library::BookSession::Hooks& bookHooks = m_sync->Session().GetHooks();
    // The wrapped hook comes from InstallSyncCommands just above, so it is called without a test.
    // Opening a book runs the frame's book-open state, then the title, then the preview if the
    // author left it shown last time.
    bookHooks.bookOpened = [this, shown = std::move(bookHooks.bookOpened)](bool newBook) {
        shown(newBook);
        UpdateTitle();
        // The author's choice of the last run: the preview beside the book.
        if (m_prefs.GetPreviewShown()) {
            ShowPreview(true);
        }
    };
    // On close, the frame's book-closed state comes first and the title follows it.
    bookHooks.bookClosed = [this, shown = std::move(bookHooks.bookClosed)] {
        shown();
        UpdateTitle();
    };
    // The features are made in this order because SigningFeatures takes the review features; the
    // destructor resets them in reverse.
    m_chapters =
        std::make_unique<ChapterFeatures>(*m_frame, *m_view, m_sync->Session(), m_services);
    m_review = std::make_unique<ReviewFeatures>(*m_frame, *m_view, m_sync->Session(), m_services,
                                                *m_messageBox, clicks);
    m_signing =
        std::make_unique<SigningFeatures>(*m_frame, *m_view, m_services, *m_messageBox, *m_review);
    // The signing button follows the open book's sign state.
    library::BookSession::Hooks& signHooks = m_sync->Session().GetHooks();
    // A second wrapper around the one above. On open, the frame state, title and preview come
    // first and the signing button comes last. Unlike the first wrapper, this one tolerates an
    // empty earlier hook.
    signHooks.bookOpened = [this, earlier = std::move(signHooks.bookOpened)](bool newBook) {
        if (earlier) {
            earlier(newBook);
        }
        m_signing->RefreshSignButton();
    };
    signHooks.bookClosed = [this, earlier = std::move(signHooks.bookClosed)] {
        if (earlier) {
            earlier();
        }
        m_signing->RefreshSignButton();
    };
    // The author messages' poller follows the session.
    m_features.messageCredentials = [this](const std::string& account, const std::string& token) {
        // A logged-out, empty account gets an empty signature along with it.
        m_messagePoller.SetCredentials(
            account, account.empty() ? std::string() : m_services.SessionSignature(), token);
    };
    m_features.pollMessages = [this] { (void)m_messagePoller.Poll(); };
    // The create form offers the platform's genres and templates.
    auto fillCatalogues = [this](publishing::CBookReviewCommitDlg& dialog) {
        (void)m_labels.RefreshLabels();
        (void)m_styles.RefreshStyles();
        // The label text is passed for both parts of each choice, and templates are passed the
        // same way with their name.
        std::vector<publishing::CBookReviewCommitDlg::Choice> labels;
        for (const web::LabelInfo& label : m_labels.GetLabels()) {
            labels.emplace_back(label.label, label.label);
        }
        std::vector<publishing::CBookReviewCommitDlg::Choice> styles;
        for (const web::StyleInfo& style : m_styles.GetStyles()) {
            styles.emplace_back(style.name, style.name);
        }
        dialog.SetCatalogues(std::move(labels), std::move(styles));
        dialog.SetCoverSource(&m_files);
        dialog.SetCoverServices({&m_services, &m_images});
    };
    // The create form is filled just before it opens. The same callable is copied to the submit
    // form below, so both forms offer the same lists and cover services.
    m_sync->SetBeforeCreate([this, fillCatalogues] { fillCatalogues(m_sync->CreateDialog()); });
    m_sync->BookList().SetCoverSource(&m_files);
    // The submit form offers the same.
    m_review->SetCatalogues(fillCatalogues);
}

TaleloomProgram::~TaleloomProgram() {
    // Nothing may reach the frame while it goes: a logout from a worker's
    // reply would post to it.
    m_services.SetLogoutListener({});
    m_services.SetMessageSink({});
    // The thread is stopped and joined before anything it touches goes. The closing hook may
    // already have asked it to stop.
    if (m_pollThread.joinable()) {
        m_pollThread.request_stop();
        m_pollThread.join();
    }
    m_crashDumps.reset();
    // The announcement thread may post a command to the frame, so it is joined before the frame
    // goes.
    if (m_announcementThread.joinable()) {
        m_announcementThread.join();
    }
    m_registry.StopRefreshThread();
    // The features go in reverse order of creation, and before the sync controller and the frame
    // they refer to.
    m_signing.reset();
    m_review.reset();
    m_chapters.reset();
    m_sync.reset();
    m_upgrade.reset();
    m_frame.reset();
    // The file queue stops last, after the frame and every feature that held it are gone.
    m_files.Stop();
}

bool TaleloomProgram::Start() {
    // A failed start returns false before any listener or thread is set, and RunTaleloom then
    // skips the event loop.
    if (!m_services.StartServices(kVersionText, kChannel, kVersionNumber)) {
        return false;
    }
    m_services.SetMessageSink(
        [this](const std::string& text, int icon) { ShowServiceMessage(text, icon); });
    m_services.SetLogoutListener([this] {
        // May run on a worker thread (a code-100 reply): both steps are
        // queued onto the frame's thread. The open book closes, and the
        // frame follows the services into the logged-out state.
        m_frame->PostCommand(Command::CloseBook);
        m_frame->Gui().Post([this] {
            if (!m_services.IsLoggedIn() && m_frame->IsLoggedIn()) {
                EnterLoggedOut();
            }
        });
    });
    UpdateIdleMessage();
    m_registry.StartRefreshThread();
    // The thread gets the jthread's stop token; both the closing hook and the destructor request
    // the stop.
    m_pollThread = std::jthread([this](std::stop_token stop) { PollLoop(std::move(stop)); });
    // With no dump folders in the options, no uploader is made and the destructor's reset does
    // nothing.
    if (!m_options.crashDumpFolders.empty()) {
        m_crashDumps = std::make_unique<CrashDumpUploader>(
            m_options.crashDumpFolders,
            [this](const std::string& path) { return m_services.UploadClientLog(path); },
            m_options.crashDumpTiming);
        m_crashDumps->Start();
    }
    // The announcement check, once: a published announcement opens its
    // window through 32962.
    m_announcementThread = std::jthread([this] {
        if (m_announcements.CheckAnnouncement()) {
            m_frame->PostCommand(Command::ShowAnnouncement);
        }
    });
    // The frame is shown last, once its handlers, listeners and threads are in place.
    m_frame->show();
    return true;
}

// Empty when the registry does not know the web server; OpenWebWindow treats that as the
// missing-server case.
QString TaleloomProgram::WebOrigin() const {
    const network::ServerAddress web = m_registry.GetServer(network::kWebServer);
    return web.Known() ? QString::fromStdString(web.Url()) : QString();
}

// Two endings matter. A registration logs in at once. Choosing Weixin reopens the login in that
// mode with automatic login off. Any other ending does nothing.
void TaleloomProgram::RegisterCommand() {
    account::CRegisterDlg dialog(m_login, ResourceArchive::Images(), m_frame.get());
    const int ended = dialog.exec();
    if (ended == account::CRegisterDlg::kRegistered) {
        EnterLoggedIn();
    } else if (ended == account::CRegisterDlg::kWeixinChosen) {
        m_login.DialogState().startInWeixinMode = true;
        RunLoginProcedure(false);
    }
}

void TaleloomProgram::OpenWebWindow(const QString& title, const char* path) {
    const QString origin = WebOrigin();
    if (origin.isEmpty()) {
        // The missing-server text goes through the same path as the services' own messages.
        ShowServiceMessage(network::MissingServerText(network::kWebServer), 48);
        return;
    }
    // One window at a time: the open one goes now (the commands come from
    // the frame, never from inside that window).
    delete m_webWindow.data();
    // Parented to the frame and held in m_webWindow, so the next call can delete it.
    m_webWindow = new account::CWebDlg(m_frame.get());
    m_webWindow->SetPlatformOrigins({origin});
    m_webWindow->SetSilent(true);
    m_webWindow->Navigate(origin + QString::fromLatin1(path), title, true);
}

// Nothing happens when no announcement address is held.
void TaleloomProgram::ShowAnnouncement() {
    const std::string address = m_announcements.GetAnnouncementUrl();
    if (address.empty()) {
        return;
    }
    // The allowed origins are the web server, the announcement gate when its host is known, and
    // the page's own origin.
    QStringList origins;
    if (const QString web = WebOrigin(); !web.isEmpty()) {
        origins << web;
    }
    const network::GateAddress announcement = m_registry.AnnouncementAddress();
    if (!announcement.host.empty()) {
        origins << QString::fromStdString(announcement.Url());
    }
    // The page's own server is the platform's too.
    const QUrl page(QString::fromStdString(address));
    // Removing the path, query, fragment and user info leaves the page's scheme, host and port,
    // without a trailing slash.
    origins << page.adjusted(QUrl::RemovePath | QUrl::RemoveQuery | QUrl::RemoveFragment |
                             QUrl::RemoveUserInfo)
                   .toString(QUrl::StripTrailingSlash);
    QWidget* over =
        QApplication::activeWindow() != nullptr ? QApplication::activeWindow() : m_frame.get();
    account::CAnnouncementWebDlg dialog(page.toString(), origins, over);
    dialog.exec();
}

void TaleloomProgram::ConnectCommands() {
    CMainFrame::Hooks& hooks = m_frame->GetHooks();
    hooks.login = [this](bool allowAuto) { return RunLoginProcedure(allowAuto); };
    hooks.serversKnown = [this] { return m_registry.HasServers(); };
    hooks.refreshConfiguration = [this] { (void)m_services.RequestCloudConfig(); };
    hooks.click = [this](const std::string& tag, const std::string& bookId) {
        m_services.RecordClick(tag, bookId);
    };
    hooks.duration = [this](const std::string& tag, const std::string& bookId) {
        m_services.RecordDuration(tag, bookId);
    };
    // After "btn_exit", which still goes out with the visitor state of the
    // session.
    hooks.closed = [this] { m_services.SetVisitorState(1); };
    hooks.closing = [this] {
        // Joined when the program goes, after the window is hidden: the
        // thread may be waiting on a gate that does not answer.
        m_registry.RequestStopRefreshThread();
        if (m_pollThread.joinable()) {
            m_pollThread.request_stop();
        }
    };

    m_frame->SetHandler(Command::Login, [this] { RunLoginProcedure(true); });
    m_frame->SetHandler(Command::Register, [this] { RegisterCommand(); });
    m_frame->SetHandler(Command::ShowAnnouncement, [this] { ShowAnnouncement(); });
    m_frame->SetHandler(Command::Instructions,
                        [this] { OpenWebWindow(QStringLiteral("使用说明"), "/book/h5/help"); });
    m_frame->SetHandler(Command::ContactUs,
                        [this] { OpenWebWindow(QStringLiteral("联系我们"), "/book/h5/contact"); });
    m_frame->SetHandler(Command::Logout, [this] { LogoutCommand(); });
    m_frame->SetHandler(Command::CloseBook, [this] { CloseBook(); });
    m_frame->SetHandler(Command::MessagesPolled, [this] { OnMessagesPolled(); });
    // Undo is forwarded to the engine as the same command.
    m_frame->SetHandler(Command::Undo, [this] { m_view->Engine().OnCommand(Command::Undo); });
    m_frame->SetHandler(Command::AccountInfo, [this] { AccountInfoCommand(); });
    m_frame->SetHandler(Command::MyMessages, [this] { MyMessagesCommand(); });
}

void TaleloomProgram::AccountInfoCommand() {
    {
        CUserInfoDlg dialog(m_services, *this, m_frame.get());
        dialog.exec();
    }
    // The names shown follow the profile.
    UpdateIdleMessage();
    m_view->RefreshStatus();
}

void TaleloomProgram::MyMessagesCommand() {
    // The unread count and the badge are cleared as the list opens.
    m_messagePoller.ResetUnread();
    m_frame->Toolbar().SetBadge(0);
    QWidget* over =
        QApplication::activeWindow() != nullptr ? QApplication::activeWindow() : m_frame.get();
    publishing::CBookMessageListDlg dialog(
        m_services.Messages(),
        [this](std::int64_t id) {
            // The same unsigned id is passed as both arguments of the request.
            const auto unsigned_id = static_cast<std::uint64_t>(id);
            if (!m_services.RequestAuthorSetReadMessage(unsigned_id, unsigned_id)) {
                return false;
            }
            (void)m_services.State().SetMessageRead(id);
            return true;
        },
        over);
    dialog.exec();
}

bool TaleloomProgram::RunLoginProcedure(bool allowAuto) {
    return m_login.Run(allowAuto);
}

void TaleloomProgram::EnterLoggedIn() {
    // The cloud save settings first: the uploads follow them.
    (void)m_services.RequestCloudConfig();
    // When the profile has a cover, it is queued twice, with 0 and with 1.
    if (const std::optional<UserProfile> user = m_services.User(); user && !user->cover.empty()) {
        m_files.Enqueue(user->cover, 0);
        m_files.Enqueue(user->cover, 1);
    }
    // The engine's account follows the new session before the frame changes state.
    m_view->Engine().SetAccount(m_services.Session().account);
    m_frame->EnterLoggedIn();
    // Review results from the previous session are emptied and hidden.
    m_review->Reset();
    UpdateIdleMessage();
    UpdateMessagePoller();
    (void)m_services.GetIllegalConfig();
    // The author's books and how often their saves go up.
    (void)m_services.RequestMyBookList();
    (void)m_services.GetSaveBookInterval();
    // The preview finds a book's skin through the style list.
    (void)m_styles.RefreshStyles();
    (void)m_prefs.Load(m_services.Session().account);
    // Runs only when a feature hook has been set.
    if (m_features.booksAfterLogin) {
        m_features.booksAfterLogin();
    }
}

// The calls without an argument come from the poll and logout-listener paths, after the services
// have already logged out; only LogoutCommand passes true.
void TaleloomProgram::EnterLoggedOut(bool byLogoutCommand) {
    m_frame->EnterLoggedOut();
    m_review->Reset();
    UpdateIdleMessage();
    UpdateMessagePoller();
    m_login.ClearDialogFields();
    // Only a logout the author asked for and that happened is counted, while
    // the visitor state is still the session's.
    if (byLogoutCommand) {
        m_services.RecordClick("btn_logout", "-1");
    }
    m_services.SetVisitorState(-1);
}

void TaleloomProgram::LogoutCommand() {
    // A logout waits for every pending save (the next login may be another
    // author's).
    m_view->Engine().SetAccount(m_services.Session().account);
    // A refused or cancelled save check ends the logout with nothing changed.
    if (!m_view->Engine().CheckPendingSaves(5, 0)) {
        return;
    }
    // The question is asked only while logged in; otherwise the logout goes straight on.
    if (m_services.IsLoggedIn() &&
        m_messageBox->Show("是否要注销当前用户？", "Yarnly编辑器", ui::Icon::Question,
                           ui::Buttons::YesNo) != ui::Answer::Yes) {
        return;
    }
    // The services' logout listener queues the close of the open book.
    (void)m_services.Logout();
    EnterLoggedOut(true);
}

// Sets the poller's credentials from the session, or empty ones when logged out. It then posts
// MessagesPolled so that the badge, or the logged-out state, follows on the frame's thread.
void TaleloomProgram::UpdateMessagePoller() {
    const bool loggedIn = m_services.IsLoggedIn();
    const SessionInfo session = loggedIn ? m_services.Session() : SessionInfo{};
    if (m_features.messageCredentials) {
        m_features.messageCredentials(session.account, session.token);
    }
    // One poll at once after a login, as the thread's rounds do.
    if (loggedIn && m_features.pollMessages) {
        m_features.pollMessages();
    }
    m_frame->PostCommand(Command::MessagesPolled);
}

// Runs on its own thread until its stop is requested, polling once per period and posting to the
// frame after each round.
void TaleloomProgram::PollLoop(std::stop_token stop) {
    const std::chrono::milliseconds period = m_options.messagePollPeriod;
    for (;;) {
        {
            std::unique_lock lock(m_pollMutex);
            // The predicate never holds, so wait_for returns false, and the wait ends after one
            // period or on a stop request. The stop_requested test is what ends the loop. With a
            // period of 60000 ms, a round runs once a minute.
            if (m_pollWake.wait_for(lock, stop, period, [] { return false; }) ||
                stop.stop_requested()) {
                return;
            }
        }
        // The hook is set before Start and not changed afterwards.
        if (m_services.IsLoggedIn() && m_features.pollMessages) {
            m_features.pollMessages();
        }
        // Also when logged out: a session the platform ended on another
        // thread reaches the frame this way too.
        m_frame->PostCommand(Command::MessagesPolled);
    }
}

// Runs on the frame's thread from the posted command. A session ended elsewhere moves the frame to
// logged out only if the frame still thinks it is logged in; otherwise the badge shows the unread
// count.
void TaleloomProgram::OnMessagesPolled() {
    if (!m_services.IsLoggedIn()) {
        if (m_frame->IsLoggedIn()) {
            EnterLoggedOut();
        }
        return;
    }
    m_frame->Toolbar().SetBadge(m_messagePoller.GetUnreadCount());
}

void TaleloomProgram::CloseBook() {
    // Also takes the upload and clean-up threads off the book.
    m_sync->Session().CloseBook();
}

// Called from both the frame's thread and workers. The posted lambda holds its own copy of the
// text, so the worker's string may go.
void TaleloomProgram::ShowServiceMessage(const std::string& text, int icon) {
    const QString shown = QString::fromStdString(text);
    if (QThread::currentThread() == m_frame->thread()) {
        m_frame->ShowServiceMessage(shown, icon);
        return;
    }
    // From a worker: shown by the frame's thread, the worker goes on.
    m_frame->Gui().Post([this, shown, icon] { m_frame->ShowServiceMessage(shown, icon); });
}

// The catalogue name wins over the book's own name when the entry has one. "Pending" means the
// account's store holds .pbf files for the book. Example: Waiting with such files shows the
// no-connection note, Waiting with none shows no note, and Conflict always shows its note.
void TaleloomProgram::UpdateTitle() {
    const book::CBook* book = m_view->Engine().Book();
    if (book == nullptr) {
        m_frame->SetBookTitle({}, false, false);
        return;
    }
    QString name = QString::fromStdString(book->GetName());
    if (const std::optional<BookInfo> entry = m_services.FindBook(book->GetId());
        entry && !entry->name.empty()) {
        name = QString::fromStdString(entry->name);
    }
    const std::string account = m_services.Session().account;
    const bool pending =
        !account.empty() && !m_store.ListFiles(account, book->GetId(), "*.pbf", false).empty();
    // Why the saves have not gone up, when it is not just a moment's wait.
    QString note;
    switch (m_sync->Sync().State(book->GetId())) {
    case library::SyncState::Waiting:
        if (pending) {
            note = QStringLiteral("无法连接服务器，改动已保存在本地");
        }
        break;
    case library::SyncState::Conflict:
        note = QStringLiteral("云端版本冲突，等待选择");
        break;
    default:
        break;
    }
    m_frame->SetBookTitle(name, m_view->Engine().LongForm() != 0, pending, note);
}

void TaleloomProgram::UpdateIdleMessage() {
    // Example: a nickname N with account a shows as "N（a）"; without a nickname only a is shown.
    if (!m_services.IsLoggedIn()) {
        m_view->SetIdleMessage(
            QStringLiteral("尚未登录。\n请从“帐号”菜单登录（Ctrl+L），或注册新帐号（Ctrl+R）。"));
        return;
    }
    const std::optional<UserProfile> user = m_services.User();
    const std::string account = m_services.Session().account;
    QString who =
        QString::fromStdString(user && !user->nickname.empty() ? user->nickname : account);
    if (user && !user->nickname.empty() && !account.empty()) {
        who += QStringLiteral("（%1）").arg(QString::fromStdString(account));
    }
    m_view->SetIdleMessage(QStringLiteral("已登录：%1\n\n新建作品：“文件” > “新建”（Ctrl+N）\n"
                                          "继续写作：“帐号” > “我的作品”（Ctrl+W）")
                               .arg(who));
}

void TaleloomProgram::CreatePreview() {
    // The preview's callbacks reach the engine, the catalogue and the click hook through this
    // object.
    preview::CBookPreviewDlg::Setup setup;
    setup.resources = &ResourceArchive::Images();
    // The default skin lives in the program's folder, beside resource.zip.
    setup.defaultSkinPath = QFileInfo(m_options.resourcePath)
                                .absoluteDir()
                                .filePath(QStringLiteral("images/preview/default.zip"));
    setup.styles = &m_styles;
    setup.files = &m_files;
    // A book's skin is the style of its catalogue entry, or else the style key of its extension
    // info.
    setup.styleOf = [this](const book::CBook& book) {
        if (const std::optional<BookInfo> entry = m_cloud.FindBook(book.GetId())) {
            return entry->style;
        }
        book::JsonValues values;
        (void)book::ParseJsonValues(book.GetExtendInfo(), values);
        return values["style"];
    };
    setup.selectNode = [this](int item) {
        m_view->Engine().SetCurrentNode(item);
        m_view->ScrollToNodeAnimated(item);
    };
    setup.click = [this](std::string_view tag, std::string_view bookId) {
        RecordClick(tag, bookId);
    };
    // Closing the preview goes through ShowPreview, so the preference is saved as well.
    setup.closeRequested = [this] { ShowPreview(false); };
    m_preview = new preview::CBookPreviewDlg(std::move(setup), m_frame.get());
    m_frame->SetPreviewPane(m_preview);
    m_frame->SetHandler(Command::Preview, [this] { ShowPreview(!m_frame->IsPreviewPaneShown()); });
    // Changes to the view's text settings reach the preview as an alignment change.
    QObject::connect(m_view, &editor::CTaleloomView::TextSettingsChanged, m_preview,
                     [this] { m_preview->AlignmentChanged(); });
}

// The preference is saved only when it changes. Showing the preview also draws the current node at
// once.
void TaleloomProgram::ShowPreview(bool shown) {
    m_frame->ShowPreviewPane(shown);
    if (m_prefs.GetPreviewShown() != shown) {
        m_prefs.SetPreviewShown(shown);
        (void)m_prefs.Save();
    }
    if (shown) {
        const editor::EditorEngine& engine = m_view->Engine();
        m_preview->ShowNode(engine.Book(), engine.CurrentNode());
    }
}

void TaleloomProgram::ShowNode(int key) {
    m_preview->ShowNode(m_view->Engine().Book(), key);
}
// m_chapters and m_signing are made late in the constructor and reset early in the destructor.
// These callbacks test for null because they can arrive outside that span.
void TaleloomProgram::SelectChapter(int chapter) {
    if (m_chapters) {
        m_chapters->SelectChapter(chapter);
    }
}
void TaleloomProgram::ChapterListChanged() {
    UpdateTitle();
    if (m_chapters) {
        m_chapters->Refresh();
    }
}
void TaleloomProgram::SaveStateChanged() {
    UpdateTitle();
    // A save made locally or on the server: the button follows the
    // catalogue entry again.
    if (m_signing) {
        m_signing->RefreshSignButton();
    }
    if (m_chapters) {
        m_chapters->Refresh();
    }
}

void TaleloomProgram::UndoEnabled(bool enabled) {
    m_frame->SetUndoAvailable(enabled);
}

// Forwards to the frame's click hook, which ConnectCommands points at the services' RecordClick.
void TaleloomProgram::RecordClick(std::string_view tag, std::string_view bookId) {
    if (const auto& click = m_frame->GetHooks().click) {
        click(std::string(tag), std::string(bookId));
    }
}

// A feature hook, when set, answers instead of the sync controller's dialog.
int TaleloomProgram::Run(int mode, std::int64_t bookId) {
    if (m_features.syncDialog) {
        return m_features.syncDialog(mode, bookId);
    }
    return m_sync->SyncDialog().Run(mode, bookId);
}

} // namespace shell
