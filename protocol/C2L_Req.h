#pragma once

#include "protocol/Message.h"

#include <cstdint>
#include <string>

// Requests to the login server. Texts are UTF-8; "encrypted" passwords are the
// raw RSA cipher bytes of EncryptPassword (PasswordCipher.h).

class C2L_Req_ModifyPassword final
    : public protocol::RequestMessage<0x1004, 0x1005, C2L_Req_ModifyPassword> {
public:
    // account, signature and token only when the logged-in user changes the
    // password; empty otherwise.
    std::string account;
    std::string signature;
    std::string token;
    std::uint8_t byPhone = 0;     // 1 when resetting with a verify code
    std::string cellphone;        // reset only
    std::string oldPassword;      // encrypted; empty when none is given
    std::string newPassword;      // encrypted
    std::uint32_t verifyCode = 0; // reset only

    template <class Io>
    bool Fields(Io& io) {
        return io.Str(account, 48) && io.Str(signature, 32) && io.Str(token, 32) &&
               io.U8(byPhone) && io.Str(cellphone, 16) && io.Str(oldPassword, 256) &&
               io.Str(newPassword, 256) && io.U32(verifyCode);
    }
};

class C2L_Req_VerifyCode final
    : public protocol::RequestMessage<0x1006, 0x1007, C2L_Req_VerifyCode> {
public:
    std::string account;       // always empty
    std::uint16_t purpose = 0; // 0 registration, 1 password reset, 5 phone binding
    std::string cellphone;

    template <class Io>
    bool Fields(Io& io) {
        return io.Str(account, 48) && io.U16(purpose) && io.Str(cellphone, 16);
    }
};

class C2L_Req_Authenticate final
    : public protocol::RequestMessage<0x1013, 0x1014, C2L_Req_Authenticate> {
public:
    MainHeader header;
    std::string cellphone;
    std::string reserved; // always empty
    std::uint32_t verifyCode = 0;

    template <class Io>
    bool Fields(Io& io) {
        return header.Fields(io) && io.Str(cellphone, 48) && io.Str(reserved, 256) &&
               io.U32(verifyCode);
    }
};

class C2L_Req_LoginPC final : public protocol::RequestMessage<0x1015, 0x1016, C2L_Req_LoginPC> {
public:
    std::uint16_t versionNumber = 0; // low 16 bits of the numeric program version
    std::uint16_t osType = 3;
    std::string deviceCode;
    std::string imei;
    std::uint8_t accountType = 0;
    std::string account;
    std::uint8_t tokenLogin = 0; // 1 when logging in with a saved token
    std::string password;        // encrypted; empty for a token login
    std::string token;           // the saved token for a token login, else empty
    std::string signature;       // LoginSignature (Signature.h)

    template <class Io>
    bool Fields(Io& io) {
        return io.U16(versionNumber) && io.U16(osType) && io.Str(deviceCode, 64) &&
               io.Str(imei, 64) && io.U8(accountType) && io.Str(account, 48) && io.U8(tokenLogin) &&
               io.Str(password, 256) && io.Str(token, 32) && io.Str(signature, 32);
    }
};

class C2L_Req_RegisterPC final
    : public protocol::RequestMessage<0x1017, 0x1003, C2L_Req_RegisterPC> {
public:
    std::uint16_t versionNumber = 0;
    std::uint16_t osType = 3;
    std::string deviceCode;
    std::string imei;
    std::uint8_t accountType = 0;
    std::string account;
    std::string password; // encrypted
    std::string nickname;
    std::string cover;
    std::uint8_t gender = 0;
    std::string state;
    std::uint16_t birthYear = 0;
    std::uint8_t birthMonth = 0;
    std::uint8_t birthDay = 0;
    std::uint32_t verifyCode = 0;
    std::string signature; // RegisterSignature (Signature.h)

    template <class Io>
    bool Fields(Io& io) {
        return io.U16(versionNumber) && io.U16(osType) && io.Str(deviceCode, 64) &&
               io.Str(imei, 64) && io.U8(accountType) && io.Str(account, 48) &&
               io.Str(password, 256) && io.Str(nickname, 64) && io.Str(cover, 128) &&
               io.U8(gender) && io.Str(state, 128) && io.U16(birthYear) && io.U8(birthMonth) &&
               io.U8(birthDay) && io.U32(verifyCode) && io.Str(signature, 32);
    }
};
