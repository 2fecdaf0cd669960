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

#include <gtest/gtest.h>

using library::CLocalBookStore;
using storetest::SavedText;

namespace {

// At least this many kills; more, up to the cap, until kills have hit both
// finished and unfinished saves (a kill between the two steps of a save is a
// small target on a fast disk).
constexpr int kRounds = 300;
constexpr int kMaxRounds = 3000;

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

bool EndsWith(const std::string& text, const std::string& suffix) {
    return text.size() >= suffix.size() &&
           text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

} // namespace

TEST(LocalBookStoreCrash, KillNineWhileSavingLeavesOnlyCompletePendingFiles) {
    using namespace std::chrono;
    RoundFolder dir;
    const std::string account = "crash@yarnly";
    constexpr std::int64_t bookId = 7;
    // Books of a few sizes, so that the steps of a save shift in time.
    std::vector<std::unique_ptr<book::CBook>> books;
    std::set<std::string> texts;
    for (const int size : {10, 60, 250}) {
        books.push_back(testkit::GenerateBook(size, static_cast<std::uint32_t>(size)));
        texts.insert(book::BookToXml(books.back().get()));
    }
    CLocalBookStore store(dir.Path() / "QTN");
    const std::filesystem::path folder = store.BookFolder(account, bookId);
    ASSERT_FALSE(folder.empty());

    // Scale the moments of the kills to how long a save takes here: most
    // kills should fall inside the child's first few saves.
    ASSERT_TRUE(store.SaveLocal(account, bookId, books.back().get())); // warms the cipher up
    const auto start = steady_clock::now();
    for (const auto& book : books) {
        ASSERT_TRUE(store.SaveLocal(account, bookId, book.get()));
    }
    const auto perSave = duration_cast<microseconds>(steady_clock::now() - start) / 3;
    const auto window = std::clamp(perSave * 4, microseconds(1000), microseconds(20000));
    std::filesystem::remove_all(folder);

    std::mt19937 random(20240229);
    std::uniform_int_distribution<long> delay(0, window.count());
    int complete = 0;
    int interrupted = 0;
    int round = 0;
    for (; round < kRounds || (round < kMaxRounds && (complete == 0 || interrupted == 0));
         ++round) {
        const pid_t child = ::fork();
        ASSERT_NE(child, -1);
        if (child == 0) {
            CLocalBookStore own(dir.Path() / "QTN");
            for (std::size_t i = 0;; ++i) {
                own.SaveLocal(account, bookId, books[i % books.size()].get());
            }
        }
        std::this_thread::sleep_for(microseconds(delay(random)));
        ::kill(child, SIGKILL);
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);

        for (const auto& file : store.ListFiles(account, bookId, "*.pbf", false)) {
            const auto text = SavedText(folder / file.fileName);
            ASSERT_TRUE(text.has_value()) << "round " << round << ": " << file.fileName;
            ASSERT_EQ(texts.count(*text), 1u)
                << "round " << round << ": " << file.fileName << " is not a whole book";
            ASSERT_NE(book::BookFromXml(*text), nullptr) << file.fileName;
            ++complete;
        }
        // Start the next round empty; a bare name is a save cut short.
        for (const auto& entry : std::filesystem::directory_iterator(folder)) {
            if (!EndsWith(entry.path().filename().string(), ".pbf")) {
                ++interrupted;
            }
            std::filesystem::remove(entry.path());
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
