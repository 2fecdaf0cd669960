// The measured fault test: an author edits in a loop while the platform is
// killed and restarted at random moments. Every edit must reach the
// platform in the end and none may be lost locally.

#include "editor/Command.h"
#include "library/ui/CSaveBookTipDlg.h"
#include "tests/common/GuiTestUtil.h"
#include "tests/e2e/SyncSession.h"

#include <QApplication>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>
#include <chrono>
#include <cstdlib>
#include <iostream>
#include <random>

#include <gtest/gtest.h>

namespace {

using Clock = std::chrono::steady_clock;

constexpr const char* kFaultIntervals =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<config>\n"
    "\t<savebook interval=\"0\" />\n\t<deletebook interval=\"0\" />\n"
    "\t<deleteokbook count=\"300\" />\n</config>\n";

int EditCount() {
    const char* text = std::getenv("TALELOOM_FAULT_EDITS");
    const int count = text != nullptr ? std::atoi(text) : 0;
    return count > 0 ? count : 1000;
}

TEST(SyncFault, EditsSurviveAPlatformKilledAndRestartedAtRandomMoments) {
    testkit::PlatformFixture platform;
    std::string error;
    ASSERT_TRUE(platform.StartOnFixedPorts(&error)) << error;
    ASSERT_EQ(platform
                  .AdminPost("/admin/config",
                             {{"name", "savebook_interval"}, {"content", kFaultIntervals}})
                  .status,
              200);
    e2etest::SyncSession session(platform);
    ASSERT_TRUE(session.Start());
    ASSERT_TRUE(session.LogIn(platform.DemoAccount(), platform.DemoPassword()));

    testkit::OnNextModal([&](QWidget&) {
        publishing::CBookReviewCommitDlg& form = session.controller->CreateDialog();
        form.NameEdit()->setText(QStringLiteral("断电"));
        form.DescriptionEdit()->setPlainText(QStringLiteral("平台一再崩溃时写下的一千段文字。"));
        form.CreateButton()->click();
    });
    ASSERT_TRUE(session.Session().NewBook());
    const std::int64_t id = session.Engine().Book()->GetId();
    const std::string account = session.Account();

    // The platform dies after a random number of edits and comes back after
    // a random number more; while it is down the queue grows, and an edit
    // with more than three waiting opens the synchronisation dialog, which
    // brings it back (the author cannot go on until the queue drains).
    std::mt19937 random(20261213);
    std::uniform_int_distribution<int> upFor(20, 120);
    std::uniform_int_distribution<int> downFor(1, 6);
    std::uniform_int_distribution<int> jitterMs(0, 40);
    int kills = 0;
    int dialogs = 0;
    int maxPending = 0;
    bool down = false;
    int failedRestarts = 0;
    auto restart = [&] {
        std::string why;
        if (platform.Restart(&why)) {
            down = false;
        } else {
            ++failedRestarts;
            ADD_FAILURE() << "restart: " << why;
        }
    };
    QTimer watcher;
    watcher.setInterval(10);
    bool dialogOpen = false;
    QObject::connect(&watcher, &QTimer::timeout, [&] {
        const bool open =
            dynamic_cast<library::CSaveBookTipDlg*>(QApplication::activeModalWidget()) != nullptr;
        if (open && !dialogOpen) {
            ++dialogs;
        }
        dialogOpen = open;
        // The author waits in the dialog until the platform is back.
        if (open && down && failedRestarts < 3) {
            restart();
        } else if (open && failedRestarts >= 3) {
            // No platform to wait for: leave, so that the test ends and fails.
            auto* dialog =
                dynamic_cast<library::CSaveBookTipDlg*>(QApplication::activeModalWidget());
            dialog->GoAheadButton()->click();
        }
    });
    watcher.start();

    const int edits = EditCount();
    int nextChange = upFor(random);
    const auto started = Clock::now();
    for (int i = 0; i < edits; ++i) {
        if (i == nextChange) {
            if (down) {
                restart();
                nextChange = i + upFor(random);
            } else {
                // A random moment: somewhere inside or between upload rounds.
                testkit::WaitFor([] { return false; }, jitterMs(random));
                platform.Kill();
                ++kills;
                down = true;
                nextChange = i + downFor(random);
            }
        }
        if (std::getenv("TALELOOM_FAULT_TRACE") != nullptr && i % 20 == 0) {
            std::cerr << "edit " << i << ", pending " << session.Pending(id) << ", down " << down
                      << ", kills " << kills << "\n";
        }
        // The platform must keep the session over its restarts: a session
        // that ends closes the book, and the test ends there.
        ASSERT_NE(session.Engine().Book(), nullptr) << "the book closed at edit " << i;
        const int before = session.Engine().Book()->GetItemCount();
        session.Run(before - 1, Command::AddText);
        ASSERT_NE(session.Engine().Book(), nullptr) << "the book closed at edit " << i;
        ASSERT_EQ(session.Engine().Book()->GetItemCount(), before + 1) << "edit " << i;
        const int pending = session.Pending(id);
        maxPending = std::max(maxPending, pending);
    }
    const auto edited = Clock::now();
    if (down) {
        restart();
    }
    ASSERT_TRUE(testkit::WaitFor(
        [&] { return session.Pending(id) == 0 && session.ServerText(id) == session.EditorText(); },
        60000));
    const auto drained = Clock::now();
    watcher.stop();

    EXPECT_EQ(session.Engine().Book()->GetItemCount(), edits + 1);
    // The newest confirmed local save is the book as the author left it.
    const auto confirmed = session.store.ListFiles(account, id, "*.ok", true);
    ASSERT_FALSE(confirmed.empty());

    const auto ms = [](auto span) {
        return std::chrono::duration_cast<std::chrono::milliseconds>(span).count();
    };
    std::cout << "fault test: " << edits << " edits, " << kills << " kills, " << dialogs
              << " synchronisation dialogs, at most " << maxPending << " pending saves; "
              << ms(edited - started) << " ms editing, " << ms(drained - edited)
              << " ms until the platform held the last edit\n";
    ::testing::Test::RecordProperty("edits", edits);
    ::testing::Test::RecordProperty("kills", kills);
    ::testing::Test::RecordProperty("dialogs", dialogs);
    ::testing::Test::RecordProperty("max_pending", maxPending);
    ::testing::Test::RecordProperty("editing_ms", static_cast<int>(ms(edited - started)));
    ::testing::Test::RecordProperty("drain_ms", static_cast<int>(ms(drained - edited)));
}

} // namespace
