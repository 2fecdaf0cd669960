/*
 * Tests CMainFrame, the Qt main window. Commands run through Execute or PostCommand and reach the
 * handlers set with SetHandler, subject to the frame's enabled state and guards. GetHooks holds
 * the callbacks the frame calls for login, clicks, durations, text alignment and closing; the
 * tests replace them to observe the frame. The state moves on through EnterLoggedIn and
 * EnterBookOpened.
 */
#include "shell/ui/CMainFrame.h"
#include "shell/ui/CPictureDlg.h"
#include "shell/ui/ResourceArchive.h"
#include "tests/common/GuiTestUtil.h"
#include "tests/shell/FrameTestOptions.h"

#include <QAction>
#include <QApplication>
#include <QMenuBar>
#include <QMessageBox>
#include <QSplitter>
#include <QTest>
#include <QTimer>
#include <thread>

#include <gtest/gtest.h>

using shell::CMainFrame;

namespace {

struct MenuLine {
    QString menu;
    QString text; // "-" for a separator
    QString shortcut;
};

// Flattens the menu bar into one row per item, in display order, with the top menu's title. Every
// top action is expected to have a menu.
std::vector<MenuLine> MenuLines(CMainFrame& frame) {
    std::vector<MenuLine> lines;
    for (QAction* top : frame.menuBar()->actions()) {
        for (QAction* item : top->menu()->actions()) {
            lines.push_back({top->text(), item->isSeparator() ? QStringLiteral("-") : item->text(),
                             item->shortcut().toString()});
        }
    }
    return lines;
}

} // namespace

TEST(MainFrame, MenuHasEveryEntrySeparatorAndAccelerator) {
    CMainFrame frame(shelltest::FastFrameOptions());
    const std::vector<std::array<const char*, 3>> expected = {
        {"文件(&F)", "新建", "Ctrl+N"},
        {"文件(&F)", "打开", "Ctrl+O"},
        {"文件(&F)", "-", ""},
        {"文件(&F)", "退出", "Alt+F4"},
        {"编辑(&E)", "预览", "Ctrl+P"},
        {"编辑(&E)", "-", ""},
        {"编辑(&E)", "撤销", "Ctrl+Z"},
        {"编辑(&E)", "取消撤销", "Ctrl+Y"},
        {"编辑(&E)", "-", ""},
        {"编辑(&E)", "查找...", "Ctrl+F"},
        {"编辑(&E)", "替换...", "Ctrl+H"},
        {"作品(&W)", "详情", ""},
        {"作品(&W)", "大纲", ""},
        {"作品(&W)", "-", ""},
        {"作品(&W)", "发布", ""},
        {"作品(&W)", "-", ""},
        {"作品(&W)", "统计", ""},
        {"作品(&W)", "-", ""},
        {"作品(&W)", "导出预览图...", ""},
        {"帐号(&A)", "注册", "Ctrl+R"},
        {"帐号(&A)", "登录", "Ctrl+L"},
        {"帐号(&A)", "账号信息", "Ctrl+I"},
        {"帐号(&A)", "我的作品", "Ctrl+W"},
        {"帐号(&A)", "-", ""},
        {"帐号(&A)", "注销", "Ctrl+U"},
        {"帮助(&H)", "检查更新", ""},
        {"帮助(&H)", "使用说明", ""},
        {"帮助(&H)", "联系客服", ""},
        {"帮助(&H)", "-", ""},
        {"帮助(&H)", "关于", ""},
    };
    const auto lines = MenuLines(frame);
    // The size is checked first so the loop below can index both vectors.
    ASSERT_EQ(lines.size(), expected.size());
    for (std::size_t i = 0; i < lines.size(); ++i) {
        EXPECT_EQ(lines[i].menu, QString::fromUtf8(expected[i][0])) << i;
        EXPECT_EQ(lines[i].text, QString::fromUtf8(expected[i][1])) << i;
        EXPECT_EQ(lines[i].shortcut, QString::fromUtf8(expected[i][2])) << i;
    }
    // ConfirmKey appears in no menu, yet its action exists and carries Ctrl+Return.
    QAction* confirm = frame.Action(Command::ConfirmKey);
    ASSERT_NE(confirm, nullptr);
    EXPECT_TRUE(confirm->shortcuts().contains(QKeySequence(Qt::CTRL | Qt::Key_Return)));
}

