// The call helper against a real binary server on loopback whose replies the
// test prepares: typed replies come back as values, and every way a request
// can fail (refused, mapped to its text, a reply of another type, no answer
// in time, nothing listening, no address) is shown and counted toward
// asking the gate again as the call's policy says. Also the services object:
// a logout forced by a reply forgets the remembered session.

#include "services/ServerCaller.h"

#include "protocol/C2L_Req.h"
#include "protocol/C2M_Req.h"
#include "protocol/Catalogue.h"
#include "protocol/L2C_Resp.h"
#include "protocol/M2C_Resp.h"
#include "protocol/ReplyHandlerTable.h"
#include "protocol/ResultText.h"
#include "services/DeviceIdentity.h"
#include "services/ReplyHandlers.h"
#include "support/network/ErrorCodes.h"
#include "tests/common/ScriptedServer.h"
#include "tests/common/TempDir.h"
#include "tests/services/AppHarness.h"

#include <functional>
#include <memory>
#include <mutex>

#include <gtest/gtest.h>

namespace {

using servicestest::RecordingSink;
using Shown = RecordingSink::Shown;
using services::CallPolicy;

using servicestest::kErrorIcon;

// The handlers bound to a logged-in state with a recording sink, and a
// registry whose main server is the scripted one and whose login server
// listens nowhere; the web server is not listed.
class Calls : public ::testing::Test {
protected:
    // Handlers are registered with m_state, so replies that keep state change it. The session is
    // started so calls run as a logged-in author. RefreshAll loads the fake gate's list into the
    // registry before any test calls.
    void SetUp() override {
        ASSERT_TRUE(protocol::CatalogueRegistered());
        // The handler table is one shared instance, so it is cleared before registering to drop
        // handlers left by another test.
        protocol::ReplyHandlerTable::Instance().Clear();
        ASSERT_TRUE(RegisterReplyHandlers(m_state));
        ASSERT_TRUE(m_server.Started());
        m_state.SetMessageSink(m_sink.Function());
        m_state.StartSession({"acc", "作者", "", 1, ""}, {"acc", "tok", "acc", 0});
        m_gate.SetList(servicestest::JsonList(
            {servicestest::ServerJson(network::kLoginServer, "127.0.0.1", 1),
             servicestest::ServerJson(network::kMainServer, "127.0.0.1", m_server.Port())}));
        m_registry.SetGates({m_gate.Address()});
        ASSERT_TRUE(m_registry.RefreshAll());
    }
    // Unregistering keeps the shared table from holding handlers registered with this fixture's
    // m_state after the fixture is gone.
    void TearDown() override { UnregisterReplyHandlers(); }

