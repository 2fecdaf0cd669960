/*
 * Tests UserStore, which keeps the login session as one enciphered XML file holding a single user
 * element. Each setter rewrites the whole file at once. Load reads the file back, and on any
 * failure it resets every member but keeps the path. The tests write with one store and read with
 * a fresh one, which stands for the next start of the program. The StateFileTesting helpers
 * DecipheredText and WriteEnciphered read and write file contents under the store's cipher.
 */
#include "services/UserStore.h"

#include "book/FileAccess.h"
#include "book/LocalCipher.h"
#include "tests/common/TempDir.h"
#include "tests/services/StateFileTesting.h"

#include <functional>
#include <pugixml.hpp>
#include <sys/stat.h>

#include <gtest/gtest.h>

using services::UserStore;
using statetest::DecipheredText;
using statetest::WriteEnciphered;
using testkit::TempDir;

namespace {

// The XML declaration that heads every file the store writes; the expected text in the first test
// is built on it.
const char kDeclaration[] = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"no\"?>\n";

// A session as a login leaves it.
void FillSession(UserStore& store) {
    // Each setter writes the file at once, so ASSERT here checks that every single write
    // succeeded, not just the last.
    ASSERT_TRUE(store.SetAutoLogin(true));
    ASSERT_TRUE(store.SetAccount("10086"));
    ASSERT_TRUE(store.SetToken("tok&en<1>"));
    ASSERT_TRUE(store.SetLoginAccountType(0));
    ASSERT_TRUE(store.SetLoginAccount("+8613800000000"));
    ASSERT_TRUE(store.SetNickname("写书的人"));
    ASSERT_TRUE(store.SetCover("c.png"));
    ASSERT_TRUE(store.SetGender(1));
    ASSERT_TRUE(store.SetState("\"busy\""));
}

void ExpectReset(const UserStore& store) {
    EXPECT_FALSE(store.GetAutoLogin());
    EXPECT_FALSE(store.GetSaveAccount());
    EXPECT_EQ(store.GetAccount(), "");
    EXPECT_EQ(store.GetToken(), "");
    EXPECT_EQ(store.GetLoginAccountType(), 0);
    EXPECT_EQ(store.GetLoginAccount(), "");
    EXPECT_EQ(store.GetNickname(), "");
    EXPECT_EQ(store.GetCover(), "");
    EXPECT_EQ(store.GetGender(), 0);
    EXPECT_EQ(store.GetState(), "");
}

} // namespace

// Runs the same session under both saveaccount settings, because that flag alone decides what the
// file keeps of the login account.
TEST(UserStore, EverySetterWritesTheWholeDocument) {
    for (const bool saveAccount : {true, false}) {
        SCOPED_TRACE(saveAccount ? "save account" : "do not save account");
        TempDir dir;
        UserStore store;
        // The file does not exist yet, so Load fails with the load error, but it still records the
        // path. Every later setter writes there.
        ASSERT_TRUE(store.Load(dir / "user.info").error == "加载用户配置文件失败");
        // Set before FillSession so that each following whole-document write already carries the
        // chosen saveaccount value.
        ASSERT_TRUE(store.SetSaveAccount(saveAccount));
        FillSession(store);

        // With saveaccount false the file gets type -1 and an empty login account, even though
        // FillSession set type 0 and a number.
        const std::string login = saveAccount
                                      ? "loginaccounttype=\"0\" loginaccount=\"+8613800000000\""
                                      : "loginaccounttype=\"-1\" loginaccount=\"\"";
        // The expected text fixes the attribute order and the escaping: & becomes &amp;, < becomes
        // &lt;, > stays as written, and the quotes in state become &quot;.
        EXPECT_EQ(DecipheredText(dir / "user.info"),
                  std::string(kDeclaration) + "<user autologin=\"true\" saveaccount=\"" +
                      (saveAccount ? "true" : "false") +
                      "\" account=\"10086\" token=\"tok&amp;en&lt;1>\" " + login +
                      " nickname=\"写书的人\" cover=\"c.png\" gender=\"1\" "
                      "state=\"&quot;busy&quot;\" />\n");

        // The session keeps its login account; only the file forgets it.
        EXPECT_EQ(store.GetLoginAccount(), "+8613800000000");
        // A second store reading the same file stands for the next start of the program.
        UserStore reloaded;
        ASSERT_TRUE(reloaded.Load(dir / "user.info")) << reloaded.Load(dir / "user.info").error;
        EXPECT_EQ(reloaded.GetLoginAccount(), saveAccount ? "+8613800000000" : "");
        EXPECT_EQ(reloaded.GetLoginAccountType(), saveAccount ? 0 : -1);
        EXPECT_TRUE(reloaded.GetAutoLogin());
        EXPECT_EQ(reloaded.GetSaveAccount(), saveAccount);
        EXPECT_EQ(reloaded.GetAccount(), "10086");
        EXPECT_EQ(reloaded.GetToken(), "tok&en<1>");
        EXPECT_EQ(reloaded.GetNickname(), "写书的人");
        EXPECT_EQ(reloaded.GetCover(), "c.png");
        EXPECT_EQ(reloaded.GetGender(), 1);
        EXPECT_EQ(reloaded.GetState(), "\"busy\"");
    }
}

