/*
 * Declares the login-server replies as ReplyMessage subclasses. Each Fields covers only what
 * follows the result code, which the base holds as code. In L2C_Resp_VerifyCode the layout depends
 * on code, so code must already be set before Fields runs.
 */
#pragma once

#include "protocol/Message.h"

#include <cstdint>
#include <string>

// Replies of the login server. Each begins with its result code (`code`).

class L2C_Resp_Register final : public protocol::ReplyMessage<0x1003, L2C_Resp_Register> {
public:
    std::string account;
    std::string token;

    template <class Io>
    bool Fields(Io& io) {
        return io.Str(account, 48) && io.Str(token, 32);
    }
};

class L2C_Resp_ModifyPassword final
    : public protocol::ReplyMessage<0x1005, L2C_Resp_ModifyPassword> {
public:
    template <class Io>
    bool Fields(Io& /*io*/) {
        // Nothing follows the code, so Fields touches no io and succeeds.
        return true;
    }
};

class L2C_Resp_VerifyCode final : public protocol::ReplyMessage<0x1007, L2C_Resp_VerifyCode> {
public:
    static constexpr std::uint16_t kCodeSent = 10108;
    static constexpr std::uint16_t kCodeAlreadySent = 10110;

    std::int32_t waitSeconds = 0; // only on the wire for the two codes above

    bool CarriesWait() const { return code == kCodeSent || code == kCodeAlreadySent; }

    template <class Io>
    bool Fields(Io& io) {
        // When CarriesWait is false, the || short-circuits to true without touching io. For
        // example, code 10108 handles the I32 waitSeconds, while code 0 leaves waitSeconds
        // unchanged.
        return !CarriesWait() || io.I32(waitSeconds);
    }
};

class L2C_Resp_Authenticate final : public protocol::ReplyMessage<0x1014, L2C_Resp_Authenticate> {
public:
    std::string reserved; // the server's; not used by the program

    template <class Io>
    bool Fields(Io& io) {
        return io.Str(reserved, 48);
    }
};

class L2C_Resp_LoginPC final : public protocol::ReplyMessage<0x1016, L2C_Resp_LoginPC> {
public:
    std::string account;
    std::string token;
    std::uint8_t loginAccountType = 0;
    std::string loginAccount;
    std::string nickname;
    std::string cover;
    std::uint8_t gender = 0;
    std::string state;

    template <class Io>
    bool Fields(Io& io) {
        // account and token match the first two fields of Register; the remaining six follow in
        // declaration order.
        return io.Str(account, 48) && io.Str(token, 32) && io.U8(loginAccountType) &&
               io.Str(loginAccount, 48) && io.Str(nickname, 64) && io.Str(cover, 128) &&
               io.U8(gender) && io.Str(state, 128);
    }
};
