/*
 * Sends the account's requests: login, registration, password change and verify codes to the login
 * server; WeChat authorisation and login through the web server; profile changes to the main
 * server. Successful logins and registrations start the session in ServiceState, and
 * RememberSession copies it into the user store file. The store is guarded by m_storeMutex and the
 * WeChat grant by m_weixinMutex, so these members can be called from more than one thread.
 * Passwords are encrypted with the public key read from the resource archive inside the callbacks
 * given to ServerCaller::Call.
 */
#include "services/AccountRequests.h"

#include "protocol/C2L_Req.h"
#include "protocol/C2M_Req.h"
#include "protocol/L2C_Resp.h"
#include "protocol/M2C_Resp.h"
#include "protocol/PasswordCipher.h"
#include "protocol/Signature.h"
#include "services/DeviceIdentity.h"
#include "services/GateConfig.h"
#include "services/ServerCaller.h"
#include "support/core/DebugOutput.h"
#include "support/core/JsonEnvelope.h"
#include "support/core/ZipFileReader.h"

#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

namespace services {

namespace {

// Returned by SetUserProperty before anything is sent when no user is logged in.
constexpr char kNotLoggedInText[] = "用户没有登录，不能修改个人信息";

// Failures of the login server's requests: a missing server is shown, and
// `shown` failed exchanges too.
CallPolicy LoginServerPolicy(bool shown) {
    CallPolicy policy;
    // Unless shown, only a missing server is shown; failed exchanges are left to the caller.
    policy.show = shown ? CallPolicy::Show::Failures : CallPolicy::Show::MissingServer;
    return policy;
}

// A JSON object with one member.
template <typename Write>
std::string OneMemberJson(const char* name, Write write) {
    rapidjson::StringBuffer buffer;
    rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
    writer.StartObject();
    writer.Key(name);
    write(writer);
    writer.EndObject();
    // Built from the pointer and size, so the whole buffer is copied.
    return {buffer.GetString(), buffer.GetSize()};
}

std::string TextProperty(const char* name, const std::string& value) {
    return OneMemberJson(name, [&value](auto& writer) {
        // The size is passed explicitly, so the value is written in full even if it holds a zero
        // byte.
        writer.String(value.data(), static_cast<rapidjson::SizeType>(value.size()));
    });
}

// The fields that name this program and machine in login and registration
// requests (the operating system type keeps its default).
template <typename Request>
void FillClientFields(Request& request, int versionNumber, const DeviceIdentity& device) {
    // Only the low 16 bits are sent: 0x12345 becomes 0x2345.
    request.versionNumber = static_cast<std::uint16_t>(versionNumber & 0xffff);
    request.deviceCode = device.GetDeviceCode();
    request.imei = device.GetImei();
}

} // namespace

core::ServiceResult ReadWeixinGrant(std::string_view body, WeixinGrant& grant) {
    rapidjson::Document document;
    document.Parse(body.data(), body.size());
    // A reply that does not parse and one that is not an object give different texts.
    if (document.HasParseError()) {
        return core::ServiceResult::Failure(core::kReplyNotJsonText);
    }
    if (!document.IsObject()) {
        return core::ServiceResult::Failure(core::kReplyNotEnvelopeText);
    }
    // Any integer errcode is a refusal with an empty text and leaves the grant as it was; an
    // errcode that is not an integer is ignored.
    if (document.HasMember("errcode") &&
        (document["errcode"].IsInt64() || document["errcode"].IsUint64())) {
        return core::ServiceResult::Failure({});
    }
    // These reads are not checked, so the reply counts as a success even when members are absent.
    core::ReadString(document, "access_token", grant.accessToken);
    core::ReadString(document, "openid", grant.openId);
    core::ReadString(document, "unionid", grant.unionId);
    return core::ServiceResult::Success();
}

core::ServiceResult ReadWeixinLogin(std::string_view body, UserProfile& user, std::string& token) {
    rapidjson::Document document;
    document.Parse(body.data(), body.size());
    if (document.HasParseError()) {
        return core::ServiceResult::Failure(core::kReplyNotJsonText);
    }
    bool result = false;
    // The reply must be an object with a boolean "result".
    if (!document.IsObject() || !core::ReadBool(document, "result", result)) {
        return core::ServiceResult::Failure(core::kReplyNotEnvelopeText);
    }
    if (!result) {
        std::string error;
        // A refusal without an "error" string is reported as a payload error.
        if (!core::ReadString(document, "error", error)) {
            return core::ServiceResult::Failure(core::kReplyPayloadText);
        }
        return core::ServiceResult::Failure(error);
    }
    // Read into locals and moved out only once all five members are read, so user and token stay
    // unchanged on any failure.
    UserProfile read;
    std::string readToken;
    if (!core::ReadString(document, "account", read.account) ||
        !core::ReadString(document, "token", readToken) ||
        !core::ReadString(document, "nickname", read.nickname) ||
        !core::ReadString(document, "cover", read.cover) ||
        !core::ReadInt(document, "gender", read.gender)) {
        return core::ServiceResult::Failure(core::kReplyPayloadText);
    }
    user = std::move(read);
    token = std::move(readToken);
    return core::ServiceResult::Success();
}

AccountRequests::AccountRequests(ServerCaller& caller, ServiceState& state,
                                 const DeviceIdentity& device, core::ZipFileReader& resources,
                                 const ProgramIdentity& program, std::filesystem::path storeFile)
    : m_caller(caller), m_state(state), m_device(device), m_resources(resources),
      m_program(program), m_storeFile(std::move(storeFile)) {}

// ---------------------------------------------------------------- the store

core::ServiceResult AccountRequests::LoadStore() {
    std::lock_guard lock(m_storeMutex);
    // The load happens under the store mutex like every other store access.
    return m_userStore.Load(m_storeFile);
}

UserStore AccountRequests::StoredUser() const {
    std::lock_guard lock(m_storeMutex);
    // A copy is returned under the lock, so the caller gets one consistent snapshot.
    return m_userStore;
}

core::ServiceResult AccountRequests::SetStoredFlags(bool saveAccount, bool autoLogin) {
    std::lock_guard lock(m_storeMutex);
    const core::ServiceResult saved = m_userStore.SetSaveAccount(saveAccount);
    const core::ServiceResult automatic = m_userStore.SetAutoLogin(autoLogin);
    // Both setters always run; the first failure is reported: saveAccount's result if it failed,
    // otherwise autoLogin's.
    return saved ? automatic : saved;
}

void AccountRequests::RememberSession() {
    // Without a logged-in user nothing is stored.
    const std::optional<UserProfile> user = m_state.User();
    if (!user) {
        return;
    }
    // The session is read from the state before the store lock is taken, so the two locks are
    // never held together here.
    const SessionInfo session = m_state.Session();
    std::lock_guard lock(m_storeMutex);
    const core::ServiceResult saved = m_userStore.SetSession(
        {session.account, session.token, session.loginAccountType, session.loginAccount,
         user->nickname, user->cover, user->gender, user->state});
    // A failed save only goes to debug output; the caller is not told.
    if (!saved) {
        core::DebugOutput("user.info: " + saved.error);
    }
}

void AccountRequests::ForgetSession() {
    std::lock_guard lock(m_storeMutex);
    const core::ServiceResult saved = m_userStore.ResetSession();
    if (!saved) {
        core::DebugOutput("user.info: " + saved.error);
    }
}

bool AccountRequests::EncryptPasswordText(const std::string& password, std::string& cipher) {
    core::Buffer pem;
    // The key is extracted again on every call; without it no cipher is produced and the call
    // reports false.
    if (!m_resources.ExtractFile(kPublicKeyEntry, pem)) {
        core::DebugOutput("cannot read public.pem from the resource archive");
        return false;
    }
    return protocol::EncryptPassword(password, pem.View(), cipher);
}

// ---------------------------------------------------------------- the login server

core::ServiceResult AccountRequests::Login(const std::string& loginAccount,
                                           const std::string& secret, bool tokenLogin) {
    // Logging out first means a failed login leaves no earlier session running.
    m_state.Logout();
    C2L_Req_LoginPC request;
    FillClientFields(request, m_program.versionNumber, m_device);
    // This login always sends account type 0.
    request.accountType = 0;
    request.account = loginAccount;
    request.tokenLogin = tokenLogin ? 1 : 0;
    const auto sign = [&] {
        if (tokenLogin) {
            request.token = secret;
        } else if (!EncryptPasswordText(secret, request.password)) {
            return false;
        }
        // The signature is computed last, after the token or password field is filled in.
        request.signature = protocol::LoginSignature(request);
        return true;
    };
    // The reply's handler starts the session.
    const auto reply = m_caller.Call<L2C_Resp_LoginPC>(network::kLoginServer, request,
                                                       LoginServerPolicy(false), sign);
    if (!reply) {
        return reply.Result();
    }
    // The handler has started the session, so RememberSession finds the user and stores it.
    RememberSession();
    return core::ServiceResult::Success();
}

core::ServiceResult AccountRequests::Register(const Registration& registration) {
    m_state.Logout();
    C2L_Req_RegisterPC request;
    FillClientFields(request, m_program.versionNumber, m_device);
    // These casts keep only the low bits of each value, the width the request field holds.
    request.accountType = static_cast<std::uint8_t>(registration.accountType);
    request.account = registration.account;
    request.nickname = registration.nickname;
    request.cover = registration.cover;
    request.gender = static_cast<std::uint8_t>(registration.gender);
    request.state = registration.state;
    request.birthYear = static_cast<std::uint16_t>(registration.birthYear);
    request.birthMonth = static_cast<std::uint8_t>(registration.birthMonth);
    request.birthDay = static_cast<std::uint8_t>(registration.birthDay);
    request.verifyCode = registration.verifyCode;
    const auto sign = [&] {
        if (!EncryptPasswordText(registration.password, request.password)) {
            return false;
        }
        request.signature = protocol::RegisterSignature(request);
        return true;
    };
    const auto reply = m_caller.Call<L2C_Resp_Register>(network::kLoginServer, request,
                                                        LoginServerPolicy(true), sign);
    if (!reply) {
        return reply.Result();
    }
    // The server gives the account and token; the login account and its type come from the
    // registration.
    const SessionInfo session{reply->account, reply->token, registration.account,
                              registration.accountType};
    const UserProfile user{session.account, registration.nickname, registration.cover,
                           registration.gender, registration.state};
    {
        std::lock_guard lock(m_storeMutex);
        // The flags are set before RememberSession so the stored session is saved under them;
        // their results are ignored.
        m_userStore.SetSaveAccount(registration.saveAccount);
        m_userStore.SetAutoLogin(registration.autoLogin);
    }
    // Registration starts the session here, and then the session is stored.
    m_state.StartSession(user, session);
    RememberSession();
    return core::ServiceResult::Success();
}

core::ServiceResult AccountRequests::ModifyPassword(bool byPhone, const std::string& cellphone,
                                                    const std::string& oldPassword,
                                                    const std::string& newPassword,
                                                    std::uint32_t verifyCode) {
    C2L_Req_ModifyPassword request;
    // By phone, the cellphone and verify code identify the user; otherwise the current header's
    // account, signature and token do.
    if (byPhone) {
        request.byPhone = 1;
        request.cellphone = cellphone;
        request.verifyCode = verifyCode;
    } else {
        const MainHeader header = m_caller.Header();
        request.account = header.account;
        request.signature = header.signature;
        request.token = header.token;
    }
    const auto encrypt = [&] {
        // An empty old password skips its encryption and leaves that field as it is; the new
        // password is always encrypted, and a failed encryption makes the callback report false.
        return (oldPassword.empty() || EncryptPasswordText(oldPassword, request.oldPassword)) &&
               EncryptPasswordText(newPassword, request.newPassword);
    };
    return m_caller
        .Call<L2C_Resp_ModifyPassword>(network::kLoginServer, request, LoginServerPolicy(false),
                                       encrypt)
        .Result();
}

core::ServiceResult AccountRequests::RequestVerifyCode(const std::string& cellphone,
                                                       std::uint16_t purpose, int& waitSeconds) {
    C2L_Req_VerifyCode request;
    request.purpose = purpose;
    request.cellphone = cellphone;
    const auto reply =
        m_caller.Call<L2C_Resp_VerifyCode>(network::kLoginServer, request, LoginServerPolicy(true));
    if (!reply) {
        return reply.Result();
    }
    // The handler accepts every code and has shown the text of a refusal:
    // only a sent (or already sent) code counts as success.
    if (!reply->CarriesWait()) {
        waitSeconds = 0;
        return core::ServiceResult::Failure({});
    }
    // waitSeconds is set on both paths, so the caller never reads a stale value.
    waitSeconds = reply->waitSeconds;
    return core::ServiceResult::Success();
}

// ---------------------------------------------------------------- WeChat (the web server)

core::ServiceResult AccountRequests::RequestWeixinAccessToken(const std::string& code) {
    // An empty code is refused before any request is made.
    if (code.empty()) {
        return core::ServiceResult::Failure("获取code失败");
    }
    // The code is put into the query as given.
    const auto body = m_caller.WebGet("/book/h5/weixin/oauth2?code=" + code +
                                          "&grant_type=authorization_code&flag=web",
                                      CallPolicy{});
    if (!body) {
        return body.Result();
    }
    // The grant is written under m_weixinMutex, which the three accessors also take.
    std::lock_guard lock(m_weixinMutex);
    return ReadWeixinGrant(*body, m_weixin);
}

core::ServiceResult
AccountRequests::LoginWeixinPC(const std::string& openId, const std::string& accessToken,
                               const std::string& unionId, const std::string& nickname,
                               const std::string& cellphone, const std::string& verifyCode,
                               bool skipPhone, int skipValue) {
    // The checks run in this order and the first one that fails is reported.
    if (openId.empty()) {
        return core::ServiceResult::Failure("无效OpenID");
    }
    if (unionId.empty()) {
        return core::ServiceResult::Failure("无效UnionID");
    }
    if (accessToken.empty()) {
        return core::ServiceResult::Failure("无效access_token");
    }
    // The cellphone and verify code are required unless skipPhone is set; skipValue is sent in
    // either case.
    if (!skipPhone && cellphone.empty()) {
        return core::ServiceResult::Failure("无效手机号码");
    }
    if (!skipPhone && verifyCode.empty()) {
        return core::ServiceResult::Failure("无效验证码");
    }
    // Empty cellphone and verify code values are still sent as fields when the phone is skipped.
    const network::FormFields fields = {
        {"openid", openId},         {"unionid", unionId},     {"opentoken", accessToken},
        {"nickname", nickname},     {"cellphone", cellphone}, {"skip", std::to_string(skipValue)},
        {"verifycode", verifyCode}, {"ostype", "3"},          {"pid", m_program.channel},
    };
    const auto body = m_caller.WebPostForm("/book/h5/userlogin/weixin/pc", fields, CallPolicy{});
    if (!body) {
        return body.Result();
    }
    UserProfile user;
    SessionInfo session;
    const core::ServiceResult read = ReadWeixinLogin(*body, user, session.token);
    if (!read) {
        return read;
    }
    // The account comes from the reply, while the login account is the open id with login account
    // type 1.
    session.account = user.account;
    session.loginAccountType = 1;
    session.loginAccount = openId;
    // A WeChat session cannot be resumed by a token login with the open id,
    // so it is not remembered for the next run.
    m_state.StartSession(user, session);
    return core::ServiceResult::Success();
}

std::string AccountRequests::LoginErrorText(const std::string& errorName) {
    // Looked up in order; the first matching name gives its text.
    static const std::pair<const char*, const char*> kTexts[] = {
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
    };
    for (const auto& [name, text] : kTexts) {
        if (errorName == name) {
            return text;
        }
    }
    // A name not in the table keeps its name in the text: "ERR_X" gives "未知错误，请联系客服，错误码:ERR_X".
    return "未知错误，请联系客服，错误码:" + errorName;
}

std::string AccountRequests::WeixinOpenId() const {
    // Copied under the lock so a concurrent RequestWeixinAccessToken cannot tear the string.
    std::lock_guard lock(m_weixinMutex);
    return m_weixin.openId;
}

std::string AccountRequests::WeixinUnionId() const {
    std::lock_guard lock(m_weixinMutex);
    return m_weixin.unionId;
}

std::string AccountRequests::WeixinAccessToken() const {
    std::lock_guard lock(m_weixinMutex);
    return m_weixin.accessToken;
}

// ---------------------------------------------------------------- the profile (the main server)

core::ServiceResult
AccountRequests::SetUserProperty(const std::string& property,
                                 const std::function<void(UserProfile&)>& apply) {
    // Checked before building the request, so nothing is sent without a session.
    if (!m_state.IsLoggedIn()) {
        return core::ServiceResult::Failure(kNotLoggedInText);
    }
    C2M_Req_SetUserProperty request;
    request.header = m_caller.Header();
    request.property = property;
    CallPolicy policy;
    policy.show = CallPolicy::Show::Failures;
    // Failed exchanges are shown, while a refusal is quiet and comes back to the caller as the
    // result.
    policy.refusal = CallPolicy::Refusal::Quiet;
    policy.missingText = kPropertyServerText;
    const auto reply =
        m_caller.Call<M2C_Resp_SetUserProperty>(network::kMainServer, request, policy);
    if (!reply) {
        return reply.Result();
    }
    // The local profile changes only after the server has accepted the property.
    m_state.UpdateUser(apply);
    return core::ServiceResult::Success();
}

core::ServiceResult AccountRequests::SetUserCover(const std::string& cover) {
    // The property is a one-member JSON object such as {"cover":"..."}.
    return SetUserProperty(TextProperty("cover", cover),
                           [&cover](UserProfile& user) { user.cover = cover; });
}

core::ServiceResult AccountRequests::SetUserNickname(const std::string& nickname) {
    return SetUserProperty(TextProperty("nickname", nickname),
                           [&nickname](UserProfile& user) { user.nickname = nickname; });
}

core::ServiceResult AccountRequests::SetUserState(const std::string& state) {
    return SetUserProperty(TextProperty("state", state),
                           [&state](UserProfile& user) { user.state = state; });
}

core::ServiceResult AccountRequests::SetUserGender(int gender) {
    // The wire and the profile carry one byte.
    const unsigned lowByte = static_cast<unsigned>(gender) & 0xffu;
    return SetUserProperty(
        OneMemberJson("gender", [lowByte](auto& writer) { writer.Uint(lowByte); }),
        [lowByte](UserProfile& user) { user.gender = static_cast<int>(lowByte); });
}

} // namespace services
