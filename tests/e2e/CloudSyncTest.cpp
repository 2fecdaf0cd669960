// The upload of the newest pending save and the two background threads,
// against a real yarnly-local through the services object.

#include "library/CloudSync.h"

#include "book/BookXml.h"
#include "tests/common/GuiTestUtil.h"
#include "tests/common/PlatformTest.h"
#include "tests/common/TempDir.h"
#include "tests/e2e/SyncSession.h"

#include <functional>

#include <gtest/gtest.h>

namespace {

using library::UploadOutcome;

constexpr const char* kKeepTwo = "<config><savebook interval=\"0\"/><deletebook interval=\"0\"/>"
                                 "<deleteokbook count=\"2\"/></config>";

class CloudSyncTest : public testkit::PlatformTest {
protected:
    void SetUp() override {
        session = std::make_unique<e2etest::SyncSession>(P());
        // The session's own threads stay out of the way of these tests.
        session->controller->Sync().Stop();
        ASSERT_TRUE(session->Start());
        ASSERT_TRUE(session->LogIn(P().DemoAccount(), P().DemoPassword()));
        ASSERT_TRUE(
            session->cloud.NewBook(1, "上传", "", "一本用来测试上传的书，内容无关紧要。", "", ""));
        id = session->cloud.BookList().back().bookId;
        account = session->Account();
    }
    void TearDown() override {
        PlatformTest::TearDown();
        session.reset();
    }

    // A save of a book with `items` text nodes; returns its XML.
    std::string Save(int items) {
        book::CBook book(id, "上传", "作者");
        for (int i = 0; i < items; ++i) {
            book.CreateItem("第" + std::to_string(i) + "段", 0, -1, 0);
        }
        EXPECT_TRUE(session->store.SaveLocal(account, id, &book));
        return book::BookToXml(&book);
    }
    std::vector<library::LocalBookFile> Files(const char* pattern) {
        return session->store.ListFiles(account, id, pattern, true);
    }

