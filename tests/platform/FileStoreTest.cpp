/*
 * Tests FileStore's remote names, uploads and assignment lifetimes on the ServiceTest fixture. A
 * name must first be handed to a peer address by Assign, which returns a fid and a count of names;
 * Store accepts bytes only for an assigned name, once, from that address and within the size
 * limit, and Read returns what was stored. The last test ages assignments by editing the database
 * directly, so it depends on the file_assignments table and its assigned column counted in
 * seconds.
 */
#include "tests/platform/ServiceTestKit.h"

#include <filesystem>

using platform::FileStore;
using platform_test::ServiceTest;

namespace {

constexpr const char* kPeer = "127.0.0.1";

class FileStoreTest : public ServiceTest {};

// A remote name is a volume above 0, a comma and lowercase hex, with an optional _N suffix where N
// is 1 or more and becomes the index; path pieces, uppercase, quotes, a short key such as 0163 and
// empty text all parse to nothing.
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

// Assign(2) covers the fid and fid_1; fid_2 is outside the count, a second store to fid is
// refused, an unassigned fid is NotAssigned, and a path-like name is BadName.
TEST_F(FileStoreTest, UploadsGoToAssignedNamesOnlyAndOnce) {
    const auto assignment = m_files.Assign(2, kPeer);
    ASSERT_TRUE(assignment);
    EXPECT_EQ(assignment->count, 2);
    EXPECT_EQ(m_files.Store(assignment->fid, "first", kPeer), FileStore::StoreResult::Stored);
    EXPECT_EQ(m_files.Store(assignment->fid + "_1", "second", kPeer),
              FileStore::StoreResult::Stored);
    EXPECT_EQ(m_files.Store(assignment->fid + "_2", "third", kPeer),
              FileStore::StoreResult::NotAssigned);
    EXPECT_EQ(m_files.Store(assignment->fid, "again", kPeer),
              FileStore::StoreResult::AlreadyStored);
    EXPECT_EQ(m_files.Store("9,ffffffffffff", "x", kPeer), FileStore::StoreResult::NotAssigned);
    EXPECT_EQ(m_files.Store("../../x", "x", kPeer), FileStore::StoreResult::BadName);
    EXPECT_EQ(m_files.Read(assignment->fid), "first");
    EXPECT_EQ(m_files.Read(assignment->fid + "_1"), "second");
    EXPECT_FALSE(m_files.Read(assignment->fid + "_2"));

    // Files are stored under names of the server's own, never the fid.
    for (const auto& entry : std::filesystem::directory_iterator(m_storage.FilesDir())) {
        EXPECT_EQ(entry.path().filename().string().find(','), std::string::npos);
    }
    // Counts of 0 and of one past kMaxAssignCount are refused.
    EXPECT_FALSE(m_files.Assign(0, kPeer));
    EXPECT_FALSE(m_files.Assign(FileStore::kMaxAssignCount + 1, kPeer));
}

TEST_F(FileStoreTest, OversizedFilesAreRefused) {
    const auto assignment = m_files.Assign(1, kPeer);
    ASSERT_TRUE(assignment);
    // A body of kMaxFileBytes + 1 is refused and leaves nothing to read.
    EXPECT_EQ(m_files.Store(assignment->fid, std::string(FileStore::kMaxFileBytes + 1, 'x'), kPeer),
              FileStore::StoreResult::TooLarge);
    EXPECT_FALSE(m_files.Read(assignment->fid));
}

// The upload carries no session: a fid is completed only from the address it
// was given to, an address holds a bounded number of open slots, and
// assignments are cleared after their hour (and free the slots).
TEST_F(FileStoreTest, AssignmentsAreBoundToTheirAddressAndExpire) {
    const auto assignment = m_files.Assign(1, kPeer);
    ASSERT_TRUE(assignment);
    EXPECT_EQ(m_files.Store(assignment->fid, "x", "127.0.0.9"), FileStore::StoreResult::OtherPeer);
    EXPECT_EQ(m_files.Store(assignment->fid, "x", kPeer), FileStore::StoreResult::Stored);

    int open = 1;
    while (m_files.Assign(FileStore::kMaxAssignCount, "127.0.0.2")) {
        open += FileStore::kMaxAssignCount;
    }
    EXPECT_EQ(open - 1, FileStore::kMaxOpenSlotsPerPeer);
    EXPECT_TRUE(m_files.Assign(1, "127.0.0.3")) << "other addresses are not held up";
    const auto late = m_files.Assign(1, "127.0.0.3");
    ASSERT_TRUE(late);

    // An hour later: the assignments go (their slots with them), a fid of
    // that hour can no longer be completed, and stored files stay readable.
    {
        auto& db = m_storage.Db();
        auto lock = db.Lock();
        ASSERT_TRUE(db.Exec("UPDATE file_assignments SET assigned = assigned - 3601"));
    }
    EXPECT_EQ(m_files.Store(late->fid, "x", "127.0.0.3"), FileStore::StoreResult::NotAssigned);
    ASSERT_TRUE(m_files.Assign(FileStore::kMaxAssignCount, "127.0.0.2")) << "slots freed";
    {
        auto& db = m_storage.Db();
        auto lock = db.Lock();
        auto left = db.Prepare("SELECT COUNT(*) FROM file_assignments WHERE assigned < ?1");
        left.Bind(1, platform::NowSeconds() - 3600);
        ASSERT_EQ(left.Next(), platform::SqliteStatement::Step::Row);
        EXPECT_EQ(left.Int(0), 0);
    }
    EXPECT_EQ(m_files.Read(assignment->fid), "x");
}

} // namespace
