/*
 * Drives the platform over its wire protocol the way the client does: a request goes over TCP to
 * the login port when its packet id is below 0x2000 and to the main port otherwise. Replies are
 * dispatched into a client state through one process-wide reply handler table. Only one WireClient
 * has the table bound at a time, and Bind rebinds it to whichever client sends, so clients can be
 * used in turn. Builders fill register and login requests with this client's device code and imei,
 * and the free helpers encipher passwords and read pending verify codes from the fixture's admin
 * endpoint.
 */
#include "tests/platform/WireClient.h"

#include "protocol/Catalogue.h"
#include "protocol/PasswordCipher.h"
#include "services/ReplyHandlers.h"
#include "support/network/ErrorCodes.h"
#include "support/network/TCPConn.h"

#include <rapidjson/document.h>

namespace platform_test {

namespace {

// The client whose state the handler table is bound to.
WireClient* g_bound = nullptr;

// The low 16 bits of the program's numeric version 100118.
constexpr std::uint16_t kVersionNumber = 34582;

} // namespace

WireClient::WireClient(const testkit::PlatformFixture& platform, std::string deviceCode,
                       std::string imei)
    : m_platform(platform), m_deviceCode(std::move(deviceCode)), m_imei(std::move(imei)) {
    // Messages the client state would show are collected for TakeShown; the icon is ignored.
    m_state.SetMessageSink(
        [this](const std::string& text, int /*icon*/) { m_shown.push_back(text); });
}

WireClient::~WireClient() {
    if (g_bound == this) {
        UnregisterReplyHandlers();
        g_bound = nullptr;
    }
}

// Returns early when already bound; otherwise it makes sure the catalogue is registered, drops the
// previous client's handlers and registers this client's state.
void WireClient::Bind() {
    if (g_bound == this) {
        return;
    }
    protocol::CatalogueRegistered();
    UnregisterReplyHandlers();
    RegisterReplyHandlers(m_state);
    g_bound = this;
}

int WireClient::Send(network::Packet& request, unsigned timeoutMs) {
    Bind();
    const bool login = request.GetPacketId() < 0x2000;
    const auto& ports = m_platform.GetPorts();
    // The transport's result is returned unchanged; callers treat 0 as success.
    return network::TCPConn::Request(request, m_platform.Host().c_str(),
                                     static_cast<unsigned>(login ? ports.login : ports.main),
                                     timeoutMs);
}

// Keeps the reply for the caller and dispatches it under the request's packet id; a handler result
// of 1 becomes 0 and any other becomes kRejected, while transport errors pass through as they are.
int WireClient::SendKeeping(network::Packet& request, std::unique_ptr<network::Packet>& reply,
                            unsigned timeoutMs) {
    Bind();
    const int result = Exchange(request, reply, timeoutMs);
    if (result != 0) {
        return result;
    }
    return reply->Dispatch(request.GetPacketId()) == 1 ? 0 : network::kRejected;
}

// Does not bind, so no handlers run here and the client state is not touched.
int WireClient::Exchange(network::Packet& request, std::unique_ptr<network::Packet>& reply,
                         unsigned timeoutMs) {
    const bool login = request.GetPacketId() < 0x2000;
    const auto& ports = m_platform.GetPorts();
    return network::TCPConn::Exchange(request, m_platform.Host().c_str(),
                                      static_cast<unsigned>(login ? ports.login : ports.main),
                                      timeoutMs, reply);
}

// Returns -1 both on transport failure and when the reply is not a ReplyBase, otherwise the
// server's code; the reply is never dispatched.
int WireClient::ReplyCode(network::Packet& request) {
    std::unique_ptr<network::Packet> reply;
    if (Exchange(request, reply) != 0) {
        return -1;
    }
    const auto* base = dynamic_cast<const protocol::ReplyBase*>(reply.get());
    return base == nullptr ? -1 : base->code;
}

MainHeader WireClient::Header() const {
    // Built from the session on each call, so after a login the header carries the new token.
    const SessionInfo session = m_state.Session();
    MainHeader header;
    header.account = session.account;
    header.token = session.token;
    header.signature =
        protocol::MainRequestSignature(session.account, session.token, m_deviceCode, m_imei);
    return header;
}

std::vector<std::string> WireClient::TakeShown() {
    std::vector<std::string> shown;
    // Swapping leaves m_shown empty, so each message is returned only once.
    shown.swap(m_shown);
    return shown;
}

int WireClient::RequestVerifyCode(std::uint16_t purpose, const std::string& cellphone) {
    L2C_Resp_VerifyCode reply;
    return RequestVerifyCode(purpose, cellphone, reply);
}

int WireClient::RequestVerifyCode(std::uint16_t purpose, const std::string& cellphone,
                                  L2C_Resp_VerifyCode& reply) {
    C2L_Req_VerifyCode request;
    request.purpose = purpose;
    request.cellphone = cellphone;
    return Call(request, reply);
}

C2L_Req_RegisterPC WireClient::RegisterRequest(const std::string& account,
                                               const std::string& password,
                                               std::uint32_t verifyCode,
                                               const std::string& nickname) const {
    C2L_Req_RegisterPC request;
    // Apart from the password, nickname and verify code, every profile field is fixed.
    request.versionNumber = kVersionNumber;
    request.deviceCode = m_deviceCode;
    request.imei = m_imei;
    request.account = account;
    request.password = PasswordCipher(m_platform, password);
    request.nickname = nickname;
    request.gender = 2;
    request.birthYear = 1980;
    request.birthMonth = 1;
    request.birthDay = 1;
    request.verifyCode = verifyCode;
    return request;
}

C2L_Req_LoginPC WireClient::PasswordLoginRequest(const std::string& account,
                                                 const std::string& password) const {
    C2L_Req_LoginPC request;
    request.versionNumber = kVersionNumber;
    request.deviceCode = m_deviceCode;
    request.imei = m_imei;
    request.account = account;
    request.password = PasswordCipher(m_platform, password);
    return request;
}

C2L_Req_LoginPC WireClient::TokenLoginRequest(const std::string& account,
                                              const std::string& token) const {
    C2L_Req_LoginPC request;
    request.versionNumber = kVersionNumber;
    request.deviceCode = m_deviceCode;
    request.imei = m_imei;
    request.account = account;
    // A token login sets the flag and the token and leaves the password empty.
    request.tokenLogin = 1;
    request.token = token;
    return request;
}

int WireClient::Register(C2L_Req_RegisterPC request) {
    // The signature is computed only when the caller left it empty, so a test can send a chosen
    // signature.
    if (request.signature.empty()) {
        request.signature = protocol::RegisterSignature(request);
    }
    L2C_Resp_Register reply;
    const int result = Call(request, reply);
    // On success the session starts with the profile from the request and the account and token
    // from the reply.
    if (result == 0) {
        m_state.StartSession(
            {reply.account, request.nickname, request.cover, request.gender, request.state},
            {reply.account, reply.token, request.account, request.accountType});
    }
    return result;
}

int WireClient::Login(C2L_Req_LoginPC request) {
    if (request.signature.empty()) {
        request.signature = protocol::LoginSignature(request);
    }
    // Login state is left to the bound handlers; LoginWithPassword checks it afterwards.
    return Send(request);
}

bool WireClient::RegisterAndLogin(const std::string& account, const std::string& password) {
    L2C_Resp_VerifyCode sent;
    // Purpose 0 is used both for the request and for the pending-code lookup.
    if (RequestVerifyCode(0, account, sent) != 0 || sent.code != 10108) {
        return false;
    }
    const std::uint32_t code = PendingVerifyCode(m_platform, account, 0);
    // A pending code of 0 means none was found, and the chain stops before registering.
    return code != 0 && Register(RegisterRequest(account, password, code)) == 0 &&
           LoginWithPassword(account, password);
}

bool WireClient::LoginWithPassword(const std::string& account, const std::string& password) {
    return Login(PasswordLoginRequest(account, password)) == 0 && m_state.IsLoggedIn();
}

std::int64_t WireClient::NewBook(const std::string& name, std::uint8_t type) {
    C2M_Req_Author_NewBook request;
    request.header = Header();
    request.name = name;
    request.type = type;
    request.description = "一个故事";
    request.label = "奇幻";
    request.style = "默认";
    if (Send(request) != 0) {
        return 0;
    }
    const auto books = m_state.BookList();
    // The new book's id is taken as the last entry of the book list the handlers filled; 0 on a
    // failed send or an empty list.
    return books.empty() ? 0 : books.back().bookId;
}

bool WireClient::RefreshBookList() {
    C2M_Req_Author_GetBookList_v2 request;
    request.header = Header();
    return Send(request) == 0;
}

BookInfo WireClient::Book(std::int64_t bookId) const {
    // An unknown id gives a default-constructed BookInfo.
    return m_state.FindBook(bookId).value_or(BookInfo{});
}

std::string PasswordCipher(const testkit::PlatformFixture& platform, const std::string& password) {
    std::string cipher;
    // The encryption's return value is ignored; the cipher stays empty if nothing was written.
    protocol::EncryptPassword(password, platform.PublicPem(), cipher);
    return cipher;
}

std::uint32_t PendingVerifyCode(const testkit::PlatformFixture& platform, const std::string& phone,
                                int purpose) {
    const auto reply = platform.AdminGet("/admin/verifycode",
                                         {{"phone", phone}, {"purpose", std::to_string(purpose)}});
    rapidjson::Document document;
    document.Parse(reply.body.data(), reply.body.size());
    // Returns 0 for a non-200 status, a body that is not an object, or a missing or non-unsigned
    // "code", so a code of 0 cannot be told apart from none.
    if (reply.status != 200 || !document.IsObject() || !document.HasMember("code") ||
        !document["code"].IsUint()) {
        return 0;
    }
    return document["code"].GetUint();
}

} // namespace platform_test
