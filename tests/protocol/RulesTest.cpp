// Result and error texts, the password cipher, and the reply handlers' rules
// against a real server on loopback.

#include "protocol/C2L_Req.h"
#include "protocol/C2M_Req.h"
#include "protocol/Catalogue.h"
#include "protocol/L2C_Resp.h"
#include "protocol/M2C_Resp.h"
#include "protocol/PasswordCipher.h"
#include "protocol/ReplyHandlerTable.h"
#include "protocol/ResultText.h"
#include "services/ReplyHandlers.h"
#include "services/ServiceState.h"
#include "support/core/Md5.h"
#include "support/network/ErrorCodes.h"
#include "support/network/PacketFactory.h"
#include "support/network/TCPConn.h"
#include "tests/common/ScriptedServer.h"

#include <functional>
#include <memory>
#include <mutex>
#include <openssl/bio.h>
#include <openssl/encoder.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

// Codes in the table map to their own text, and two codes can share one: 10102 and 10104 give the
// same text. Any code outside the table, including 0 and 20146, falls back to the generic text
// with the decimal code appended, as 12345 shows.
TEST(ResultText, TableAndUnknownCodes) {
    const std::pair<int, std::string> cases[] = {
        {100, "请求超时，请重新登录"},
        {10002, "登录失败，帐号或密码错误"},
        {10102, "账号格式错误，请重新注册"},
        {10104, "账号格式错误，请重新注册"},
        {10109, "验证码请求发送失败，请稍后重试"},
        {10115, "修改密码失败,帐号不存在,请检查输入的帐号是否正确"},
        {14023, "此号码已注册Yarnly账号，请使用手机账号直接登录"},
        {20115, "笔名已经存在！"},
        {20134, "发送消息失败"},
        {12345, "未知错误，请联系客服，错误码:12345"},
        {0, "未知错误，请联系客服，错误码:0"},
        {20146, "未知错误，请联系客服，错误码:20146"},
    };
    for (const auto& [code, text] : cases) {
        EXPECT_EQ(GetResultText(code), text) << code;
    }
}

// Each of the fourteen listed network codes must map to a specific text of its own. The test fails
// if any text contains the marker used by the fallback, or if two codes share a text. A code
// outside the list, such as -5, gets the fallback text with the number appended.
TEST(ErrorMsg, EveryCodeHasItsOwnText) {
    const int codes[] = {network::kOk,
                         network::kUnreachable,
                         network::kRejected,
                         network::kTimedOut,
                         network::kConnectionClosed,
                         network::kFrameTooLarge,
                         network::kFrameTooShort,
                         network::kUnknownMessage,
                         network::kBadFields,
                         network::kTrailingBytes,
                         network::kPackFailed,
                         network::kSocketError,
                         network::kBadAddress,
                         network::kUnexpectedReply};
    std::set<std::string> texts;
    for (const int code : codes) {
        const std::string text = network::GetErrorMsg(code);
        // The fallback text for unknown codes carries this marker, so finding it here means
        // GetErrorMsg treated the code as unknown.
        EXPECT_EQ(text.find("未知"), std::string::npos) << code;
        texts.insert(text);
    }
    // Equal texts collapse into one set entry, so equal sizes prove that no two codes share a
    // text.
    EXPECT_EQ(texts.size(), std::size(codes));
    EXPECT_EQ(network::GetErrorMsg(-5), "未知网络错误，错误码:-5");
}