// A login reply's nickname or state cut inside a character (or any other
// bytes the reader refuses) must not make the file unreadable at the next
// start: the remembered account, token and auto-login would be lost with it.
TEST(UserStore, ValuesThatAreNotUtf8NeverMakeTheFileUnreadable) {
    // Each case pairs what is written with the nickname the next start should read back. A broken
    // sequence does not have to come back byte for byte; only the file has to stay loadable.
    const struct {
        const char* name;
        std::string nickname;
        std::string state;
        std::string nicknameRead; // what the next start reads back
    } cases[] = {
        {"cut after one byte of three", "写书\xE7", "ok", "写书\xEF\xBF\xBD"},
        {"cut after two bytes of three", "写书\xE7\x9A", "ok", "写书\xEF\xBF\xBD\xEF\xBF\xBD"},
        {"stray continuation bytes", "\x80\xBF人", "ok", "\xEF\xBF\xBD\xEF\xBF\xBD人"},
        {"invalid lead byte",
         "a\xFF"
         "b",
         "ok",
         "a\xEF\xBF\xBD"
         "b"},
        {"control characters", "a\x01\x1F", "\x02", "a\x01\x1F"},
        {"state cut too", "写书的人", "正常\xE4\xB8", "写书的人"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        UserStore store;
        // The result is ignored: the file is missing, and this call only sets the path the setters
        // write to.
        store.Load(dir / "user.info");
        ASSERT_TRUE(store.SetSaveAccount(true));
        // SetSession writes all of these session fields in one call, so the odd bytes reach the
        // file together with the account and token they must not spoil.
        UserStore::StoredSession session;
        session.account = "10086";
        session.token = "token";
        session.loginAccountType = 0;
        session.loginAccount = "+8613800000000";
        session.nickname = c.nickname;
        session.state = c.state;
        ASSERT_TRUE(store.SetSession(session));
        ASSERT_TRUE(store.SetAutoLogin(true));

        UserStore next;
        // The account, token, login account and auto-login checked below are what a file the
        // reader refused would have lost.
        const core::ServiceResult loaded = next.Load(dir / "user.info");
        ASSERT_TRUE(loaded) << loaded.error;
        EXPECT_EQ(next.GetAccount(), "10086");
        EXPECT_EQ(next.GetToken(), "token");
        EXPECT_EQ(next.GetLoginAccount(), "+8613800000000");
        EXPECT_TRUE(next.GetAutoLogin());
        EXPECT_EQ(next.GetNickname(), c.nicknameRead);
    }
}

TEST(UserStore, FileIsReadableByItsOwnerOnly) {
    TempDir dir;
    // An older file with looser permissions already sits at the path, so the test shows that
    // saving tightens the mode rather than only creating new files with 0600.
    testkit::WriteText(dir / "user.info", "older file, other mode");
    ::chmod((dir / "user.info").c_str(), 0644);
    UserStore store;
    store.Load(dir / "user.info");
    // Any setter triggers the rewrite. The token is the value that makes the file worth hiding.
    ASSERT_TRUE(store.SetToken("secret"));
    struct stat info {};
    ASSERT_EQ(::stat((dir / "user.info").c_str(), &info), 0);
    // Masking with 0777 keeps only the permission bits. The file type bits in st_mode would
    // otherwise spoil the comparison.
    EXPECT_EQ(info.st_mode & 0777, 0600u);
}

TEST(UserStore, LoadFailuresResetTheMembers) {
    TempDir dir;
    const std::string good = "<user autologin=\"true\" account=\"a\" gender=\"2\"/>";
    // Enciphered under some other key: deciphers to noise.
    std::string foreign = good;
    // Pads with zero bytes up to a whole number of 8-byte Blowfish blocks, for example a length of
    // 47 becomes (47+7)/8*8 = 48, so the buffer can be enciphered in place.
    foreign.resize((foreign.size() + 7) / 8 * 8, '\0');
    auto* raw = reinterpret_cast<unsigned char*>(foreign.data());
    ASSERT_TRUE(book::BlowfishEcb("another key entirely", raw, raw, foreign.size(), true));
    std::string plainWholeBlocks = "<user account=\"plain\" autologin=\"true\"/>";
    // Padding to 48 bytes gives plain text of a whole number of blocks. Together with the ragged
    // case it covers plain text of both kinds of length.
    plainWholeBlocks.resize(48, ' ');
    const std::string broken = "<user autologin=\"true\" account=";
    pugi::xml_document parser;
    // The expected error for broken XML is pugixml's own description of this parse failure, so the
    // store must pass the parser's message through.
    const std::string brokenText = parser.load_string(broken.c_str()).description();

    const struct {
        const char* what;
        std::function<void(const std::filesystem::path&)> make;
        std::string error;
    } cases[] = {
        {"missing", [](const auto&) {}, "加载用户配置文件失败"},
        {"a folder", [](const auto& p) { std::filesystem::create_directory(p); },
         "加载用户配置文件失败"},
        {"empty", [](const auto& p) { testkit::WriteText(p, ""); }, "解析用户配置文件失败"},
        {"plain, ragged", [&](const auto& p) { testkit::WriteText(p, good); },
         "解析用户配置文件失败"},
        {"plain, whole blocks", [&](const auto& p) { testkit::WriteText(p, plainWholeBlocks); },
         "解析用户配置文件失败"},
        {"other key", [&](const auto& p) { testkit::WriteText(p, foreign); },
         "解析用户配置文件失败"},
        {"broken XML", [&](const auto& p) { ASSERT_TRUE(WriteEnciphered(p, broken)); }, brokenText},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto path = dir / (std::string(c.what) + ".info");
        c.make(path);
        UserStore store;
        // Loading a good file first fills the members, so the reset checked after the failing Load
        // is shown, not just default values left standing.
        ASSERT_TRUE(WriteEnciphered(dir / "good.info", good));
        ASSERT_TRUE(store.Load(dir / "good.info"));
        ASSERT_EQ(store.GetAccount(), "a");

        const auto result = store.Load(path);
        EXPECT_FALSE(result.ok);
        EXPECT_EQ(result.error, c.error);
        // Even a failed Load switches the store to the new path, so later setters write to the
        // file that failed to load.
        EXPECT_EQ(store.GetPath(), path);
        ExpectReset(store);
    }
}

// Every case must load successfully: the wrong root element, missing attributes and unparsable
// values all fall back to defaults instead of failing.
TEST(UserStore, DocumentsWithoutUserOrAttributesReadAsDefaults) {
    TempDir dir;
    const struct {
        const char* text;
        const char* account;
        bool autoLogin;
        int gender;
    } cases[] = {
        {"<config account=\"x\"/>", "", false, 0},
        {"<user/>", "", false, 0},
        {"<user account=\"x\" autologin=\"true\" gender=\"2\"/>", "x", true, 2},
        {"<?xml version=\"1.0\"?><user gender=\"two\" autologin=\"yes\"/>", "", true, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        ASSERT_TRUE(WriteEnciphered(dir / "user.info", c.text));
        UserStore store;
        const auto result = store.Load(dir / "user.info");
        EXPECT_TRUE(result.ok) << result.error;
        EXPECT_EQ(store.GetAccount(), c.account);
        EXPECT_EQ(store.GetAutoLogin(), c.autoLogin);
        EXPECT_EQ(store.GetGender(), c.gender);
        EXPECT_EQ(store.GetToken(), "");
    }
}

// A failed save leaves the new value in memory. Only the file misses it.
TEST(UserStore, SaveFailuresKeepTheValueInMemory) {
    TempDir dir;
    // A regular file is put where a folder is expected, so no path below it can be created or
    // written.
    testkit::WriteText(dir / "file", "a file, not a folder");
    UserStore unset;
    // A store that has never been given a path returns this error, with an empty path after the
    // equals sign, and still keeps the value.
    EXPECT_EQ(unset.SetToken("t").error, "没有设置保存路径 Path=");
    EXPECT_EQ(unset.GetToken(), "t");

    UserStore store;
    const auto path = dir / "file" / "user.info";
    store.Load(path);
    const auto result = store.SetAccount("10086");
    EXPECT_FALSE(result.ok);
    // The error names the full path that could not be written.
    EXPECT_EQ(result.error, "保存配置文件失败，请确认路径具有可写权限 Path=" + path.string());
    EXPECT_EQ(store.GetAccount(), "10086");
}
