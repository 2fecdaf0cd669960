#pragma once

#include "services/DeviceIdentity.h"
#include "services/ReviewLimits.h"
#include "services/ServerRegistry.h"
#include "services/ServiceResult.h"
#include "services/ServiceState.h"
#include "services/UserStore.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace core {
class ZipFileReader;
}
namespace network {
class Packet;
}
struct MainHeader;

namespace web {
class CloudFileManager;
}

namespace services {

// The request time-out of the account, configuration and key operations.
inline constexpr unsigned kRequestTimeoutMs = 10000;

// What a registration sends (the registration dialog passes 1980-1-1).
struct Registration {
    int accountType = 0;
    std::string account;
    std::string password;
    std::string nickname;
    std::string cover;
    int gender = 0;
    std::string state;
    int birthYear = 1980;
    int birthMonth = 1;
    int birthDay = 1;
    std::uint32_t verifyCode = 0;
    bool autoLogin = false;
    bool saveAccount = true;
};

// How book contents are to be saved ("save_book_cfg").
struct SaveBookConfig {
    bool compress = false;
    bool encrypt = false;
    std::uint8_t policy = 0;

    bool operator==(const SaveBookConfig&) const = default;
};

// How often books are saved and cleaned up locally ("savebook_interval").
struct SaveBookIntervals {
    int saveInterval = 1;
    int deleteInterval = 1;
    int keptCount = 300;

    bool operator==(const SaveBookIntervals&) const = default;
};

// What the WeChat code exchange grants; members the answer lacks stay as
// they were.
struct WeixinGrant {
    std::string accessToken;
    std::string openId;
    std::string unionId;
};

// The replies and configuration texts the services read, without the
// transfer (tests and fuzzing use them directly).
//   ReadWeixinGrant: the code exchange's bare JSON object; an integer
//     "errcode" fails with an empty text.
//   ReadWeixinLogin: the PC login's answer; a refusal fails with the
//     server's error name.
//   ReadSaveBookConfig: "save_book_cfg"; all false and 0 unless "compress"
//     and "encrypt" are booleans and "policy" an integer.
//   ReadSaveBookIntervals: "savebook_interval" over `intervals`; false for a
//     text that is not XML.
ServiceResult ReadWeixinGrant(std::string_view body, WeixinGrant& grant);
ServiceResult ReadWeixinLogin(std::string_view body, UserProfile& user, std::string& token);
SaveBookConfig ReadSaveBookConfig(std::string_view text);
bool ReadSaveBookIntervals(std::string_view text, SaveBookIntervals& intervals);

// The program's services object: the login state, the account operations
// against the login server and the web server's WeChat login, the cloud
// configuration and the book content keys of the main server, and the
// user and device state files. One instance serves the run; it stores what
// the reply handlers keep in the ServiceState it is.
//
// The operations block the calling thread, each request for at most its
// time-out, and return (success, text): on failure the text to show, or an
// empty text when the failure was already shown or is silent. Texts marked
// "shown" go to the message sink with the error icon as well.
//
// The registry, the file manager and the resource archive must outlive the
// object. Texts are UTF-8.
class CAppService : public ServiceState {
public:
    CAppService(ServerRegistry& registry, web::CloudFileManager& files,
                core::ZipFileReader& resources, std::filesystem::path dataFolder);
    // Removes the reply handlers when this object registered them.
    ~CAppService() override;

    // Keeps the program's identity, then: registers the reply handlers (one
    // services object per process may hold them), creates the data folder,
    // loads or creates the device identity, loads the user store, reads the
    // gate and announcement configuration and starts the cloud file manager.
    // False only when the handlers cannot be registered.
    bool StartServices(const std::string& versionText, const std::string& channel,
                       int versionNumber);

    const std::filesystem::path& DataFolder() const { return m_dataFolder; }
    const std::string& VersionText() const { return m_versionText; }
    const std::string& Channel() const { return m_channel; }
    int VersionNumber() const { return m_versionNumber; }
    const DeviceIdentity& Device() const { return m_device; }
    ServerRegistry& Registry() { return m_registry; }
    web::CloudFileManager& Files() { return m_files; }

    // A copy of the user store (the remembered session and flags).
    UserStore StoredUser() const;
    // The login dialog's flags after a login.
    ServiceResult SetStoredFlags(bool saveAccount, bool autoLogin);

    // --- account (the login server, and the web server for WeChat)

