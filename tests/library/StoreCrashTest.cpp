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

// At least this many kills; more, up to the cap, until kills have hit both
// finished and unfinished saves (a kill between the two steps of a save is a
// small target on a fast disk).
constexpr int kRounds = 300;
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
    constexpr std::int64_t warmUpBook = 1000000;
    // Books of a few sizes, so that the steps of a save shift in time.
    std::vector<std::unique_ptr<book::CBook>> books;
    std::set<std::string> texts;
    for (const int size : {10, 60, 250}) {
        books.push_back(testkit::GenerateBook(size, static_cast<std::uint32_t>(size)));
        texts.insert(book::BookToXml(books.back().get()));
    }
    CLocalBookStore store(dir.Path() / "QTN");

    // Scale the moments of the kills to how long a save takes here: they
    // fall inside the child's first few saves.
    ASSERT_TRUE(store.SaveLocal(account, warmUpBook, books.back().get())); // warms up
    const auto start = steady_clock::now();
    for (const auto& book : books) {
        ASSERT_TRUE(store.SaveLocal(account, warmUpBook, book.get()));
    }
    const auto perSave = duration_cast<microseconds>(steady_clock::now() - start) / 3;
    const auto window = std::clamp(perSave * 3, microseconds(500), microseconds(20000));
    std::filesystem::remove_all(store.BookFolderPath(account, warmUpBook));

    std::mt19937 random(20240229);
    std::uniform_int_distribution<long> delay(0, window.count());
    int complete = 0;
    int interrupted = 0;
    int round = 0;
    while (round < kRounds || (round < kMaxRounds && (complete == 0 || interrupted == 0))) {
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
                CLocalBookStore own(dir.Path() / "QTN");
                ::close(ready[0]);
                [[maybe_unused]] const auto sent = ::write(ready[1], "r", 1);
                ::close(ready[1]);
                for (std::size_t k = 0;; ++k) {
                    own.SaveLocal(account, bookId, books[k % books.size()].get());
                }
            }
            batch.Add(child, bookId);
            // The moment counts from the child's first save, not from the
            // fork, whose cost varies a lot.
            ::close(ready[1]);
            char signal = 0;
            ASSERT_EQ(::read(ready[0], &signal, 1), 1);
            ::close(ready[0]);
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
    // The kills must have hit both finished and unfinished saves, or the test
    // proved nothing.
    EXPECT_GT(complete, 0);
    EXPECT_GT(interrupted, 0);
    RecordProperty("rounds", round);
    RecordProperty("complete_saves", complete);
    RecordProperty("interrupted_saves", interrupted);
}