TEST(MainFrame, SizesAndSplitters) {
    CMainFrame frame(shelltest::FastFrameOptions());
    frame.show();
    EXPECT_EQ(frame.minimumSize(), QSize(900, 480));
    // The client area of 1208 x 822 holds the menu bar and the panes.
    EXPECT_EQ(frame.size(), QSize(1208, 822));
    // The menu bar and central widget together fill the 822-pixel client height.
    EXPECT_EQ(frame.menuBar()->height() + frame.centralWidget()->height(), 822);
    EXPECT_EQ(frame.centralWidget()->width(), 1208);
    EXPECT_EQ(frame.ToolbarPane()->height(), 64);
    EXPECT_TRUE(frame.ChapterListPane()->isHidden());
    EXPECT_TRUE(frame.PreviewPane()->isHidden());

    // The hook is set before EnterBookOpened, so the book state sees left-aligned text.
    frame.GetHooks().textCentred = [] { return false; };
    frame.EnterLoggedIn();
    frame.EnterBookOpened(false);
    QApplication::processEvents();
    EXPECT_FALSE(frame.ChapterListPane()->isHidden());
    EXPECT_EQ(frame.ChapterListPane()->width(), 200);
    frame.PreviewPane()->show();
    frame.resize(1400, 900);
    QApplication::processEvents();
    // At 1400 wide the preview pane is 344 pixels and the toolbar keeps its 64-pixel height.
    EXPECT_EQ(frame.PreviewPane()->width(), 344);
    EXPECT_EQ(frame.ToolbarPane()->height(), 64);
    testkit::Screenshot(frame, QStringLiteral("frame-empty"));
}

TEST(MainFrame, CommandsWithoutTheirFeatureStayDisabled) {
    CMainFrame frame(shelltest::FastFrameOptions());
    // Built: about and exit. Not built yet: login, registration, books.
    EXPECT_TRUE(frame.Action(Command::About)->isEnabled());
    EXPECT_TRUE(frame.Action(Command::Exit)->isEnabled());
    for (const Command id :
         {Command::Login, Command::Register, Command::NewBook, Command::OpenBook, Command::Undo,
          Command::Preview, Command::Find, Command::Logout, Command::AccountInfo}) {
        EXPECT_FALSE(frame.Action(id)->isEnabled()) << ToInt(id);
    }
    int logins = 0;
    frame.SetHandler(Command::Login, [&] { ++logins; });
    // Setting a handler is what enables Login here; the commands in the list above had none and
    // stayed disabled.
    EXPECT_TRUE(frame.Action(Command::Login)->isEnabled());
    frame.Execute(Command::Login);
    EXPECT_EQ(logins, 1);
    frame.EnterLoggedIn();
    // Being logged in disables Login again, and Execute then skips the handler.
    EXPECT_FALSE(frame.Action(Command::Login)->isEnabled());
    frame.Execute(Command::Login);
    EXPECT_EQ(logins, 1) << "a disabled command does nothing";
}

TEST(MainFrame, RedoNeverDoesAnything) {
    CMainFrame frame(shelltest::FastFrameOptions());
    int redos = 0;
    frame.SetHandler(Command::Redo, [&] { ++redos; });
    frame.EnterLoggedIn();
    frame.SetUndoAvailable(true);
    // Redo stays disabled even with a handler, a login and undo available.
    EXPECT_FALSE(frame.Action(Command::Redo)->isEnabled());
    frame.Execute(Command::Redo);
    EXPECT_EQ(redos, 0);
}

TEST(MainFrame, GuardsAndClickEvents) {
    CMainFrame frame(shelltest::FastFrameOptions());
    std::vector<std::string> clicks;
    frame.GetHooks().click = [&](const std::string& name, const std::string& value) {
        clicks.push_back(name + "=" + value);
    };
    int opened = 0;
    frame.SetHandler(Command::OpenBook, [&] { ++opened; });
    // The login guard runs the login procedure; cancelling it opens nothing.
    int loginCalls = 0;
    frame.GetHooks().login = [&](bool automatic) {
        EXPECT_FALSE(automatic);
        ++loginCalls;
        return false;
    };
    // Not logged in, OpenBook first calls the login hook with automatic false. Its false result
    // cancels the command, so no handler runs and no click is sent.
    frame.Execute(Command::OpenBook);
    EXPECT_EQ(loginCalls, 1);
    EXPECT_EQ(opened, 0);
    EXPECT_TRUE(clicks.empty());
    frame.GetHooks().login = [&](bool) {
        frame.EnterLoggedIn();
        return true;
    };
    frame.Execute(Command::OpenBook);
    EXPECT_EQ(opened, 1);
    // Once the hook logs in and returns true, the handler runs and the click carries -1 for "no
    // book".
    EXPECT_EQ(clicks, std::vector<std::string>{"btn_open=-1"});

    // Book commands need a book, and the indent commands need left-aligned text.
    int indents = 0;
    frame.SetHandler(Command::TextIndent, [&] { ++indents; });
    // No book is open yet, so the indent command does nothing.
    frame.Execute(Command::TextIndent);
    EXPECT_EQ(indents, 0);
    bool centred = true;
    frame.GetHooks().textCentred = [&] { return centred; };
    frame.EnterBookOpened(false);
    frame.Execute(Command::TextIndent);
    EXPECT_EQ(indents, 0) << "with the text centred the indent commands do nothing";
    centred = false;
    // EnterBookOpened is called again after the flag changes, before the command runs.
    frame.EnterBookOpened(false);
    frame.Execute(Command::TextIndent);
    EXPECT_EQ(indents, 1);
}