namespace {

// Lets unique_ptr release an OpenSSL key with EVP_PKEY_free instead of delete.
struct KeyDeleter {
    void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};
using KeyPtr = std::unique_ptr<EVP_PKEY, KeyDeleter>;

struct BioDeleter {
    void operator()(BIO* bio) const { BIO_free(bio); }
};

// Copies the bytes written into a memory BIO. The pointer from BIO_get_mem_data stays owned by the
// BIO, so the copy must be made before the BIO is freed.
std::string BioText(BIO* bio) {
    char* data = nullptr;
    const long length = BIO_get_mem_data(bio, &data);
    return std::string(data, static_cast<std::size_t>(length));
}

// PEM text of a key, in the given structure ("SubjectPublicKeyInfo",
// "type-specific" for PKCS#1, "PrivateKeyInfo").
std::string Pem(EVP_PKEY* key, int selection, const char* structure) {
    std::unique_ptr<BIO, BioDeleter> bio(BIO_new(BIO_s_mem()));
    OSSL_ENCODER_CTX* encoder =
        OSSL_ENCODER_CTX_new_for_pkey(key, selection, "PEM", structure, nullptr);
    // A null context (no encoder for this key and structure) and a failed encoding both count as
    // failure; the context is freed either way.
    const bool ok = encoder != nullptr && OSSL_ENCODER_to_bio(encoder, bio.get()) == 1;
    OSSL_ENCODER_CTX_free(encoder);
    // On failure the text is empty, which callers either assert against or pass on as a key that
    // must be refused.
    return ok ? BioText(bio.get()) : std::string();
}

// Generates a fresh RSA key of the given size on each call. The result is null if generation
// fails, so callers assert on it before use.
KeyPtr RsaKey(unsigned bits) {
    return KeyPtr(EVP_PKEY_Q_keygen(nullptr, nullptr, "RSA", static_cast<std::size_t>(bits)));
}

} // namespace

// The round trip shows what EncryptPassword puts in the cipher text: decrypting with the private
// key gives the MD5 hex of the password, not the password itself. The SubjectPublicKeyInfo and the
// PKCS#1 forms of the public key must both work.
TEST(PasswordCipher, EncryptsTheMd5TextWithTheKey) {
    const KeyPtr key = RsaKey(2048);
    ASSERT_NE(key, nullptr);
    const std::string privatePem = Pem(key.get(), EVP_PKEY_KEYPAIR, "PrivateKeyInfo");
    for (const char* structure : {"SubjectPublicKeyInfo", "type-specific"}) {
        SCOPED_TRACE(structure);
        const std::string publicPem = Pem(key.get(), EVP_PKEY_PUBLIC_KEY, structure);
        ASSERT_FALSE(publicPem.empty());
        std::string cipher;
        ASSERT_TRUE(protocol::EncryptPassword("密码 secret", publicPem, cipher));
        // A 2048-bit RSA key gives 2048 / 8 = 256 bytes of cipher text, whatever the password
        // length.
        EXPECT_EQ(cipher.size(), 256u);
        std::string md5;
        ASSERT_TRUE(protocol::DecryptPassword(cipher, privatePem, md5));
        EXPECT_EQ(md5, core::Md5Hex("密码 secret"));
        // PKCS#1 v1.5 padding is random: the same password never repeats.
        std::string again;
        ASSERT_TRUE(protocol::EncryptPassword("密码 secret", publicPem, again));
        EXPECT_NE(again, cipher);
    }
}

// Each refusal must leave the output empty, so the output starts as "stale" to show it was cleared
// rather than left untouched. The 3072-bit key is refused as too large for the field: it would
// give 3072 / 8 = 384 bytes, not the 256 a 2048-bit key gives.
TEST(PasswordCipher, RefusesKeysItCannotUse) {
    const KeyPtr big = RsaKey(3072);
    const KeyPtr ec(EVP_PKEY_Q_keygen(nullptr, nullptr, "EC", "P-256"));
    ASSERT_NE(big, nullptr);
    ASSERT_NE(ec, nullptr);
    const std::pair<const char*, std::string> cases[] = {
        {"empty", ""},
        {"not PEM", "-----BEGIN PUBLIC KEY-----\nnonsense\n-----END PUBLIC KEY-----\n"},
        {"too large for the field", Pem(big.get(), EVP_PKEY_PUBLIC_KEY, "SubjectPublicKeyInfo")},
        {"not RSA", Pem(ec.get(), EVP_PKEY_PUBLIC_KEY, "SubjectPublicKeyInfo")},
    };
    for (const auto& [name, pem] : cases) {
        std::string cipher = "stale";
        EXPECT_FALSE(protocol::EncryptPassword("pw", pem, cipher)) << name;
        EXPECT_TRUE(cipher.empty()) << name;
    }
    std::string md5 = "stale";
    // Bytes that are not a valid cipher text make decryption fail, and the output must be cleared
    // in the same way.
    EXPECT_FALSE(protocol::DecryptPassword(
        "garbage", Pem(big.get(), EVP_PKEY_KEYPAIR, "PrivateKeyInfo"), md5));
    EXPECT_TRUE(md5.empty());
}

