#include "tests/platform/ServiceTestKit.h"

#include <filesystem>

using platform::FileStore;
using platform_test::ServiceTest;

namespace {

class FileStoreTest : public ServiceTest {};

TEST(FileStoreNames, OnlyTheExactFidFormIsARemoteName) {
    const struct {
        const char* text;
        bool valid;
        int index;
    } cases[] = {
        {"3,01637037d6", true, 0},
        {"3,01637037d6_1", true, 1},
        {"12,0123456789abcdef", true, 0},
        {"3,01637037d6_0", false, 0},
        {"3,01637037D6", false, 0},
        {"../3,01637037d6", false, 0},
        {"3,01637037d6/../../etc/passwd", false, 0},
        {"3,01637037d6_1/..", false, 0},
        {"3,..", false, 0},
        {"/etc/passwd", false, 0},
        {"3,0163", false, 0},
        {"0,01637037d6", false, 0},
        {"3,01637037d6_", false, 0},
        {"3,01637037d6_-1", false, 0},
        {"3,01637037d6' OR '1'='1", false, 0},
        {"", false, 0},
    };
    for (const auto& c : cases) {
        const auto name = FileStore::ParseRemoteName(c.text);
        EXPECT_EQ(name.has_value(), c.valid) << c.text;
        if (name) {
            EXPECT_EQ(name->index, c.index) << c.text;
        }
    }
}

TEST_F(FileStoreTest, UploadsGoToAssignedNamesOnlyAndOnce) {
    const auto assignment = m_files.Assign(2);
    ASSERT_TRUE(assignment);
    EXPECT_EQ(assignment->count, 2);
    EXPECT_EQ(m_files.Store(assignment->fid, "first"), FileStore::StoreResult::Stored);
    EXPECT_EQ(m_files.Store(assignment->fid + "_1", "second"), FileStore::StoreResult::Stored);
    EXPECT_EQ(m_files.Store(assignment->fid + "_2", "third"), FileStore::StoreResult::NotAssigned);
    EXPECT_EQ(m_files.Store(assignment->fid, "again"), FileStore::StoreResult::AlreadyStored);
    EXPECT_EQ(m_files.Store("9,ffffffffffff", "x"), FileStore::StoreResult::NotAssigned);
    EXPECT_EQ(m_files.Store("../../x", "x"), FileStore::StoreResult::BadName);
    EXPECT_EQ(m_files.Read(assignment->fid), "first");
    EXPECT_EQ(m_files.Read(assignment->fid + "_1"), "second");
    EXPECT_FALSE(m_files.Read(assignment->fid + "_2"));

    // Files are stored under names of the server's own, never the fid.
    for (const auto& entry : std::filesystem::directory_iterator(m_storage.FilesDir())) {
        EXPECT_EQ(entry.path().filename().string().find(','), std::string::npos);
    }
    EXPECT_FALSE(m_files.Assign(0));
    EXPECT_FALSE(m_files.Assign(FileStore::kMaxAssignCount + 1));
}

TEST_F(FileStoreTest, OversizedFilesAreRefused) {
    const auto assignment = m_files.Assign(1);
    ASSERT_TRUE(assignment);
    EXPECT_EQ(m_files.Store(assignment->fid, std::string(FileStore::kMaxFileBytes + 1, 'x')),
              FileStore::StoreResult::TooLarge);
    EXPECT_FALSE(m_files.Read(assignment->fid));
}

} // namespace