TEST(MainFrame, PostedCommandsRunOnTheGuiThread) {
    CMainFrame frame(shelltest::FastFrameOptions());
    std::thread::id ranOn;
    frame.SetHandler(Command::MessagesPolled, [&] { ranOn = std::this_thread::get_id(); });
    // The post is made from another thread; WaitFor lets the event loop run it.
    std::thread worker([&] { frame.PostCommand(Command::MessagesPolled); });
    worker.join();
    ASSERT_TRUE(testkit::WaitFor([&] { return ranOn != std::thread::id(); }));
    // The handler ran on the thread that owns the frame.
    EXPECT_EQ(ranOn, std::this_thread::get_id());
}

TEST(MainFrame, RefusedCloseKeepsTheWindow) {
    CMainFrame frame(shelltest::FastFrameOptions());
    frame.show();
    bool mayClose = false;
    // The refusing hook keeps the window open, and the frame is not marked as closing.
    frame.GetHooks().mayClose = [&] { return mayClose; };
    frame.close();
    QApplication::processEvents();
    EXPECT_TRUE(frame.isVisible());
    EXPECT_FALSE(frame.IsClosing());
}

// The shutdown order: the online duration once the editor may close, the
// window hidden before the closing work (which may wait on threads), then
// after the grace "btn_exit" and only then the visitor state.
TEST(MainFrame, CloseEndsTheLoopWithOneAfterTheGrace) {
    CMainFrame frame(shelltest::FastFrameOptions());
    frame.show();
    std::vector<std::string> steps;
    frame.GetHooks().click = [&](const std::string& name, const std::string& book) {
        steps.push_back("click " + name + " " + book);
    };
    frame.GetHooks().duration = [&](const std::string& name, const std::string& book) {
        steps.push_back("duration " + name + " " + book);
    };
    frame.GetHooks().closing = [&] {
        steps.push_back(frame.isVisible() ? "closing while visible" : "closing hidden");
    };
    frame.GetHooks().closed = [&] { steps.push_back("closed"); };
    // A zero-delay timer makes the close happen inside the event loop that exec starts.
    QTimer::singleShot(0, &frame, [&] { frame.close(); });
    const int code = QApplication::exec();
    // The loop ends with exit code 1.
    EXPECT_EQ(code, 1);
    EXPECT_TRUE(frame.IsClosing());
    EXPECT_FALSE(frame.isVisible());
    EXPECT_EQ(steps, (std::vector<std::string>{"duration pc_online_duration -1", "closing hidden",
                                               "click btn_exit -1", "closed"}));
}

TEST(MainFrame, FirstLoginWaitsForServersAtMostTheCountdown) {
    shell::FrameOptions options = shelltest::FastFrameOptions();
    // With servers never known, the login still comes within the 2-step countdown, well inside the
    // 5000 ms wait.
    options.loginCountdown = 2;
    CMainFrame frame(options);
    std::vector<bool> logins;
    frame.GetHooks().serversKnown = [] { return false; };
    frame.GetHooks().login = [&](bool automatic) {
        logins.push_back(automatic);
        return false;
    };
    ASSERT_TRUE(testkit::WaitFor([&] { return !logins.empty(); }, 5000));
    EXPECT_EQ(logins, std::vector<bool>{true}) << "the first login may log in automatically";
}

TEST(MainFrame, ServiceMessagesUseTheProgramCaption) {
    CMainFrame frame(shelltest::FastFrameOptions());
    QString caption;
    QString text;
    testkit::OnNextModal([&](QWidget& modal) {
        caption = modal.windowTitle();
        if (auto* box = qobject_cast<QMessageBox*>(&modal)) {
            text = box->text();
            box->accept();
        }
    });
    // Service messages take the program's caption whatever text they carry.
    frame.ShowServiceMessage(QStringLiteral("网络连接失败"), 16);
    EXPECT_EQ(caption, QStringLiteral("Yarnly编辑器"));
    EXPECT_EQ(text, QStringLiteral("网络连接失败"));
}

TEST(MainFrame, SplashAndAboutPaintTheArchivePictures) {
    ASSERT_TRUE(shell::ResourceArchive::Open(TALELOOM_RUNTIME_DIR "/resource.zip"));
    shell::CStartupDlg splash(nullptr, 50);
    EXPECT_EQ(splash.size(), QSize(800, 600));
    const QImage painted = splash.grab().toImage();
    // The picture covers the background colour everywhere it is drawn.
    EXPECT_NE(painted.pixel(400, 300), QColor::fromRgba(0xFFE3E3E5).rgb());
    testkit::Screenshot(splash, QStringLiteral("splash"));
    // exec returns by itself, with no input from the test.
    splash.exec(); // ends itself
    shell::CAboutDlg about(nullptr);
    testkit::Screenshot(about, QStringLiteral("about"));

    // Without the archive the dialogs still open, on their plain background.
    ASSERT_FALSE(shell::ResourceArchive::Open(QStringLiteral("/nonexistent/resource.zip")));
    shell::CStartupDlg plain(nullptr, 10);
    // Without the archive the dialog still opens and paints only its background colour.
    EXPECT_EQ(plain.grab().toImage().pixel(400, 300), QColor::fromRgba(0xFFE3E3E5).rgb());
}
