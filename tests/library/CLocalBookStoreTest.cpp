/*
 * Tests a store that keeps an author's local saves of a book as files under the root, then the MD5
 * hex of the account, then the book id. Each file is named from the book id and an 18-digit time
 * stamp. A save ends as a .pbf file. AddSuffix marks files .ok or .skip, PruneConfirmed turns the
 * oldest .ok files into .ok.skip, and DeleteFiles removes listed files. ListFiles matches names by
 * wildcard and orders by stamp. Two scope-bound helpers set a file-size limit and TZ, and the
 * fixture puts the store in temporary folders.
 */
#include "library/CLocalBookStore.h"

#include "library/WildcardMatch.h"
#include "support/core/Md5.h"
#include "tests/common/BookGenerator.h"
#include "tests/common/TempDir.h"
#include "tests/library/StoreTesting.h"

#include <algorithm>
#include <atomic>
#include <csignal>
#include <cstdlib>
#include <ctime>
#include <fcntl.h>
#include <map>
#include <set>
#include <sys/resource.h>
#include <sys/stat.h>
#include <thread>

#include <gtest/gtest.h>

using library::CLocalBookStore;
using library::LocalBookFile;
using storetest::FindAll;
using storetest::SavedText;
using testkit::TempDir;
using testkit::WriteText;

namespace {

// Its MD5 hex names the account folder in the expected paths.
const std::string kAccount = "author@yarnly";
// Book id 42 gives the 42_ name prefix and the 42 folder used in the expectations.
constexpr std::int64_t kBook = 42;

// Keeps the list order, for tests that check the order ListFiles returns. NameSet drops the order
// where only membership counts.
std::vector<std::string> Names(const std::vector<LocalBookFile>& files) {
    std::vector<std::string> names;
    for (const LocalBookFile& file : files) {
        names.push_back(file.fileName);
    }
    return names;
}

std::set<std::string> NameSet(const std::vector<LocalBookFile>& files) {
    const auto names = Names(files);
    return {names.begin(), names.end()};
}

// Reads the folder directly, not through the store, so stray temporary or bare files also show.
// The folder must exist, since the directory iterator throws otherwise.
std::set<std::string> FolderEntries(const std::filesystem::path& folder) {
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        names.insert(entry.path().filename().string());
    }
    return names;
}

// Sets access and modification time alike. With flags 0, a symbolic link is followed.
void SetModified(const std::filesystem::path& path, std::time_t seconds, long nanoseconds = 0) {
    const timespec times[2] = {{seconds, nanoseconds}, {seconds, nanoseconds}};
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0) << path;
}

// Makes every write beyond `bytes` fail with EFBIG, as a full disk would,
// for the life of the object.
class FileSizeLimit {
public:
    // SIGXFSZ is ignored before the limit is lowered, since by default it ends the process. Only
    // the soft limit changes, and the destructor restores the saved limit and handler.
    explicit FileSizeLimit(rlim_t bytes) {
        getrlimit(RLIMIT_FSIZE, &m_old);
        m_oldHandler = std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit = m_old;
        limit.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~FileSizeLimit() {
        setrlimit(RLIMIT_FSIZE, &m_old);
        std::signal(SIGXFSZ, m_oldHandler);
    }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

private:
    rlimit m_old{};
    void (*m_oldHandler)(int);
};

// Sets TZ for the life of the object.
class TimeZone {
public:
    // The previous TZ is kept so the destructor can restore it, or unset TZ if there was none.
    // tzset makes the C library's local-time conversions use the new zone at once.
    explicit TimeZone(const char* zone) {
        if (const char* old = std::getenv("TZ")) {
            m_old = old;
        }
        ::setenv("TZ", zone, 1);
        ::tzset();
    }
    ~TimeZone() {
        if (m_old) {
            ::setenv("TZ", m_old->c_str(), 1);
        } else {
            ::unsetenv("TZ");
        }
        ::tzset();
    }
    TimeZone(const TimeZone&) = delete;
    TimeZone& operator=(const TimeZone&) = delete;

private:
    std::optional<std::string> m_old;
};

// Each test gets an empty data root and a separate temporary folder, plus a generated book whose
// XML is the expected content of its saves.
class LocalBookStore : public ::testing::Test {
protected:
    // Only computes the folder path. BookFolder, used by Place, returns an empty path on failure.
    std::filesystem::path BookDir() const { return store.BookFolderPath(kAccount, kBook); }