namespace {

// A ServiceState that records what the handlers ask of the services object.
class RecordingState : public ServiceState {
public:
    // Registers the three callbacks on construction, so every handler registered on this state
    // reports to the recorders. Messages are appended in call order, so the last entry is always
    // the latest one shown.
    RecordingState() {
        SetMessageSink([this](const std::string& text, int icon) {
            // The list is guarded so that Shown() can be read from the test thread, whichever
            // thread the handlers call the sink on.
            std::lock_guard lock(m_mutex);
            m_shown.emplace_back(text, icon);
        });
        SetLogoutListener([this] { ++m_logouts; });
        SetBookListRefresher([this] { ++m_refreshes; });
    }

    // Returns a copy taken under the lock, so callers can compare it after the lock is released.
    std::vector<std::pair<std::string, int>> Shown() const {
        std::lock_guard lock(m_mutex);
        return m_shown;
    }
    int Logouts() const { return m_logouts; }
    int Refreshes() const { return m_refreshes; }

private:
    mutable std::mutex m_mutex;
    std::vector<std::pair<std::string, int>> m_shown;
    std::atomic<int> m_logouts{0};
    std::atomic<int> m_refreshes{0};
};

// Builds a minimal book whose name comes from its id. For example, Book(8, 1) is named "书8", which
// the new-book case checks.
BookInfo Book(std::int64_t id, std::uint32_t version) {
    BookInfo book;
    book.bookId = id;
    book.version = version;
    book.name = "书" + std::to_string(id);
    return book;
}

using ShownList = std::vector<std::pair<std::string, int>>;

} // namespace

// A real server that answers every request with the reply the test prepares,
// and the handlers registered on a fresh state.
class Handlers : public testing::Test {
protected:
    // The reply handler table is a process-wide singleton. It is cleared first, because handlers
    // left by another test would make RegisterReplyHandlers refuse.
    void SetUp() override {
        ASSERT_TRUE(protocol::CatalogueRegistered());
        protocol::ReplyHandlerTable::Instance().Clear();
        ASSERT_TRUE(RegisterReplyHandlers(m_state));
        ASSERT_TRUE(m_server.Started());
        m_server.Answer([] { return nullptr; }); // no reply until a test prepares one
        // Every test begins logged in with token "tok", which the code-100 case expects to see
        // cleared.
        m_state.StartSession({"acc", "nick", "cover", 1, "state"}, {"acc", "tok", "acc", 0});
    }
    // Unregistering frees the singleton table for the next test that registers its own state.
    void TearDown() override { UnregisterReplyHandlers(); }

    // The reply to the next request: made by `make`.
    void Answer(std::function<std::unique_ptr<network::Packet>()> make) {
        m_server.Answer(std::move(make));
    }
    template <typename Reply>
    void AnswerWith(Reply reply) {
        m_server.AnswerWith(std::move(reply));
    }
    // Sends one request to the scripted server with a 5000 ms time-out and returns the network
    // code. The registered reply handlers act on the reply and update m_state.
    int Send(network::Packet& request) {
        return network::TCPConn::Request(request, "127.0.0.1", m_server.Port(), 5000);
    }

