#include "services/CAppService.h"

#include "book/BookXml.h"
#include "protocol/C2L_Req.h"
#include "protocol/C2M_Req.h"
#include "protocol/Catalogue.h"
#include "protocol/L2C_Resp.h"
#include "protocol/PasswordCipher.h"
#include "protocol/Signature.h"
#include "services/ConfigXml.h"
#include "services/GateConfig.h"
#include "services/IllegalWordList.h"
#include "services/ReplyHandlers.h"
#include "support/core/DebugOutput.h"
#include "support/core/JsonEnvelope.h"
#include "support/core/PugiMemoryPool.h"
#include "support/core/ZipFileReader.h"
#include "support/network/ErrorCodes.h"
#include "support/network/HttpClient.h"
#include "support/network/TCPConn.h"
#include "web/CloudFileManager.h"

#include <pugixml.hpp>
#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

namespace services {

namespace {

constexpr char kSaveBookConfigName[] = "save_book_cfg";
constexpr char kSaveIntervalConfigName[] = "savebook_interval";
constexpr char kReviewConfigName[] = "review_book_cfg";
constexpr char kIllegalConfigName[] = "illegal_book_cfg";
constexpr char kIllegalWordsEntry[] = "illegal.txt";
constexpr char kIllegalPenNamesEntry[] = "author_illegal.txt";

const bool kPoolInstalled = core::InstallPugiMemoryPool();

constexpr char kNotLoggedInText[] = "用户没有登录，不能修改个人信息";

// A JSON object with one member.
template <typename Write>
std::string OneMemberJson(const char* name, Write write) {
    rapidjson::StringBuffer buffer;
    rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
    writer.StartObject();
    writer.Key(name);
    write(writer);
    writer.EndObject();
    return {buffer.GetString(), buffer.GetSize()};
}

std::string TextProperty(const char* name, const std::string& value) {
    return OneMemberJson(name, [&value](auto& writer) {
        writer.String(value.data(), static_cast<rapidjson::SizeType>(value.size()));
    });
}

// The fields that name this program and machine in login and registration
// requests (the operating system type keeps its default).
template <typename Request>
void FillClientFields(Request& request, int versionNumber, const DeviceIdentity& device) {
    request.versionNumber = static_cast<std::uint16_t>(versionNumber & 0xffff);
    request.deviceCode = device.GetDeviceCode();
    request.imei = device.GetImei();
}

} // namespace

core::ServiceResult ReadWeixinGrant(std::string_view body, WeixinGrant& grant) {
    rapidjson::Document document;
    document.Parse(body.data(), body.size());
    if (document.HasParseError()) {
        return core::ServiceResult::Failure(core::kReplyNotJsonText);
    }
    if (!document.IsObject()) {
        return core::ServiceResult::Failure(core::kReplyNotEnvelopeText);
    }
    if (document.HasMember("errcode") &&
        (document["errcode"].IsInt64() || document["errcode"].IsUint64())) {
        return core::ServiceResult::Failure({});
    }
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
    if (!document.IsObject() || !core::ReadBool(document, "result", result)) {
        return core::ServiceResult::Failure(core::kReplyNotEnvelopeText);
    }
    if (!result) {
        std::string error;
        if (!core::ReadString(document, "error", error)) {
            return core::ServiceResult::Failure(core::kReplyPayloadText);
        }
        return core::ServiceResult::Failure(error);
    }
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

SaveBookConfig ReadSaveBookConfig(std::string_view text) {
    rapidjson::Document document;
    document.Parse(text.data(), text.size());
    SaveBookConfig result;
    std::int64_t policy = 0;
    if (document.HasParseError() || !document.IsObject() ||
        !core::ReadBool(document, "compress", result.compress) ||
        !core::ReadBool(document, "encrypt", result.encrypt) ||
        !core::ReadInt64(document, "policy", policy)) {
        return {};
    }
    result.policy = static_cast<std::uint8_t>(policy & 0xff);
    return result;
}

bool ReadSaveBookIntervals(std::string_view text, SaveBookIntervals& intervals) {
    pugi::xml_document document;
    if (!document.load_buffer(text.data(), text.size())) {
        return false;
    }
    struct Rule {
        const char* element;
        const char* attribute;
        int SaveBookIntervals::*value;
        int fallback;
    };
    static const Rule kRules[] = {
        {"savebook", "interval", &SaveBookIntervals::saveInterval, 1},
        {"deletebook", "interval", &SaveBookIntervals::deleteInterval, 1},
        {"deleteokbook", "count", &SaveBookIntervals::keptCount, 300},
    };
    for (const Rule& rule : kRules) {
        if (const pugi::xml_node node = FindConfigElement(document, rule.element)) {
            int number = rule.fallback;
            if (!ParseConfigNumber(node.attribute(rule.attribute).as_string(), number)) {
                number = rule.fallback;
            }
            intervals.*rule.value = number;
        }
    }
    return true;
}

CAppService::CAppService(ServerRegistry& registry, web::CloudFileManager& files,
                         core::ZipFileReader& resources, std::filesystem::path dataFolder)
    : m_registry(registry), m_files(files), m_resources(resources),
      m_dataFolder(std::move(dataFolder)), m_device(m_dataFolder / "di.info"),
      m_usage(
          std::make_unique<web::UsageReporter>(registry, [this] { return UsageIdentityNow(); })) {}

CAppService::~CAppService() {
    m_usage->Stop();
    if (m_handlersRegistered) {
        UnregisterReplyHandlers();
    }
}

bool CAppService::StartServices(const std::string& versionText, const std::string& channel,
                                int versionNumber) {
    m_versionText = versionText;
    m_channel = channel;
    m_versionNumber = versionNumber;

    if (!m_handlersRegistered) {
        // Replies are made through the packet factory: every message class
        // of the catalogue must hold its id there.
        if (!protocol::CatalogueRegistered() || !RegisterReplyHandlers(*this)) {
            return false;
        }
        m_handlersRegistered = true;
    }

    std::error_code error;
    // The author's drafts and session live below: the folder is theirs alone.
    const bool created = std::filesystem::create_directories(m_dataFolder, error);
    if (created && !error) {
        std::filesystem::permissions(m_dataFolder, std::filesystem::perms::owner_all,
                                     std::filesystem::perm_options::replace, error);
    }
    if (error) {
        core::DebugOutput("StartServices: cannot create " + m_dataFolder.string() + ": " +
                          error.message());
    }
    m_device.EnsureDeviceIdentity();
    {
        std::lock_guard lock(m_storeMutex);
        // A missing or unreadable file simply leaves nobody remembered.
        const core::ServiceResult loaded = m_userStore.Load(m_dataFolder / "user.info");
        if (!loaded) {
            core::DebugOutput("StartServices: user.info: " + loaded.error);
        }
    }
    // Without a gate the registry stays empty and requests fail with their
    // texts; nothing is shown here.
    if (const core::ServiceResult gate = m_registry.LoadGateConfig(m_resources); !gate) {
        core::DebugOutput("StartServices: server.xml: " + gate.error);
    }
    if (const core::ServiceResult notice = m_registry.LoadAnnouncementConfig(m_resources);
        !notice) {
        core::DebugOutput("StartServices: announcementserver.xml: " + notice.error);
    }
    m_files.StartDownloads();
    return true;
}

UserStore CAppService::StoredUser() const {
    std::lock_guard lock(m_storeMutex);
    return m_userStore;
}

core::ServiceResult CAppService::SetStoredFlags(bool saveAccount, bool autoLogin) {
    std::lock_guard lock(m_storeMutex);
    const core::ServiceResult saved = m_userStore.SetSaveAccount(saveAccount);
    const core::ServiceResult automatic = m_userStore.SetAutoLogin(autoLogin);
    return saved ? automatic : saved;
}

void CAppService::OnSessionStarted() {
    const std::optional<UserProfile> user = User();
    if (!user) {
        return;
    }
    const SessionInfo session = Session();
    std::lock_guard lock(m_storeMutex);
    const core::ServiceResult saved = m_userStore.SetSession(
        {session.account, session.token, session.loginAccountType, session.loginAccount,
         user->nickname, user->cover, user->gender, user->state});
    if (!saved) {
        core::DebugOutput("user.info: " + saved.error);
    }
}

void CAppService::OnLoggedOut() {
    std::lock_guard lock(m_storeMutex);
    const core::ServiceResult saved = m_userStore.ResetSession();
    if (!saved) {
        core::DebugOutput("user.info: " + saved.error);
    }
}

std::optional<network::ServerAddress> CAppService::TakeServer(int type,
                                                              const std::string& missingText,
                                                              bool count, Missing missing,
                                                              core::ServiceResult& failure) {
    network::ServerAddress server = m_registry.GetServer(type);
    if (server.Known()) {
        return server;
    }
    if (count) {
        m_registry.ReportResult(type, false);
    }
    if (missing == Missing::Shown) {
        ShowMessage(missingText, kErrorIcon);
    }
    failure = core::ServiceResult::Failure(missingText);
    return std::nullopt;
}

bool CAppService::CountWebTransfer(bool transferred) {
    m_registry.ReportResult(network::kWebServer, transferred);
    return transferred;
}

int CAppService::Send(const network::ServerAddress& server, network::Packet& request,
                      unsigned timeoutMs, bool countRefused) {
    const int code = network::TCPConn::Request(request, server.host.c_str(),
                                               static_cast<unsigned>(server.port), timeoutMs);
    if (code != network::kOk && (countRefused || code != network::kRejected)) {
        m_registry.ReportResult(server.type, code != network::kUnreachable);
    }
    return code;
}

MainHeader CAppService::Header() const {
    const SessionInfo session = Session();
    return {session.account,
            protocol::MainRequestSignature(session.account, session.token, m_device.GetDeviceCode(),
                                           m_device.GetImei()),
            session.token};
}

bool CAppService::EncryptPasswordText(const std::string& password, std::string& cipher) {
    core::Buffer pem;
    if (!m_resources.ExtractFile(kPublicKeyEntry, pem)) {
        core::DebugOutput("cannot read public.pem from the resource archive");
        return false;
    }
    return protocol::EncryptPassword(password, pem.View(), cipher);
}

// ---------------------------------------------------------------- account

core::ServiceResult CAppService::Login(const std::string& loginAccount, const std::string& secret,
                                       bool tokenLogin) {
    Logout();
    core::ServiceResult failure;
    const auto server =
        TakeServer(network::kLoginServer, network::MissingServerText(network::kLoginServer), true,
                   Missing::Shown, failure);
    if (!server) {
        return failure;
    }
    C2L_Req_LoginPC request;
    FillClientFields(request, m_versionNumber, m_device);
    request.accountType = 0;
    request.account = loginAccount;
    request.tokenLogin = tokenLogin ? 1 : 0;
    if (tokenLogin) {
        request.token = secret;
    } else if (!EncryptPasswordText(secret, request.password)) {
        return core::ServiceResult::Failure({});
    }
    request.signature = protocol::LoginSignature(request);
    const int code = Send(*server, request, kRequestTimeoutMs);
    if (code != network::kOk) {
        return core::ServiceResult::Failure(network::GetErrorMsg(code));
    }
    return core::ServiceResult::Success();
}

core::ServiceResult CAppService::Logout() {
    ServiceState::Logout();
    return core::ServiceResult::Success();
}

core::ServiceResult CAppService::Register(const Registration& registration) {
    Logout();
    core::ServiceResult failure;
    const auto server =
        TakeServer(network::kLoginServer, network::MissingServerText(network::kLoginServer), true,
                   Missing::Shown, failure);
    if (!server) {
        return failure;
    }
    C2L_Req_RegisterPC request;
    FillClientFields(request, m_versionNumber, m_device);
    request.accountType = static_cast<std::uint8_t>(registration.accountType);
    request.account = registration.account;
    if (!EncryptPasswordText(registration.password, request.password)) {
        return core::ServiceResult::Failure({});
    }
    request.nickname = registration.nickname;
    request.cover = registration.cover;
    request.gender = static_cast<std::uint8_t>(registration.gender);
    request.state = registration.state;
    request.birthYear = static_cast<std::uint16_t>(registration.birthYear);
    request.birthMonth = static_cast<std::uint8_t>(registration.birthMonth);
    request.birthDay = static_cast<std::uint8_t>(registration.birthDay);
    request.verifyCode = registration.verifyCode;
    request.signature = protocol::RegisterSignature(request);
    const int code = Send(*server, request, kRequestTimeoutMs);
    if (code != network::kOk) {
        const std::string text = network::GetErrorMsg(code);
        ShowMessage(text, kErrorIcon);
        return core::ServiceResult::Failure(text);
    }
    // The reply handler has set account and token.
    SessionInfo session = Session();
    session.loginAccountType = registration.accountType;
    session.loginAccount = registration.account;
    const UserProfile user{session.account, registration.nickname, registration.cover,
                           registration.gender, registration.state};
    {
        std::lock_guard lock(m_storeMutex);
        m_userStore.SetSaveAccount(registration.saveAccount);
        m_userStore.SetAutoLogin(registration.autoLogin);
    }
    StartSession(user, session); // remembered in the store by OnSessionStarted
    return core::ServiceResult::Success();
}

core::ServiceResult CAppService::ModifyPassword(bool byPhone, const std::string& cellphone,
                                                const std::string& oldPassword,
                                                const std::string& newPassword,
                                                std::uint32_t verifyCode) {
    core::ServiceResult failure;
    const auto server =
        TakeServer(network::kLoginServer, network::MissingServerText(network::kLoginServer), true,
                   Missing::Shown, failure);
    if (!server) {
        return failure;
    }
    C2L_Req_ModifyPassword request;
    if (byPhone) {
        request.byPhone = 1;
        request.cellphone = cellphone;
        request.verifyCode = verifyCode;
    } else {
        const MainHeader header = Header();
        request.account = header.account;
        request.signature = header.signature;
        request.token = header.token;
    }
    if ((!oldPassword.empty() && !EncryptPasswordText(oldPassword, request.oldPassword)) ||
        !EncryptPasswordText(newPassword, request.newPassword)) {
        return core::ServiceResult::Failure({});
    }
    const int code = Send(*server, request, kRequestTimeoutMs);
    if (code != network::kOk) {
        return core::ServiceResult::Failure(network::GetErrorMsg(code));
    }
    return core::ServiceResult::Success();
}

core::ServiceResult CAppService::RequestVerifyCode(const std::string& cellphone,
                                                   std::uint16_t purpose, int& waitSeconds) {
    core::ServiceResult failure;
    const auto server =
        TakeServer(network::kLoginServer, network::MissingServerText(network::kLoginServer), true,
                   Missing::Shown, failure);
    if (!server) {
        return failure;
    }
    C2L_Req_VerifyCode request;
    request.purpose = purpose;
    request.cellphone = cellphone;
    const int code = Send(*server, request, kRequestTimeoutMs);
    if (code != network::kOk) {
        const std::string text = network::GetErrorMsg(code);
        ShowMessage(text, kErrorIcon);
        return core::ServiceResult::Failure(text);
    }
    // The handler accepts every code and has shown the text of a refusal:
    // only a sent (or already sent) code counts as success.
    const std::int16_t kept = VerifyCode();
    if (kept != L2C_Resp_VerifyCode::kCodeSent && kept != L2C_Resp_VerifyCode::kCodeAlreadySent) {
        waitSeconds = 0;
        return core::ServiceResult::Failure({});
    }
    waitSeconds = VerifyWaitSeconds();
    return core::ServiceResult::Success();
}

core::ServiceResult CAppService::RequestWeixinAccessToken(const std::string& code) {
    if (code.empty()) {
        return core::ServiceResult::Failure("获取code失败");
    }
    core::ServiceResult failure;
    const auto server =
        TakeServer(network::kWebServer, network::MissingServerText(network::kWebServer), true,
                   Missing::Shown, failure);
    if (!server) {
        return failure;
    }
    const std::string url = "http://" + server->host + ":" + std::to_string(server->port) +
                            "/book/h5/weixin/oauth2?code=" + code +
                            "&grant_type=authorization_code&flag=web";
    std::string body;
    if (!CountWebTransfer(network::HttpGet(url, body))) {
        return core::ServiceResult::Failure({});
    }
    std::lock_guard lock(m_weixinMutex);
    return ReadWeixinGrant(body, m_weixin);
}

core::ServiceResult
CAppService::LoginWeixinPC(const std::string& openId, const std::string& accessToken,
                           const std::string& unionId, const std::string& nickname,
                           const std::string& cellphone, const std::string& verifyCode,
                           bool skipPhone, int skipValue) {
    if (openId.empty()) {
        return core::ServiceResult::Failure("无效OpenID");
    }
    if (unionId.empty()) {
        return core::ServiceResult::Failure("无效UnionID");
    }
    if (accessToken.empty()) {
        return core::ServiceResult::Failure("无效access_token");
    }
    if (!skipPhone && cellphone.empty()) {
        return core::ServiceResult::Failure("无效手机号码");
    }
    if (!skipPhone && verifyCode.empty()) {
        return core::ServiceResult::Failure("无效验证码");
    }
    core::ServiceResult failure;
    const auto server =
        TakeServer(network::kWebServer, network::MissingServerText(network::kWebServer), true,
                   Missing::Shown, failure);
    if (!server) {
        return failure;
    }
    const network::FormFields fields = {
        {"openid", openId},         {"unionid", unionId},     {"opentoken", accessToken},
        {"nickname", nickname},     {"cellphone", cellphone}, {"skip", std::to_string(skipValue)},
        {"verifycode", verifyCode}, {"ostype", "3"},          {"pid", m_channel},
    };
    const std::string url = "http://" + server->host + ":" + std::to_string(server->port) +
                            "/book/h5/userlogin/weixin/pc";
    std::string body;
    if (!CountWebTransfer(network::HttpPostForm(url, fields, body))) {
        return core::ServiceResult::Failure({});
    }
    UserProfile user;
    SessionInfo session;
    const core::ServiceResult read = ReadWeixinLogin(body, user, session.token);
    if (!read) {
        return read;
    }
    session.account = user.account;
    session.loginAccountType = 1;
    session.loginAccount = openId;
    // A WeChat session cannot be resumed by a token login with the open id,
    // so it is not remembered for the next run.
    StartSession(user, session, false);
    return core::ServiceResult::Success();
}

std::string CAppService::LoginErrorText(const std::string& errorName) {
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
    return "未知错误，请联系客服，错误码:" + errorName;
}

std::string CAppService::WeixinOpenId() const {
    std::lock_guard lock(m_weixinMutex);
    return m_weixin.openId;
}

std::string CAppService::WeixinUnionId() const {
    std::lock_guard lock(m_weixinMutex);
    return m_weixin.unionId;
}

std::string CAppService::WeixinAccessToken() const {
    std::lock_guard lock(m_weixinMutex);
    return m_weixin.accessToken;
}

core::ServiceResult CAppService::SetUserProperty(const std::string& property,
                                                 const std::function<void(UserProfile&)>& apply) {
    if (!IsLoggedIn()) {
        return core::ServiceResult::Failure(kNotLoggedInText);
    }
    core::ServiceResult failure;
    const auto server = TakeServer(network::kMainServer, std::string(kPropertyServerText), true,
                                   Missing::Shown, failure);
    if (!server) {
        return failure;
    }
    C2M_Req_SetUserProperty request;
    request.header = Header();
    request.property = property;
    const int code = Send(*server, request, kRequestTimeoutMs);
    if (code == network::kRejected) {
        return core::ServiceResult::Failure({}); // the handler has shown why
    }
    if (code != network::kOk) {
        const std::string text = network::GetErrorMsg(code);
        ShowMessage(text, kErrorIcon);
        return core::ServiceResult::Failure(text);
    }
    UpdateUser(apply);
    return core::ServiceResult::Success();
}

core::ServiceResult CAppService::SetUserCover(const std::string& cover) {
    return SetUserProperty(TextProperty("cover", cover),
                           [&cover](UserProfile& user) { user.cover = cover; });
}

core::ServiceResult CAppService::SetUserNickname(const std::string& nickname) {
    return SetUserProperty(TextProperty("nickname", nickname),
                           [&nickname](UserProfile& user) { user.nickname = nickname; });
}

core::ServiceResult CAppService::SetUserState(const std::string& state) {
    return SetUserProperty(TextProperty("state", state),
                           [&state](UserProfile& user) { user.state = state; });
}

core::ServiceResult CAppService::SetUserGender(int gender) {
    // The wire and the profile carry one byte.
    const unsigned lowByte = static_cast<unsigned>(gender) & 0xffu;
    return SetUserProperty(
        OneMemberJson("gender", [lowByte](auto& writer) { writer.Uint(lowByte); }),
        [lowByte](UserProfile& user) { user.gender = static_cast<int>(lowByte); });
}

// ---------------------------------------------------------------- configuration

core::ServiceResult CAppService::RequestGetCloudConfig(std::int64_t stamp, const std::string& name,
                                                       bool report, unsigned timeoutMs) {
    core::ServiceResult failure;
    const auto server =
        TakeServer(network::kMainServer, network::MissingServerText(network::kMainServer), report,
                   Missing::Silent, failure);
    if (!server) {
        return failure;
    }
    C2M_Req_GetCloudConfig request;
    request.header = Header();
    request.stamp = stamp;
    request.configName = name;
    const int code = Send(*server, request, timeoutMs);
    if (code != network::kOk) {
        return core::ServiceResult::Failure(network::GetErrorMsg(code));
    }
    return core::ServiceResult::Success();
}

core::ServiceResult CAppService::RequestCloudConfig() {
    // The main server answers a request without a session with "log in
    // again"; the timer must not show that while nobody is logged in.
    if (!IsLoggedIn()) {
        return core::ServiceResult::Failure({});
    }
    const std::optional<CloudConfig> held = GetConfig(kSaveBookConfigName);
    return RequestGetCloudConfig(held ? held->stamp : -1, kSaveBookConfigName, true,
                                 kRequestTimeoutMs);
}

std::optional<CloudConfig> CAppService::FetchConfig(const std::string& name, bool report,
                                                    unsigned timeoutMs) {
    std::optional<CloudConfig> config = GetConfig(name);
    if (!config) {
        RequestGetCloudConfig(-1, name, report, timeoutMs);
        config = GetConfig(name);
    }
    return config;
}

SaveBookConfig CAppService::GetSaveBookConfig(unsigned timeoutMs) {
    const std::optional<CloudConfig> config = FetchConfig(kSaveBookConfigName, true, timeoutMs);
    if (!config) {
        return {};
    }
    return ReadSaveBookConfig(config->content);
}

bool CAppService::GetSaveBookInterval() {
    const std::optional<CloudConfig> config =
        FetchConfig(kSaveIntervalConfigName, false, kRequestTimeoutMs);
    std::lock_guard lock(m_configMutex);
    if (!config) {
        m_intervals = SaveBookIntervals{};
        return false;
    }
    return ReadSaveBookIntervals(config->content, m_intervals);
}

SaveBookIntervals CAppService::SaveIntervals() const {
    std::lock_guard lock(m_configMutex);
    return m_intervals;
}

bool CAppService::GetReviewConfig() {
    {
        std::lock_guard lock(m_configMutex);
        m_cloudReviewLimitsHeld = false;
    }
    const std::optional<CloudConfig> config =
        FetchConfig(kReviewConfigName, false, kRequestTimeoutMs);
    if (!config) {
        return false;
    }
    std::lock_guard lock(m_configMutex);
    if (!ApplyReviewLimitsXml(config->content, m_reviewLimits)) {
        return false;
    }
    m_cloudReviewLimitsHeld = true;
    return true;
}

ReviewLimits CAppService::CloudReviewLimits() const {
    std::lock_guard lock(m_configMutex);
    return m_reviewLimits;
}

bool CAppService::HasCloudReviewLimits() const {
    std::lock_guard lock(m_configMutex);
    return m_cloudReviewLimitsHeld;
}

std::vector<std::string> CAppService::ReadWordList(const char* entry, bool fromArchive) {
    core::Buffer bytes;
    bool found = false;
    if (fromArchive) {
        const std::optional<CloudConfig> config = GetConfig(kIllegalConfigName);
        core::ZipFileReader archive;
        found = config && archive.Open(m_files.GetLocalPath(config->content, 0)) &&
                archive.ExtractFile(entry, bytes);
    }
    if (!found && !m_resources.ExtractFile(entry, bytes)) {
        return {};
    }
    return ParseIllegalWordList(bytes.View());
}

bool CAppService::GetIllegalConfig() {
    {
        std::lock_guard lock(m_wordsMutex);
        m_wordSourceSettled = false;
    }
    const std::optional<CloudConfig> config =
        FetchConfig(kIllegalConfigName, false, kRequestTimeoutMs);
    if (!config) {
        std::vector<std::string> words = ReadWordList(kIllegalWordsEntry, false);
        std::lock_guard lock(m_wordsMutex);
        m_illegalWords = std::move(words);
        m_wordSourceSettled = true;
        return false;
    }
    const int status = m_files.GetStatus(config->content, 0);
    if (status == web::kDownloadCached) {
        std::lock_guard lock(m_wordsMutex);
        m_wordSourceSettled = true;
    } else if (status < 0 && status != web::kDownloadInvalid) {
        m_files.Enqueue(config->content, 0);
    }
    return true;
}

std::vector<std::string> CAppService::GetIllegalWords() {
    std::lock_guard lock(m_wordsMutex);
    const std::optional<CloudConfig> config = GetConfig(kIllegalConfigName);
    if (m_illegalWords.empty() && config) {
        const int status = m_files.GetStatus(config->content, 0);
        if (status == web::kDownloadFailed || status == web::kDownloadCached) {
            m_illegalWords = ReadWordList(kIllegalWordsEntry, status == web::kDownloadCached);
            m_wordSourceSettled = true;
        }
    }
    return m_illegalWords;
}

std::vector<std::string> CAppService::GetIllegalPenNames() {
    std::lock_guard lock(m_wordsMutex);
    if (!m_illegalPenNames.empty()) {
        return m_illegalPenNames;
    }
    // The pen names come from where the words come from: the archive once it
    // is cached, the resource archive when there is no cloud entry or its
    // download failed.
    const std::optional<CloudConfig> config = GetConfig(kIllegalConfigName);
    const int status =
        config ? m_files.GetStatus(config->content, 0) : static_cast<int>(web::kDownloadFailed);
    if (status == web::kDownloadFailed || status == web::kDownloadCached) {
        m_illegalPenNames = ReadWordList(kIllegalPenNamesEntry, status == web::kDownloadCached);
    }
    return m_illegalPenNames;
}

// ---------------------------------------------------------------- keys

core::ServiceResult CAppService::RequestNewCryptoKey(std::int64_t& cryptoId, std::string& key,
                                                     unsigned timeoutMs) {
    std::lock_guard keyLock(m_keyMutex);
    ClearCryptoKey();
    cryptoId = -1;
    key.clear();
    core::ServiceResult failure;
    const auto server =
        TakeServer(network::kMainServer, network::MissingServerText(network::kMainServer), true,
                   Missing::Silent, failure);
    if (!server) {
        return failure;
    }
    C2M_Req_NewCryptoKey request;
    request.header = Header();
    const int code = Send(*server, request, timeoutMs);
    cryptoId = CryptoKeyId();
    key = CryptoKeyText();
    if (code != network::kOk) {
        return core::ServiceResult::Failure(network::GetErrorMsg(code));
    }
    return core::ServiceResult::Success();
}

core::ServiceResult CAppService::RequestGetCryptoKey(std::int64_t cryptoId, std::string& key,
                                                     unsigned timeoutMs) {
    std::lock_guard keyLock(m_keyMutex);
    ClearCryptoKey();
    key.clear();
    core::ServiceResult failure;
    const auto server =
        TakeServer(network::kMainServer, network::MissingServerText(network::kMainServer), true,
                   Missing::Silent, failure);
    if (!server) {
        return failure;
    }
    C2M_Req_GetCryptoKey request;
    request.header = Header();
    request.cryptoId = cryptoId;
    const int code = Send(*server, request, timeoutMs);
    key = CryptoKeyText();
    if (code != network::kOk) {
        return core::ServiceResult::Failure(network::GetErrorMsg(code));
    }
    return core::ServiceResult::Success();
}

// ---------------------------------------------------------------- books

namespace {

constexpr char kNoSuchBookText[] = "书本信息异常，没有这个编号的书";
constexpr char kBadBookText[] = "书本信息异常，格式异常，请重试";
constexpr char kDamagedContentText[] = "数据损坏，无法正确释放解析！！！";
constexpr char kBadBookIdText[] = "bookid无效";
constexpr char kNoPropertyRecordText[] = "书本信息不存在，不能修改!";
constexpr char kEmptyAccountText[] = "RequestMyBookList failed! Account is empty!";

// {"id": low 32 bits of the id as a signed integer, key: value}.
std::string BookPropertyJson(std::int64_t bookId, const char* key, const std::string& value) {
    rapidjson::StringBuffer buffer;
    rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
    writer.StartObject();
    writer.Key("id");
    writer.Int(static_cast<std::int32_t>(static_cast<std::uint32_t>(bookId & 0xffffffff)));
    writer.Key(key);
    writer.String(value.data(), static_cast<rapidjson::SizeType>(value.size()));
    writer.EndObject();
    return {buffer.GetString(), buffer.GetSize()};
}

} // namespace

core::ServiceResult ReadUpgradeAnswer(std::string_view body, UpgradeInfo& info) {
    rapidjson::Document document;
    document.Parse(body.data(), body.size());
    bool result = false;
    std::string error;
    if (document.HasParseError() || !document.IsObject() ||
        !core::ReadBool(document, "result", result) || !core::ReadString(document, "err", error) ||
        !document.HasMember("data") || !document["data"].IsObject()) {
        return core::ServiceResult::Failure(core::kReplyNotEnvelopeText);
    }
    if (!result) {
        return core::ServiceResult::Failure(error);
    }
    const rapidjson::Value& data = document["data"];
    UpgradeInfo read;
    int force = 0;
    if (!core::ReadString(data, "version", read.version) ||
        !core::ReadString(data, "fid", read.fid) ||
        !core::ReadString(data, "fromver", read.fromVersion) ||
        !core::ReadString(data, "tover", read.toVersion) ||
        !core::ReadString(data, "md5", read.md5) ||
        !core::ReadString(data, "changelog", read.changelog) ||
        !core::ReadInt(data, "force", force) || !core::ReadInt(data, "size", read.size)) {
        return core::ServiceResult::Failure(core::kReplyPayloadText);
    }
    read.force = force > 0;
    info = std::move(read);
    return core::ServiceResult::Success();
}

core::ServiceResult ReadBookDetail(std::string_view body, PublishedDetail& detail,
                                   std::int64_t& version) {
    core::JsonEnvelope envelope;
    std::string error;
    if (!envelope.Check(body, "error", "detail", error)) {
        return core::ServiceResult::Failure(error);
    }
    const rapidjson::Value& payload = envelope.Payload();
    std::int64_t readVersion = 0;
    std::int64_t compress = 0;
    std::int64_t policy = 0;
    std::int64_t cryptoId = 0;
    if (!payload.IsObject() || !core::ReadInt64(payload, "version", readVersion) ||
        !core::ReadInt64(payload, "compress", compress) ||
        !core::ReadInt64(payload, "EncryptPolicy", policy) ||
        !core::ReadInt64(payload, "cryptoid", cryptoId)) {
        return core::ServiceResult::Failure(core::kReplyPayloadText);
    }
    detail.cryptoId = cryptoId;
    detail.encryptPolicy = static_cast<std::uint8_t>(policy & 0xff);
    detail.compressed = static_cast<std::uint8_t>(compress & 0xff);
    version = readVersion;
    return core::ServiceResult::Success();
}

std::optional<BookInfo> CAppService::TakeBook(std::int64_t bookId, core::ServiceResult& failure) {
    std::optional<BookInfo> record = FindBook(bookId);
    if (!record) {
        ShowMessage(kNoSuchBookText, kErrorIcon);
        failure = core::ServiceResult::Failure(kNoSuchBookText);
    }
    return record;
}

void CAppService::RefreshBookList() {
    const core::ServiceResult listed = RequestMyBookList();
    if (!listed) {
        core::DebugOutput("book list refresh: " + listed.error);
    }
}

core::ServiceResult CAppService::RequestMyBookList() {
    const SessionInfo session = Session();
    if (session.account.empty()) {
        return core::ServiceResult::Failure(kEmptyAccountText);
    }
    core::ServiceResult failure;
    const auto server =
        TakeServer(network::kMainServer, network::MissingServerText(network::kMainServer), true,
                   Missing::Shown, failure);
    if (!server) {
        return failure;
    }
    C2M_Req_Author_GetBookList_v2 request;
    request.header = Header();
    request.listKind = 0;
    const int code = Send(*server, request, kRequestTimeoutMs);
    if (code != network::kOk) {
        return core::ServiceResult::Failure(network::GetErrorMsg(code));
    }
    return core::ServiceResult::Success();
}

core::ServiceResult CAppService::RequestMyBookNew(std::int32_t type, const std::string& name,
                                                  const std::string& cover,
                                                  const std::string& description,
                                                  const std::string& label,
                                                  const std::string& style, BookInfo* created) {
    core::ServiceResult failure;
    const auto server =
        TakeServer(network::kMainServer, network::MissingServerText(network::kMainServer), true,
                   Missing::Shown, failure);
    if (!server) {
        return failure;
    }
    C2M_Req_Author_NewBook request;
    request.header = Header();
    request.name = name;
    request.cover = cover;
    request.description = description;
    request.type = static_cast<std::uint8_t>(type);
    request.label = label;
    request.style = style;
    (void)TakeCreatedBook();
    const int code = Send(*server, request, kRequestTimeoutMs);
    if (code != network::kOk) {
        return core::ServiceResult::Failure(network::GetErrorMsg(code));
    }
    const std::optional<BookInfo> made = TakeCreatedBook();
    if (!made) {
        return core::ServiceResult::Failure(network::GetErrorMsg(network::kBadFields));
    }
    if (created != nullptr) {
        *created = *made;
    }
    return core::ServiceResult::Success();
}

std::optional<book::BookContentCodec::KeyParts> CAppService::SaveKey(const BookInfo& record,
                                                                     unsigned timeoutMs) {
    std::int64_t cryptoId = record.cryptoId;
    std::string key;
    const core::ServiceResult obtained = cryptoId != 0
                                             ? RequestGetCryptoKey(cryptoId, key, timeoutMs)
                                             : RequestNewCryptoKey(cryptoId, key, timeoutMs);
    // A refused key leaves the slot empty (id -1); the content then goes
    // unenciphered rather than under a key nobody can give back.
    if (!obtained || cryptoId <= 0) {
        core::DebugOutput("save key: " + obtained.error);
        return std::nullopt;
    }
    return book::BookContentCodec::KeyParts{record.bookId, cryptoId, key, record.authorAccount};
}

core::ServiceResult CAppService::RequestMyBookSave(std::int64_t bookId, const std::string& bookXml,
                                                   unsigned timeoutMs) {
    if (!book::BookFromXml(bookXml)) {
        ShowMessage(kBadBookText, kErrorIcon);
        return core::ServiceResult::Failure(kBadBookText);
    }
    core::ServiceResult failure;
    const std::optional<BookInfo> record = TakeBook(bookId, failure);
    if (!record) {
        return failure;
    }
    const auto server =
        TakeServer(network::kMainServer, network::MissingServerText(network::kMainServer), true,
                   Missing::Shown, failure);
    if (!server) {
        return failure;
    }
    const SaveBookConfig config = GetSaveBookConfig(timeoutMs);
    std::optional<book::BookContentCodec::KeyParts> key;
    if (config.encrypt && config.policy == 1) {
        key = SaveKey(*record, timeoutMs);
    }
    book::BookContentCodec::Encoded encoded =
        book::BookContentCodec::Encode(bookXml, config.compress, key);

    C2M_Req_Author_SaveBook request;
    request.header = Header();
    request.bookId = bookId;
    request.version = static_cast<std::int32_t>(record->version);
    request.cryptoId = encoded.cryptoId;
    request.encryptPolicy = encoded.encryptPolicy;
    request.compressed = encoded.compressed;
    request.content = std::move(encoded.content);
    const int code = Send(*server, request, timeoutMs);
    if (code != network::kOk) {
        return core::ServiceResult::Failure(network::GetErrorMsg(code));
    }
    // The server now holds the content under this key and policy; a fetch
    // before the next list refresh must undo exactly that.
    UpdateBook(bookId, [&request](BookInfo& book) {
        book.cryptoId = request.cryptoId;
        book.encryptPolicy = static_cast<std::uint8_t>(request.encryptPolicy);
    });
    return core::ServiceResult::Success();
}

core::ServiceResult CAppService::RequestMyBookGet(std::int64_t bookId, std::string& bookXml) {
    core::ServiceResult failure;
    const std::optional<BookInfo> record = TakeBook(bookId, failure);
    if (!record) {
        return failure;
    }
    const auto server =
        TakeServer(network::kMainServer, network::MissingServerText(network::kMainServer), true,
                   Missing::Shown, failure);
    if (!server) {
        return failure;
    }
    C2M_Req_Author_GetBook request;
    request.header = Header();
    request.bookId = bookId;
    request.version = static_cast<std::int32_t>(record->version);
    const int code = Send(*server, request, kRequestTimeoutMs);
    if (code != network::kOk) {
        return core::ServiceResult::Failure(network::GetErrorMsg(code));
    }
    std::optional<BookContent> content = AuthorContent(bookId);
    if (!content) {
        ShowMessage(kDamagedContentText, kErrorIcon);
        return core::ServiceResult::Failure(kDamagedContentText);
    }
    std::optional<book::BookContentCodec::KeyParts> key;
    if (content->cryptoId > 0) {
        std::string keyText;
        const core::ServiceResult obtained =
            RequestGetCryptoKey(content->cryptoId, keyText, kRequestTimeoutMs);
        if (!obtained) {
            ShowMessage(obtained.error, kErrorIcon);
            return obtained;
        }
        key = book::BookContentCodec::KeyParts{bookId, content->cryptoId, keyText,
                                               record->authorAccount};
    }
    std::string text;
    const auto decoded =
        book::BookContentCodec::Decode(std::move(content->content), content->compressed,
                                       record->encryptPolicy, content->cryptoId, key, text);
    if (decoded != book::BookContentCodec::DecodeError::None) {
        ShowMessage(kDamagedContentText, kErrorIcon);
        return core::ServiceResult::Failure(kDamagedContentText);
    }
    bookXml = std::move(text);
    return core::ServiceResult::Success();
}

core::ServiceResult CAppService::RequestGetBookDetail(std::int64_t bookId, std::string& version) {
    if (bookId < 0) {
        return core::ServiceResult::Failure(kBadBookIdText);
    }
    core::ServiceResult failure;
    const auto server =
        TakeServer(network::kWebServer, network::MissingServerText(network::kWebServer), true,
                   Missing::Silent, failure);
    if (!server) {
        return failure;
    }
    std::string url = "http://" + server->host + ":" + std::to_string(server->port);
    url += "/book/h5/getbookdetail?id=" + std::to_string(bookId);
    url += "&ostype=3&pid=" + m_channel;
    std::string body;
    if (!CountWebTransfer(network::HttpGet(url, body))) {
        return core::ServiceResult::Failure({});
    }
    PublishedDetail detail;
    std::int64_t number = 0;
    const core::ServiceResult read = ReadBookDetail(body, detail, number);
    if (!read) {
        return read;
    }
    SetPublishedDetail(detail);
    version = std::to_string(number);
    return core::ServiceResult::Success();
}

core::ServiceResult CAppService::RequestGetBook(std::int64_t bookId, std::int32_t version,
                                                std::string& bookXml) {
    if (bookId < 0) {
        return core::ServiceResult::Failure(kBadBookIdText);
    }
    core::ServiceResult failure;
    const auto server =
        TakeServer(network::kMainServer, network::MissingServerText(network::kMainServer), true,
                   Missing::Silent, failure);
    if (!server) {
        return failure;
    }
    C2M_Req_GetBook request;
    request.header = Header();
    request.bookId = bookId;
    request.version = version;
    const int code = Send(*server, request, kRequestTimeoutMs);
    if (code != network::kOk) {
        return core::ServiceResult::Failure(network::GetErrorMsg(code));
    }
    const PublishedDetail detail = GetPublishedDetail();
    BookContent content = PublishedCopy();
    std::optional<book::BookContentCodec::KeyParts> key;
    if (detail.cryptoId > 0) {
        std::string keyText;
        const core::ServiceResult obtained =
            RequestGetCryptoKey(detail.cryptoId, keyText, kRequestTimeoutMs);
        if (!obtained) {
            return obtained;
        }
        // The key text names the book's author: the record's when the book
        // is in the author's list, else the session's.
        const std::optional<BookInfo> record = FindBook(bookId);
        key = book::BookContentCodec::KeyParts{bookId, detail.cryptoId, keyText,
                                               record ? record->authorAccount : Session().account};
    }
    std::string text;
    const auto decoded =
        book::BookContentCodec::Decode(std::move(content.content), detail.compressed,
                                       detail.encryptPolicy, detail.cryptoId, key, text);
    if (decoded != book::BookContentCodec::DecodeError::None) {
        return core::ServiceResult::Failure(kDamagedContentText);
    }
    bookXml = std::move(text);
    return core::ServiceResult::Success();
}

core::ServiceResult CAppService::RequestMyBookRemove(std::int64_t bookId, std::uint32_t version) {
    core::ServiceResult failure;
    const auto server =
        TakeServer(network::kMainServer, network::MissingServerText(network::kMainServer), true,
                   Missing::Shown, failure);
    if (!server) {
        return failure;
    }
    C2M_Req_Author_RemoveBook request;
    request.header = Header();
    request.bookId = bookId;
    request.version = version;
    const int code = Send(*server, request, kRequestTimeoutMs);
    if (code == network::kRejected) {
        // The reply's handler has shown the server's own text.
        return core::ServiceResult::Failure({});
    }
    if (code != network::kOk) {
        return core::ServiceResult::Failure(network::GetErrorMsg(code));
    }
    RefreshBookList();
    return core::ServiceResult::Success();
}

core::ServiceResult
CAppService::RequestMyBookReviewCommit(std::int64_t bookId, std::uint32_t version,
                                       std::uint32_t lastChapter,
                                       const std::vector<std::string>& chapterNames) {
    core::ServiceResult failure;
    const auto server =
        TakeServer(network::kMainServer, network::MissingServerText(network::kMainServer), true,
                   Missing::Shown, failure);
    if (!server) {
        return failure;
    }
    C2M_Req_Author_ReviewCommit request;
    request.header = Header();
    request.bookId = bookId;
    request.version = version;
    request.lastChapter = lastChapter;
    request.chapterNames = chapterNames;
    const int code = Send(*server, request, kRequestTimeoutMs);
    if (code != network::kOk) {
        return core::ServiceResult::Failure(network::GetErrorMsg(code));
    }
    return core::ServiceResult::Success();
}

core::ServiceResult CAppService::RequestMyBookReviewRemove(std::int64_t bookId,
                                                           std::uint32_t reviewValue) {
    core::ServiceResult failure;
    const auto server =
        TakeServer(network::kMainServer, network::MissingServerText(network::kMainServer), true,
                   Missing::Shown, failure);
    if (!server) {
        return failure;
    }
    C2M_Req_Author_ReviewRemove request;
    request.header = Header();
    request.bookId = bookId;
    request.reviewValue = reviewValue;
    const int code = Send(*server, request, kRequestTimeoutMs);
    if (code != network::kOk) {
        return core::ServiceResult::Failure(network::GetErrorMsg(code));
    }
    return core::ServiceResult::Success();
}

core::ServiceResult CAppService::SendShown(network::Packet& request, bool show) {
    core::ServiceResult failure;
    // Its users (book properties, pen name, author messages) name no server
    // in this text.
    const auto server = TakeServer(network::kMainServer, std::string(kPropertyServerText), show,
                                   show ? Missing::Shown : Missing::Silent, failure);
    if (!server) {
        return failure;
    }
    const int code = Send(*server, request, kRequestTimeoutMs, false);
    if (code == network::kRejected) {
        return core::ServiceResult::Failure({});
    }
    if (code != network::kOk) {
        const std::string text = network::GetErrorMsg(code);
        if (show) {
            ShowMessage(text, kErrorIcon);
        }
        return core::ServiceResult::Failure(text);
    }
    return core::ServiceResult::Success();
}

core::ServiceResult CAppService::SetBookProperty(std::int64_t bookId, const char* key,
                                                 const std::string& value,
                                                 const std::function<void(BookInfo&)>& apply) {
    if (!FindBook(bookId)) {
        ShowMessage(kNoPropertyRecordText, kErrorIcon);
        return core::ServiceResult::Failure(kNoPropertyRecordText);
    }
    C2M_Req_Author_SetBookProperty request;
    request.header = Header();
    request.property = BookPropertyJson(bookId, key, value);
    core::ServiceResult sent = SendShown(request, true);
    if (sent) {
        UpdateBook(bookId, apply);
    }
    return sent;
}

core::ServiceResult CAppService::SetMyBookName(std::int64_t bookId, const std::string& value) {
    return SetBookProperty(bookId, "name", value, [&value](BookInfo& book) { book.name = value; });
}

core::ServiceResult CAppService::SetMyBookCover(std::int64_t bookId, const std::string& value) {
    return SetBookProperty(bookId, "cover", value,
                           [&value](BookInfo& book) { book.cover = value; });
}

core::ServiceResult CAppService::SetMyBookDesc(std::int64_t bookId, const std::string& value) {
    return SetBookProperty(bookId, "desc", value,
                           [&value](BookInfo& book) { book.description = value; });
}

core::ServiceResult CAppService::SetMyBookLabel(std::int64_t bookId, const std::string& value) {
    return SetBookProperty(bookId, "label", value,
                           [&value](BookInfo& book) { book.label = value; });
}

core::ServiceResult CAppService::SetMyBookStyle(std::int64_t bookId, const std::string& value,
                                                StyleKey key) {
    if (key == StyleKey::Style) {
        return SetBookProperty(bookId, "style", value,
                               [&value](BookInfo& book) { book.style = value; });
    }
    return SetBookProperty(bookId, "type", value, [&value](BookInfo& book) {
        if (value.find('0') != std::string::npos) {
            book.type = 0;
        } else if (value.find('1') != std::string::npos) {
            book.type = 1;
        }
    });
}

core::ServiceResult CAppService::SetMyBookAuthorPenName(std::int64_t bookId,
                                                        const std::string& penName) {
    core::ServiceResult failure;
    if (!TakeBook(bookId, failure)) {
        return failure;
    }
    C2M_Req_Author_NewPenName request;
    request.header = Header();
    request.bookId = bookId;
    request.penName = penName;
    return SendShown(request, true);
}

// ---------------------------------------------------------------- messages

std::string CAppService::SessionSignature() const {
    return Header().signature;
}

core::ServiceResult CAppService::RequestGetMessages(const std::string& account,
                                                    const std::string& signature,
                                                    const std::string& token, std::int64_t sinceId,
                                                    std::uint64_t count, bool show) {
    if (account.empty() || signature.empty() || token.empty() || sinceId < 0 || count == 0) {
        return core::ServiceResult::Failure({});
    }
    C2M_Req_Author_GetMessages request;
    request.header = {account, signature, token};
    request.newestId = static_cast<std::uint64_t>(sinceId);
    request.count = count;
    return SendShown(request, show);
}

core::ServiceResult CAppService::RequestAuthorMessages(const std::string& account,
                                                       const std::string& signature,
                                                       const std::string& token,
                                                       std::uint64_t first, std::uint64_t second,
                                                       bool show) {
    C2M_Req_Author_GetAuthorMessages request;
    request.header = {account, signature, token};
    request.firstValue = first;
    request.secondValue = second;
    return SendShown(request, show);
}

core::ServiceResult CAppService::RequestAuthorSetReadMessage(std::uint64_t firstId,
                                                             std::uint64_t lastId) {
    C2M_Req_Author_ReadAuthorMessages request;
    request.header = Header();
    request.firstMessageId = firstId;
    request.lastMessageId = lastId;
    return SendShown(request, true);
}

// ---------------------------------------------------------------- upgrade

core::ServiceResult CAppService::RequestUpgrade(UpgradeInfo& info) {
    core::ServiceResult failure;
    const auto server =
        TakeServer(network::kWebServer, network::MissingServerText(network::kWebServer), true,
                   Missing::Silent, failure);
    if (!server) {
        return failure;
    }
    std::string body;
    if (!CountWebTransfer(network::HttpGet("http://" + server->host + ":" +
                                               std::to_string(server->port) + "/editer/upgrade",
                                           body))) {
        return core::ServiceResult::Failure({});
    }
    return ReadUpgradeAnswer(body, info);
}

// ---------------------------------------------------------------- usage

core::ServiceResult CAppService::UploadClientLog(const std::string& filePath) {
    return m_usage->UploadClientLog(filePath);
}

void CAppService::RecordClick(const std::string& tag, const std::string& bookId) {
    m_usage->RecordClick(tag, bookId);
}

void CAppService::RecordDuration(const std::string& tag, const std::string& bookId) {
    m_usage->RecordDuration(tag, bookId);
}

void CAppService::SetVisitorState(std::int32_t state) {
    m_visitorState = state;
}

std::int32_t CAppService::VisitorState() const {
    return m_visitorState;
}

void CAppService::SetStartTime(std::int64_t seconds) {
    m_startTime = seconds;
}

std::int64_t CAppService::StartTime() const {
    return m_startTime;
}

web::UsageIdentity CAppService::UsageIdentityNow() const {
    web::UsageIdentity identity;
    identity.versionText = m_versionText;
    identity.channel = m_channel;
    identity.imei = m_device.GetImei();
    identity.account = Session().account;
    if (const std::optional<UserProfile> user = User()) {
        identity.gender = user->gender;
        identity.nickname = user->nickname;
    }
    identity.visitor = m_visitorState;
    identity.startTime = m_startTime;
    return identity;
}

} // namespace services
