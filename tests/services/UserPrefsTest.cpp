/*
 * Tests UserPrefs: how an account becomes a file name, how the preview flag is saved to and read
 * back from an enciphered file in a temporary folder, what a load does to the flag it already
 * holds, and when Save or Load refuses. Files are written and read back through the
 * StateFileTesting helpers, so each test checks the bytes as the program writes them.
 */
#include "services/UserPrefs.h"

#include "tests/common/TempDir.h"
#include "tests/services/StateFileTesting.h"

#include <gtest/gtest.h>

using services::UserPrefs;
using statetest::DecipheredText;
using statetest::WriteEnciphered;
using testkit::TempDir;

// Names escape '/' as %2F, '%' itself as %25 and a NUL byte as %00, so "../../etc/passwd" stays a
// single name inside the folder, "a%2Fb" cannot meet an escaped slash, and letter case is kept.
TEST(UserPrefs, FileNamesKeepAccountsApartAndInsideTheDataFolder) {
    const struct {
        std::string account;
        const char* name;
    } cases[] = {
        {"+8613800000000", "user_+8613800000000.cfg"},
        {"Writer", "user_Writer.cfg"},
        {"writer", "user_writer.cfg"},
        {"作者", "user_作者.cfg"},
        {"../../etc/passwd", "user_..%2F..%2Fetc%2Fpasswd.cfg"},
        {"a%2Fb", "user_a%252Fb.cfg"},
        {std::string("a\0b", 3), "user_a%00b.cfg"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(UserPrefs::FileNameFor(c.account), c.name) << c.account;
    }
}

// The account "../writer" is saved under its escaped name with the exact XML checked, a new
// instance reads the flag back, and "writer" maps to another file that does not exist.
TEST(UserPrefs, SavedFlagComesBackForTheSameAccountOnly) {
    TempDir dir;
    UserPrefs prefs(dir.Path());
    ASSERT_TRUE(prefs.Load("../writer"));
    prefs.SetPreviewShown(true);
    ASSERT_TRUE(prefs.Save());
    EXPECT_EQ(DecipheredText(dir / "user_..%2Fwriter.cfg"),
              "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"no\"?>\n"
              "<cfg preview=\"true\" />\n");

    UserPrefs again(dir.Path());
    ASSERT_TRUE(again.Load("../writer"));
    EXPECT_TRUE(again.GetPreviewShown());

    UserPrefs other(dir.Path());
    ASSERT_TRUE(other.Load("writer")) << "a missing file is no error";
    EXPECT_FALSE(other.GetPreviewShown());
}

// The flag is set true before each Load: a missing file keeps it, a readable file sets it from the
// attribute (false when absent), and a file that does not decipher or parse fails and keeps it.
TEST(UserPrefs, LoadingKeepsOrSetsTheFlag) {
    const struct {
        const char* what;
        const char* enciphered; // null: write `raw` instead
        const char* raw;        // null with enciphered null: no file
        bool loads;
        bool shown; // the flag starts true
    } cases[] = {
        {"no file", nullptr, nullptr, true, true},
        {"preview false", "<cfg preview=\"false\"/>", nullptr, true, false},
        {"no preview attribute", "<cfg/>", nullptr, true, false},
        {"not enciphered", nullptr, "<cfg preview=\"false\"/>", false, true},
        {"broken XML", "<cfg preview=", nullptr, false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        if (c.enciphered != nullptr) {
            ASSERT_TRUE(WriteEnciphered(dir / "user_w.cfg", c.enciphered));
        } else if (c.raw != nullptr) {
            testkit::WriteText(dir / "user_w.cfg", c.raw);
        }
        UserPrefs prefs(dir.Path());
        prefs.SetPreviewShown(true);
        EXPECT_EQ(prefs.Load("w"), c.loads);
        EXPECT_EQ(prefs.GetPreviewShown(), c.shown);
    }
}

// An empty account makes both Save and Load fail; a folder path that is really a file lets Load
// succeed with nothing to read, but Save fails.
TEST(UserPrefs, SaveNeedsAnAccountAndAWritableFolder) {
    TempDir dir;
    UserPrefs none(dir.Path());
    EXPECT_FALSE(none.Save());
    EXPECT_FALSE(none.Load(""));

    testkit::WriteText(dir / "file", "not a folder");
    UserPrefs blocked(dir / "file");
    EXPECT_TRUE(blocked.Load("w")) << "no file there, nothing to read";
    EXPECT_FALSE(blocked.Save());
}
