/*
 * Tests the launcher. StartEditor is run against ArgRecorder, which writes its arguments to the
 * file named by TALELOOM_ARGS_FILE. ShowLaunchError must show a critical error box.
 */
#include "launcher/Launcher.h"

#include "launcher/ui/LaunchErrorBox.h"
#include "tests/common/GuiTestUtil.h"
#include "tests/common/TempDir.h"

#include <QMessageBox>
#include <cstdlib>

#include <gtest/gtest.h>

TEST(Launcher, StartsTheProgramByItsPathWithRunFromLaunchAsTheOneArgument) {
    testkit::TempDir dir;
    const auto args = dir / "args";
    ::setenv("TALELOOM_ARGS_FILE", args.c_str(), 1);
    std::string reason;
    ASSERT_TRUE(launcher::StartEditor(TALELOOM_ARG_RECORDER, reason)) << reason;
    // The recorder runs as its own process and renames its .part file into place only when done,
    // so the file existing means it is complete.
    ASSERT_TRUE(testkit::WaitFor([&] { return std::filesystem::exists(args); }));
    ::unsetenv("TALELOOM_ARGS_FILE");
    // argv[0] is the program's path (a desktop names the window after it),
    // then the one argument.
    EXPECT_EQ(testkit::ReadText(args), std::string(TALELOOM_ARG_RECORDER) + "\nrunfromlaunch\n");
}

TEST(Launcher, MissingProgramFailsWithTheErrorBox) {
    testkit::TempDir dir;
    std::string reason;
    EXPECT_FALSE(launcher::StartEditor(dir / "taleloom", reason));
    EXPECT_FALSE(reason.empty());

    QString caption;
    QString text;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    // The handler runs when the box opens, records it and accepts it, so ShowLaunchError returns.
    testkit::OnNextModal([&](QWidget& modal) {
        auto* box = qobject_cast<QMessageBox*>(&modal);
        ASSERT_NE(box, nullptr);
        caption = box->windowTitle();
        text = box->text();
        icon = box->icon();
        box->accept();
    });
    launcher::ShowLaunchError();
    EXPECT_EQ(caption, QStringLiteral("错误"));
    EXPECT_EQ(text, QStringLiteral("程序文件已经损坏，请去官网重新下载!我们的官网") +
                        launcher::ProductSite());
    EXPECT_EQ(icon, QMessageBox::Critical);
}