    testkit::TempDir m_temp;
    ServiceState m_state;
    RecordingSink m_sink;
    servicestest::FakeGate m_gate;
    services::ServerRegistry m_registry;
    testkit::ScriptedServer m_server;
    // Members are built in declaration order: m_device needs m_temp, and m_caller needs
    // m_registry, m_state and m_device, all declared above it.
    services::DeviceIdentity m_device{m_temp.Path() / "di.info"};
    services::ServerCaller m_caller{m_registry, m_state, m_device};
};

TEST_F(Calls, RepliesComeBackAsTypedValues) {
    M2C_Resp_NewCryptoKey key;
    key.code = 20049;
    key.cryptoId = 9;
    key.key = "钥匙";
    m_server.AnswerWith(key);
    C2M_Req_NewCryptoKey newKey;
    const auto issued = m_caller.Call<M2C_Resp_NewCryptoKey>(network::kMainServer, newKey);
    ASSERT_TRUE(issued) << issued.Result().error;
    EXPECT_EQ(issued->cryptoId, 9);
    EXPECT_EQ(issued->key, "钥匙");

    M2C_Resp_Author_GetBook content;
    content.code = 20015;
    content.bookId = 6;
    content.cryptoId = 2;
    content.compressed = 1;
    content.content.Set("xyz", 3);
    m_server.AnswerWith(content);
    C2M_Req_Author_GetBook getBook;
    const auto fetched = m_caller.Call<M2C_Resp_Author_GetBook>(network::kMainServer, getBook);
    ASSERT_TRUE(fetched) << fetched.Result().error;
    EXPECT_EQ(fetched->content.View(), "xyz");
    EXPECT_EQ(fetched->cryptoId, 2);
    EXPECT_EQ(fetched->compressed, 1);

    // A reply that keeps state still passes through its handler on the way.
    M2C_Resp_Author_NewBook made;
    made.code = 20003;
    made.book.bookId = 8;
    made.book.name = "新书";
    made.book.cryptoId = 5;
    m_server.AnswerWith(made);
    C2M_Req_Author_NewBook newBook;
    const auto created = m_caller.Call<M2C_Resp_Author_NewBook>(network::kMainServer, newBook);
    ASSERT_TRUE(created) << created.Result().error;
    EXPECT_EQ(created->book.name, "新书");
    ASSERT_TRUE(m_state.FindBook(8));
    // The handler stored book 8, but its cryptoId reads 0 rather than the reply's 5.
    EXPECT_EQ(m_state.FindBook(8)->cryptoId, 0);
    // None of the three successful calls under the default policy showed anything.
    EXPECT_TRUE(m_sink.Take().empty());
}

// Each case primes the failure count of its server type to 2, then makes one NewBook call.
// Afterwards, 0 means the call reported the server as answering, 3 means it added a failure, and 2
// means it reported nothing.
TEST_F(Calls, FailuresAreShownAndCountedAsThePolicySays) {
    const std::string refused = network::GetErrorMsg(network::kRejected);
    const std::string newBookRefusal = GetResultText(20002); // "新建作品失败"
    const auto refuseNewBook = [this] {
        M2C_Resp_Author_NewBook reply;
        reply.code = 20002;
        m_server.AnswerWith(reply);
    };
    // Starts from a default CallPolicy and applies the given change, so each case names only the
    // fields it alters.
    const auto policy = [](auto change) {
        CallPolicy made;
        change(made);
        return made;
    };
    struct Case {
        const char* name;
        std::function<void()> answer;
        int type; // the server asked for
        CallPolicy policy;
        std::string error;
        std::vector<Shown> shown;
        int count; // of `type`, from 2 before the call
        bool sent;
    };
    const Case cases[] = {
        {"refused: the handler shows the code's text, the call fails with the network text",
         refuseNewBook,
         network::kMainServer,
         CallPolicy{},
         refused,
         {{newBookRefusal, kErrorIcon}},
         0,
         true},
        {"refused, failures shown: both texts",
         refuseNewBook,
         network::kMainServer,
         policy([](CallPolicy& p) { p.show = CallPolicy::Show::Failures; }),
         refused,
         {{newBookRefusal, kErrorIcon}, {refused, kErrorIcon}},
         0,
         true},
        {"refused quietly: an empty text, the server still live",
         refuseNewBook,
         network::kMainServer,
         policy([](CallPolicy& p) {
             // Quiet and Ignored both give an empty error text. Quiet still resets the count to 0,
             // while Ignored leaves it at 2.
             p.show = CallPolicy::Show::Failures;
             p.refusal = CallPolicy::Refusal::Quiet;
         }),
         "",
         {{newBookRefusal, kErrorIcon}},
         0,
         true},
        {"refusal ignored: an empty text, nothing counted",
         refuseNewBook,
         network::kMainServer,
         policy([](CallPolicy& p) {
             p.show = CallPolicy::Show::Failures;
             p.refusal = CallPolicy::Refusal::Ignored;
         }),
         "",
         {{newBookRefusal, kErrorIcon}},
         2,
         true},
        {"a reply of another type is not handled",
         [this] {
             // A GetBook reply to a NewBook request fails as unexpected and shows nothing. The
             // count still drops to 0 because the server did answer.
             M2C_Resp_GetBook other;
             other.code = 20057;
             m_server.AnswerWith(other);
         },
         network::kMainServer,
         CallPolicy{},
         network::GetErrorMsg(network::kUnexpectedReply),
         {},
         0,
         true},
        {"no answer in time",
         [this] { m_server.Answer(nullptr); },
         network::kMainServer,
         policy([](CallPolicy& p) {
             // Answer(nullptr) makes the server give no reply, and the short timeout keeps the
             // case quick.
             p.timeoutMs = 300;
             p.show = CallPolicy::Show::Failures;
         }),
         network::GetErrorMsg(network::kTimedOut),
         {{network::GetErrorMsg(network::kTimedOut), kErrorIcon}},
         0,
         true},
        {"nothing listening counts against the server",
         [] {},
         network::kLoginServer,
         policy([](CallPolicy& p) { p.show = CallPolicy::Show::Nothing; }),
         network::GetErrorMsg(network::kUnreachable),
         {},
         3,
         false},
        {"no address: the type's text, shown and counted",
         [] {},
         network::kWebServer,
         CallPolicy{},
         "获取web服务器地址失败，请稍后再试!",
         {{"获取web服务器地址失败，请稍后再试!", kErrorIcon}},
         3,
         false},
        {"no address, the property text: silent and not counted",
         [] {},
         network::kWebServer,
         services::PropertyPolicy(false),
         std::string(services::kPropertyServerText),
         {},
         2,
         false},
    };
    // The server, registry and sink are shared by all cases. So each case queues its own answer,
    // re-primes the count, drains the sink, and compares request totals from before and after.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.answer();
        m_registry.ReportResult(c.type, true);
        m_registry.ReportResult(c.type, false);
        m_registry.ReportResult(c.type, false);
        const int requestsBefore = m_server.Requests();
        C2M_Req_Author_NewBook request;
        const auto result = m_caller.Call<M2C_Resp_Author_NewBook>(
            static_cast<network::ServerType>(c.type), request, c.policy);
        EXPECT_FALSE(result);
        EXPECT_EQ(result.Result().error, c.error);
        EXPECT_EQ(m_sink.Take(), c.shown);
        EXPECT_EQ(m_registry.FailureCount(c.type), c.count);
        // The login and web cases must not reach the scripted server. The login entry points at
        // port 1, and the web server is not in the list.
        EXPECT_EQ(m_server.Requests() > requestsBefore, c.sent);
    }
}