    // Logs out first, then logs in with a password (tokenLogin false) or a
    // saved token. A refused login fails with the network library's text
    // (the reply's own text has been shown).
    ServiceResult Login(const std::string& loginAccount, const std::string& secret,
                        bool tokenLogin);
    // Always succeeds.
    ServiceResult Logout();
    // Logs out first; on success the new account is logged in and remembered
    // with the registration's flags. Failures are shown.
    ServiceResult Register(const Registration& registration);
    // Changes the logged-in user's password (byPhone false) or resets the
    // password of `cellphone` with a verify code. An empty oldPassword sends
    // none.
    ServiceResult ModifyPassword(bool byPhone, const std::string& cellphone,
                                 const std::string& oldPassword, const std::string& newPassword,
                                 std::uint32_t verifyCode);
    // purpose: 0 registration, 1 password reset, 5 phone binding. On success
    // `waitSeconds` is how long the server forbids the next request.
    ServiceResult RequestVerifyCode(const std::string& cellphone, std::uint16_t purpose,
                                    int& waitSeconds);
    // The OAuth code exchange of a WeChat login; keeps the access token, open
    // id and union id.
    ServiceResult RequestWeixinAccessToken(const std::string& code);
    // Logs in the WeChat identity (skipPhone: no phone binding asked for). A
    // refusal fails with the server's error name (see LoginErrorText).
    ServiceResult LoginWeixinPC(const std::string& openId, const std::string& accessToken,
                                const std::string& unionId, const std::string& nickname,
                                const std::string& cellphone, const std::string& verifyCode,
                                bool skipPhone, int skipValue);
    // The author's text for an error name of the WeChat login.
    static std::string LoginErrorText(const std::string& errorName);

    std::string WeixinOpenId() const;
    std::string WeixinUnionId() const;
    std::string WeixinAccessToken() const;

    ServiceResult SetUserCover(const std::string& cover);
    ServiceResult SetUserNickname(const std::string& nickname);
    ServiceResult SetUserState(const std::string& state);
    ServiceResult SetUserGender(int gender);

    // --- cloud configuration (the main server)

    // Fetches one configuration; the reply handler stores it unless the held
    // copy has the same stamp. `report`: count a missing main server.
    ServiceResult RequestGetCloudConfig(std::int64_t stamp, const std::string& name, bool report,
                                        unsigned timeoutMs);
    // Refreshes "save_book_cfg" (the main frame's five-minute timer). Sends
    // nothing while nobody is logged in.
    ServiceResult RequestCloudConfig();

    // "save_book_cfg", fetched when not held; all false and 0 when it is
    // missing or malformed.
    SaveBookConfig GetSaveBookConfig(unsigned timeoutMs);
    // "savebook_interval" into SaveIntervals(); false when it is missing
    // (the defaults are then set) or not XML (nothing changes).
    bool GetSaveBookInterval();
    SaveBookIntervals SaveIntervals() const;
    // "review_book_cfg" into CloudReviewLimits(); false when it is missing or
    // not XML, and HasCloudReviewLimits() is then false.
    bool GetReviewConfig();
    ReviewLimits CloudReviewLimits() const;
    bool HasCloudReviewLimits() const;

    // Settles where the forbidden words come from: the archive named by
    // "illegal_book_cfg" (queued for download when not cached), else
    // "illegal.txt" of the resource archive. True when the entry is held.
    bool GetIllegalConfig();
    // The forbidden words; empty while the archive is still on its way.
    std::vector<std::string> GetIllegalWords();
    // The forbidden pen names ("author_illegal.txt"), found the same way.
    std::vector<std::string> GetIllegalPenNames();

    // --- book content keys (the main server)

    ServiceResult RequestNewCryptoKey(std::int64_t& cryptoId, std::string& key, unsigned timeoutMs);
    ServiceResult RequestGetCryptoKey(std::int64_t cryptoId, std::string& key, unsigned timeoutMs);

protected:
    void OnSessionStarted() override;
    void OnLoggedOut() override;

private:
    enum class Missing { Silent, Shown };

    // The address of a server type, or the failure for a missing one (a
    // failure counted when `count`, the text shown when `missing` is Shown).
    std::optional<ServerAddress> TakeServer(int type, const std::string& missingText, bool count,
                                            Missing missing, ServiceResult& failure);
    // TCPConn::Request, reporting a non-zero code to the registry.
    int Send(const ServerAddress& server, network::Packet& request, unsigned timeoutMs);
    MainHeader Header() const;
    // The cipher text of a password under "public.pem"; false when the key
    // cannot be read or the encryption fails.
    bool EncryptPasswordText(const std::string& password, std::string& cipher);
    ServiceResult SetUserProperty(const std::string& property,
                                  const std::function<void(UserProfile&)>& apply);
    std::optional<CloudConfig> FetchConfig(const std::string& name, bool report,
                                           unsigned timeoutMs);
    std::vector<std::string> ReadWordList(const char* entry, bool fromArchive);

    ServerRegistry& m_registry;
    web::CloudFileManager& m_files;
    core::ZipFileReader& m_resources;
    const std::filesystem::path m_dataFolder;

    std::string m_versionText;
    std::string m_channel;
    int m_versionNumber = 0;
    bool m_handlersRegistered = false;
    DeviceIdentity m_device;

    mutable std::mutex m_storeMutex; // the store is written by handlers on any thread
    UserStore m_userStore;

    mutable std::mutex m_weixinMutex;
    WeixinGrant m_weixin;

    mutable std::mutex m_configMutex;
    SaveBookIntervals m_intervals;
    ReviewLimits m_reviewLimits;
    bool m_cloudReviewLimitsHeld = false;

    std::mutex m_wordsMutex;
    bool m_wordSourceSettled = false;
    std::vector<std::string> m_illegalWords;
    std::vector<std::string> m_illegalPenNames;
};

} // namespace services
