// The services object without the binary servers: how it starts, what every
// operation does when its server is unknown, how binary failures drive the
// registry's refresh, and the WeChat login over HTTP (against yarnly-local's
// stand-in pages and against web servers that answer badly).

#include "protocol/ResultText.h"
#include "services/CAppService.h"
#include "services/StateFile.h"
#include "support/network/ErrorCodes.h"
#include "tests/services/AppHarness.h"

#include <ostream>
#include <regex>

#include <gtest/gtest.h>

namespace {

using services::CAppService;
using servicestest::AppHarness;
using servicestest::FakeHttpServer;
using servicestest::RecordingSink;
using Shown = RecordingSink::Shown;

using servicestest::kErrorIcon;

// An archive with no server configuration: the registry stays empty.
std::map<std::string, std::string> NoPlatform() {
    // Each harness writes this single entry to its own resource.zip. The map has no illegal.txt,
    // so the forbidden-word test that needs archive lists passes its own entries instead.
    return {{"readme.txt", "no platform"}};
}

// StartServices takes the version text, channel and version number that the harness passes, and
// the getters return them unchanged. The test checks these together with the files and the
// registry that the start reads.
TEST(AppServiceStart, PreparesTheDataFolderAndReadsTheArchive) {
    // The second gate is a backup. The gate check below shows that the registry keeps the
    // archive's order, with the primary gate first and the backup after it.
    AppHarness harness(servicestest::PlatformEntries({"gate.host", 27100}, {"notice.host", 27106},
                                                     "pem", network::GateAddress{"backup", 2}));
    // A session remembered by an earlier run.
    std::filesystem::create_directories(harness.DataFolder());
    {
        // Load's result is not checked because user.info does not exist yet; only the two setters
        // must succeed. The store is built before the harness starts, so Start has to find the
        // account in the data folder.
        services::UserStore earlier;
        earlier.Load(harness.DataFolder() / "user.info");
        // The block scope destroys this store before Start runs. The remembered account and the
        // auto-login flag can therefore reach the services object only through user.info.
        ASSERT_TRUE(earlier.SetAccount("+8613800138000"));
        ASSERT_TRUE(earlier.SetAutoLogin(true));
    }

    ASSERT_TRUE(harness.Start());
    EXPECT_EQ(harness.app.VersionText(), "1.0.0.118");
    EXPECT_EQ(harness.app.Channel(), "v_ovad");
    EXPECT_EQ(harness.app.VersionNumber(), 100118);
    // di.info exists only after Start, and the device code read from the services object must not
    // be empty.
    EXPECT_TRUE(std::filesystem::exists(harness.DataFolder() / "di.info"));
    EXPECT_FALSE(harness.app.Device().GetDeviceCode().empty());
    EXPECT_EQ(harness.app.StoredUser().GetAccount(), "+8613800138000");
    EXPECT_TRUE(harness.app.StoredUser().GetAutoLogin());
    EXPECT_FALSE(harness.app.IsLoggedIn()); // remembered is not logged in
    EXPECT_EQ(harness.registry.Gates(),
              (std::vector<network::GateAddress>{{"gate.host", 27100}, {"backup", 2}}));
    EXPECT_EQ(harness.registry.AnnouncementAddress(), (network::GateAddress{"notice.host", 27106}));
    EXPECT_TRUE(harness.sink.Take().empty());

    // The file manager runs: with no file server a download ends at once.
    ASSERT_TRUE(harness.files.Enqueue("3,ab", 0));
    // WaitUntil is needed because the status comes from the file manager's threads, not from
    // Enqueue itself. The no-server status shows that the manager looked for a file server and
    // found none.
    EXPECT_TRUE(servicestest::WaitUntil(
        [&] { return harness.files.GetStatus("3,ab", 0) == web::kDownloadNoServer; }));
}

// Only one services object at a time can hold the reply handlers. A second object's Start fails
// while the first one is alive. It succeeds once the first is destroyed and gives the handlers up.
TEST(AppServiceStart, OneServicesObjectHoldsTheReplyHandlers) {
    auto first = std::make_unique<AppHarness>(NoPlatform());
    ASSERT_TRUE(first->Start());
    ASSERT_TRUE(first->Start()); // starting again keeps its own handlers
    AppHarness second(NoPlatform());
    EXPECT_FALSE(second.Start());
    // The harness destroys its services object before its file manager, so resetting the first
    // harness frees the handlers before the second starts again.
    first.reset();
    EXPECT_TRUE(second.Start());
}

TEST(AppServiceStart, AnUnreadableUserFileStartsLoggedOutWithNothingRemembered) {
    AppHarness harness(NoPlatform());
    std::filesystem::create_directories(harness.DataFolder());
    // The text is written unenciphered, so the store cannot read it. Start still succeeds and
    // treats the user store as empty instead of failing.
    testkit::WriteText(harness.DataFolder() / "user.info", "plain text, not enciphered");
    ASSERT_TRUE(harness.Start());
    EXPECT_FALSE(harness.app.IsLoggedIn());
    EXPECT_EQ(harness.app.StoredUser().GetAccount(), "");
    // NoPlatform also leaves the gate list empty, so no automatic login could reach a server even
    // with an account remembered.
    EXPECT_TRUE(harness.registry.Gates().empty());
}

// Each row names an operation that is tried with no server of its type. It gives the expected
// error text, whether that text also reaches the message sink, and which server type's failure
// counter should reach one.
struct MissingCase {
    const char* name;
    std::function<core::ServiceResult(CAppService&)> operation;
    std::string text;
    bool shown;
    int countedType; // -1: nothing counted
};

// Test names show the case name, not the bytes.
void PrintTo(const MissingCase& c, std::ostream* out) {
    *out << c.name;
}

class MissingServer : public ::testing::TestWithParam<MissingCase> {};

// Each case gets a fresh harness, so the counters start at zero and a count of one can only come
// from this single call.
TEST_P(MissingServer, FailsAtOnceWithItsText) {
    const MissingCase& c = GetParam();
    AppHarness harness(NoPlatform());
    ASSERT_TRUE(harness.Start());
    const core::ServiceResult result = c.operation(harness.app);
    EXPECT_FALSE(result.ok);
    EXPECT_EQ(result.error, c.text);
    const std::vector<Shown> shown = harness.sink.Take();
    if (c.shown) {
        EXPECT_EQ(shown, (std::vector<Shown>{{c.text, kErrorIcon}}));
    } else {
        EXPECT_TRUE(shown.empty());
    }
    // Only types 0, 1, 5, 11 and 23 are checked. The case's type must read one and every other
    // listed type zero, so a failure counted against the wrong server type shows here.
    for (int type : {0, 1, 5, 11, 23}) {
        EXPECT_EQ(harness.registry.FailureCount(type), type == c.countedType ? 1 : 0) << type;
    }
}

// As the cases below show, the login-server operations use the login text and type 0. The cloud
// configuration and key requests use the main text and type 1, and the WeChat requests use the web
// text and type 23.
const char kLoginText[] = "获取login服务器地址失败，请稍后再试!";
const char kMainText[] = "获取main服务器地址失败，请稍后再试!";
const char kWebText[] = "获取web服务器地址失败，请稍后再试!";

INSTANTIATE_TEST_SUITE_P(
    Operations, MissingServer,
    ::testing::Values(
        MissingCase{"PasswordLogin",
                    [](CAppService& app) { return app.Login("+8613800138000", "pw", false); },
                    kLoginText, true, 0},
        MissingCase{"TokenLogin",
                    [](CAppService& app) { return app.Login("+8613800138000", "tok", true); },
                    kLoginText, true, 0},
        MissingCase{"Register",
                    [](CAppService& app) {
                        // Only the account is set. With no login server, the call fails with the
                        // address text whatever the other fields hold.
                        services::Registration registration;
                        registration.account = "+8613800138000";
                        return app.Register(registration);
                    },
                    kLoginText, true, 0},
        MissingCase{"ModifyPassword",
                    [](CAppService& app) {
                        // The first argument true asks for a reset with a phone and a verify code,
                        // yet the missing login server still stops it.
                        return app.ModifyPassword(true, "+8613800138000", "", "new", 1234);
                    },
                    kLoginText, true, 0},
        MissingCase{"RequestVerifyCode",
                    [](CAppService& app) {
                        int wait = -1;
                        return app.RequestVerifyCode("+8613800138000", 0, wait);
                    },
                    kLoginText, true, 0},
        MissingCase{"WeixinAccessToken",
                    [](CAppService& app) { return app.RequestWeixinAccessToken("code"); }, kWebText,
                    true, 23},
        MissingCase{
            "WeixinLogin",
            [](CAppService& app) { return app.LoginWeixinPC("o", "t", "u", "n", "", "", true, 1); },
            kWebText, true, 23},
        MissingCase{"CloudConfigCounted",
                    [](CAppService& app) {
                        // The cloud configuration getter counts a failure only when its third
                        // argument is true. This case passes true and counts on type 1; the next
                        // case passes false and counts nothing, and neither shows its text.
                        return app.RequestGetCloudConfig(-1, "save_book_cfg", true, 10000);
                    },
                    kMainText, false, 1},
        MissingCase{"CloudConfigNotCounted",
                    [](CAppService& app) {
                        return app.RequestGetCloudConfig(-1, "review_book_cfg", false, 10000);
                    },
                    kMainText, false, -1},
        MissingCase{"NewCryptoKey",
                    [](CAppService& app) {
                        std::int64_t id = 0;
                        std::string key;
                        return app.RequestNewCryptoKey(id, key, 10000);
                    },
                    kMainText, false, 1},
        MissingCase{"GetCryptoKey",
                    [](CAppService& app) {
                        std::string key;
                        return app.RequestGetCryptoKey(5, key, 10000);
                    },
                    kMainText, false, 1},
        MissingCase{"ProfileWhileLoggedOut",
                    [](CAppService& app) { return app.SetUserNickname("名字"); },
                    "用户没有登录，不能修改个人信息", false, -1},
        MissingCase{"ProfileWhileLoggedIn",
                    [](CAppService& app) {
                        // A session started by hand passes the logged-in check, so the gender
                        // change goes on to look up a server. It fails with the generic address
                        // text, shows it, and counts on type 1. The logged-out case stops earlier,
                        // at the login check, with nothing counted.
                        app.State().StartSession({"a", "n", "", 0, ""}, {"a", "t", "a", 0});
                        return app.SetUserGender(1);
                    },
                    "获取服务器地址失败，请稍后再试!", true, 1}),
    [](const auto& info) { return std::string(info.param.name); });

// With no main server, each getter falls back to a default: the save configuration is all off, the
// intervals are 1, 1 and 300, and there are no review limits. None of them shows a message.
TEST(AppService, ConfigurationGettersFallBackWithoutAServer) {
    AppHarness harness(NoPlatform());
    ASSERT_TRUE(harness.Start());
    EXPECT_EQ(harness.app.GetSaveBookConfig(10000), services::SaveBookConfig{});
    EXPECT_FALSE(harness.app.GetSaveBookInterval());
    EXPECT_EQ(harness.app.SaveIntervals(), (services::SaveBookIntervals{1, 1, 300}));
    EXPECT_FALSE(harness.app.GetReviewConfig());
    EXPECT_FALSE(harness.app.HasCloudReviewLimits());
    EXPECT_EQ(harness.registry.FailureCount(1), 1); // only the save configuration counts
    EXPECT_TRUE(harness.sink.Take().empty());
}

// Both archive lists treat their first line as a header. illegal.txt keeps the first tab-separated
// field of each later line. author_illegal.txt keeps each later line whole, including the empty
// one after the final newline, which gives the expected 管理员 and "".
TEST(AppService, ForbiddenWordsComeFromTheArchiveWithoutACloudEntry) {
    AppHarness harness(
        {{"illegal.txt", "词\t级别\n赌博\t1\n色情\t2"}, {"author_illegal.txt", "笔名\n管理员\n"}});
    ASSERT_TRUE(harness.Start());
    // GetIllegalConfig fails because there is no cloud entry, yet the getters below still answer
    // from the archive.
    EXPECT_FALSE(harness.app.GetIllegalConfig());
    EXPECT_EQ(harness.app.GetIllegalWords(), (std::vector<std::string>{"赌博", "色情"}));
    EXPECT_EQ(harness.app.GetIllegalPenNames(), (std::vector<std::string>{"管理员", ""}));
}

// While logged out, the request fails without counting a failure on type 1. This differs from the
// counted getter case, which had no server either.
TEST(AppService, RequestCloudConfigSendsNothingWhileLoggedOut) {
    AppHarness harness(NoPlatform());
    ASSERT_TRUE(harness.Start());
    EXPECT_FALSE(harness.app.RequestCloudConfig().ok);
    EXPECT_EQ(harness.registry.FailureCount(1), 0);
}

TEST(AppService, ThreeUnreachableFailuresMakeTheThreadAskForTheMainServer) {
    // The gate's list names type 1 on port 1 of the local host, which the comment marks as down.
    // Its single-type answer names the live HTTP server instead.
    servicestest::FakeGate gate;
    // The main server the gate names first is down.
    gate.SetList(servicestest::JsonList({servicestest::ServerJson(1, "127.0.0.1", 1)}));
    // A live server that does not speak the binary protocol.
    FakeHttpServer live;
    live.Start();
    gate.SetTypeAnswer(servicestest::ServerJson(1, "127.0.0.1", live.Port()));

    AppHarness harness(NoPlatform());
    ASSERT_TRUE(harness.Start());
    // The gates are set after Start, so the registry, left empty by NoPlatform, now refreshes from
    // the fake gate alone.
    harness.registry.SetGates({gate.Address()});
    ASSERT_TRUE(harness.registry.RefreshAll());

    // Each unreachable attempt raises the type 1 counter by exactly one, and it sets the id to -1
    // even though the id started at 0.
    for (int i = 1; i <= 3; ++i) {
        std::int64_t id = 0;
        std::string key;
        const core::ServiceResult result = harness.app.RequestNewCryptoKey(id, key, 2000);
        EXPECT_EQ(result.error, network::GetErrorMsg(network::kUnreachable));
        EXPECT_EQ(id, -1);
        EXPECT_EQ(harness.registry.FailureCount(1), i);
    }
    EXPECT_TRUE(harness.sink.Take().empty()); // key requests are silent
    // Counting failures does not ask the gate for anything by itself; a single-type request has to
    // come from the refresh thread.
    EXPECT_TRUE(gate.TypeRequests().empty());

    // Both intervals are short so the thread acts within the wait. After the three failures it
    // asks the gate for type 1, takes the live port, and the counter returns to zero.
    harness.registry.StartRefreshThread(
        {std::chrono::milliseconds(10), std::chrono::milliseconds(10)});
    ASSERT_TRUE(
        servicestest::WaitUntil([&] { return harness.registry.GetServer(1).port == live.Port(); }));
    ASSERT_TRUE(servicestest::WaitUntil([&] { return harness.registry.FailureCount(1) == 0; }));
    harness.registry.StopRefreshThread();
    // The gate records the requested type as text, so the first single-type request reads "1".
    EXPECT_EQ(gate.TypeRequests().front(), "1");

    // A server that answers, however badly, is reachable: nothing is counted.
    std::int64_t id = 0;
    std::string key;
    // The live server accepts the connection but does not answer in the binary protocol. The
    // request ends with an error other than unreachable, and the counter stays at zero.
    const core::ServiceResult garbled = harness.app.RequestNewCryptoKey(id, key, 300);
    EXPECT_FALSE(garbled.ok);
    EXPECT_NE(garbled.error, network::GetErrorMsg(network::kUnreachable));
    EXPECT_EQ(harness.registry.FailureCount(1), 0);
}

// Names are matched case-sensitively. A lowercase name or an empty one falls through to the
// unknown-error text, with the name appended after the colon.
TEST(AppService, LoginErrorTextMapsNamesExactly) {
    const std::pair<const char*, const char*> kCases[] = {
        {"ERR_LOGIN_WEIXIN_CHECK_VERIFY_FAILED", "微信认证失败"},
        {"ERR_LOGIN_WEIXIN_CREATE_ACCOUNT_FAILED", "创建帐号失败"},
        {"ERR_LOGIN_WEIXIN_FETCH_USER_BY_CELLPHONE_FAILED", "通过手机号读取用户信息失败"},
        {"ERR_LOGIN_WEIXIN_CHECK_VERIFYCODE_FAILED", "验证码校验失败"},
        {"ERR_LOGIN_WEIXIN_FETCH_USER_3RD_WEIXIN_INFO_FAILED", "通过手机号读取用户的微信登陆失败"},
        {"ERR_LOGIN_WEIXIN_BIND_CELLPHONE_FAILED", "微信绑定到手机号失败"},
        {"ERR_LOGIN_WEIXIN_CHECK_USER_CELLPHONE_WEIXIN_BINDED_FAILED",
         "手机号已经绑定过其他微信了"},
        {"ERR_LOGIN_WEIXIN_CHECK_CELLPHONE_EXISTS", "要绑定的手机帐号已经存在"},
        {"ERR_LOGIN_CHECK_WEIXIN_VERIFY_FAILED", "微信认证失败"},
        {"ERR_LOGIN_CHECK_USER_NOT_EXISTS", "微信帐号不存在"},
        {"ERR_LOGIN_WEIXIN_CELLPHONE_INVALID", "手机号格式不对"},
        {"err_login_check_user_not_exists",
         "未知错误，请联系客服，错误码:err_login_check_user_not_exists"},
        {"", "未知错误，请联系客服，错误码:"},
    };
    for (const auto& [name, text] : kCases) {
        EXPECT_EQ(CAppService::LoginErrorText(name), text) << name;
    }
}

// ---------------------------------------------------------------- WeChat

struct WeixinInputCase {
    const char* name;
    std::string openId, accessToken, unionId, cellphone, verifyCode;
    bool skipPhone;
    std::string error;
};

// Each of the first five cases blanks one field and fails on that field's own text before anything
// is sent. Only the skip-phone case passes the checks and reaches the missing web server, which is
// why type 23 counts one failure over the whole loop.
TEST(WeixinLogin, InputIsCheckedBeforeAnythingIsSent) {
    const WeixinInputCase kCases[] = {
        {"NoOpenId", "", "t", "u", "c", "v", false, "无效OpenID"},
        {"NoUnionId", "o", "t", "", "c", "v", false, "无效UnionID"},
        {"NoToken", "o", "", "u", "c", "v", false, "无效access_token"},
        {"NoPhone", "o", "t", "u", "", "v", false, "无效手机号码"},
        {"NoCode", "o", "t", "u", "c", "", false, "无效验证码"},
        // Skipping the phone: the web server is asked (and is unknown here).
        {"SkipPhone", "o", "t", "u", "", "", true, kWebText},
    };
    AppHarness harness(NoPlatform());
    ASSERT_TRUE(harness.Start());
    for (const WeixinInputCase& c : kCases) {
        const core::ServiceResult result = harness.app.LoginWeixinPC(
            c.openId, c.accessToken, c.unionId, "n", c.cellphone, c.verifyCode, c.skipPhone, 1);
        EXPECT_EQ(result.error, c.error) << c.name;
    }
    EXPECT_EQ(harness.registry.FailureCount(23), 1);
    // An empty code is refused with its own text.
    EXPECT_EQ(harness.app.RequestWeixinAccessToken("").error, "获取code失败");
}

// A web server whose WeChat answers the test chooses; it records the form.
class FakeWebServer {
public:
    // The handlers run on the HTTP server's threads, so each one takes the mutex before it touches
    // the answer or the records that the test reads.
    FakeWebServer() {
        m_http.Server().Get("/book/h5/weixin/oauth2",
                            [this](const httplib::Request& req, httplib::Response& res) {
                                std::lock_guard lock(m_mutex);
                                // The GET handler keeps the whole query, so a test can check the
                                // code, grant_type and flag that were sent.
                                m_query = req.params;
                                res.set_content(m_answer, "application/json");
                            });
        m_http.Server().Post("/book/h5/userlogin/weixin/pc",
                             [this](const httplib::Request& req, httplib::Response& res) {
                                 std::lock_guard lock(m_mutex);
                                 // The POST handler reads its fields from req.files, so the login
                                 // form arrives as multipart parts. Each request replaces the
                                 // record, in the order that req.files lists the parts.
                                 m_form.clear();
                                 for (const auto& [name, part] : req.files) {
                                     m_form.emplace_back(name, part.content);
                                 }
                                 res.set_content(m_answer, "application/json");
                             });
        m_http.Start();
        // The gate's list names only type 23 at this server, so a registry refreshed from Gate()
        // knows a web server and nothing else.
        m_gate.SetList(
            servicestest::JsonList({servicestest::ServerJson(23, "127.0.0.1", m_http.Port())}));
    }
    void Answer(std::string body) {
        std::lock_guard lock(m_mutex);
        m_answer = std::move(body);
    }
    std::vector<std::pair<std::string, std::string>> Form() {
        std::lock_guard lock(m_mutex);
        return m_form;
    }
    std::multimap<std::string, std::string> Query() {
        std::lock_guard lock(m_mutex);
        return m_query;
    }
    network::GateAddress Gate() const { return m_gate.Address(); }

private:
    std::mutex m_mutex;
    std::string m_answer;
    std::vector<std::pair<std::string, std::string>> m_form;
    std::multimap<std::string, std::string> m_query;
    // Members are destroyed in reverse order, so m_http goes before the mutex and the records that
    // its handlers use.
    FakeHttpServer m_http;
    servicestest::FakeGate m_gate;
};

struct WeixinAnswerCase {
    const char* name;
    std::string answer;
    bool ok;
    std::string error;
};

// Test names show the case name, not the bytes.
void PrintTo(const WeixinAnswerCase& c, std::ostream* out) {
    *out << c.name;
}

class WeixinLoginAnswer : public ::testing::TestWithParam<WeixinAnswerCase> {};

// The sink is checked for every answer. No case, whether the login succeeds or fails, puts text in
// the sink.
TEST_P(WeixinLoginAnswer, IsReadAsTheLoginServiceSaysAndFormIsInNameOrder) {
    const WeixinAnswerCase& c = GetParam();
    FakeWebServer web;
    web.Answer(c.answer);
    AppHarness harness(NoPlatform());
    ASSERT_TRUE(harness.Start());
    harness.registry.SetGates({web.Gate()});
    ASSERT_TRUE(harness.registry.RefreshAll());

    // With skip set, an empty cellphone and an empty verify code pass the input checks, so the
    // form is sent whatever the server answers.
    const core::ServiceResult result =
        harness.app.LoginWeixinPC("open-1", "token-1", "union-1", "微信用户", "", "", true, 1);
    // Only the LoggedIn answer leaves an author logged in; every other answer leaves nobody logged
    // in.
    EXPECT_EQ(result.ok, c.ok);
    EXPECT_EQ(result.error, c.error);
    EXPECT_EQ(harness.app.IsLoggedIn(), c.ok);
    EXPECT_TRUE(harness.sink.Take().empty());
    // Every field, in ascending name order, the cellphone empty when skipped.
    const std::vector<std::pair<std::string, std::string>> form = {
        {"cellphone", ""}, {"nickname", "微信用户"}, {"openid", "open-1"}, {"opentoken", "token-1"},
        {"ostype", "3"},   {"pid", "v_ovad"},        {"skip", "1"},        {"unionid", "union-1"},
        {"verifycode", ""}};
    EXPECT_EQ(web.Form(), form);
}

// A refusal that names an error returns that name. A refusal without a name, or a gender sent as
// text, gives the data-failure text. A result that is not a boolean, or no result at all, gives
// the format text. A body that is not JSON gives the network format text.
INSTANTIATE_TEST_SUITE_P(
    Cases, WeixinLoginAnswer,
    ::testing::Values(
        WeixinAnswerCase{"LoggedIn",
                         R"({"result":true,"account":"wx_1","token":"tk","nickname":"n",)"
                         R"("cover":"","gender":1})",
                         true, ""},
        WeixinAnswerCase{"Refused",
                         R"({"result":false,"error":"ERR_LOGIN_WEIXIN_CHECK_VERIFY_FAILED"})",
                         false, "ERR_LOGIN_WEIXIN_CHECK_VERIFY_FAILED"},
        WeixinAnswerCase{"RefusedWithoutName", R"({"result":false})", false, "数据解失败！"},
        WeixinAnswerCase{"ResultAsString", R"({"result":"true","account":"wx_1"})", false,
                         "解析数据失败，服务器返回数据格式不正确。"},
        WeixinAnswerCase{"NoResult", R"({"account":"wx_1"})", false,
                         "解析数据失败，服务器返回数据格式不正确。"},
        WeixinAnswerCase{"HtmlPage", "<html><body>Bad gateway</body></html>", false,
                         "请求异常，网络响应返回数据格式错误!"},
        WeixinAnswerCase{"GenderAsText",
                         R"({"result":true,"account":"wx_1","token":"tk","nickname":"n",)"
                         R"("cover":"","gender":"1"})",
                         false, "数据解失败！"}),
    [](const auto& info) { return std::string(info.param.name); });

// One harness serves all cases in order. The openid kept from the Granted case therefore survives
// the later case, whose openid is a number.
TEST(WeixinAccessToken, AnswersOfEveryShape) {
    struct Case {
        const char* name;
        std::string answer;
        bool ok;
        std::string error;
        std::string openId; // kept afterwards
    };
    const Case kCases[] = {
        {"Html", "<html/>", false, "请求异常，网络响应返回数据格式错误!", ""},
        {"Array", "[]", false, "解析数据失败，服务器返回数据格式不正确。", ""},
        {"ErrorCode", R"({"errcode":40029,"errmsg":"invalid code"})", false, "", ""},
        {"Granted", R"({"access_token":"at","openid":"op","unionid":"un"})", true, "", "op"},
        // Members of the wrong kind are not taken; the earlier values stay.
        {"OpenIdAsNumber", R"({"access_token":"at2","openid":7})", true, "", "op"},
    };
    FakeWebServer web;
    AppHarness harness(NoPlatform());
    ASSERT_TRUE(harness.Start());
    harness.registry.SetGates({web.Gate()});
    ASSERT_TRUE(harness.registry.RefreshAll());
    for (const Case& c : kCases) {
        web.Answer(c.answer);
        const core::ServiceResult result = harness.app.RequestWeixinAccessToken("the-code");
        EXPECT_EQ(result.ok, c.ok) << c.name;
        EXPECT_EQ(result.error, c.error) << c.name;
        EXPECT_EQ(harness.app.WeixinOpenId(), c.openId) << c.name;
    }
    // The last case replaced the access token with at2. It carried no union id, so the one from
    // Granted stays.
    EXPECT_EQ(harness.app.WeixinAccessToken(), "at2");
    EXPECT_EQ(harness.app.WeixinUnionId(), "un");
    const auto query = web.Query();
    // The query is the last one recorded, from the final case, and every case sent the same code.
    EXPECT_EQ(query.find("code")->second, "the-code");
    EXPECT_EQ(query.find("grant_type")->second, "authorization_code");
    EXPECT_EQ(query.find("flag")->second, "web");
}

// This test needs a running yarnly-local, and the HTTP steps below act out what the dialog's
// browser would do.
TEST(WeixinLogin, TheStandInPagesLeadToALoggedInAuthor) {
    testkit::PlatformFixture platform;
    std::string error;
    ASSERT_TRUE(platform.Start(&error)) << error;
    AppHarness harness(servicestest::EntriesFor(platform));
    ASSERT_TRUE(harness.Start());
    ASSERT_TRUE(harness.registry.RefreshAll());

    // What the login dialog's browser does: the author confirms on the page,
    // which redirects to the address carrying the code.
    httplib::Client web(platform.Host(), platform.GetPorts().web);
    const auto page = web.Get("/book/h5/weixin/loginweb");
    ASSERT_TRUE(page);
    std::smatch cookie;
    std::smatch value;
    const std::string setCookie = page->get_header_value("Set-Cookie");
    // The confirm step must send back both the cookie and the hidden page value; both are taken
    // from the first page as hex strings.
    ASSERT_TRUE(std::regex_search(setCookie, cookie, std::regex("yarnly_wx=([0-9a-f]+)")));
    ASSERT_TRUE(
        std::regex_search(page->body, value, std::regex("name=\"page\" value=\"([0-9a-f]+)\"")));
    // The nickname in the query is 小明, URL-encoded; the same name is later passed to the login and
    // read back from the profile.
    const auto confirmed =
        web.Get("/book/h5/weixin/confirm?nickname=%E5%B0%8F%E6%98%8E&page=" + value[1].str(),
                {{"Cookie", "yarnly_wx=" + cookie[1].str()}});
    ASSERT_TRUE(confirmed);
    // The confirm step answers with a redirect. The test reads the code from its Location header
    // instead of following it.
    ASSERT_EQ(confirmed->status, 302);
    const std::string location = confirmed->get_header_value("Location");
    std::smatch match;
    ASSERT_TRUE(std::regex_search(location, match,
                                  std::regex("bookh5/loginweixinpc\\?code=([^&]+)&state=")))
        << location;
    const std::string code = match[1];

    ASSERT_TRUE(harness.app.RequestWeixinAccessToken(code));
    const std::string openId = harness.app.WeixinOpenId();
    ASSERT_FALSE(openId.empty());
    ASSERT_FALSE(harness.app.WeixinUnionId().empty());
    ASSERT_FALSE(harness.app.WeixinAccessToken().empty());
    // A code works once.
    EXPECT_FALSE(harness.app.RequestWeixinAccessToken(code).ok);

    // The code from the redirect is passed again as the verify code, together with a phone, while
    // skip is set.
    const core::ServiceResult login = harness.app.LoginWeixinPC(
        openId, harness.app.WeixinAccessToken(), harness.app.WeixinUnionId(), "小明",
        "+8613000000000", code, true, 1);
    ASSERT_TRUE(login) << login.error;
    ASSERT_TRUE(harness.app.IsLoggedIn());
    EXPECT_EQ(harness.app.User()->nickname, "小明");
    const SessionInfo session = harness.app.Session();
    // A WeChat login has type 1 and uses the open id as its login account, where the password
    // logins in the account tests have type 0.
    EXPECT_EQ(session.loginAccountType, 1);
    EXPECT_EQ(session.loginAccount, openId);
    EXPECT_FALSE(session.token.empty());
    // Nothing of a WeChat session is remembered for a token login.
    EXPECT_EQ(harness.app.StoredUser().GetToken(), "");

    // A made-up identity is refused with the server's error name.
    const core::ServiceResult forged =
        harness.app.LoginWeixinPC("forged", "forged", "forged", "x", "", "", true, 1);
    EXPECT_FALSE(forged.ok);
    // The forged identity's error starts with ERR_LOGIN_, and its text is not the unknown-error
    // one, so it is one of the names that LoginErrorText knows.
    EXPECT_EQ(forged.error.rfind("ERR_LOGIN_", 0), 0u) << forged.error;
    EXPECT_NE(CAppService::LoginErrorText(forged.error).rfind("未知错误", 0), 0u) << forged.error;
}

} // namespace
