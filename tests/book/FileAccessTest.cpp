/*
 * Checks WriteWholeFile and ReadWholeFile on real files in a temporary folder: byte-exact round
 * trips, empty files, missing paths, whole replacement and the mode of new files. A full disk is
 * imitated by lowering the process file size limit, showing that a failed write keeps the old
 * content and leaves no extra file.
 */
#include "book/FileAccess.h"

#include "tests/common/TempDir.h"

#include <csignal>
#include <sys/resource.h>
#include <sys/stat.h>

#include <gtest/gtest.h>

using namespace book;
using testkit::ReadText;
using testkit::TempDir;

namespace {

bool Write(const std::filesystem::path& path, const std::string& text, mode_t mode = 0666) {
    return WriteWholeFile(path, text.data(), text.size(), mode);
}

std::size_t EntryCount(const std::filesystem::path& folder) {
    return static_cast<std::size_t>(std::distance(std::filesystem::directory_iterator(folder),
                                                  std::filesystem::directory_iterator()));
}

// Makes every write beyond `bytes` fail with EFBIG, as a full disk would,
// for the life of the object.
class FileSizeLimit {
public:
    // SIGXFSZ is ignored before the limit is lowered, so a write past it fails with EFBIG instead
    // of ending the process; the old limit and handler are kept for the destructor.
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

private:
    rlimit m_old{};
    void (*m_oldHandler)(int);
};

} // namespace

TEST(FileAccess, WriteThenReadBack) {
    TempDir dir;
    // The explicit length keeps the bytes after the embedded NUL, which the C string constructor
    // would cut off.
    const std::string bytes("书\0\xff\x01 data", 10);
    ASSERT_TRUE(Write(dir / "a.bin", bytes));
    core::Buffer buffer;
    ASSERT_TRUE(ReadWholeFile(dir / "a.bin", buffer));
    EXPECT_EQ(buffer.View(), bytes);
}

TEST(FileAccess, EmptyFileReadsAsEmptyBuffer) {
    TempDir dir;
    ASSERT_TRUE(Write(dir / "empty", ""));
    // The buffer starts with old content so an empty read visibly clears it.
    core::Buffer buffer("old", 3);
    ASSERT_TRUE(ReadWholeFile(dir / "empty", buffer));
    EXPECT_TRUE(buffer.Empty());
}

TEST(FileAccess, MissingFileOrFolderFailsAndKeepsBuffer) {
    TempDir dir;
    core::Buffer buffer("old", 3);
    EXPECT_FALSE(ReadWholeFile(dir / "missing", buffer));
    // A folder path must fail like a missing file, and neither failure may touch the buffer.
    EXPECT_FALSE(ReadWholeFile(dir.Path(), buffer));
    EXPECT_EQ(buffer.View(), "old");
    EXPECT_FALSE(Write(dir / "no-such-folder" / "file", "x"));
}

TEST(FileAccess, ReplacesWholeAndLeavesNoTemporaryFiles) {
    TempDir dir;
    ASSERT_TRUE(Write(dir / "f", std::string(10000, 'a')));
    ASSERT_TRUE(Write(dir / "f", "short"));
    EXPECT_EQ(ReadText(dir / "f"), "short");
    // One entry after two writes means no temporary file was left beside the target.
    EXPECT_EQ(EntryCount(dir.Path()), 1u);
}

TEST(FileAccess, FullDiskKeepsTheOldContent) {
    TempDir dir;
    ASSERT_TRUE(Write(dir / "f", "the old text"));
    {
        FileSizeLimit limit(4096);
        EXPECT_FALSE(Write(dir / "f", std::string(100000, 'n')));
    }
    EXPECT_EQ(ReadText(dir / "f"), "the old text");
    EXPECT_EQ(EntryCount(dir.Path()), 1u) << "the temporary file is removed";
}

TEST(FileAccess, ModeOfNewFiles) {
    TempDir dir;
    ASSERT_TRUE(Write(dir / "secret", "token", 0600));
    struct stat info {};
    ASSERT_EQ(stat((dir / "secret").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
}
