// The services object against a real yarnly-local with its login and main
// servers: logins by password and by saved token, registration with a verify
// code, password change and reset, profile changes, the cloud configuration
// with its stamps, book content keys and the forbidden-word archive.

#include "protocol/ResultText.h"
#include "services/CAppService.h"
#include "support/network/ErrorCodes.h"
#include "tests/common/PlatformTest.h"
#include "tests/services/AppHarness.h"

#include <rapidjson/document.h>

#include <gtest/gtest.h>

namespace {

using services::CAppService;
using servicestest::AppHarness;
using servicestest::RecordingSink;
using testkit::PlatformFixture;
using Shown = RecordingSink::Shown;

using servicestest::kErrorIcon;

// A refusal: the reply's text is shown by its handler, and the call fails
// with the network library's text for a refused reply.
std::string Refused() {
    return network::GetErrorMsg(network::kRejected);
}

class Accounts : public testkit::PlatformTest {
protected:
    void SetUp() override {
        harness = std::make_unique<AppHarness>(servicestest::EntriesFor(P()));
        ASSERT_TRUE(harness->Start());
        ASSERT_TRUE(harness->registry.RefreshAll());
        harness->app.SetLogoutListener([this] { ++logouts; });
    }

    CAppService& App() { return harness->app; }
    std::vector<Shown> TakeShown() { return harness->sink.Take(); }

    // The verify code the platform "sent" to a phone.
    static std::uint32_t PendingCode(const std::string& phone, int purpose) {
        const auto reply = P().AdminGet("/admin/verifycode",
                                        {{"phone", phone}, {"purpose", std::to_string(purpose)}});
        rapidjson::Document document;
        document.Parse(reply.body.c_str());
        EXPECT_TRUE(document.IsObject() && document.HasMember("code")) << reply.body;
        return document.IsObject() && document.HasMember("code")
                   ? static_cast<std::uint32_t>(document["code"].GetInt64())
                   : 0;
    }
    static void MakeAccount(const std::string& phone, const std::string& password) {
        ASSERT_EQ(P().AdminPost("/admin/account",
                                {{"account", phone}, {"password", password}, {"nickname", "作者"}})
                      .status,
                  200);
    }
    // The store as a fresh run would read it from the data folder.
    services::UserStore FileStore() {
        services::UserStore store;
        EXPECT_TRUE(store.Load(harness->DataFolder() / "user.info"));
        return store;
    }

