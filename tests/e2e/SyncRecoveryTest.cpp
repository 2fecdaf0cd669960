// Every edit reaches the platform after an outage that is not a clean break:
// a platform that stalls (SIGSTOP) and then works through the requests queued
// meanwhile, one that stores a save and loses its reply, one slower than a
// second per save, and another device that saved the book in between, which
// is never overwritten unseen.

#include "book/BookXml.h"
#include "book/FileAccess.h"
#include "book/LocalCipher.h"
#include "editor/Command.h"
#include "library/ui/CBookListRollBackDlg.h"
#include "support/core/Buffer.h"
#include "tests/common/BookGenerator.h"
#include "tests/common/GuiTestUtil.h"
#include "tests/common/PlatformTest.h"
#include "tests/common/TempDir.h"
#include "tests/e2e/SyncSession.h"

#include <QApplication>
#include <QPushButton>
#include <QRadioButton>
#include <QTreeWidget>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <rapidjson/document.h>

#include <gtest/gtest.h>

namespace {

using e2etest::SyncSession;
using library::UploadOutcome;

constexpr const char* kIntervals =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<config>\n"
    "\t<savebook interval=\"0\" />\n\t<deletebook interval=\"0\" />\n"
    "\t<deleteokbook count=\"300\" />\n</config>\n";

// The platform stalled as a suspended machine or a dead link looks: it
// accepts connections and answers nothing until it goes on.
class Stall {
public:
    explicit Stall(pid_t pid) : m_pid(pid) { ::kill(m_pid, SIGSTOP); }
    ~Stall() { Resume(); }
    Stall(const Stall&) = delete;
    Stall& operator=(const Stall&) = delete;
    void Resume() {
        if (m_pid > 0) {
            ::kill(m_pid, SIGCONT);
            m_pid = -1;
        }
    }

private:
    pid_t m_pid;
};

// Processes events for `ms` (the editor goes on while the test waits).
void Spend(int ms) {
    testkit::WaitFor([] { return false; }, ms);
}

// The book's text in a store file, in this program's normal form.
std::string StoredText(const std::filesystem::path& path) {
    core::Buffer bytes;
    if (!book::ReadWholeFile(path, bytes) || !book::DecryptLocalData(bytes)) {
        return {};
    }
    const auto loaded = book::BookFromXml(book::PlainText(bytes));
    return loaded ? book::BookToXml(loaded.get()) : std::string();
}

std::string Normal(const std::string& xml) {
    const auto loaded = book::BookFromXml(xml);
    return loaded ? book::BookToXml(loaded.get()) : std::string();
}

class SyncRecovery : public testkit::PlatformTest {
protected:
    static void SetUpTestSuite() { StartPlatform({.config = {{"savebook_interval", kIntervals}}}); }

    void SetUp() override {
        session = NewDevice();
        ASSERT_NE(session, nullptr);
        session->controller->SetAfterRound([this](const library::SyncRound& round) {
            ++outcomes[static_cast<int>(round.outcome)];
        });
    }
    void TearDown() override {
        PlatformTest::TearDown();
        session.reset();
    }

    std::unique_ptr<SyncSession> NewDevice() {
        auto device = std::make_unique<SyncSession>(P());
        if (!device->Start() || !device->LogIn(P().DemoAccount(), P().DemoPassword())) {
            return nullptr;
        }
        return device;
    }
    // Another installation of the editor, logged in as the same author in a
    // process of its own, saves `xml` as the book's text.
    bool SaveFromOtherDevice(std::int64_t bookId, const std::string& xml) {
        const std::filesystem::path folder = session->temp.Path() / "other-device";
        std::filesystem::create_directories(folder);
        testkit::WriteText(folder / "book.xml", xml);
        // Bounded: a helper that hangs fails the test instead of holding it.
        const std::string command = "timeout 120 " + std::string(TALELOOM_OTHER_DEVICE) + " '" +
                                    (session->temp.Path() / "resource.zip").string() + "' '" +
                                    (folder / "data").string() + "' '" + P().DemoAccount() + "' '" +
                                    P().DemoPassword() + "' " + std::to_string(bookId) + " '" +
                                    (folder / "book.xml").string() + "' > /dev/null";
        return std::system(command.c_str()) == 0;
    }

