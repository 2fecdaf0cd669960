#pragma once

#include "platform/AccountService.h"
#include "protocol/Signature.h"
#include "support/network/Packet.h"

#include <memory>

class C2L_Req_LoginPC;
class C2L_Req_RegisterPC;
class C2L_Req_ModifyPassword;
class C2L_Req_VerifyCode;
class C2L_Req_Authenticate;

namespace platform {

// The login server's requests: password and token login, registration with a
// verify code, password change and reset, verify codes and phone binding.
// Each request is handed to the AccountService and its answer packed into
// the request's reply. Logins and registrations must carry the signature
// over their fields framed by the two fixed texts this build shares with the
// editor; one that does not match is refused before anything is looked up.
class LoginServer {
public:
    explicit LoginServer(AccountService& accounts, protocol::SignatureSettings signature =
                                                       protocol::DefaultSignatureSettings())
        : m_accounts(accounts), m_signature(std::move(signature)) {}

    // The reply to one request, or null for a message this server does not
    // serve (the connection is then closed without a reply).
    // `peer` is the requesting address (logins back off per address).
    std::unique_ptr<network::Packet> Handle(network::Packet& request, const std::string& peer);

private:
    std::unique_ptr<network::Packet> Login(const C2L_Req_LoginPC& request, const std::string& peer);
    std::unique_ptr<network::Packet> Register(const C2L_Req_RegisterPC& request);
    std::unique_ptr<network::Packet> ModifyPassword(const C2L_Req_ModifyPassword& request);
    std::unique_ptr<network::Packet> VerifyCode(const C2L_Req_VerifyCode& request);
    std::unique_ptr<network::Packet> Authenticate(const C2L_Req_Authenticate& request);

    AccountService& m_accounts;
    protocol::SignatureSettings m_signature;
};

} // namespace platform