// The preparation callback is skipped when no address is found. When it returns false, the call
// fails with an empty error: nothing is sent, shown or counted.
TEST_F(Calls, PrepareRunsOnceTheServerIsKnownAndMayFailTheCall) {
    int prepared = 0;
    const auto refuse = [&prepared] {
        ++prepared;
        return false;
    };
    C2M_Req_Author_NewBook request;
    // No address: the missing server's text, not the preparation's failure.
    const auto missing =
        m_caller.Call<M2C_Resp_Author_NewBook>(network::kWebServer, request, CallPolicy{}, refuse);
    EXPECT_EQ(missing.Result().error, "获取web服务器地址失败，请稍后再试!");
    EXPECT_EQ(prepared, 0);
    // Drains the missing-address text so the next check sees only what the second call shows.
    m_sink.Take();

    const auto failed =
        m_caller.Call<M2C_Resp_Author_NewBook>(network::kMainServer, request, CallPolicy{}, refuse);
    EXPECT_FALSE(failed);
    EXPECT_EQ(failed.Result().error, "");
    EXPECT_EQ(prepared, 1);
    EXPECT_EQ(m_server.Requests(), 0);
    EXPECT_EQ(m_registry.FailureCount(network::kMainServer), 0);
    EXPECT_TRUE(m_sink.Take().empty());
}

// A code-100 reply on any request logs the author out, and the services
// object forgets the session it remembered at login.
TEST(ServicesObject, AForcedLogoutForgetsTheRememberedSession) {
    // Login and main entries share one scripted server, which answers the login request first and
    // the book-list request second.
    testkit::ScriptedServer server;
    ASSERT_TRUE(server.Started());
    servicestest::FakeGate gate;
    gate.SetList(servicestest::JsonList(
        {servicestest::ServerJson(network::kLoginServer, "127.0.0.1", server.Port()),
         servicestest::ServerJson(network::kMainServer, "127.0.0.1", server.Port())}));
    servicestest::AppHarness harness(
        std::map<std::string, std::string>{{"readme.txt", "no platform"}});
    ASSERT_TRUE(harness.Start());
    harness.registry.SetGates({gate.Address()});
    ASSERT_TRUE(harness.registry.RefreshAll());
    int logouts = 0;
    // Counts logout notifications. The forced logout must fire exactly one.
    harness.app.SetLogoutListener([&logouts] { ++logouts; });

    L2C_Resp_LoginPC login;
    login.code = 10000;
    login.account = "+8613800138000";
    login.token = "0123456789abcdef0123456789abcdef";
    login.loginAccount = "+8613800138000";
    login.nickname = "作者";
    server.AnswerWith(login);
    ASSERT_TRUE(harness.app.Login("+8613800138000", login.token, true));
    ASSERT_TRUE(harness.app.IsLoggedIn());
    // The stored user holds the token after this login; the forced logout must clear it.
    EXPECT_EQ(harness.app.StoredUser().GetToken(), login.token);

    M2C_Resp_Author_GetBookList_v2 expired;
    // Code 100 on the book-list reply is what forces the logout.
    expired.code = 100;
    server.AnswerWith(expired);
    EXPECT_FALSE(harness.app.RequestMyBookList());
    EXPECT_FALSE(harness.app.IsLoggedIn());
    EXPECT_EQ(logouts, 1);
    EXPECT_EQ(harness.app.StoredUser().GetToken(), "");
    // The forced logout shows exactly one text, with the error icon.
    EXPECT_EQ(harness.sink.Take(), (std::vector<Shown>{{"请求超时，请重新登录", kErrorIcon}}));
}

} // namespace