    std::unique_ptr<AppHarness> harness;
    int logouts = 0;
};

TEST_F(Accounts, PasswordLoginThenSavedTokenAndLogoutResetsTheStore) {
    const std::string account = P().DemoAccount();
    const core::ServiceResult first = App().Login(account, P().DemoPassword(), false);
    ASSERT_TRUE(first) << first.error;
    ASSERT_TRUE(App().IsLoggedIn());
    const SessionInfo session = App().Session();
    EXPECT_EQ(session.account, account);
    EXPECT_EQ(session.loginAccount, account);
    EXPECT_EQ(session.loginAccountType, 0);
    EXPECT_EQ(session.token.size(), 32u);
    EXPECT_EQ(App().User()->account, account);
    EXPECT_TRUE(TakeShown().empty());
    // The login dialog hands over its flags; the file then remembers all.
    ASSERT_TRUE(App().SetStoredFlags(true, true));
    services::UserStore stored = FileStore();
    EXPECT_EQ(stored.GetAccount(), account);
    EXPECT_EQ(stored.GetToken(), session.token);
    EXPECT_EQ(stored.GetLoginAccount(), account);
    EXPECT_EQ(stored.GetLoginAccountType(), 0);
    EXPECT_TRUE(stored.GetAutoLogin());

    // The automatic login of the next start: the saved token.
    ASSERT_TRUE(App().Login(stored.GetLoginAccount(), stored.GetToken(), true));
    EXPECT_EQ(logouts, 1); // the token login logged the first session out
    EXPECT_EQ(App().Session().token, session.token);
    EXPECT_EQ(FileStore().GetToken(), session.token);

    ASSERT_TRUE(App().Logout());
    EXPECT_FALSE(App().IsLoggedIn());
    EXPECT_EQ(logouts, 2);
    ASSERT_TRUE(App().Logout()); // nobody left: no second notice
    EXPECT_EQ(logouts, 2);
    stored = FileStore();
    EXPECT_FALSE(stored.GetAutoLogin());
    EXPECT_TRUE(stored.GetSaveAccount());
    EXPECT_EQ(stored.GetAccount(), "");
    EXPECT_EQ(stored.GetToken(), "");
    // The author asked to be remembered: the next login dialog shows the
    // account.
    EXPECT_EQ(stored.GetLoginAccount(), account);
    EXPECT_EQ(stored.GetLoginAccountType(), 0);
    EXPECT_EQ(stored.GetGender(), 2);

    // Not remembered: the logout forgets the account too.
    ASSERT_TRUE(App().Login(account, P().DemoPassword(), false));
    ASSERT_TRUE(App().SetStoredFlags(false, false));
    ASSERT_TRUE(App().Logout());
    stored = FileStore();
    EXPECT_EQ(stored.GetLoginAccount(), "");
    EXPECT_EQ(stored.GetLoginAccountType(), -1);
    EXPECT_TRUE(stored.GetSaveAccount());
}

TEST_F(Accounts, RefusedLoginsShowTheServersTextAndLeaveNobodyLoggedIn) {
    struct Case {
        const char* name;
        std::string account;
        std::string secret;
        bool token;
        int code;
    };
    const Case kCases[] = {
        {"WrongPassword", P().DemoAccount(), "not the password", false, 10002},
        {"NoSuchAccount", "+8613911110000", "whatever", false, 10001},
        {"RejectedToken", P().DemoAccount(), "0123456789abcdef0123456789abcdef", true, 10004},
    };
    for (const Case& c : kCases) {
        ASSERT_TRUE(App().Login(P().DemoAccount(), P().DemoPassword(), false)) << c.name;
        const core::ServiceResult result = App().Login(c.account, c.secret, c.token);
        EXPECT_FALSE(result.ok) << c.name;
        EXPECT_EQ(result.error, Refused()) << c.name;
        EXPECT_EQ(TakeShown(), (std::vector<Shown>{{GetResultText(c.code), kErrorIcon}})) << c.name;
        EXPECT_FALSE(App().IsLoggedIn()) << c.name;
        EXPECT_EQ(harness->registry.FailureCount(0), 0) << c.name; // the server answered
    }
}

TEST_F(Accounts, RegistrationWithAVerifyCodeAndTheWaitCode) {
    const std::string phone = "+8613912340001";
    int wait = -1;
    ASSERT_TRUE(App().RequestVerifyCode(phone, 0, wait));
    EXPECT_EQ(wait, 60);
    // Asking again at once: the server answers with the time left.
    wait = -1;
    ASSERT_TRUE(App().RequestVerifyCode(phone, 0, wait));
    EXPECT_GT(wait, 0);
    EXPECT_LE(wait, 60);
    EXPECT_TRUE(TakeShown().empty());
    const std::uint32_t code = PendingCode(phone, 0);

    services::Registration registration;
    registration.account = phone;
    registration.password = "secret-1";
    registration.nickname = "新作者";
    registration.verifyCode = code == 999999 ? 100000 : code + 1; // wrong
    const core::ServiceResult wrong = App().Register(registration);
    EXPECT_FALSE(wrong.ok);
    EXPECT_EQ(wrong.error, Refused());
    EXPECT_EQ(TakeShown(),
              (std::vector<Shown>{{GetResultText(10111), kErrorIcon}, {Refused(), kErrorIcon}}));
    EXPECT_FALSE(App().IsLoggedIn());

    registration.verifyCode = code;
    registration.autoLogin = true;
    registration.saveAccount = true;
    const core::ServiceResult made = App().Register(registration);
    ASSERT_TRUE(made) << made.error;
    ASSERT_TRUE(App().IsLoggedIn());
    EXPECT_EQ(App().Session().loginAccount, phone);
    EXPECT_EQ(App().Session().loginAccountType, 0);
    EXPECT_EQ(App().Session().token.size(), 32u);
    EXPECT_EQ(App().User()->nickname, "新作者");
    const services::UserStore stored = FileStore();
    EXPECT_TRUE(stored.GetAutoLogin());
    EXPECT_TRUE(stored.GetSaveAccount());
    EXPECT_EQ(stored.GetLoginAccount(), phone);
    EXPECT_EQ(stored.GetToken(), App().Session().token);
    EXPECT_EQ(stored.GetNickname(), "新作者");

    // The new account logs in; its phone cannot be registered again.
    ASSERT_TRUE(App().Login(phone, "secret-1", false));
    wait = -1;
    const core::ServiceResult again = App().RequestVerifyCode(phone, 0, wait);
    EXPECT_FALSE(again.ok);
    EXPECT_EQ(again.error, ""); // shown by the reply's handler
    EXPECT_EQ(wait, 0);
    EXPECT_EQ(TakeShown(), (std::vector<Shown>{{GetResultText(10112), kErrorIcon}}));
}

TEST_F(Accounts, PasswordChangeAndResetByPhone) {
    const std::string phone = "+8613912340002";
    MakeAccount(phone, "old-password");
    ASSERT_TRUE(App().Login(phone, "old-password", false));

    const core::ServiceResult wrongOld =
        App().ModifyPassword(false, "", "not-it", "new-password", 0);
    EXPECT_FALSE(wrongOld.ok);
    EXPECT_EQ(wrongOld.error, Refused());
    EXPECT_EQ(TakeShown(), (std::vector<Shown>{{GetResultText(10116), kErrorIcon}}));

    ASSERT_TRUE(App().ModifyPassword(false, "", "old-password", "new-password", 0));
    EXPECT_FALSE(App().Login(phone, "old-password", false).ok);
    TakeShown();
    ASSERT_TRUE(App().Login(phone, "new-password", false));

    // Forgotten: a reset with a verify code, logged out.
    ASSERT_TRUE(App().Logout());
    int wait = 0;
    ASSERT_TRUE(App().RequestVerifyCode(phone, 1, wait));
    EXPECT_EQ(wait, 60);
    const std::uint32_t code = PendingCode(phone, 1);
    ASSERT_TRUE(App().ModifyPassword(true, phone, "", "third-password", code));
    ASSERT_TRUE(App().Login(phone, "third-password", false));
    EXPECT_FALSE(App().Login(phone, "new-password", false).ok);
    TakeShown();

    // A reset for a phone without an account is refused.
    const core::ServiceResult unknown = App().RequestVerifyCode("+8613912349999", 1, wait);
    EXPECT_FALSE(unknown.ok);
    EXPECT_EQ(TakeShown(), (std::vector<Shown>{{GetResultText(10113), kErrorIcon}}));
}

TEST_F(Accounts, ProfileChangesReachTheServer) {
    const std::string phone = "+8613912340003";
    MakeAccount(phone, "pw");
    ASSERT_TRUE(App().Login(phone, "pw", false));
    ASSERT_TRUE(App().SetUserNickname("新笔名"));
    ASSERT_TRUE(App().SetUserCover("3,0a1b2c3d"));
    ASSERT_TRUE(App().SetUserState("连载中"));
    ASSERT_TRUE(App().SetUserGender(258)); // one byte: 2
    const UserProfile expected{App().Session().account, "新笔名", "3,0a1b2c3d", 2, "连载中"};
    EXPECT_EQ(*App().User(), expected);
    EXPECT_TRUE(TakeShown().empty());

    // The next login brings the same profile from the server.
    ASSERT_TRUE(App().Login(phone, "pw", false));
    EXPECT_EQ(*App().User(), expected);
}

TEST_F(Accounts, CloudConfigurationKeepsACopyWithTheSameStamp) {
    ASSERT_TRUE(App().Login(P().DemoAccount(), P().DemoPassword(), false));
    auto setConfig = [](const std::string& name, const std::string& content) {
        const auto reply = P().AdminPost("/admin/config", {{"name", name}, {"content", content}});
        rapidjson::Document document;
        document.Parse(reply.body.c_str());
        EXPECT_TRUE(document.IsObject() && document.HasMember("stamp")) << reply.body;
        return document["stamp"].GetInt64();
    };

    // A save configuration with a member of the wrong kind reads as all off.
    setConfig("save_book_cfg", R"({"compress":true,"encrypt":1,"policy":1})");
    EXPECT_EQ(App().GetSaveBookConfig(10000), services::SaveBookConfig{});
    setConfig("save_book_cfg", R"({"compress":true,"encrypt":true,"policy":258})");
    // Held entries are not fetched again by the getter; the timer's refresh
    // brings the new copy.
    EXPECT_EQ(App().GetSaveBookConfig(10000), services::SaveBookConfig{});
    ASSERT_TRUE(App().RequestCloudConfig());
    EXPECT_EQ(App().GetSaveBookConfig(10000), (services::SaveBookConfig{true, true, 2}));

    // Intervals: an entry with only the kept count leaves the intervals.
    const std::int64_t first =
        setConfig("savebook_interval", "<savebook interval=\"5\"/><deletebook interval=\"3\"/>"
                                       "<deleteokbook count=\"9\"/>");
    ASSERT_TRUE(App().GetSaveBookInterval());
    EXPECT_EQ(App().SaveIntervals(), (services::SaveBookIntervals{5, 3, 9}));
    setConfig("savebook_interval", "<deleteokbook count=\"50\"/>");
    ASSERT_TRUE(App().RequestGetCloudConfig(first, "savebook_interval", false, 10000));
    ASSERT_TRUE(App().GetSaveBookInterval());
    EXPECT_EQ(App().SaveIntervals(), (services::SaveBookIntervals{5, 3, 50}));

    // Same stamp: the held copy stays, whatever the reply carries.
    const std::int64_t review =
        setConfig("review_book_cfg", "<review_short charactercount=\"8000\" selectcount=\"40\"/>");
    App().State().StoreCloudConfig(
        {"review_book_cfg", "<review_short charactercount=\"1\" selectcount=\"2\"/>", review});
    ASSERT_TRUE(App().RequestGetCloudConfig(review, "review_book_cfg", false, 10000));
    EXPECT_EQ(App().GetConfig("review_book_cfg")->content,
              "<review_short charactercount=\"1\" selectcount=\"2\"/>");
    ASSERT_TRUE(App().GetReviewConfig());
    EXPECT_EQ(App().CloudReviewLimits().reviewShort, (services::ReviewLimit{1, 2}));
    // A newer stamp replaces it.
    const std::int64_t newer =
        setConfig("review_book_cfg", "<review_short charactercount=\"8000\" selectcount=\"40\"/>");
    ASSERT_TRUE(App().RequestGetCloudConfig(review, "review_book_cfg", false, 10000));
    EXPECT_EQ(App().GetConfig("review_book_cfg")->stamp, newer);
    ASSERT_TRUE(App().GetReviewConfig());
    EXPECT_TRUE(App().HasCloudReviewLimits());
    EXPECT_EQ(App().CloudReviewLimits().reviewShort, (services::ReviewLimit{8000, 40}));

    // A configuration the server does not have: silent failure, not held.
    EXPECT_FALSE(App().RequestGetCloudConfig(-1, "no_such_cfg", true, 10000).ok);
    EXPECT_FALSE(App().GetConfig("no_such_cfg"));
    EXPECT_TRUE(TakeShown().empty());
}

TEST_F(Accounts, ContentKeysAreIssuedAndFetchedAgain) {
    ASSERT_TRUE(App().Login(P().DemoAccount(), P().DemoPassword(), false));
    std::int64_t cryptoId = -1;
    std::string key;
    ASSERT_TRUE(App().RequestNewCryptoKey(cryptoId, key, 10000));
    EXPECT_GE(cryptoId, 0);
    EXPECT_FALSE(key.empty());
    std::string again;
    ASSERT_TRUE(App().RequestGetCryptoKey(cryptoId, again, 10000));
    EXPECT_EQ(again, key);
    std::int64_t secondId = -1;
    std::string second;
    ASSERT_TRUE(App().RequestNewCryptoKey(secondId, second, 10000));
    EXPECT_NE(secondId, cryptoId);

    // An unknown id is refused silently and gives no key.
    std::string none = "stale";
    const core::ServiceResult refused = App().RequestGetCryptoKey(secondId + 1000, none, 10000);
    EXPECT_FALSE(refused.ok);
    EXPECT_EQ(refused.error, Refused());
    EXPECT_EQ(none, "");
    EXPECT_TRUE(TakeShown().empty());
}

TEST_F(Accounts, ForbiddenWordsComeFromTheCloudArchiveOnceDownloaded) {
    harness.reset();
    harness = std::make_unique<AppHarness>([] {
        auto entries = servicestest::EntriesFor(P());
        entries["illegal.txt"] = "词\n本地词";
        entries["author_illegal.txt"] = "笔名\n本地笔名";
        return entries;
    }());
    ASSERT_TRUE(harness->Start());
    ASSERT_TRUE(harness->registry.RefreshAll());
    ASSERT_TRUE(App().Login(P().DemoAccount(), P().DemoPassword(), false));
    ASSERT_EQ(P().AdminPost("/admin/config/illegal",
                            {{"words", "词\t级别\n赌博\t1\n毒品\t2"}, {"pennames", "笔名\n编辑部"}})
                  .status,
              200);
    // The archive comes late, so the lists are still empty for a while.
    ASSERT_EQ(P().AdminPost("/admin/fault", {{"service", "file"}, {"delay_ms", "700"}}).status,
              200);
    ASSERT_TRUE(App().GetIllegalConfig());
    EXPECT_TRUE(App().GetIllegalWords().empty());
    const std::string fid = App().GetConfig("illegal_book_cfg")->content;
    ASSERT_TRUE(servicestest::WaitUntil(
        [&] { return harness->files.GetStatus(fid, 0) == web::kDownloadCached; }));
    EXPECT_EQ(App().GetIllegalWords(), (std::vector<std::string>{"赌博", "毒品"}));
    EXPECT_EQ(App().GetIllegalPenNames(), (std::vector<std::string>{"编辑部"}));
    EXPECT_TRUE(App().GetIllegalConfig()); // cached: settled, nothing queued again
}

TEST_F(Accounts, ForbiddenWordsFallBackToTheArchiveInTheProgramWhenTheDownloadFails) {
    harness.reset();
    harness = std::make_unique<AppHarness>([] {
        auto entries = servicestest::EntriesFor(P());
        entries["illegal.txt"] = "词\n本地词";
        return entries;
    }());
    ASSERT_TRUE(harness->Start());
    ASSERT_TRUE(harness->registry.RefreshAll());
    ASSERT_TRUE(App().Login(P().DemoAccount(), P().DemoPassword(), false));
    ASSERT_EQ(P().AdminPost("/admin/config/illegal", {{"words", "词\n云端词"}}).status, 200);
    ASSERT_EQ(P().AdminPost("/admin/fault", {{"service", "file"}, {"result_code", "500"}}).status,
              200);
    ASSERT_TRUE(App().GetIllegalConfig());
    const std::string fid = App().GetConfig("illegal_book_cfg")->content;
    ASSERT_TRUE(servicestest::WaitUntil(
        [&] { return harness->files.GetStatus(fid, 0) == web::kDownloadFailed; }));
    EXPECT_EQ(App().GetIllegalWords(), (std::vector<std::string>{"本地词"}));
}

} // namespace