    RecordingState m_state;

private:
    testkit::ScriptedServer m_server;
};

// Code 100 is handled the same way for every reply type, even replies that are otherwise silent or
// always accepted. The exchange is rejected, the session, token and book list are cleared, the
// logout listener fires once and one error message is shown.
TEST_F(Handlers, Code100LogsTheUserOutWhateverTheRequest) {
    std::vector<std::unique_ptr<network::Packet>> requests;
    requests.push_back(std::make_unique<C2M_Req_Author_SaveBook>()); // a silent reply
    requests.push_back(std::make_unique<C2M_Req_Author_GetBookList_v2>());
    requests.push_back(std::make_unique<C2L_Req_VerifyCode>()); // otherwise always accepted
    requests.push_back(std::make_unique<C2L_Req_LoginPC>());
    for (auto& request : requests) {
        SCOPED_TRACE(request->GetPacketId());
        // The session and book list are restored before each request, because the previous
        // iteration's logout cleared them.
        m_state.StartSession({"acc", "", "", 0, ""}, {"acc", "tok", "acc", 0});
        m_state.ReplaceBookList({Book(1, 1)});
        const std::uint16_t replyId = request->GetReplyPacketId();
        // The reply is created by id through the packet factory, so one lambda serves every
        // request type. The cast to ReplyBase reaches the code field the handlers read.
        Answer([replyId] {
            auto reply = network::PacketFactory::Instance()->Create(replyId);
            dynamic_cast<protocol::ReplyBase&>(*reply).code = 100;
            return reply;
        });
        // Counts are checked as differences, because the recorder keeps everything from earlier
        // iterations.
        const int logoutsBefore = m_state.Logouts();
        const std::size_t shownBefore = m_state.Shown().size();
        EXPECT_EQ(Send(*request), network::kRejected);
        EXPECT_FALSE(m_state.IsLoggedIn());
        EXPECT_EQ(m_state.Session().token, "");
        EXPECT_TRUE(m_state.BookList().empty());
        EXPECT_EQ(m_state.Logouts(), logoutsBefore + 1);
        ASSERT_EQ(m_state.Shown().size(), shownBefore + 1);
        EXPECT_EQ(m_state.Shown().back(),
                  std::make_pair(std::string("请求超时，请重新登录"), ServiceState::kErrorIcon));
    }
}