    std::int64_t CreateBook(SyncSession& device, const QString& name) {
        const auto live = std::make_shared<bool>(true);
        FillCreateForm(device, name, 3, live);
        const bool made = device.Session().NewBook();
        // A hook still waiting must not touch this device later.
        *live = false;
        if (!made || device.Engine().Book() == nullptr) {
            return -1;
        }
        return device.Engine().Book()->GetId();
    }
    // Fills the create form and presses "创建". The form comes back when the
    // platform did not answer in time (a loaded machine): it is filled
    // again, `tries` times at most, then cancelled, so a slow platform fails
    // the test instead of leaving the form open for ever.
    static void FillCreateForm(SyncSession& device, const QString& name, int tries,
                               const std::shared_ptr<bool>& live) {
        testkit::OnNextModal([&device, name, tries, live](QWidget& modal) {
            // Left over after the book was made: nothing here is ours.
            if (!*live) {
                return;
            }
            publishing::CBookReviewCommitDlg& form = device.controller->CreateDialog();
            if (&modal != &form) {
                return;
            }
            if (tries <= 0) {
                form.reject();
                return;
            }
            FillCreateForm(device, name, tries - 1, live);
            form.NameEdit()->setText(name);
            form.DescriptionEdit()->setPlainText(
                QStringLiteral("停电之后的城市里，一封信走了三天。"));
            form.CreateButton()->click();
        });
    }
    bool OpenFromList(SyncSession& device, std::int64_t bookId) {
        testkit::OnNextModal([&device, bookId](QWidget&) {
            QTreeWidget* list = device.controller->BookList().List();
            for (int i = 0; i < list->topLevelItemCount(); ++i) {
                if (list->topLevelItem(i)->text(0) == QString::number(bookId)) {
                    list->setCurrentItem(list->topLevelItem(i));
                }
            }
            device.controller->BookList().OkButton()->click();
        });
        return device.Session().OpenBook(0);
    }
    static void AddTextAtEnd(SyncSession& device) {
        device.Run(device.Engine().Book()->GetItemCount() - 1, Command::AddText);
    }
    // Waits until the platform holds exactly what the device's editor shows.
    static bool Drained(SyncSession& device, std::int64_t bookId, int timeoutMs = 30000) {
        return testkit::WaitFor(
            [&] {
                return device.Pending(bookId) == 0 &&
                       device.ServerText(bookId) == device.EditorText();
            },
            timeoutMs);
    }
    // The book's version on the platform, from the editors' side.
    std::int64_t PlatformVersion(std::int64_t bookId) {
        const auto reply = P().AdminGet("/admin/book", {{"id", std::to_string(bookId)}});
        rapidjson::Document json;
        json.Parse(reply.body.c_str());
        if (reply.status != 200 || !json.IsObject() || !json.HasMember("book") ||
            !json["book"]["version"].IsInt64()) {
            return -1;
        }
        return json["book"]["version"].GetInt64();
    }
    // The version this editor's saves name next agrees with the platform's.
    void ExpectInStep(std::int64_t bookId) {
        const auto known = session->cloud.Sent().KnownVersion(bookId);
        ASSERT_TRUE(known.has_value());
        EXPECT_EQ(static_cast<std::int64_t>(*known), PlatformVersion(bookId));
    }
    int Count(UploadOutcome outcome) const {
        const auto found = outcomes.find(static_cast<int>(outcome));
        return found == outcomes.end() ? 0 : found->second;
    }

