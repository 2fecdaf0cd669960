/*
 * Builds the main window and runs its commands. A table gives each Command a guard and a
 * click-report name, and the menus and toolbar reach Execute, which runs a command only while it
 * is wanted, has a handler and is not Redo. The Enter* methods flip the wanted flags as the login
 * and book state change, and keep m_loggedIn and m_hasBook, which the guards read. Three timers
 * drive login, configuration refresh and upgrade checks through the hooks, and closing hides the
 * window, stops the timers and exits after a grace period.
 */
#include "shell/ui/CMainFrame.h"

#include "editor/ui/QtMessageBox.h"
#include "shell/ui/CPictureDlg.h"
#include "shell/ui/CToolbarDlg.h"
#include "shell/ui/ResourceArchive.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QMenuBar>
#include <QMessageBox>
#include <QPointer>
#include <QScreen>
#include <QSplitter>
#include <QThread>
#include <QTimer>

namespace shell {

namespace {

// Fixed pane sizes in pixels that LayoutSplitters reapplies on every resize; the neighbouring pane
// takes what is left.
constexpr int kToolbarHeight = 64;
constexpr int kChapterListWidth = 200;
constexpr int kPreviewWidth = 344;

struct MenuEntry {
    Command id; // Command::Nothing marks a separator
    const char* text;
    const char* shortcut;
};

struct MenuSpec {
    const char* title;
    std::vector<MenuEntry> entries;
};

// BuildMenus tests the null text to add a separator; no action is made for it.
const MenuEntry kSeparator{Command::Nothing, nullptr, nullptr};

// Each entry with text gets one QAction stored in m_actions under its command, so a command listed
// twice would keep only its last action there.
std::vector<MenuSpec> Menu128() {
    return {
        {"文件(&F)",
         {{Command::NewBook, "新建", "Ctrl+N"},
          {Command::OpenBook, "打开", "Ctrl+O"},
          kSeparator,
          {Command::Exit, "退出", "Alt+F4"}}},
        {"编辑(&E)",
         {{Command::Preview, "预览", "Ctrl+P"},
          kSeparator,
          {Command::Undo, "撤销", "Ctrl+Z"},
          {Command::Redo, "取消撤销", "Ctrl+Y"},
          kSeparator,
          {Command::Find, "查找...", "Ctrl+F"},
          {Command::Replace, "替换...", "Ctrl+H"}}},
        {"作品(&W)",
         {{Command::BookDetails, "详情", nullptr},
          {Command::Outline, "大纲", nullptr},
          kSeparator,
          {Command::Publish, "发布", nullptr},
          kSeparator,
          {Command::Statistics, "统计", nullptr},
          // The tree pictures have no toolbar button: the menu is where an
          // author finds them.
          kSeparator,
          {Command::ExportTreePicture, "导出预览图...", nullptr}}},
        {"帐号(&A)",
         {{Command::Register, "注册", "Ctrl+R"},
          {Command::Login, "登录", "Ctrl+L"},
          {Command::AccountInfo, "账号信息", "Ctrl+I"},
          {Command::MyBooks, "我的作品", "Ctrl+W"},
          kSeparator,
          {Command::Logout, "注销", "Ctrl+U"}}},
        {"帮助(&H)",
         {{Command::CheckUpgrade, "检查更新", nullptr},
          {Command::Instructions, "使用说明", nullptr},
          {Command::ContactUs, "联系客服", nullptr},
          kSeparator,
          {Command::About, "关于", nullptr}}},
    };
}

// Only the bits 0xF0 of the style pick the icon; for example 0x34 gives Warning and 0x05 gives
// NoIcon.
QMessageBox::Icon IconFor(int style) {
    switch (style & 0xF0) {
    case 0x10:
        return QMessageBox::Critical;
    case 0x20:
        return QMessageBox::Question;
    case 0x30:
        return QMessageBox::Warning;
    case 0x40:
        return QMessageBox::Information;
    default:
        return QMessageBox::NoIcon;
    }
}

} // namespace

CMainFrame::CMainFrame(const FrameOptions& options, QWidget* parent)
    : QMainWindow(parent), m_options(options), m_loginCountdown(options.loginCountdown) {
    setWindowTitle(QStringLiteral("Taleloom"));
    // Opened before BuildPanes, whose toolbar takes its images from the archive.
    ResourceArchive::Open(m_options.resourcePath);

    if (m_options.showSplash) {
        CStartupDlg splash(QApplication::activeWindow(), m_options.splashMs);
        splash.exec();
    }

    // DefineCommands must come first, because BuildMenus already asks IsCommandEnabled, which
    // reads the table. m_toolbar is still null during BuildMenus, so BuildPanes sets the button
    // states itself.
    DefineCommands();
    BuildMenus();
    BuildPanes();
    setMinimumSize(900, 480);
    // The client area of 1208 x 822 holds the menu bar too.
    resize(1208, 822);
    if (const QScreen* screen = QApplication::primaryScreen()) {
        move(screen->availableGeometry().center() - rect().center());
    }

    // Logged out, no book: only login and registration are offered.
    SetWanted({Command::Login, Command::Register, Command::NewBook, Command::OpenBook,
               Command::MyBooks, Command::Exit, Command::CheckUpgrade, Command::Instructions,
               Command::ContactUs, Command::About, Command::ConfirmKey, Command::CloseBook,
               Command::MessagesPolled, Command::ShowAnnouncement},
              true);

    // Ticks every 500 ms until OnLoginTimer stops it.
    m_loginTimer = new QTimer(this);
    connect(m_loginTimer, &QTimer::timeout, this, &CMainFrame::OnLoginTimer);
    m_loginTimer->start(500);
    m_configTimer = new QTimer(this);
    connect(m_configTimer, &QTimer::timeout, this, [this] {
        if (m_hooks.refreshConfiguration) {
            m_hooks.refreshConfiguration();
        }
    });
    // 300000 ms, so the configuration refreshes every five minutes while the frame runs.
    m_configTimer->start(300000);
    m_upgradeTimer = new QTimer(this);
    connect(m_upgradeTimer, &QTimer::timeout, this, [this] {
        if (m_hooks.checkUpgrade) {
            m_hooks.checkUpgrade();
        }
        // The first shot comes after upgradeCheckDelayMs; restarting the running timer here
        // switches it to the period for every later shot.
        if (m_firstUpgradeCheck) {
            m_firstUpgradeCheck = false;
            m_upgradeTimer->start(m_options.upgradeCheckPeriodMs);
        }
    });
    m_upgradeTimer->start(m_options.upgradeCheckDelayMs);

    // A dialog over the frame that goes away leaves its picture on the
    // frame when the window manager unmaps it after the frame has painted
    // (no compositor): the frame paints again once it has gone.
    qApp->installEventFilter(this);

    // Only these three handlers are set here; every other command stays disabled until a handler
    // arrives through SetHandler.
    SetHandler(Command::About, [this] { CAboutDlg(this).exec(); });
    SetHandler(Command::Exit, [this] { close(); });
    SetHandler(Command::Nothing, [] {});
}

CMainFrame::~CMainFrame() {
    // The filter sits on the application object, not on the frame, so it is removed explicitly.
    qApp->removeEventFilter(this);
}

bool CMainFrame::eventFilter(QObject* watched, QEvent* event) {
    // Reacts only when a top-level window other than the frame, whose parent lies in this frame,
    // hides while the frame is visible. The event is always passed on unchanged.
    if (event->type() == QEvent::Hide && watched != this && watched->isWidgetType()) {
        const auto* widget = static_cast<QWidget*>(watched);
        if (widget->isWindow() && widget->parentWidget() != nullptr &&
            widget->parentWidget()->window() == this && isVisible()) {
            RepaintEverything();
            // Again once the window manager has taken the dialog away.
            QPointer<CMainFrame> self(this);
            // Two delayed repaints, at 80 and 400 ms; the QPointer lets each one skip if the frame
            // is gone by then.
            for (const int ms : {80, 400}) {
                QTimer::singleShot(ms, this, [self] {
                    if (self && self->isVisible()) {
                        self->RepaintEverything();
                    }
                });
            }
        }
    }
    return QMainWindow::eventFilter(watched, event);
}

void CMainFrame::RepaintEverything() {
    // Painting a window does not always reach every child: each is painted.
    repaint();
    // Only visible children that are not windows themselves are repainted.
    for (QWidget* widget : findChildren<QWidget*>()) {
        if (!widget->isWindow() && widget->isVisible()) {
            widget->repaint();
        }
    }
}

void CMainFrame::DefineCommands() {
    // The guard is checked by PassesGuard on every Execute. click is the name reported through the
    // click hook after the command runs, or null for no report.
    const struct {
        Command id;
        Guard guard;
        const char* click;
    } table[] = {
        {Command::NewBook, Guard::Login, nullptr},
        {Command::OpenBook, Guard::Login, "btn_open"},
        {Command::MyBooks, Guard::Login, nullptr},
        {Command::CloseBook, Guard::None, nullptr},
        {Command::Exit, Guard::MayClose, nullptr},
        {Command::Preview, Guard::LoggedInBook, "btn_preview"},
        {Command::Undo, Guard::None, "btn_undo"},
        {Command::Redo, Guard::None, nullptr},
        {Command::Find, Guard::LoggedInBook, "btn_search"},
        {Command::Replace, Guard::LoggedInBook, "btn_reply"},
        {Command::BookDetails, Guard::LoggedInBook, "btn_detail"},
        {Command::Outline, Guard::LoggedIn, nullptr},
        {Command::Publish, Guard::LoginBook, "btn_commit"},
        {Command::Statistics, Guard::LoggedInBook, "btn_statistics"},
        {Command::BookCover, Guard::Login, nullptr},
        {Command::Register, Guard::NotLoggedIn, nullptr},
        {Command::Login, Guard::NotLoggedIn, nullptr},
        {Command::AccountInfo, Guard::Login, "btn_user_info"},
        {Command::Logout, Guard::None, nullptr}, // recorded only when it happens
        {Command::CheckUpgrade, Guard::None, "btn_upgrade"},
        {Command::Instructions, Guard::None, "btn_instruct"},
        {Command::ContactUs, Guard::None, "btn_contactqq"},
        {Command::About, Guard::None, "btn_about"},
        {Command::MyMessages, Guard::Login, "btn_my_messages"},
        {Command::SelfReview, Guard::Book, "btn_self_review"},
        {Command::AlignCenter, Guard::Book, "btn_align_center"},
        {Command::AlignLeft, Guard::Book, "btn_align_left"},
        {Command::TextIndent, Guard::Book, "btn_text_indent"},
        {Command::NoTextIndent, Guard::Book, "btn_no_text_indent"},
        {Command::ConfirmKey, Guard::None, nullptr},
        {Command::MessagesPolled, Guard::None, nullptr},
        {Command::ExportTreePicture, Guard::Book, nullptr},
        {Command::ShowAnnouncement, Guard::None, nullptr},
        {Command::ApplySigning, Guard::LoggedIn, nullptr},
        {Command::ModifyContent, Guard::Book, nullptr},
        {Command::Nothing, Guard::None, nullptr},
    };
    for (const auto& entry : table) {
        // operator[] creates the entry when missing; only guard and click are set here, so wanted
        // and handler keep what they had.
        CommandInfo& info = m_commands[entry.id];
        info.guard = entry.guard;
        info.clickEvent = entry.click;
    }
}

void CMainFrame::BuildMenus() {
    for (const MenuSpec& spec : Menu128()) {
        QMenu* menu = menuBar()->addMenu(QString::fromUtf8(spec.title));
        for (const MenuEntry& entry : spec.entries) {
            if (entry.text == nullptr) {
                menu->addSeparator();
                continue;
            }
            auto* action = new QAction(QString::fromUtf8(entry.text), this);
            if (entry.shortcut != nullptr) {
                // Shortcut texts are plain ASCII key names, read as Latin-1.
                action->setShortcut(QKeySequence(QString::fromLatin1(entry.shortcut)));
            }
            const Command id = entry.id;
            // Menu actions run the command at once, inside the triggering call.
            connect(action, &QAction::triggered, this, [this, id] { Execute(id); });
            menu->addAction(action);
            m_actions[id] = action;
        }
    }
    // Ctrl+Enter is the editor's confirm key; it has no menu entry.
    auto* confirm = new QAction(this);
    // Ctrl with either Return or keypad Enter triggers it. The action is added to the frame itself
    // so the shortcut works without a menu entry.
    confirm->setShortcuts(
        {QKeySequence(Qt::CTRL | Qt::Key_Return), QKeySequence(Qt::CTRL | Qt::Key_Enter)});
    connect(confirm, &QAction::triggered, this, [this] { Execute(Command::ConfirmKey); });
    addAction(confirm);
    m_actions[Command::ConfirmKey] = confirm;
    // Sets the initial enabled state of every action from the commands set up so far.
    for (const auto& [id, action] : m_actions) {
        UpdateAction(id);
    }
}

void CMainFrame::BuildPanes() {
    // m_outer stacks the toolbar over m_lower; m_lower puts the chapter list beside m_inner, which
    // holds the view and the preview.
    m_outer = new QSplitter(Qt::Vertical, this);
    m_lower = new QSplitter(Qt::Horizontal, m_outer);
    m_inner = new QSplitter(Qt::Horizontal, m_lower);
    m_toolbar = new CToolbarDlg(ResourceArchive::Images(), m_options.supportNumber, m_outer);
    m_toolbarPane = m_toolbar;
    // m_lower became m_outer's first child when it was created; inserting the toolbar at 0 moves
    // it to index 1, which the stretch factor below targets.
    m_outer->insertWidget(0, m_toolbarPane);
    // Posted as the menu's commands are not: the click ends before the
    // command's dialogs open.
    connect(m_toolbar, &CToolbarDlg::CommandClicked, this,
            [this](int command) { PostCommand(static_cast<Command>(command)); });
    // The buttons did not exist when BuildMenus ran UpdateAction, so their state is set here.
    for (const ToolbarButton& button : m_toolbar->Model().Buttons()) {
        m_toolbar->EnableButton(button.command,
                                IsCommandEnabled(static_cast<Command>(button.command)));
    }
    m_outer->setStretchFactor(1, 1);
    m_chapterPane = new QWidget(m_lower);
    m_lower->insertWidget(0, m_chapterPane);
    m_lower->setStretchFactor(1, 1);
    m_viewPane = new QWidget(m_inner);
    m_previewPane = new QWidget(m_inner);
    m_inner->addWidget(m_viewPane);
    m_inner->addWidget(m_previewPane);
    m_inner->setStretchFactor(0, 1);
    // Both start hidden; EnterBookOpened shows the chapter list and ShowPreviewPane shows the
    // preview.
    m_chapterPane->hide();
    m_previewPane->hide();
    setCentralWidget(m_outer);
}

void CMainFrame::ReplacePane(QWidget*& slot, QWidget* widget, QSplitter* splitter, int index) {
    // The new widget takes over the old one's visibility, so replacing a pane never shows or hides
    // it. slot must already hold a widget.
    const bool visible = !slot->isHidden();
    QWidget* old = splitter->replaceWidget(index, widget);
    if (old != nullptr) {
        // deleteLater defers destruction of the old pane until control is back in the event loop.
        old->deleteLater();
    }
    slot = widget;
    widget->setVisible(visible);
    LayoutSplitters();
}

void CMainFrame::SetChapterListPane(QWidget* widget) {
    ReplacePane(m_chapterPane, widget, m_lower, 0);
}
void CMainFrame::SetViewPane(QWidget* widget) {
    ReplacePane(m_viewPane, widget, m_inner, 0);
}
void CMainFrame::SetPreviewPane(QWidget* widget) {
    ReplacePane(m_previewPane, widget, m_inner, 1);
}

void CMainFrame::ShowPreviewPane(bool shown) {
    // Pane, toolbar button and menu action are kept in step; the action is made checkable on first
    // use.
    m_previewPane->setVisible(shown);
    m_toolbar->CheckButton(ToInt(Command::Preview), shown);
    if (QAction* action = Action(Command::Preview)) {
        action->setCheckable(true);
        action->setChecked(shown);
    }
    LayoutSplitters();
}

void CMainFrame::resizeEvent(QResizeEvent* event) {
    QMainWindow::resizeEvent(event);
    LayoutSplitters();
}

void CMainFrame::LayoutSplitters() {
    // Returns early for calls before BuildPanes has made the splitters, such as a resize during
    // construction.
    if (m_outer == nullptr) {
        return;
    }
    const int height = m_outer->height();
    // The toolbar row keeps 64 pixels; a height of 700 gives 64 and 636, and a height below 64
    // gives it all to the toolbar.
    m_outer->setSizes({std::min(kToolbarHeight, height), std::max(0, height - kToolbarHeight)});
    const int width = m_lower->width();
    // A hidden pane gets width 0. A lower width of 1208 with chapters shown gives 200 and 1008,
    // and an inner area of 1000 with the preview shown gives 656 and 344.
    const int chapters = m_chapterPane->isHidden() ? 0 : std::min(kChapterListWidth, width);
    m_lower->setSizes({chapters, std::max(0, width - chapters)});
    const int area = m_inner->width();
    const int preview = m_previewPane->isHidden() ? 0 : std::min(kPreviewWidth, area);
    m_inner->setSizes({std::max(0, area - preview), preview});
}

QAction* CMainFrame::Action(Command id) const {
    const auto it = m_actions.find(id);
    return it == m_actions.end() ? nullptr : it->second;
}

// Refreshes the action and button at once, since having a handler is one of the enable conditions.
void CMainFrame::SetHandler(Command id, std::function<void()> handler) {
    m_commands[id].handler = std::move(handler);
    UpdateAction(id);
}

bool CMainFrame::HasHandler(Command id) const {
    const auto it = m_commands.find(id);
    return it != m_commands.end() && static_cast<bool>(it->second.handler);
}

void CMainFrame::SetWanted(std::initializer_list<Command> ids, bool wanted) {
    for (const Command id : ids) {
        // An unknown command gets an entry here; without a handler it still stays disabled.
        m_commands[id].wanted = wanted;
        UpdateAction(id);
    }
}

void CMainFrame::UpdateAction(Command id) {
    const bool enabled = IsCommandEnabled(id);
    if (m_toolbar != nullptr) {
        m_toolbar->EnableButton(ToInt(id), enabled);
    }
    if (QAction* action = Action(id)) {
        action->setEnabled(enabled);
    }
}

bool CMainFrame::IsCommandEnabled(Command id) const {
    const auto it = m_commands.find(id);
    // All four must hold: known, not Redo, wanted and handled. Redo is therefore never enabled,
    // whatever is wanted.
    return it != m_commands.end() && id != Command::Redo && it->second.wanted &&
           static_cast<bool>(it->second.handler);
}

bool CMainFrame::PassesGuard(Guard guard) {
    // When logged out, asks the login hook with false and then rereads m_loggedIn, so the command
    // goes on only if the hook logged in before returning.
    auto login = [this] {
        if (!m_loggedIn && m_hooks.login) {
            m_hooks.login(false);
        }
        return m_loggedIn;
    };
    switch (guard) {
    case Guard::None:
        return true;
    case Guard::Login:
        return login();
    case Guard::LoggedIn:
        return m_loggedIn;
    case Guard::Book:
        return m_hasBook;
    case Guard::LoggedInBook:
        return m_loggedIn && m_hasBook;
    case Guard::LoginBook:
        return login() && m_hasBook;
    case Guard::NotLoggedIn:
        return !m_loggedIn;
    case Guard::MayClose:
        // Without a mayClose hook, closing is allowed.
        return !m_hooks.mayClose || m_hooks.mayClose();
    }
    // Reached only for a Guard value the switch does not name.
    return false;
}

void CMainFrame::Execute(Command id) {
    const auto it = m_commands.find(id);
    // Disabled commands do nothing, whether or not they have a menu entry.
    if (it == m_commands.end() || !it->second.handler || !it->second.wanted ||
        id == Command::Redo) {
        return;
    }
    // A Login guard may open the login first; a refused guard ends here without any click report.
    if (!PassesGuard(it->second.guard)) {
        return;
    }
    // Copy: the action may replace its own handler.
    const auto handler = it->second.handler;
    handler();
    // The click is reported only after the handler ran, from the entry found before it.
    if (it->second.clickEvent != nullptr && m_hooks.click) {
        m_hooks.click(it->second.clickEvent, "-1");
    }
}

void CMainFrame::PostCommand(Command id) {
    // Runs later on m_gui so the toolbar's click handling finishes first; Execute then checks
    // enable state and guard at that time.
    m_gui.Post([this, id] { Execute(id); });
}

void CMainFrame::EnterLoggedIn() {
    // Book commands are switched off here too and come back only through EnterBookOpened; Undo
    // waits for SetUndoAvailable.
    m_loggedIn = true;
    SetWanted({Command::Undo, Command::Redo, Command::Login, Command::Register, Command::BookCover,
               Command::Preview, Command::Publish, Command::BookDetails, Command::Statistics,
               Command::SelfReview, Command::Outline, Command::ApplySigning},
              false);
    SetWanted({Command::AccountInfo, Command::Logout, Command::MyMessages}, true);
}

void CMainFrame::EnterLoggedOut() {
    m_loggedIn = false;
    SetWanted({Command::Undo, Command::Redo, Command::AccountInfo, Command::Logout,
               Command::AlignCenter, Command::AlignLeft, Command::TextIndent, Command::NoTextIndent,
               Command::MyMessages, Command::SelfReview, Command::Outline, Command::ApplySigning},
              false);
    SetWanted({Command::Login, Command::Register}, true);
    // m_toolbar is dereferenced without a check, so this relies on BuildPanes having run.
    m_toolbar->SetBadge(0);
}

void CMainFrame::EnterBookOpened(bool newBook) {
    (void)newBook; // a new book gets the same commands, find and replace included
    m_hasBook = true;
    SetWanted({Command::SelfReview, Command::Outline, Command::BookCover, Command::Preview,
               Command::Publish, Command::BookDetails, Command::Statistics, Command::Find,
               Command::Replace, Command::ExportTreePicture, Command::ModifyContent},
              true);
    // Sets the alignment commands from the editor's current text; this needs m_hasBook set above.
    TextAlignmentChanged();
    m_chapterPane->show();
    LayoutSplitters();
}

void CMainFrame::EnterBookClosed() {
    m_hasBook = false;
    SetWanted({Command::SelfReview, Command::Outline, Command::BookCover, Command::Preview,
               Command::Publish, Command::BookDetails, Command::Statistics, Command::Find,
               Command::Replace, Command::ExportTreePicture, Command::ModifyContent,
               Command::AlignCenter, Command::AlignLeft, Command::TextIndent,
               Command::NoTextIndent},
              false);
    // Goes through ShowPreviewPane so the preview's toolbar button and menu check clear as well.
    ShowPreviewPane(false);
    m_chapterPane->hide();
    LayoutSplitters();
}

void CMainFrame::TextAlignmentChanged() {
    if (!m_hasBook) {
        return;
    }
    // Without a textCentred hook, the text counts as not centred. When centred, only AlignLeft is
    // offered among the four, and the AlignCenter button shows checked.
    const bool centred = m_hooks.textCentred && m_hooks.textCentred();
    SetWanted({Command::AlignCenter, Command::TextIndent, Command::NoTextIndent}, !centred);
    SetWanted({Command::AlignLeft}, centred);
    m_toolbar->CheckButton(ToInt(Command::AlignCenter), centred);
    m_toolbar->CheckButton(ToInt(Command::AlignLeft), !centred);
}

void CMainFrame::SetBookTitle(const QString& name, bool longForm, bool savesPending,
                              const QString& syncNote) {
    if (name.isEmpty()) {
        setWindowTitle(QStringLiteral("Taleloom"));
        return;
    }
    // Name "X", long form, pending saves and note "N" give "《X》（长篇） *（N）", followed by the program
    // title.
    QString title = QStringLiteral("《%1》").arg(name);
    if (longForm) {
        title += QStringLiteral("（长篇）");
    }
    if (savesPending) {
        title += QStringLiteral(" *");
    }
    if (!syncNote.isEmpty()) {
        title += QStringLiteral("（%1）").arg(syncNote);
    }
    setWindowTitle(title + QStringLiteral(" - Taleloom"));
}

void CMainFrame::SetUndoAvailable(bool available) {
    SetWanted({Command::Undo}, available);
}

void CMainFrame::EnableCommand(Command id, bool enabled) {
    SetWanted({id}, enabled);
}

void CMainFrame::ShowServiceMessage(const QString& text, int icon) {
    // IconFor turns the numeric style into the box's icon; the box is modal over the frame.
    QMessageBox box(IconFor(icon), QStringLiteral("Yarnly编辑器"), text, QMessageBox::Ok, this);
    editor::QtMessageBox::Prepare(box);
    box.exec();
}

void CMainFrame::OnLoginTimer() {
    // With a countdown of 6 and servers still unknown, six ticks count it down to 0 and the
    // seventh, at 3.5 s, logs in. A known server list logs in at the next tick.
    const bool known = m_hooks.serversKnown && m_hooks.serversKnown();
    if (m_loginCountdown > 0 && !known) {
        --m_loginCountdown;
        return;
    }
    m_loginCountdown = 0;
    m_loginTimer->stop();
    if (m_hooks.login) {
        // m_firstLogin is true only for this first call, since the timer stops here.
        m_hooks.login(m_firstLogin);
    }
    m_firstLogin = false;
}

void CMainFrame::CloseWithoutAsking() {
    // The flag makes closeEvent skip the mayClose question, but not the closing work.
    m_closeWithoutAsking = true;
    close();
}

void CMainFrame::closeEvent(QCloseEvent* event) {
    // Set only by the grace timer below, so a close arriving after it is accepted.
    if (m_closeConfirmed) {
        event->accept();
        return;
    }
    // Every earlier close is refused; the program ends through QApplication::exit after the grace
    // period instead.
    event->ignore();
    // m_closing turns repeated close requests during the grace period into no-ops.
    if (m_closing || (!m_closeWithoutAsking && m_hooks.mayClose && !m_hooks.mayClose())) {
        return;
    }
    if (m_hooks.duration) {
        m_hooks.duration("pc_online_duration", "-1");
    }
    m_closing = true;
    // The window goes first: what the closing work waits for must not hold
    // a window the author still sees.
    hide();
    if (m_hooks.closing) {
        m_hooks.closing();
    }
    m_loginTimer->stop();
    m_configTimer->stop();
    m_upgradeTimer->stop();
    // The save threads get their grace while the loop keeps running.
    QTimer::singleShot(m_options.closeGraceMs, this, [this] {
        if (m_hooks.click) {
            m_hooks.click("btn_exit", "-1");
        }
        if (m_hooks.closed) {
            m_hooks.closed();
        }
        m_closeConfirmed = true;
        QApplication::exit(1);
    });
}

} // namespace shell
