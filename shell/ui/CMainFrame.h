#pragma once

#include "editor/Command.h"
#include "editor/ui/QtGuiThread.h"

#include <QMainWindow>
#include <QString>
#include <functional>
#include <map>
#include <string>

class QAction;
class QSplitter;
class QTimer;

namespace shell {

class CToolbarDlg;

// Start-up choices; tests shorten the waits.
struct FrameOptions {
    bool showSplash = true;
    int splashMs = 1000;
    // The hidden frame waits this long on close so that the save threads can
    // finish their current step.
    int closeGraceMs = 1500;
    // Half-second ticks to wait for the server list before the first login.
    int loginCountdown = 5;
    // The automatic upgrade check: first after this many milliseconds, then
    // every period.
    int upgradeCheckDelayMs = 1000;
    int upgradeCheckPeriodMs = 300000;
    // The resource archive, opened from the working folder unless a test
    // names another.
    QString resourcePath = QStringLiteral("resource.zip");
    // The support contact on the toolbar's customer-service button.
    std::string supportNumber = "800018118";
};

// What a command needs before its action runs.
enum class Guard {
    None,
    Login,        // run the login procedure first; go on only when logged in
    LoggedIn,     // only when a user is logged in
    Book,         // only when a book is open
    LoggedInBook, // both
    LoginBook,    // login procedure, then a book must be open
    NotLoggedIn,  // only when nobody is logged in
    MayClose,     // only when the editor may close (pending saves)
};

// The program's one top-level window: menu 128, accelerators, the splitters
// around the editor view, command routing with guards and enabled states,
// the start-up timers and the shutdown order.
//
// Features plug in as they are built: a command's action is installed with
// SetHandler, and a command without one stays disabled whatever the state
// rules say, so nothing pretends to work.
class CMainFrame : public QMainWindow {
    Q_OBJECT
public:
    // Optional collaborators, set by the features that provide them.
    struct Hooks {
        // The login procedure; true when a user is logged in afterwards.
        std::function<bool(bool allowAutomaticLogin)> login;
        // Whether the server list is known (the first login waits for it).
        std::function<bool()> serversKnown;
        // Whether the editor may close (no unsent saves, or the author agreed).
        std::function<bool()> mayClose;
        // Usage click event (name, book id text).
        std::function<void(const std::string&, const std::string&)> click;
        // Whether the open book's text is centred.
        std::function<bool()> textCentred;
        // Periodic work of timers 3 (cloud configuration) and 4 (upgrade).
        std::function<void()> refreshConfiguration;
        std::function<void()> checkUpgrade;
        // Usage duration event (name, book id text), recorded once the
        // editor may close.
        std::function<void(const std::string&, const std::string&)> duration;
        // Runs once, just after the frame hides on close.
        std::function<void()> closing;
        // Runs once after the close grace, after "btn_exit" is recorded.
        std::function<void()> closed;
    };

    explicit CMainFrame(const FrameOptions& options = {}, QWidget* parent = nullptr);
    ~CMainFrame() override;

    Hooks& GetHooks() { return m_hooks; }

    // The menu or shortcut action of a command; null for commands without one.
    QAction* Action(Command id) const;
    // Installs the action of a command and re-evaluates its enabled state.
    void SetHandler(Command id, std::function<void()> handler);
    bool HasHandler(Command id) const;
    // Whether the command would run now: it has an action and the state
    // rules allow it (toolbar commands have no menu entry to ask).
    bool IsCommandEnabled(Command id) const;
    // Routes a command: guard, action, click event. Does nothing for a
    // command that is disabled.
    void Execute(Command id);
    // The program's one way from worker threads to the window thread: what
    // is posted runs on the frame's thread, and is dropped once the frame is
    // gone (workers are stopped before that).
    ui::GuiThread& Gui() { return m_gui; }
    // Execute(id) posted through Gui(). Safe from any thread.
    void PostCommand(Command id);