    std::unique_ptr<SyncSession> session;
    std::map<int, int> outcomes;
};

// The platform stalls for longer than a save's time-out while the author
// writes on, then works through what queued meanwhile, whose replies the
// editor never sees. The editor learns what the platform took and sends the
// newest text once, without a dialog and without a restart.
TEST_F(SyncRecovery, AStalledPlatformTakesEveryEditOnceItGoesOn) {
    const std::int64_t id = CreateBook(*session, QStringLiteral("停顿"));
    ASSERT_GE(id, 0);
    ASSERT_TRUE(Drained(*session, id));
    const std::int64_t before = PlatformVersion(id);
    {
        Stall stall(P().Pid());
        AddTextAtEnd(*session);
        // The upload goes out and waits; the author goes on writing.
        ASSERT_TRUE(testkit::WaitFor([&] { return session->controller->Sync().RoundUnderway(); }));
        Spend(1500);
        AddTextAtEnd(*session);
        AddTextAtEnd(*session);
        EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
        // Longer than the upload's time-out: its outcome is in doubt.
        ASSERT_TRUE(testkit::WaitFor(
            [&] { return Count(UploadOutcome::ServerFail) + Count(UploadOutcome::Waiting) > 0; },
            20000));
        EXPECT_EQ(session->controller->Sync().State(id), library::SyncState::Waiting);
        EXPECT_EQ(session->Pending(id), 3);
    }
    ASSERT_TRUE(Drained(*session, id));
    EXPECT_EQ(session->Engine().Book()->GetItemCount(), 4);
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    // The save queued during the stall and the newest text, and at most one
    // more if the platform took the queued one late; never a pile of copies.
    const std::int64_t after = PlatformVersion(id);
    EXPECT_GE(after - before, 1);
    EXPECT_LE(after - before, 3);
    ExpectInStep(id);
    EXPECT_EQ(Count(UploadOutcome::Conflict), 0);
    // The next edit goes up at once: nothing is left refused.
    AddTextAtEnd(*session);
    ASSERT_TRUE(Drained(*session, id));
    ExpectInStep(id);
}

// The platform stores each save and loses its reply, several times in a row:
// the editor finds its own text there and does not send it again.
TEST_F(SyncRecovery, SavesWhoseRepliesAreLostAreNotLostOrRepeated) {
    const std::int64_t id = CreateBook(*session, QStringLiteral("回信"));
    ASSERT_GE(id, 0);
    ASSERT_TRUE(Drained(*session, id));
    const std::int64_t before = PlatformVersion(id);
    ASSERT_EQ(P().AdminPost("/admin/fault",
                            {{"service", "main"}, {"drop_reply", "3"}, {"message_id", "0x2204"}})
                  .status,
              200);
    for (int i = 0; i < 3; ++i) {
        const int failed = Count(UploadOutcome::ServerFail);
        AddTextAtEnd(*session);
        ASSERT_TRUE(
            testkit::WaitFor([&] { return Count(UploadOutcome::ServerFail) > failed; }, 20000))
            << "edit " << i << ": its reply was not dropped";
        ASSERT_TRUE(Drained(*session, id)) << "edit " << i;
    }
    EXPECT_EQ(PlatformVersion(id) - before, 3) << "each edit stored once";
    ExpectInStep(id);
    AddTextAtEnd(*session);
    ASSERT_TRUE(Drained(*session, id));
    EXPECT_EQ(PlatformVersion(id) - before, 4);
}

// A platform slower than a second per save: a large book's save is waited
// for, never given up and sent again while the platform still works on it.
TEST_F(SyncRecovery, ASlowLargeSaveIsWaitedForAndNotSentTwice) {
    const std::int64_t id = CreateBook(*session, QStringLiteral("长卷"));
    ASSERT_GE(id, 0);
    ASSERT_TRUE(Drained(*session, id));
    // A book of some tens of MB of text goes to the platform, and the editor
    // opens it from there.
    auto large = testkit::GenerateBook(60000, 33);
    large->SetId(id);
    const std::string xml = book::BookToXml(large.get());
    ASSERT_GT(xml.size(), 10u * 1024 * 1024) << "the book is large";
    ASSERT_TRUE(session->cloud.SaveBook(id, xml, library::UploadTimeoutMs(xml.size())));
    session->Session().CloseBook();
    ASSERT_TRUE(OpenFromList(*session, id));
    const std::int64_t before = PlatformVersion(id);

    ASSERT_EQ(P().AdminPost("/admin/fault", {{"service", "main"}, {"delay_ms", "1500"}}).status,
              200);
    outcomes.clear();
    AddTextAtEnd(*session);
    Spend(300);
    AddTextAtEnd(*session);
    ASSERT_TRUE(Drained(*session, id, 120000));
    // The last round's news reaches the window a moment after its files.
    EXPECT_TRUE(testkit::WaitFor(
        [&] { return PlatformVersion(id) - before == Count(UploadOutcome::Uploaded); }, 10000))
        << "every save the platform stored was one the editor sent once: "
        << PlatformVersion(id) - before << " stored, " << Count(UploadOutcome::Uploaded) << " sent";
    EXPECT_EQ(Count(UploadOutcome::ServerFail), 0);
    EXPECT_EQ(Count(UploadOutcome::Waiting), 0);
    ExpectInStep(id);
}

// Another device saves the book while this editor has it open. The editor
// does not overwrite it: the author chooses, and the side not chosen stays
// on disk. Either choice ends with the platform and the editor equal.
class SyncRecoveryConflict : public SyncRecovery, public ::testing::WithParamInterface<bool> {};

TEST_P(SyncRecoveryConflict, AnotherDevicesSaveIsNeverOverwrittenUnseen) {
    const bool chooseLocal = GetParam();
    const std::int64_t id = CreateBook(*session, QStringLiteral("两台电脑"));
    ASSERT_GE(id, 0);
    ASSERT_TRUE(Drained(*session, id));

    // The other device changes the opening passage and saves.
    auto changed = book::BookFromXml(session->ServerText(id));
    ASSERT_NE(changed, nullptr);
    changed->SetText(changed->GetItemAt(0), "另一台电脑上改写的开头");
    const std::string theirs = book::BookToXml(changed.get());
    ASSERT_TRUE(SaveFromOtherDevice(id, theirs));
    library::CBookListRollBackDlg& choice = session->controller->VersionChoice();
    bool asked = false;
    // The first time the author puts the choice off: nothing is sent.
    testkit::OnNextModal([&](QWidget& modal) {
        asked = &modal == &choice;
        if (asked) {
            choice.reject();
        }
    });
    AddTextAtEnd(*session);
    const std::string mine = session->EditorText();
    ASSERT_TRUE(testkit::WaitFor([&] { return asked; }, 30000))
        << "the author was asked; rounds: uploaded " << Count(UploadOutcome::Uploaded)
        << ", failed " << Count(UploadOutcome::ServerFail) << ", waiting "
        << Count(UploadOutcome::Waiting) << ", conflicts " << Count(UploadOutcome::Conflict)
        << "; platform version " << PlatformVersion(id);
    testkit::WaitFor([] { return false; }, 500);
    EXPECT_EQ(Count(UploadOutcome::Conflict), 1) << "told once";
    EXPECT_EQ(session->controller->Sync().State(id), library::SyncState::Conflict);
    EXPECT_EQ(session->ServerText(id), Normal(theirs)) << "not overwritten";

    // An operation that waits for the queue offers the choice again inside
    // the synchronisation dialog, and the wait ends once both sides agree.
    bool chosen = false;
    bool waitedIn = false;
    testkit::WhenShown(choice, [&] {
        waitedIn = QApplication::activeModalWidget() == &choice &&
                   session->controller->SyncDialog().isVisible();
        testkit::Screenshot(choice, chooseLocal ? QStringLiteral("sync-conflict-choice")
                                                : QStringLiteral("sync-conflict-choice-server"));
        (chooseLocal ? choice.LocalButton() : choice.ServerButton())->click();
        choice.OkButton()->click();
        chosen = true;
    });
    EXPECT_TRUE(session->Engine().CheckPendingSaves(4, 1));
    EXPECT_TRUE(chosen);
    EXPECT_TRUE(waitedIn) << "offered over the synchronisation dialog";

    const std::filesystem::path folder = session->store.BookFolderPath(session->Account(), id);
    if (chooseLocal) {
        ASSERT_TRUE(Drained(*session, id));
        EXPECT_EQ(session->EditorText(), mine);
        const auto kept = session->store.ListFiles(session->Account(), id, "*.cloud", true);
        ASSERT_EQ(kept.size(), 1u);
        EXPECT_EQ(StoredText(folder / kept.front().fileName), Normal(theirs));
    } else {
        // The editor took the platform's copy as it opens a book: nothing of
        // it is pending, and its saved text is the platform's.
        ASSERT_TRUE(testkit::WaitFor([&] { return session->Pending(id) == 0; }));
        EXPECT_EQ(session->Engine().Book()->GetItemCount(), 1);
        EXPECT_EQ(Normal(session->Engine().SavedText()), Normal(theirs));
        EXPECT_EQ(session->ServerText(id), Normal(theirs));
        EXPECT_EQ(session->Engine().Book()->GetItemAt(0)->Context(), "另一台电脑上改写的开头");
        const auto kept = session->store.ListFiles(session->Account(), id, "*.kept", true);
        ASSERT_EQ(kept.size(), 1u);
        EXPECT_EQ(StoredText(folder / kept.front().fileName), mine);
    }
    // The round that drained the queue tells its state a moment after its files.
    EXPECT_TRUE(testkit::WaitFor(
        [&] { return session->controller->Sync().State(id) == library::SyncState::Idle; }));
    ExpectInStep(id);
    // Sending goes on as usual afterwards.
    AddTextAtEnd(*session);
    ASSERT_TRUE(Drained(*session, id));
}

INSTANTIATE_TEST_SUITE_P(EitherSide, SyncRecoveryConflict, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "Local" : "Server"; });

} // namespace