    // Creates a file in the book folder with the given modification time.
    void Place(const std::string& name, std::time_t modified, const std::string& content = "x") {
        const auto folder = store.BookFolder(kAccount, kBook);
        ASSERT_FALSE(folder.empty());
        WriteText(folder / name, content);
        SetModified(folder / name, modified);
    }

    TempDir dir;
    TempDir temp;
    CLocalBookStore store{dir / "QTN", temp.Path()};
    std::unique_ptr<book::CBook> book = testkit::GenerateBook(40, 7);
};

} // namespace

// Matching covers the whole name and is case-sensitive. '*' takes any run, including an empty one,
// and '?' takes one character. An empty pattern matches nothing, while '*' matches an empty name.
// '*a' against 'aaaa' needs the star to give characters back.
TEST(WildcardMatch, Patterns) {
    const struct {
        const char* pattern;
        const char* name;
        bool match;
    } cases[] = {
        {"*.pbf", "42_202401021530450123.pbf", true},
        {"*.pbf", "42_202401021530450123.pbf.ok", false},
        {"*.pbf", "42_202401021530450123", false},
        {"*.ok", "42_202401021530450123.pbf.ok", true},
        {"*.ok", "42_202401021530450123.pbf.ok.skip", false},
        {"*.skip", "42_202401021530450123.pbf.skip", true},
        {"*.skip", "42_202401021530450123.pbf.ok.skip", true},
        {"*.pbf", ".pbf", true},
        {"42_*.pbf", "42_1.pbf", true},
        {"42_*.pbf", "142_1.pbf", false},
        {"??_*", "42_x", true},
        {"???_*", "42_x", false},
        {"?.cfg", "书.cfg", true}, // '?' is one character, not one byte
        {"a*b*c", "aXXbYYc", true},
        {"a*b*c", "aXXbYY", false},
        {"*a", "aaaa", true},
        {"**", "anything", true},
        {"*", "", true},
        {"", "x", false},
        {"*.PBF", "x.pbf", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(library::MatchWildcard(c.pattern, c.name), c.match)
            << c.pattern << " vs " << c.name;
    }
}

// With TZ at UTC0, local time equals the given UTC time. The stamp is year, month, day, hour,
// minute, second, then four digits of milliseconds: 23:59:59.007 on 29 February 2024 gives
// 20240229, 235959 and 0007.
TEST(LocalBookStoreStamp, EighteenDigitsOfLocalTime) {
    TimeZone zone("UTC0");
    using namespace std::chrono;
    const struct {
        sys_days day;
        milliseconds time;
        const char* stamp;
    } cases[] = {
        {2024y / February / 29, 23h + 59min + 59s + 7ms, "202402292359590007"},
        {2026y / January / 1, 0h + 0min + 0s + 999ms, "202601010000000999"},
        {2025y / December / 31, 9h + 5min + 3s + 40ms, "202512310905030040"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(CLocalBookStore::Stamp(system_clock::time_point(c.day) + c.time), c.stamp);
    }
}

TEST_F(LocalBookStore, SaveWritesAPendingFileHoldingTheBook) {
    const std::string before = CLocalBookStore::Stamp(std::chrono::system_clock::now());
    std::string name;
    ASSERT_TRUE(store.SaveLocal(kAccount, kBook, book.get(), &name));
    const std::string after = CLocalBookStore::Stamp(std::chrono::system_clock::now());

    // The name is 3 + 18 + 4 = 25 characters: 42_, the stamp and .pbf. The stamp is compared as a
    // string with stamps taken just before and after the save, which works because all are 18
    // digits.
    ASSERT_EQ(name.size(), 3 + 18 + 4) << name;
    EXPECT_EQ(name.substr(0, 3), "42_");
    EXPECT_EQ(name.substr(21), ".pbf");
    const std::string stamp = name.substr(3, 18);
    EXPECT_EQ(stamp.find_first_not_of("0123456789"), std::string::npos);
    EXPECT_LE(before, stamp);
    EXPECT_GE(after, stamp);

    const auto folder = dir / "QTN" / core::Md5Hex(kAccount) / "42";
    // The folder holds only the final name, with no bare file left from writing.
    EXPECT_EQ(FolderEntries(folder), std::set<std::string>{name}) << "no bare name left";
    EXPECT_EQ(SavedText(folder / name), book::BookToXml(book.get()));
}

// Drafts are for the author alone: every folder the store makes is 0700 and
// every save 0600, whatever the umask lets through.
TEST_F(LocalBookStore, SavesAndTheirFoldersAreTheAuthorsAlone) {
    // With umask 0 nothing is masked, so 0700 and 0600 can only come from the store. The old umask
    // is restored before any assert can return early.
    const mode_t old = ::umask(0);
    const bool saved = store.SaveLocal(kAccount, kBook, book.get());
    ::umask(old);
    ASSERT_TRUE(saved);
    const auto mode = [](const std::filesystem::path& path) {
        struct stat info {};
        EXPECT_EQ(::stat(path.c_str(), &info), 0) << path;
        // 07777 keeps the set-id and sticky bits, so those must be clear too.
        return info.st_mode & 07777;
    };
    const auto root = dir / "QTN";
    EXPECT_EQ(mode(root), 0700u);
    EXPECT_EQ(mode(root / core::Md5Hex(kAccount)), 0700u);
    EXPECT_EQ(mode(BookDir()), 0700u);
    for (const auto& entry : std::filesystem::directory_iterator(BookDir())) {
        EXPECT_EQ(mode(entry.path()), 0600u) << entry.path();
    }
}

// An empty account, a negative id and a null book are each refused, and listings with bad
// arguments return nothing. The last two checks show nothing was created under the root.
TEST_F(LocalBookStore, InvalidArgumentsSaveAndCreateNothing) {
    EXPECT_FALSE(store.SaveLocal("", kBook, book.get()));
    EXPECT_FALSE(store.SaveLocal(kAccount, -1, book.get()));
    EXPECT_FALSE(store.SaveLocal(kAccount, kBook, nullptr));
    EXPECT_TRUE(store.ListFiles("", kBook, "*", false).empty());
    EXPECT_TRUE(store.ListFiles(kAccount, -1, "*", false).empty());
    EXPECT_FALSE(std::filesystem::exists(dir / "QTN" / core::Md5Hex(kAccount) / "42"));
    EXPECT_TRUE(FindAll(dir.Path(), "").empty());
}

// The account folder is the MD5 of the account exactly as given, so names that differ only in case
// keep separate saves. Listed entries carry the account as given.
TEST_F(LocalBookStore, AccountsDifferingInCaseGetTheirOwnFolders) {
    auto other = testkit::GenerateBook(10, 99);
    ASSERT_TRUE(store.SaveLocal("Author", kBook, book.get()));
    ASSERT_TRUE(store.SaveLocal("author", kBook, other.get()));

    EXPECT_NE(store.BookFolderPath("Author", kBook), store.BookFolderPath("author", kBook));
    const auto upper = store.ListFiles("Author", kBook, "*.pbf", true);
    const auto lower = store.ListFiles("author", kBook, "*.pbf", true);
    ASSERT_EQ(upper.size(), 1u);
    ASSERT_EQ(lower.size(), 1u);
    EXPECT_EQ(SavedText(store.BookFolderPath("Author", kBook) / upper[0].fileName),
              book::BookToXml(book.get()));
    EXPECT_EQ(SavedText(store.BookFolderPath("author", kBook) / lower[0].fileName),
              book::BookToXml(other.get()));
    EXPECT_EQ(upper[0].account, "Author");
    EXPECT_EQ(lower[0].account, "author");
}

// Listing is not read-only: it creates the missing book folder.
TEST_F(LocalBookStore, FirstListingCreatesTheBookFolder) {
    EXPECT_FALSE(std::filesystem::exists(BookDir()));
    EXPECT_TRUE(store.ListFiles(kAccount, kBook, "*.pbf", true).empty());
    EXPECT_TRUE(std::filesystem::is_directory(BookDir()));
}

// Only names decide. A .pbf whose content is not a book is listed, the folder named folder.pbf is
// not, and the bare name matches no pattern. Patterns are anchored at the end, so *.ok misses
// .ok.skip while *.skip takes both kinds of skip.
TEST_F(LocalBookStore, ListingMatchesNamesAndOpensNothing) {
    Place("42_202401010000000001.pbf", 1000, "not a book at all");
    Place("42_202401010000000002.pbf.ok", 1001);
    Place("42_202401010000000003.pbf.skip", 1002);
    Place("42_202401010000000004.pbf.ok.skip", 1003);
    Place("42_202401010000000005", 1004); // being written
    std::filesystem::create_directory(BookDir() / "folder.pbf");

    const struct {
        const char* pattern;
        std::set<std::string> names;
    } cases[] = {
        {"*.pbf", {"42_202401010000000001.pbf"}},
        {"*.ok", {"42_202401010000000002.pbf.ok"}},
        {"*.skip", {"42_202401010000000003.pbf.skip", "42_202401010000000004.pbf.ok.skip"}},
        {"*.tmp", {}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(NameSet(store.ListFiles(kAccount, kBook, c.pattern, false)), c.names)
            << c.pattern;
    }
    // The entry also carries the file's modification time and the book and account it belongs to.
    const auto pending = store.ListFiles(kAccount, kBook, "*.pbf", true);
    ASSERT_EQ(pending.size(), 1u);
    EXPECT_EQ(pending[0].modified, 1000);
    EXPECT_EQ(pending[0].bookId, kBook);
    EXPECT_EQ(pending[0].account, kAccount);
}

TEST_F(LocalBookStore, NewestFirstByStampWhateverTheFileTimes) {
    // Names and times deliberately disagree: the stamp decides; names
    // without a stamp come last, by time.
    Place("42_202401010000000001.pbf", 3000);
    Place("42_202401010000000002.pbf", 1000);
    Place("42_202401010000000004.pbf", 2000);
    Place("42_202401010000000003.pbf", 2000);
    Place("42_notastamp.pbf", 5000);
    Place("42_20240101.pbf", 4000);
    // 0004 comes before 0003 although both have time 2000. 42_20240101 has too few digits to be a
    // stamp, so it goes last, behind the newer 42_notastamp.
    EXPECT_EQ(Names(store.ListFiles(kAccount, kBook, "*.pbf", true)),
              (std::vector<std::string>{"42_202401010000000004.pbf", "42_202401010000000003.pbf",
                                        "42_202401010000000002.pbf", "42_202401010000000001.pbf",
                                        "42_notastamp.pbf", "42_20240101.pbf"}));
}

// The clock is set back between two saves (by hand, or by the end of summer
// time): the later save must still be the newest, or the upload would send
// the older one and mark the real newest ".skip".
TEST_F(LocalBookStore, ClockSetBackStillStampsTheLaterSaveNewest) {
    using namespace std::chrono;
    const TimeZone zone("UTC0");
    const system_clock::time_point noon = sys_days{year{2026} / 3 / 1} + hours(12);
    const struct {
        const char* name;
        system_clock::duration step; // the clock at the second save, from the first
    } cases[] = {
        {"an hour back", -hours(1)},
        {"one millisecond back", -milliseconds(1)},
        {"the same millisecond", milliseconds(0)},
        {"a day back", -hours(24)},
    };
    // A new store per case starts with no earlier stamps, and SetClock makes it read the lambda's
    // now.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir root;
        CLocalBookStore fresh(root / "QTN", temp.Path());
        system_clock::time_point now = noon;
        fresh.SetClock([&] { return now; });
        std::string first;
        std::string second;
        auto older = testkit::GenerateBook(5, 1);
        ASSERT_TRUE(fresh.SaveLocal(kAccount, kBook, older.get(), &first));
        // The clock moves back or stays put. The second stamp must still be larger than the first,
        // which is noon with 0000 milliseconds.
        now = noon + c.step;
        ASSERT_TRUE(fresh.SaveLocal(kAccount, kBook, book.get(), &second));
        EXPECT_EQ(first, "42_202603011200000000.pbf");
        ASSERT_EQ(second.size(), first.size()) << "the 18-digit format stays";
        // Same length, so string order is stamp order.
        EXPECT_GT(second, first);
        // Even with file times that say the opposite.
        SetModified(fresh.BookFolderPath(kAccount, kBook) / first, 2000);
        SetModified(fresh.BookFolderPath(kAccount, kBook) / second, 1000);
        const auto listed = fresh.ListFiles(kAccount, kBook, "*.pbf", true);
        ASSERT_EQ(listed.size(), 2u);
        EXPECT_EQ(listed.front().fileName, second);
    }
}

// A new run of the program starts from what the folder holds: stamps from a
// clock that was ahead (even of confirmed or skipped saves) are not undercut.
TEST_F(LocalBookStore, NewSaveComesAfterEveryStampInTheFolder) {
    Place("42_209901010000000007.pbf.ok.skip", 1000);
    Place("42_209901010000000003.pbf.ok", 1000);
    Place("42_202401010000000001.pbf", 1000);
    std::string name;
    ASSERT_TRUE(store.SaveLocal(kAccount, kBook, book.get(), &name));
    // The highest stamp in the folder, ending in 0007 and found even under .ok.skip, plus one
    // gives 0008. Neither the 2024 pending file nor the real clock decides the name.
    EXPECT_EQ(name, "42_209901010000000008.pbf");
    EXPECT_EQ(store.ListFiles(kAccount, kBook, "*.pbf", true).front().fileName, name);
}

// Thirty saves follow each other within a few milliseconds and may share a clock stamp. Every one
// survives, the listing is the save order reversed, and the newest holds the last name set.
TEST_F(LocalBookStore, RapidSavesAllSurviveAndTheLastIsNewest) {
    std::vector<std::string> saved;
    for (int i = 0; i < 30; ++i) {
        std::string name;
        ASSERT_TRUE(book->SetName("第" + std::to_string(i) + "版"));
        ASSERT_TRUE(store.SaveLocal(kAccount, kBook, book.get(), &name));
        saved.push_back(name);
    }
    std::reverse(saved.begin(), saved.end());
    const auto listed = store.ListFiles(kAccount, kBook, "*.pbf", true);
    EXPECT_EQ(Names(listed), saved);
    EXPECT_EQ(SavedText(BookDir() / listed.front().fileName), book::BookToXml(book.get()));
}

// Four threads save 40 times each into the same book folder. Every save must succeed and get its
// own name, each file must hold its thread's book, and the folder must hold nothing else.
TEST_F(LocalBookStore, SavesFromManyThreadsNeverShareAName) {
    constexpr int kThreads = 4;
    constexpr int kSaves = 40;
    std::vector<std::unique_ptr<book::CBook>> books;
    std::vector<std::vector<std::string>> names(kThreads);
    for (int t = 0; t < kThreads; ++t) {
        books.push_back(testkit::GenerateBook(5, static_cast<std::uint32_t>(t + 1)));
    }
    {
        // The jthreads join when this block ends, so the checks below run after every save.
        std::vector<std::jthread> threads;
        for (int t = 0; t < kThreads; ++t) {
            threads.emplace_back([&, t] {
                for (int i = 0; i < kSaves; ++i) {
                    std::string name;
                    if (store.SaveLocal(kAccount, kBook, books[t].get(), &name)) {
                        names[t].push_back(name);
                    }
                }
            });
        }
    }
    std::set<std::string> all;
    for (int t = 0; t < kThreads; ++t) {
        ASSERT_EQ(names[t].size(), static_cast<std::size_t>(kSaves));
        for (const std::string& name : names[t]) {
            EXPECT_TRUE(all.insert(name).second) << "name used twice: " << name;
            EXPECT_EQ(SavedText(BookDir() / name), book::BookToXml(books[t].get())) << name;
        }
    }
    EXPECT_EQ(FolderEntries(BookDir()), all);
}

TEST_F(LocalBookStore, AddSuffixRenamesButNeverReplaces) {
    Place("42_202401010000000001.pbf", 1000, "one");
    Place("42_202401010000000002.pbf", 1001, "two");
    Place("42_202401010000000002.pbf.ok", 1002, "confirmed two");
    auto pending = store.ListFiles(kAccount, kBook, "*.pbf", true);
    LocalBookFile missing = pending[0];
    missing.fileName = "42_202401010000000009.pbf";
    pending.push_back(missing);

    // 0002.pbf.ok already exists, so 0002.pbf keeps its name and both contents stay. 0009 does not
    // exist and is passed over.
    store.AddSuffix(pending, ".ok");

    EXPECT_EQ(FolderEntries(BookDir()),
              (std::set<std::string>{"42_202401010000000001.pbf.ok", "42_202401010000000002.pbf",
                                     "42_202401010000000002.pbf.ok"}));
    EXPECT_EQ(testkit::ReadText(BookDir() / "42_202401010000000001.pbf.ok"), "one");
    EXPECT_EQ(testkit::ReadText(BookDir() / "42_202401010000000002.pbf.ok"), "confirmed two");
    EXPECT_EQ(testkit::ReadText(BookDir() / "42_202401010000000002.pbf"), "two");
}

// A file name with .. and a suffix holding a path are both refused, and DeleteFiles refuses the
// same escape. The file outside the book folder and the book folder itself are left as they were.
TEST_F(LocalBookStore, AddSuffixRefusesNamesThatLeaveTheFolder) {
    Place("42_202401010000000001.pbf", 1000);
    WriteText(dir / "QTN" / "outside.pbf", "outside");
    LocalBookFile escape{kAccount, kBook, "../../outside.pbf", 0, 0};
    auto files = store.ListFiles(kAccount, kBook, "*.pbf", false);
    store.AddSuffix({escape}, ".ok");
    store.AddSuffix(files, "/../../x");
    store.DeleteFiles({escape});
    EXPECT_TRUE(std::filesystem::exists(dir / "QTN" / "outside.pbf"));
    EXPECT_EQ(FolderEntries(BookDir()), std::set<std::string>{"42_202401010000000001.pbf"});
}

// A keep value below -1 leaves the default, which these cases show keeps 300: 301 confirmed lose
// one, and 300 lose none. Keeping 2 of 5 skips 3, and a keep of 0 or -1 both skip all 3. The
// pending and plain .skip files stay in every case.
TEST_F(LocalBookStore, PruneKeepsTheNewestConfirmedSaves) {
    const struct {
        int confirmed;
        int keep; // < -1: leave the default
        int skipped;
    } cases[] = {
        {301, -2, 1}, {300, -2, 0}, {5, 2, 3}, {3, 0, 3}, {3, -1, 3}, {0, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("confirmed " + std::to_string(c.confirmed) + " keep " +
                     std::to_string(c.keep));
        TempDir root;
        CLocalBookStore fresh(root / "QTN", temp.Path());
        if (c.keep >= -1) {
            fresh.SetConfirmedToKeep(c.keep);
        }
        const auto folder = fresh.BookFolder(kAccount, kBook);
        // Modification times are shuffled against the stamps (a clock set
        // back between saves): the stamp decides what is oldest.
        std::map<int, std::string> byAge;
        for (int i = 0; i < c.confirmed; ++i) {
            char stamp[48];
            // Thirteen fixed digits and i in five digits give an 18-digit stamp, so i orders the
            // stamps, with i=0 the oldest.
            std::snprintf(stamp, sizeof stamp, "42_2024010100000%05d.pbf.ok", i);
            // The times are scrambled against i. i=0 gives 100000, i=1 gives 100000 + 7919 mod
            // 1009 = 100856, and i=2 gives 100000 + 15838 mod 1009 = 100703, so time order and
            // stamp order disagree.
            const std::time_t modified = 100000 + (i * 7919) % 1009;
            WriteText(folder / stamp, "x");
            SetModified(folder / stamp, modified);
            byAge[i] = stamp;
        }
        WriteText(folder / "42_202401010000000000.pbf", "pending");
        WriteText(folder / "42_202401010000000000.pbf.skip", "old");

        fresh.PruneConfirmed(kAccount, kBook);

        std::set<std::string> expectSkipped;
        // byAge is ordered by i, so its first c.skipped entries are the oldest stamps, expected to
        // end as .ok.skip.
        auto oldest = byAge.begin();
        for (int i = 0; i < c.skipped; ++i, ++oldest) {
            expectSkipped.insert(oldest->second + ".skip");
        }
        std::set<std::string> skipped;
        for (const auto& file : fresh.ListFiles(kAccount, kBook, "*.ok.skip", false)) {
            skipped.insert(file.fileName);
        }
        EXPECT_EQ(skipped, expectSkipped);
        // *.ok does not match .ok.skip, so the files still confirmed are the rest.
        EXPECT_EQ(fresh.ListFiles(kAccount, kBook, "*.ok", false).size(),
                  static_cast<std::size_t>(c.confirmed - c.skipped));
        EXPECT_TRUE(std::filesystem::exists(folder / "42_202401010000000000.pbf"));
        EXPECT_TRUE(std::filesystem::exists(folder / "42_202401010000000000.pbf.skip"));
    }
}

TEST_F(LocalBookStore, DeleteRemovesListedFilesAndIgnoresMissingOnes) {
    Place("42_202401010000000001.pbf.skip", 1000);
    Place("42_202401010000000002.pbf.ok.skip", 1001);
    Place("42_202401010000000003.pbf", 1002);
    auto skipped = store.ListFiles(kAccount, kBook, "*.skip", true);
    ASSERT_EQ(skipped.size(), 2u);
    skipped.push_back({kAccount, kBook, "42_202401010000000009.pbf.skip", 0, 0});

    // Both skip kinds are deleted, the pending save stays, the made-up entry is ignored, and
    // nothing is left in the temporary folder.
    store.DeleteFiles(skipped);

    EXPECT_EQ(FolderEntries(BookDir()), std::set<std::string>{"42_202401010000000003.pbf"});
    EXPECT_TRUE(FolderEntries(temp.Path()).empty());
}

TEST_F(LocalBookStore, UndeletableEntryStaysAndLeavesNothingInTheTempFolder) {
    // A folder cannot be unlinked, nor moved over the fresh temp file, nor
    // copied: every fallback fails and must clean up after itself.
    std::filesystem::create_directories(BookDir() / "42_202401010000000001.pbf.skip" / "inner");
    store.DeleteFiles({{kAccount, kBook, "42_202401010000000001.pbf.skip", 0, 0}});
    EXPECT_TRUE(std::filesystem::is_directory(BookDir() / "42_202401010000000001.pbf.skip"));
    EXPECT_TRUE(FolderEntries(temp.Path()).empty());
}

// Four threads add 1000 failures each. A total of 4000 shows no increment is lost, and the reset
// brings the count back to 0.
TEST_F(LocalBookStore, FailureCountUnderConcurrentUse) {
    EXPECT_EQ(store.GetFailureCount(), 0);
    {
        std::vector<std::jthread> threads;
        for (int t = 0; t < 4; ++t) {
            threads.emplace_back([this] {
                for (int i = 0; i < 1000; ++i) {
                    store.AddFailure();
                }
            });
        }
    }
    EXPECT_EQ(store.GetFailureCount(), 4000);
    store.ResetFailureCount();
    EXPECT_EQ(store.GetFailureCount(), 0);
}

TEST_F(LocalBookStore, RefusingFolderFailsTheSaveAndLeavesNoPendingFile) {
    // Each case puts a regular file where a folder of the path must be, which
    // refuses the save even for root.
    const struct {
        const char* what;
        std::filesystem::path blocker;
    } cases[] = {
        {"data folder", dir / "QTN"},
        {"account folder", dir / "QTN" / core::Md5Hex(kAccount)},
        {"book folder", dir / "QTN" / core::Md5Hex(kAccount) / "42"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case starts from an empty root and puts a plain file where its folder belongs.
        std::filesystem::remove_all(dir / "QTN");
        std::filesystem::create_directories(c.blocker.parent_path());
        WriteText(c.blocker, "in the way");
        EXPECT_FALSE(store.SaveLocal(kAccount, kBook, book.get()));
        // Nothing pending is listed, no .pbf exists anywhere under the root, and the blocking file
        // keeps its content.
        EXPECT_TRUE(store.ListFiles(kAccount, kBook, "*.pbf", false).empty());
        EXPECT_TRUE(FindAll(dir.Path(), ".pbf").empty());
        EXPECT_EQ(testkit::ReadText(c.blocker), "in the way");
    }
}

TEST_F(LocalBookStore, FullDiskFailsTheSaveAndLeavesNothing) {
    auto big = testkit::GenerateBook(400, 3);
    // The big book's XML is checked to exceed the 16384-byte limit. A first save made before the
    // limit gives the folder a known content, which the failing save must leave as it was. Once
    // the limit object goes out of scope, the same save works and lists first.
    ASSERT_GT(book::BookToXml(big.get()).size(), 16384u);
    ASSERT_TRUE(store.SaveLocal(kAccount, kBook, book.get()));
    const auto before = FolderEntries(BookDir());
    {
        FileSizeLimit limit(16384);
        EXPECT_FALSE(store.SaveLocal(kAccount, kBook, big.get()));
    }
    EXPECT_EQ(FolderEntries(BookDir()), before) << "neither a .pbf nor a partial bare file";
    ASSERT_TRUE(store.SaveLocal(kAccount, kBook, big.get())) << "saves work again with room";
    const auto newest = store.ListFiles(kAccount, kBook, "*.pbf", true);
    ASSERT_EQ(newest.size(), 2u);
    EXPECT_EQ(SavedText(BookDir() / newest[0].fileName), book::BookToXml(big.get()));
}

TEST_F(LocalBookStore, SavesWhileAnotherThreadConfirmsAndPrunesLoseNothing) {
    // The user-interface thread saves; an upload-like thread marks the newest
    // pending save confirmed and the rest superseded, and prunes.
    store.SetConfirmedToKeep(3);
    std::atomic<bool> saving{true};
    std::atomic<int> rounds{0};
    std::jthread worker([&] {
        while (saving) {
            auto pending = store.ListFiles(kAccount, kBook, "*.pbf", true);
            if (!pending.empty()) {
                store.AddSuffix({pending.front()}, ".ok");
                store.AddSuffix(std::vector<LocalBookFile>(pending.begin() + 1, pending.end()),
                                ".skip");
            }
            store.PruneConfirmed(kAccount, kBook);
            ++rounds;
        }
    });
    std::vector<std::string> saved;
    // At least 150 saves are made, and more until the worker has done 20 rounds, so the two
    // threads overlap.
    for (int i = 0; i < 150 || rounds < 20; ++i) {
        std::string name;
        ASSERT_TRUE(store.SaveLocal(kAccount, kBook, book.get(), &name));
        saved.push_back(name);
    }
    saving = false;
    worker.join();

    // Every save is still there, under exactly one of its possible names.
    std::set<std::string> expected;
    const auto entries = FolderEntries(BookDir());
    for (const std::string& name : saved) {
        int found = 0;
        // The four names a save can end under: pending, confirmed, superseded, and confirmed then
        // pruned.
        for (const char* state : {"", ".ok", ".skip", ".ok.skip"}) {
            if (entries.count(name + state) != 0) {
                ++found;
                expected.insert(name + state);
                EXPECT_EQ(SavedText(BookDir() / (name + state)), book::BookToXml(book.get()));
            }
        }
        EXPECT_EQ(found, 1) << name;
    }
    EXPECT_EQ(entries, expected) << "no other file appeared";
    EXPECT_LE(store.ListFiles(kAccount, kBook, "*.ok", false).size(), 4u);
}