    std::unique_ptr<e2etest::SyncSession> session;
    std::int64_t id = -1;
    std::string account;
};

TEST_F(CloudSyncTest, NewestSaveSettlesTheQueueAndFailuresAreCounted) {
    library::CLocalBookStore& store = session->store;
    Save(1);
    Save(2);
    const std::string newest = Save(3);
    const auto pending = Files("*.pbf");
    ASSERT_EQ(pending.size(), 3u);

    // The platform is away: everything stays pending, one failure counted.
    P().AdminPost("/admin/fault", {{"service", "main"}, {"stopped", "1"}});
    EXPECT_EQ(library::UploadNewest(store, session->cloud, pending), UploadOutcome::ServerFail);
    EXPECT_EQ(store.GetFailureCount(), 1);
    EXPECT_EQ(Files("*.pbf").size(), 3u);
    P().AdminPost("/admin/fault/clear");

    // Back: the newest goes up and settles the others.
    EXPECT_EQ(library::UploadNewest(store, session->cloud, pending), UploadOutcome::Uploaded);
    EXPECT_EQ(store.GetFailureCount(), 0);
    EXPECT_TRUE(Files("*.pbf").empty());
    const auto confirmed = Files("*.ok");
    ASSERT_EQ(confirmed.size(), 1u);
    EXPECT_EQ(confirmed.front().fileName, pending.front().fileName + ".ok");
    EXPECT_EQ(Files("*.skip").size(), 2u);
    EXPECT_EQ(session->ServerText(id), newest);

    // One that is gone is no failure.
    std::string name;
    ASSERT_TRUE(store.SaveLocalText(account, id, "<not a book", &name));
    const auto broken = Files("*.pbf");
    std::filesystem::rename(store.BookFolderPath(account, id) / name,
                            store.BookFolderPath(account, id) / "elsewhere");
    EXPECT_EQ(library::UploadNewest(store, session->cloud, broken), UploadOutcome::Nothing);
    EXPECT_EQ(store.GetFailureCount(), 0);
    EXPECT_TRUE(store.TakeSetAside().empty());
    EXPECT_EQ(session->ServerText(id), newest);
}

// A save that can never go up (it does not load as a book, or does not
// decipher) would stay pending for ever and hold up every wait for the queue:
// it is set aside as ".bad", kept, reported once, and the next newest save
// goes up in the following round.
TEST_F(CloudSyncTest, DamagedSavesAreSetAsideAndTheNextNewestGoesUp) {
    library::CLocalBookStore& store = session->store;
    const std::filesystem::path folder = store.BookFolderPath(account, id);
    const struct {
        const char* name;
        std::function<void(const std::string& file)> damage;
    } cases[] = {
        {"not a book",
         [&](const std::string& file) {
             std::filesystem::remove(folder / file);
             std::string plain;
             ASSERT_TRUE(store.SaveLocalText(account, id, "<not a book", &plain));
             std::filesystem::rename(folder / plain, folder / file);
         }},
        {"not enciphered",
         [&](const std::string& file) {
             testkit::WriteText(folder / file, "plain bytes, not a multiple of eight");
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string older = Save(1);
        Save(2);
        const auto pending = Files("*.pbf");
        ASSERT_EQ(pending.size(), 2u);
        const std::string damaged = pending.front().fileName;
        c.damage(damaged);

        EXPECT_EQ(library::UploadNewest(store, session->cloud, Files("*.pbf")),
                  UploadOutcome::Damaged);
        EXPECT_EQ(store.GetFailureCount(), 0);
        EXPECT_TRUE(std::filesystem::exists(folder / (damaged + ".bad")));
        EXPECT_EQ(store.TakeSetAside(),
                  std::vector<std::filesystem::path>{folder / (damaged + ".bad")});
        EXPECT_TRUE(store.TakeSetAside().empty()) << "reported once";

        const auto rest = Files("*.pbf");
        ASSERT_EQ(rest.size(), 1u);
        EXPECT_EQ(library::UploadNewest(store, session->cloud, rest), UploadOutcome::Uploaded);
        EXPECT_EQ(session->ServerText(id), older);
        EXPECT_TRUE(Files("*.pbf").empty());
        EXPECT_TRUE(std::filesystem::exists(folder / (damaged + ".bad"))) << "kept for recovery";
    }
}

TEST_F(CloudSyncTest, ThreadsWorkOnTheOpenBookOnlyAndStopPromptly) {
    library::CLocalBookStore& store = session->store;
    library::CloudSync sync(store, session->cloud);
    sync.Start();
    Save(1);
    const std::string last = Save(2);

    // No book open: nothing moves.
    testkit::WaitFor([] { return false; }, 300);
    EXPECT_EQ(Files("*.pbf").size(), 2u);

    // The open book's queue drains, superseded saves are deleted.
    sync.SetOpenBook(account, id);
    ASSERT_TRUE(
        testkit::WaitFor([&] { return Files("*.pbf").empty() && Files("*.skip").empty(); }, 10000));
    EXPECT_EQ(Files("*.ok").size(), 1u);
    EXPECT_EQ(session->ServerText(id), last);

    // Confirmed saves beyond the kept count are pruned and deleted.
    ASSERT_EQ(P().AdminPost("/admin/config", {{"name", "savebook_interval"}, {"content", kKeepTwo}})
                  .status,
              200);
    session->cloud.LoadIntervals();
    ASSERT_EQ(session->cloud.Intervals().keptCount, 2);
    for (int i = 0; i < 3; ++i) {
        Save(3 + i);
        ASSERT_TRUE(testkit::WaitFor([&] { return Files("*.pbf").empty(); }, 10000));
    }
    EXPECT_TRUE(testkit::WaitFor(
        [&] { return Files("*.ok").size() == 2u && Files("*.skip").empty(); }, 10000));

    // Stop wakes both threads from their pause and joins them.
    sync.Stop();
    EXPECT_FALSE(sync.IsRunning());
    Save(9);
    testkit::WaitFor([] { return false; }, 300);
    EXPECT_EQ(Files("*.pbf").size(), 1u);
}

} // namespace