    // The three nested states that drive the enabled commands.
    void EnterLoggedIn();
    void EnterLoggedOut();
    void EnterBookOpened(bool newBook);
    void EnterBookClosed();
    bool IsLoggedIn() const { return m_loggedIn; }
    bool HasBook() const { return m_hasBook; }
    // The editor reports whether undo has something to take back.
    void SetUndoAvailable(bool available);
    // A feature whose command follows its own state (the signing button
    // follows the open book's sign state) enables or disables it.
    void EnableCommand(Command id, bool enabled);
    // The open book's text was centred or left-aligned: "居中" is offered
    // only for left-aligned text, "不居中" only for centred text, and the
    // indent commands only while the text is not centred.
    void TextAlignmentChanged();

    // The window title: the program's name, after the open book's name (with
    // "（长篇）" for a long-form book and "*" while some of its saves have not
    // reached the server, followed by `syncNote` when there is one: why they
    // have not). An empty name: the program's name alone.
    void SetBookTitle(const QString& name, bool longForm, bool savesPending,
                      const QString& syncNote = {});

    // Shows a service text in a message box over the frame; `icon` uses the
    // message-box style values (16 error, 32 question, 48 warning, 64 info).
    void ShowServiceMessage(const QString& text, int icon);

    // The band of picture buttons under the menu, made with the frame. Its
    // buttons follow the commands' enabled states, and a click runs the
    // command as the menu does (posted, after the click has ended).
    CToolbarDlg& Toolbar() { return *m_toolbar; }

    // The panes: toolbar (64 high, the frame's own), chapter list (200 wide,
    // hidden without a book), editor view, preview (344 wide, hidden until
    // asked for).
    void SetChapterListPane(QWidget* widget);
    void SetViewPane(QWidget* widget);
    void SetPreviewPane(QWidget* widget);
    QWidget* ToolbarPane() const { return m_toolbarPane; }
    QWidget* ChapterListPane() const { return m_chapterPane; }
    QWidget* ViewPane() const { return m_viewPane; }
    QWidget* PreviewPane() const { return m_previewPane; }
    // Shows or hides the phone preview beside the view, with the check mark
    // of 32873.
    void ShowPreviewPane(bool shown);
    bool IsPreviewPaneShown() const { return !m_previewPane->isHidden(); }

    // Ends the program in its shutdown order without asking the editor
    // whether it may close (a started upgrade, a forced upgrade the author
    // quits): unsent saves stay pending on disk for the next start.
    void CloseWithoutAsking();

    // True once the close sequence has begun.
    bool IsClosing() const { return m_closing; }

    // Paints the frame and every widget in it again, at once.
    void RepaintEverything();

protected:
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    struct CommandInfo {
        Guard guard = Guard::None;
        const char* clickEvent = nullptr;
        bool wanted = false; // what the state rules say
        std::function<void()> handler;
    };

    void BuildMenus();
    void BuildPanes();
    void DefineCommands();
    void SetWanted(std::initializer_list<Command> ids, bool wanted);
    void UpdateAction(Command id);
    bool PassesGuard(Guard guard);
    void OnLoginTimer();
    void LayoutSplitters();
    void ReplacePane(QWidget*& slot, QWidget* widget, QSplitter* splitter, int index);

    FrameOptions m_options;
    Hooks m_hooks;
    editor::QtGuiThread m_gui{this};
    std::map<Command, CommandInfo> m_commands;
    std::map<Command, QAction*> m_actions;

    QSplitter* m_outer = nullptr; // toolbar above the rest
    QSplitter* m_lower = nullptr; // chapter list left of the editor area
    QSplitter* m_inner = nullptr; // editor view left of the preview
    QWidget* m_toolbarPane = nullptr;
    QWidget* m_chapterPane = nullptr;
    QWidget* m_viewPane = nullptr;
    QWidget* m_previewPane = nullptr;
    CToolbarDlg* m_toolbar = nullptr; // the toolbar pane

    QTimer* m_loginTimer = nullptr;
    QTimer* m_configTimer = nullptr;
    QTimer* m_upgradeTimer = nullptr;
    int m_loginCountdown = 5;
    bool m_firstLogin = true;
    bool m_firstUpgradeCheck = true;

    bool m_loggedIn = false;
    bool m_hasBook = false;
    bool m_closing = false;
    bool m_closeConfirmed = false;
    bool m_closeWithoutAsking = false;
};

} // namespace shell
