// A process killed at any moment while saving must leave every ".pbf" file
// complete: the pending state is only ever reached by renaming a finished
// file.

#include "library/CLocalBookStore.h"
#include "tests/common/BookGenerator.h"
#include "tests/common/TempDir.h"
#include "tests/library/StoreTesting.h"

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <random>
#include <set>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <utility>

#include <gtest/gtest.h>

using library::CLocalBookStore;
using storetest::SavedText;

namespace {

// At least this many kills; more, up to the cap, until a kill has hit a save
// between its start and its rename (a small target on a fast disk). Processes
// built with AddressSanitizer are several times dearer to fork, warm up and
// tear down, so that build makes half the kills; the optimised build makes
// them all.
#if defined(__SANITIZE_ADDRESS__)
constexpr int kRounds = 150;
#else
constexpr int kRounds = 300;
#endif
constexpr int kMaxRounds = 3000;
constexpr int kBatch = 10;

// A folder for the rounds, on a memory filesystem when there is one: a kill
// tests what a crashed process leaves, which does not depend on the disk, and
// without waiting for the disk the rounds take a fraction of the time.
class RoundFolder {
public:
    RoundFolder() {
        std::string pattern = "/dev/shm/taleloom-crash-XXXXXX";
        if (::access("/dev/shm", W_OK) == 0 && ::mkdtemp(pattern.data()) != nullptr) {
            m_path = pattern;
        } else {
            m_fallback = std::make_unique<testkit::TempDir>();
            m_path = m_fallback->Path();
        }
    }
    ~RoundFolder() {
        if (!m_fallback) {
            std::error_code ignored;
            std::filesystem::remove_all(m_path, ignored);
        }
    }
    RoundFolder(const RoundFolder&) = delete;
    RoundFolder& operator=(const RoundFolder&) = delete;

    const std::filesystem::path& Path() const { return m_path; }

private:
    std::filesystem::path m_path;
    std::unique_ptr<testkit::TempDir> m_fallback;
};

// Children that are killed and reaped at the latest when the object goes,
// so that a failing check never leaves one saving for ever.
class Children {
public:
    Children() = default;
    ~Children() {
        for (const auto& [pid, bookId] : m_live) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, nullptr, 0);
        }
    }
    Children(const Children&) = delete;
    Children& operator=(const Children&) = delete;

    void Add(pid_t pid, std::int64_t bookId) { m_live.emplace_back(pid, bookId); }
    // Takes over the children; the caller reaps them.
    std::vector<std::pair<pid_t, std::int64_t>> Release() { return std::exchange(m_live, {}); }

private:
    std::vector<std::pair<pid_t, std::int64_t>> m_live;
};

bool EndsWith(const std::string& text, const std::string& suffix) {
    return text.size() >= suffix.size() &&
           text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

} // namespace

TEST(LocalBookStoreCrash, KillNineWhileSavingLeavesOnlyCompletePendingFiles) {
    using namespace std::chrono;
    RoundFolder dir;
    const std::string account = "crash@yarnly";
    // Books of a few sizes, so that the steps of a save shift in time.
    std::vector<std::unique_ptr<book::CBook>> books;
    std::set<std::string> texts;
    for (const int size : {10, 60, 250}) {
        books.push_back(testkit::GenerateBook(size, static_cast<std::uint32_t>(size)));
        texts.insert(book::BookToXml(books.back().get()));
    }
    CLocalBookStore store(dir.Path() / "QTN");
    std::mt19937 random(20240229);
    int complete = 0;
    int interrupted = 0;
    int round = 0;
    while (round < kRounds || (round < kMaxRounds && interrupted == 0)) {
        // A batch of children, each saving into a book of its own; the dying
        // ones are reaped together, which keeps the rounds cheap where a
        // process is expensive to fork and tear down (under sanitizers).
        Children batch;
        for (int i = 0; i < kBatch; ++i, ++round) {
            const std::int64_t bookId = round;
            int ready[2];
            ASSERT_EQ(::pipe(ready), 0);
            const pid_t child = ::fork();
            ASSERT_NE(child, -1);
            if (child == 0) {
                // One save first: a new process pays for its first touches
                // of memory. Then the time of one save tells the parent how
                // long a save takes here, and the saving goes on until the
                // kill.
                CLocalBookStore own(dir.Path() / "QTN");
                ::close(ready[0]);
                own.SaveLocal(account, bookId, books[0].get());
                const auto start = steady_clock::now();
                own.SaveLocal(account, bookId, books[1].get());
                const std::int64_t perSave =
                    duration_cast<microseconds>(steady_clock::now() - start).count();
                [[maybe_unused]] const auto sent = ::write(ready[1], &perSave, sizeof perSave);
                ::close(ready[1]);
                for (std::size_t k = 2;; ++k) {
                    own.SaveLocal(account, bookId, books[k % books.size()].get());
                }
            }
            batch.Add(child, bookId);
            ::close(ready[1]);
            std::int64_t perSave = 0;
            ASSERT_EQ(::read(ready[0], &perSave, sizeof perSave),
                      static_cast<ssize_t>(sizeof perSave));
            ::close(ready[0]);
            // A random moment within the next few saves.
            std::uniform_int_distribution<std::int64_t> delay(
                0, std::max<std::int64_t>(200, perSave * 3));
            std::this_thread::sleep_for(microseconds(delay(random)));
            ::kill(child, SIGKILL);
        }
        // All of them are killed; once reaped they write nothing more.
        const auto children = batch.Release();
        for (const auto& [child, bookId] : children) {
            int status = 0;
            ASSERT_EQ(::waitpid(child, &status, 0), child);
            EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "book " << bookId;
        }
        for (const auto& [child, bookId] : children) {
            const std::filesystem::path folder = store.BookFolder(account, bookId);
            for (const auto& file : store.ListFiles(account, bookId, "*.pbf", false)) {
                const auto text = SavedText(folder / file.fileName);
                ASSERT_TRUE(text.has_value()) << "book " << bookId << ": " << file.fileName;
                ASSERT_EQ(texts.count(*text), 1u)
                    << "book " << bookId << ": " << file.fileName << " is not a whole book";
                ASSERT_NE(book::BookFromXml(*text), nullptr) << file.fileName;
                ++complete;
            }
            // A bare name is a save cut short.
            for (const auto& entry : std::filesystem::directory_iterator(folder)) {
                if (!EndsWith(entry.path().filename().string(), ".pbf")) {
                    ++interrupted;
                }
            }
            std::filesystem::remove_all(folder);
        }
    }
    // Some kills must have cut a save short, or the test proved nothing.
    EXPECT_GT(interrupted, 0);
    RecordProperty("rounds", round);
    RecordProperty("complete_saves", complete);
    RecordProperty("interrupted_saves", interrupted);
}
