/*
 * Dispatches login-server packets by id, one handler per request type. Each handler copies the
 * request's fields into an AccountService request, calls the matching AccountService method and
 * copies the answer into a freshly made reply packet. Only Login and Register check the request
 * signature in this server. ModifyPassword and Authenticate pass account, signature and token to
 * AccountService as a header, and VerifyCode carries no credentials at all. Only Login forwards
 * the peer address.
 */
#include "platform/LoginServer.h"

#include "platform/ResultCodes.h"
#include "protocol/C2L_Req.h"
#include "protocol/L2C_Resp.h"

namespace platform {

std::unique_ptr<network::Packet> LoginServer::Handle(network::Packet& request,
                                                     const std::string& peer) {
    // Every id is followed by a dynamic_cast, so a packet whose id matches but whose type does not
    // falls through to the null reply instead of being misread.
    switch (request.GetPacketId()) {
    case C2L_Req_LoginPC::kPacketId:
        if (auto* login = dynamic_cast<C2L_Req_LoginPC*>(&request)) {
            return Login(*login, peer);
        }
        break;
    case C2L_Req_RegisterPC::kPacketId:
        if (auto* registration = dynamic_cast<C2L_Req_RegisterPC*>(&request)) {
            return Register(*registration);
        }
        break;
    case C2L_Req_ModifyPassword::kPacketId:
        if (auto* change = dynamic_cast<C2L_Req_ModifyPassword*>(&request)) {
            return ModifyPassword(*change);
        }
        break;
    case C2L_Req_VerifyCode::kPacketId:
        if (auto* code = dynamic_cast<C2L_Req_VerifyCode*>(&request)) {
            return VerifyCode(*code);
        }
        break;
    case C2L_Req_Authenticate::kPacketId:
        if (auto* binding = dynamic_cast<C2L_Req_Authenticate*>(&request)) {
            return Authenticate(*binding);
        }
        break;
    default:
        break;
    }
    return nullptr;
}

std::unique_ptr<network::Packet> LoginServer::Login(const C2L_Req_LoginPC& request,
                                                    const std::string& peer) {
    auto reply = std::make_unique<L2C_Resp_LoginPC>();
    // The signature is recomputed from the request's fields with the settings given at
    // construction, then compared with the one the request carries.
    if (!protocol::SignaturesEqual(protocol::LoginSignature(request, m_signature),
                                   request.signature)) {
        // Not the editor this platform was built with, or a tampered request.
        reply->code = code::kLoginBadMode;
        return reply;
    }
    AccountService::LoginRequest login;
    login.deviceCode = request.deviceCode;
    login.imei = request.imei;
    login.accountType = request.accountType;
    login.account = request.account;
    // Any non-zero tokenLogin value counts as a token login.
    login.tokenLogin = request.tokenLogin != 0;
    login.password = request.password;
    login.token = request.token;
    login.peer = peer;
    const AccountService::LoginReply answer = m_accounts.Login(login);
    reply->code = answer.code;
    // Account details are copied only on success; on any other code the remaining fields stay as
    // the reply was constructed.
    if (answer.code == code::kLoginOk) {
        reply->account = answer.account;
        reply->token = answer.token;
        reply->loginAccountType = answer.loginAccountType;
        reply->loginAccount = answer.loginAccount;
        reply->nickname = answer.nickname;
        reply->cover = answer.cover;
        reply->gender = answer.gender;
        reply->state = answer.state;
    }
    return reply;
}

std::unique_ptr<network::Packet> LoginServer::Register(const C2L_Req_RegisterPC& request) {
    auto reply = std::make_unique<L2C_Resp_Register>();
    if (!protocol::SignaturesEqual(protocol::RegisterSignature(request, m_signature),
                                   request.signature)) {
        // A bad signature on registration gives the general registration failure code, whereas a
        // bad login signature has its own code.
        reply->code = code::kRegisterFailed;
        return reply;
    }
    AccountService::RegisterRequest registration;
    registration.deviceCode = request.deviceCode;
    registration.imei = request.imei;
    registration.accountType = request.accountType;
    registration.account = request.account;
    registration.password = request.password;
    registration.nickname = request.nickname;
    registration.cover = request.cover;
    registration.gender = request.gender;
    registration.state = request.state;
    registration.verifyCode = request.verifyCode;
    const AccountService::RegisterReply answer = m_accounts.Register(registration);
    reply->code = answer.code;
    // Only a successful registration fills in the account and token.
    if (answer.code == code::kRegisterOk) {
        reply->account = answer.account;
        reply->token = answer.token;
    }
    return reply;
}

std::unique_ptr<network::Packet>
LoginServer::ModifyPassword(const C2L_Req_ModifyPassword& request) {
    AccountService::ModifyPasswordRequest change;
    // This server makes no signature or session check for a password change; all three header
    // fields go to AccountService as they arrived.
    change.header = {request.account, request.signature, request.token};
    change.byPhone = request.byPhone != 0;
    change.cellphone = request.cellphone;
    change.oldPassword = request.oldPassword;
    change.newPassword = request.newPassword;
    change.verifyCode = request.verifyCode;
    auto reply = std::make_unique<L2C_Resp_ModifyPassword>();
    reply->code = m_accounts.ModifyPassword(change);
    return reply;
}

std::unique_ptr<network::Packet> LoginServer::VerifyCode(const C2L_Req_VerifyCode& request) {
    const AccountService::VerifyCodeReply answer =
        m_accounts.RequestVerifyCode(request.purpose, request.cellphone);
    auto reply = std::make_unique<L2C_Resp_VerifyCode>();
    reply->code = answer.code;
    // The wait is copied only when the reply's CarriesWait is true and is zero otherwise; code is
    // assigned before that call.
    reply->waitSeconds = reply->CarriesWait() ? answer.waitSeconds : 0;
    return reply;
}

std::unique_ptr<network::Packet> LoginServer::Authenticate(const C2L_Req_Authenticate& request) {
    // The nested request header is rebuilt as a RequestHeader with the same three fields, in the
    // order account, signature, token.
    const RequestHeader header{request.header.account, request.header.signature,
                               request.header.token};
    auto reply = std::make_unique<L2C_Resp_Authenticate>();
    reply->code = m_accounts.Authenticate(header, request.cellphone, request.verifyCode);
    return reply;
}

} // namespace platform