// Each case prepares a reply and the state it acts on, sends a fresh request, then checks the
// result code, the messages shown during this case only, and any state change. Cases run in order
// on one state, so a later case can depend on what earlier ones left behind.
TEST_F(Handlers, SuccessKeepsDataAndFailureShowsUnlessSilent) {
    struct Case {
        const char* name;
        std::function<void()> prepare; // sets the reply (and the state)
        std::function<std::unique_ptr<network::Packet>()> request;
        int result;
        ShownList shown;
        std::function<void()> check;
    };
    // The argument only deduces T. Each call returns a factory that builds a fresh, default
    // request of that type.
    const auto request = []<typename T>(T) {
        return [] { return std::unique_ptr<network::Packet>(std::make_unique<T>()); };
    };
    const std::string error = "未知错误，请联系客服，错误码:12345";
    const auto errorShown = [](std::string text) {
        return ShownList{{std::move(text), ServiceState::kErrorIcon}};
    };

    const Case cases[] = {
        {"save accepted sets the version",
         [&] {
             m_state.ReplaceBookList({Book(3, 1), Book(4, 1)});
             M2C_Resp_Author_SaveBook reply;
             reply.code = 20005;
             reply.bookId = 4;
             reply.newVersion = 9;
             AnswerWith(reply);
         },
         request(C2M_Req_Author_SaveBook{}),
         network::kOk,
         {},
         [&] {
             // Only the book named in the reply gets the new version; book 3 keeps version 1.
             EXPECT_EQ(m_state.FindBook(4)->version, 9u);
             EXPECT_EQ(m_state.FindBook(3)->version, 1u);
         }},
        {"save refused is silent",
         [&] {
             M2C_Resp_Author_SaveBook reply;
             reply.code = 20004;
             AnswerWith(reply);
         },
         request(C2M_Req_Author_SaveBook{}),
         network::kRejected,
         {},
         [] {}},
        {"new book appends fields 1 to 23",
         [&] {
             m_state.ReplaceBookList({Book(1, 1)});
             M2C_Resp_Author_NewBook reply;
             reply.code = 20003;
             reply.book = Book(8, 1);
             reply.book.updateTime = 123;
             reply.book.cryptoId = 5;
             reply.book.encryptPolicy = 1;
             reply.book.music = "m";
             AnswerWith(reply);
         },
         request(C2M_Req_Author_NewBook{}),
         network::kOk,
         {},
         [&] {
             // The appended book keeps its name and updateTime 123, while cryptoId 5,
             // encryptPolicy 1 and music "m" come back as 0, 0 and empty.
             const auto books = m_state.BookList();
             ASSERT_EQ(books.size(), 2u);
             EXPECT_EQ(books[1].name, "书8");
             EXPECT_EQ(books[1].updateTime, 123);
             EXPECT_EQ(books[1].cryptoId, 0);
             EXPECT_EQ(books[1].encryptPolicy, 0);
             EXPECT_EQ(books[1].music, "");
         }},
        {"new book refused is shown",
         [&] {
             M2C_Resp_Author_NewBook reply;
             reply.code = 20002;
             AnswerWith(reply);
         },
         request(C2M_Req_Author_NewBook{}), network::kRejected, errorShown("新建作品失败"), [] {}},
        {"unknown code is shown with its number",
         [&] {
             M2C_Resp_Author_RemoveBook reply;
             reply.code = 12345;
             AnswerWith(reply);
         },
         request(C2M_Req_Author_RemoveBook{}), network::kRejected, errorShown(error), [] {}},
        {"verify code failure is accepted and shown",
         [&] {
             L2C_Resp_VerifyCode reply;
             reply.code = 10109;
             AnswerWith(reply);
         },
         request(C2L_Req_VerifyCode{}), network::kOk, errorShown("验证码请求发送失败，请稍后重试"),
         [] {}},
        {"verify code sent is accepted silently",
         [&] {
             L2C_Resp_VerifyCode reply;
             reply.code = 10110;
             reply.waitSeconds = 42;
             AnswerWith(reply);
         },
         request(C2L_Req_VerifyCode{}),
         network::kOk,
         {},
         [] {}},
        {"login keeps user and session",
         [&] {
             L2C_Resp_LoginPC reply;
             reply.code = 10000;
             reply.account = "new";
             reply.token = "t2";
             reply.loginAccountType = 0;
             reply.loginAccount = "phone";
             reply.nickname = "昵称";
             reply.gender = 2;
             AnswerWith(reply);
         },
         request(C2L_Req_LoginPC{}),
         network::kOk,
         {},
         [&] {
             ASSERT_TRUE(m_state.User().has_value());
             EXPECT_EQ(m_state.User()->nickname, "昵称");
             EXPECT_EQ(m_state.User()->gender, 2);
             EXPECT_EQ(m_state.Session().token, "t2");
             EXPECT_EQ(m_state.Session().loginAccount, "phone");
             EXPECT_EQ(m_state.Session().loginAccountType, 0);
         }},
        {"login refused is shown",
         [&] {
             L2C_Resp_LoginPC reply;
             reply.code = 10002;
             AnswerWith(reply);
         },
         request(C2L_Req_LoginPC{}), network::kRejected, errorShown("登录失败，帐号或密码错误"),
         [] {}},
        {"messages merge without repeats",
         [&] {
             m_state.ReplaceMessages({{1, "a", 0, 0, 0, 0}, {2, "b", 0, 0, 0, 0}});
             M2C_Resp_Author_GetMessages reply;
             reply.code = 20141;
             reply.messages = {{2, "b", 0, 0, 0, 0}, {3, "c", 0, 0, 0, 0}};
             AnswerWith(reply);
         },
         request(C2M_Req_Author_GetMessages{}),
         network::kOk,
         {},
         [&] {
             // Stored ids 1 and 2 plus reply ids 2 and 3 give three messages. The repeated id 2 is
             // not added again, id 3 goes last, and MessageCount follows the merged list.
             const auto messages = m_state.Messages();
             ASSERT_EQ(messages.size(), 3u);
             EXPECT_EQ(messages[2].id, 3);
             EXPECT_EQ(m_state.MessageCount(), 3);
         }},
        {"config with the held stamp keeps the held copy",
         [&] {
             // The reply's stamp equals the held stamp (5), so the held content is not replaced
             // and "new" is dropped.
             m_state.StoreCloudConfig({"save_book_cfg", "held", 5});
             M2C_Resp_GetCloudConfig reply;
             reply.code = 20060;
             reply.stamp = 5;
             reply.configName = "save_book_cfg";
             reply.content = "new";
             AnswerWith(reply);
         },
         request(C2M_Req_GetCloudConfig{}),
         network::kOk,
         {},
         [&] { EXPECT_EQ(m_state.GetConfig("save_book_cfg")->content, "held"); }},
        {"key refused is silent",
         [&] {
             M2C_Resp_NewCryptoKey reply;
             reply.code = 20048;
             reply.cryptoId = 9;
             reply.key = "k";
             AnswerWith(reply);
         },
         request(C2M_Req_NewCryptoKey{}),
         network::kRejected,
         {},
         [] {}},
        {"review commit refreshes the book list",
         [&] {
             // The refresh count covers the whole test, so expecting exactly 1 also requires that
             // no earlier case triggered a refresh.
             M2C_Resp_Author_ReviewCommit reply;
             reply.code = 20010;
             AnswerWith(reply);
         },
         request(C2M_Req_Author_ReviewCommit{}),
         network::kOk,
         {},
         [&] { EXPECT_EQ(m_state.Refreshes(), 1); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::size_t shownBefore = m_state.Shown().size();
        c.prepare();
        const auto message = c.request();
        EXPECT_EQ(Send(*message), c.result);
        const ShownList all = m_state.Shown();
        // The shown list only grows, so this case's messages are the slice after shownBefore.
        // Comparing the whole list would also count messages from earlier cases.
        EXPECT_EQ(ShownList(all.begin() + static_cast<std::ptrdiff_t>(shownBefore), all.end()),
                  c.shown);
        c.check();
    }
}

// ReplyIds lists the reply ids the catalogue knows, and each must have a handler after SetUp.
// Registering again fails while handlers are registered, even for a different state object.
TEST_F(Handlers, EveryReplyIdHasAHandlerAndRegistrationIsOnce) {
    for (const std::uint16_t id : protocol::ReplyIds()) {
        EXPECT_TRUE(protocol::ReplyHandlerTable::Instance().Has(id)) << id;
    }
    RecordingState other;
    EXPECT_FALSE(RegisterReplyHandlers(other));
}

// Outside the fixture, the table is cleared here. A reply with a success code is still not
// accepted when no handler exists, and dispatching a null packet on the empty table also returns
// kReplyNotAccepted.
TEST(ReplyDispatch, WithoutHandlerNothingIsAccepted) {
    protocol::ReplyHandlerTable::Instance().Clear();
    M2C_Resp_Author_SaveBook reply;
    reply.code = 20005;
    EXPECT_EQ(reply.Dispatch(0), protocol::kReplyNotAccepted);
    EXPECT_EQ(protocol::ReplyHandlerTable::Instance().Dispatch(nullptr, 0),
              protocol::kReplyNotAccepted);
}
