#pragma once

#include "protocol/C2L_Req.h"
#include "protocol/C2M_Req.h"
#include "protocol/L2C_Resp.h"
#include "protocol/Signature.h"
#include "services/ServiceState.h"
#include "support/network/ErrorCodes.h"
#include "support/network/Packet.h"
#include "tests/common/PlatformFixture.h"

#include <memory>
#include <string>
#include <vector>

namespace platform_test {

// One editor talking to a started yarnly-local over the wire, the way the
// program does: the catalogue's message classes sent with TCPConn, the
// replies dispatched to the real reply handlers, which keep what outlives a
// request in this client's ServiceState and show failures through its
// message sink (recorded here); what only one request asked for (keys,
// contents) is read from its reply (Call).
//
// The reply handler table is process-wide; a client binds it to its own
// state before each request, so a test may play several authors in turn.
class WireClient {
public:
    // Requests take 10 s at most unless a test says otherwise.
    static constexpr unsigned kTimeoutMs = 10000;

    explicit WireClient(const testkit::PlatformFixture& platform,
                        std::string deviceCode = "0123456789abcdef0123456789abcdef",
                        std::string imei = "imei-1");
    ~WireClient();
    WireClient(const WireClient&) = delete;
    WireClient& operator=(const WireClient&) = delete;

    ServiceState& State() { return m_state; }
    const std::string& DeviceCode() const { return m_deviceCode; }
    const std::string& Imei() const { return m_imei; }

    // Sends a request to the login server (C2L_) or the main server (C2M_)
    // and returns what TCPConn::Request returned: 0 when the handler
    // accepted the reply, -100000 when it refused it, else a network code.
    int Send(network::Packet& request, unsigned timeoutMs = kTimeoutMs);
    // Send, keeping the reply: on 0 `reply` holds the reply the handler
    // accepted (kUnexpectedReply when it is not a Reply).
    template <typename Reply>
    int Call(network::Packet& request, Reply& reply, unsigned timeoutMs = kTimeoutMs) {
        std::unique_ptr<network::Packet> received;
        const int result = SendKeeping(request, received, timeoutMs);
        if (result != 0) {
            return result;
        }
        auto* typed = dynamic_cast<Reply*>(received.get());
        if (typed == nullptr) {
            return network::kUnexpectedReply;
        }
        reply = std::move(*typed);
        return 0;
    }
    // The same exchange without the handlers: the unpacked reply in `reply`.
    int Exchange(network::Packet& request, std::unique_ptr<network::Packet>& reply,
                 unsigned timeoutMs = kTimeoutMs);
    // The reply's code of an Exchange, or -1 when no reply came.
    int ReplyCode(network::Packet& request);

    // Header H of the session this client holds.
    MainHeader Header() const;

    // Texts the handlers showed, oldest first; TakeShown empties the list.
    std::vector<std::string> TakeShown();

    // --- the login server, filled as the program fills the requests
    int RequestVerifyCode(std::uint16_t purpose, const std::string& cellphone);
    int RequestVerifyCode(std::uint16_t purpose, const std::string& cellphone,
                          L2C_Resp_VerifyCode& reply);
    C2L_Req_RegisterPC RegisterRequest(const std::string& account, const std::string& password,
                                       std::uint32_t verifyCode,
                                       const std::string& nickname = "作者") const;
    C2L_Req_LoginPC PasswordLoginRequest(const std::string& account,
                                         const std::string& password) const;
    C2L_Req_LoginPC TokenLoginRequest(const std::string& account, const std::string& token) const;
    // Signs and sends; a successful registration completes the session as
    // the program does.
    int Register(C2L_Req_RegisterPC request);
    int Login(C2L_Req_LoginPC request);

    // Registers a new phone account through a verify code read from the
    // editors' side and logs it in by password. False when any step fails.
    bool RegisterAndLogin(const std::string& account, const std::string& password);
    // Logs in by password; false when refused.
    bool LoginWithPassword(const std::string& account, const std::string& password);

    // --- main-server helpers over Send
    // A new book's id, or 0.
    std::int64_t NewBook(const std::string& name, std::uint8_t type = 1);
    bool RefreshBookList();
    BookInfo Book(std::int64_t bookId) const;

private:
    void Bind();
    // Send, with the reply left in `reply` whatever its handler said.
    int SendKeeping(network::Packet& request, std::unique_ptr<network::Packet>& reply,
                    unsigned timeoutMs);

    const testkit::PlatformFixture& m_platform;
    std::string m_deviceCode;
    std::string m_imei;
    ServiceState m_state;
    std::vector<std::string> m_shown;
};

// The password cipher of a text, under the platform's public key.
std::string PasswordCipher(const testkit::PlatformFixture& platform, const std::string& password);

// The verify code the platform sent to a phone, from the editors' side; 0
// when none is pending.
std::uint32_t PendingVerifyCode(const testkit::PlatformFixture& platform, const std::string& phone,
                                int purpose);

} // namespace platform_test
