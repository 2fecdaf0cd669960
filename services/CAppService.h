#pragma once

#include "book/BookContentCodec.h"
#include "services/DeviceIdentity.h"
#include "services/ReviewLimits.h"
#include "services/ServerCaller.h"
#include "services/ServerRegistry.h"
#include "services/ServiceState.h"
#include "services/UserStore.h"
#include "support/core/ServiceResult.h"
#include "web/UsageReporter.h"

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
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

// What the upgrade check tells of the newest release.
struct UpgradeInfo {
    std::string version;
    bool force = false;
    std::string fid;
    std::string changelog;
    std::string md5;
    int size = 0;
    std::string fromVersion;
    std::string toVersion;
};

// Which record field SetMyBookStyle changes.
enum class StyleKey { Style, Type };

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
//   ReadUpgradeAnswer: the upgrade check's answer.
//   ReadBookDetail: getbookdetail's answer; the published content's crypto
//     id, policy and compress flag, and its version.
core::ServiceResult ReadWeixinGrant(std::string_view body, WeixinGrant& grant);
core::ServiceResult ReadUpgradeAnswer(std::string_view body, UpgradeInfo& info);
core::ServiceResult ReadBookDetail(std::string_view body, PublishedDetail& detail,
                                   std::int64_t& version);
core::ServiceResult ReadWeixinLogin(std::string_view body, UserProfile& user, std::string& token);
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
    core::ServiceResult SetStoredFlags(bool saveAccount, bool autoLogin);

    // --- account (the login server, and the web server for WeChat)

    // Logs out first, then logs in with a password (tokenLogin false) or a
    // saved token. A refused login fails with the network library's text
    // (the reply's own text has been shown).
    core::ServiceResult Login(const std::string& loginAccount, const std::string& secret,
                              bool tokenLogin);
    // Always succeeds.
    core::ServiceResult Logout();
    // Logs out first; on success the new account is logged in and remembered
    // with the registration's flags. Failures are shown.
    core::ServiceResult Register(const Registration& registration);
    // Changes the logged-in user's password (byPhone false) or resets the
    // password of `cellphone` with a verify code. An empty oldPassword sends
    // none.
    core::ServiceResult ModifyPassword(bool byPhone, const std::string& cellphone,
                                       const std::string& oldPassword,
                                       const std::string& newPassword, std::uint32_t verifyCode);
    // purpose: 0 registration, 1 password reset, 5 phone binding. On success
    // `waitSeconds` is how long the server forbids the next request.
    core::ServiceResult RequestVerifyCode(const std::string& cellphone, std::uint16_t purpose,
                                          int& waitSeconds);
    // The OAuth code exchange of a WeChat login; keeps the access token, open
    // id and union id.
    core::ServiceResult RequestWeixinAccessToken(const std::string& code);
    // Logs in the WeChat identity (skipPhone: no phone binding asked for). A
    // refusal fails with the server's error name (see LoginErrorText).
    core::ServiceResult LoginWeixinPC(const std::string& openId, const std::string& accessToken,
                                      const std::string& unionId, const std::string& nickname,
                                      const std::string& cellphone, const std::string& verifyCode,
                                      bool skipPhone, int skipValue);
    // The author's text for an error name of the WeChat login.
    static std::string LoginErrorText(const std::string& errorName);

    std::string WeixinOpenId() const;
    std::string WeixinUnionId() const;
    std::string WeixinAccessToken() const;

    core::ServiceResult SetUserCover(const std::string& cover);
    core::ServiceResult SetUserNickname(const std::string& nickname);
    core::ServiceResult SetUserState(const std::string& state);
    core::ServiceResult SetUserGender(int gender);

    // --- cloud configuration (the main server)

    // Fetches one configuration; the reply handler stores it unless the held
    // copy has the same stamp. `report`: count a missing main server.
    core::ServiceResult RequestGetCloudConfig(std::int64_t stamp, const std::string& name,
                                              bool report, unsigned timeoutMs);
    // Refreshes "save_book_cfg" (the main frame's five-minute timer). Sends
    // nothing while nobody is logged in.
    core::ServiceResult RequestCloudConfig();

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

    core::ServiceResult RequestNewCryptoKey(std::int64_t& cryptoId, std::string& key,
                                            unsigned timeoutMs);
    core::ServiceResult RequestGetCryptoKey(std::int64_t cryptoId, std::string& key,
                                            unsigned timeoutMs);

    // --- books (the main server; the web server for the detail and upgrade)
    //
    // The operations that take a book id of the author's list fail with
    // "书本信息异常，没有这个编号的书" (shown) when the list lacks it. A missing
    // main server is shown. Network failures are left to the caller unless
    // said otherwise.

    // Replaces the book list with the server's.
    core::ServiceResult RequestMyBookList();
    // Appends the new book's record to the list; `created`, when given,
    // receives the record the server's reply carries.
    core::ServiceResult RequestMyBookNew(std::int32_t type, const std::string& name,
                                         const std::string& cover, const std::string& description,
                                         const std::string& label, const std::string& style,
                                         BookInfo* created = nullptr);
    // Saves the book's XML text, compressed and enciphered as "save_book_cfg"
    // says (fetching a content key first when it asks for encryption). Every
    // request of the save uses `timeoutMs`. A text that is not a book is
    // refused (shown). On success the record holds the new version and the
    // key the content went with.
    core::ServiceResult RequestMyBookSave(std::int64_t bookId, const std::string& bookXml,
                                          unsigned timeoutMs);
    // Fetches the author's copy of the book (the record's version) and
    // deciphers and inflates it. A key or content that cannot be undone is
    // shown and fails.
    core::ServiceResult RequestMyBookGet(std::int64_t bookId, std::string& bookXml);
    // The published copy's detail of the web server: keeps its crypto id,
    // policy and compress flag for RequestGetBook and gives its version.
    core::ServiceResult RequestGetBookDetail(std::int64_t bookId, std::string& version);
    // The published copy, decoded with the detail of RequestGetBookDetail.
    // Shows nothing.
    core::ServiceResult RequestGetBook(std::int64_t bookId, std::int32_t version,
                                       std::string& bookXml);
    // On success the book list is asked for again.
    core::ServiceResult RequestMyBookRemove(std::int64_t bookId, std::uint32_t version);
    // The reply's handler asks for the book list again.
    core::ServiceResult RequestMyBookReviewCommit(std::int64_t bookId, std::uint32_t version,
                                                  std::uint32_t lastChapter,
                                                  const std::vector<std::string>& chapterNames);
    core::ServiceResult RequestMyBookReviewRemove(std::int64_t bookId, std::uint32_t reviewValue);

    // Book properties: on success the record's field follows. A missing
    // record fails with "书本信息不存在，不能修改!". These, the pen name and the
    // message requests show network failures; a refused reply (already shown
    // by its handler) fails with an empty text.
    core::ServiceResult SetMyBookName(std::int64_t bookId, const std::string& value);
    core::ServiceResult SetMyBookCover(std::int64_t bookId, const std::string& value);
    core::ServiceResult SetMyBookDesc(std::int64_t bookId, const std::string& value);
    core::ServiceResult SetMyBookLabel(std::int64_t bookId, const std::string& value);
    // StyleKey::Type: the record's type becomes 0 when the value contains
    // "0", else 1 when it contains "1", else stays.
    core::ServiceResult SetMyBookStyle(std::int64_t bookId, const std::string& value,
                                       StyleKey key = StyleKey::Style);
    core::ServiceResult SetMyBookAuthorPenName(std::int64_t bookId, const std::string& penName);

    // --- author messages
    // Messages newer than `sinceId`, merged into the list. Empty credentials,
    // a negative since-id or a zero count fail at once with an empty text.
    // `show` false: nothing is shown, and a missing server is not counted.
    core::ServiceResult RequestGetMessages(const std::string& account, const std::string& signature,
                                           const std::string& token, std::int64_t sinceId,
                                           std::uint64_t count, bool show);
    // Replaces the message list.
    core::ServiceResult RequestAuthorMessages(const std::string& account,
                                              const std::string& signature,
                                              const std::string& token, std::uint64_t first,
                                              std::uint64_t second, bool show);
    core::ServiceResult RequestAuthorSetReadMessage(std::uint64_t firstId, std::uint64_t lastId);
    // The signature main-server requests of the current session carry (the
    // message poller keeps a copy).
    std::string SessionSignature() const;

    // --- the upgrade check (the web server)
    core::ServiceResult RequestUpgrade(UpgradeInfo& info);

    // --- client logs and usage events (the log server; never shown)

    // Uploads a crash dump; blocking.
    core::ServiceResult UploadClientLog(const std::string& filePath);
    // Queue a usage event for the background sender and return at once. The
    // book id is the open book's in decimal, or "-1".
    void RecordClick(const std::string& tag, const std::string& bookId);
    void RecordDuration(const std::string& tag, const std::string& bookId);
    web::UsageReporter& Usage() { return *m_usage; }
    // 1 at start; 3 after a WeChat login on this machine, -1 after a logout,
    // 1 again when the editor exits.
    void SetVisitorState(std::int32_t state);
    std::int32_t VisitorState() const;
    // When the main frame was made (seconds since 1970): "duration" counts
    // from it.
    void SetStartTime(std::int64_t seconds);
    std::int64_t StartTime() const;
    // What the usage events say of this program and the logged-in user.
    web::UsageIdentity UsageIdentityNow() const;

    // The author's list as the seam with the sync code names it.
    std::optional<BookInfo> FindBookInfo(std::int64_t bookId) const { return FindBook(bookId); }

    // Asks for the book list (the review replies' handlers call it).
    void RefreshBookList() override;

protected:
    void OnSessionStarted() override;
    void OnLoggedOut() override;

private:
    enum class Missing { Silent, Shown };

    // The address of a server type, or the failure for a missing one (a
    // failure counted when `count`, the text shown when `missing` is Shown).
    // The outcome of a transfer with the web server, counted as binary
    // requests count theirs: failures make the gate be asked for it again.
    // Returns `transferred`.
    bool CountWebTransfer(bool transferred);
    std::optional<network::ServerAddress> TakeServer(int type, const std::string& missingText,
                                                     bool count, Missing missing,
                                                     core::ServiceResult& failure);
    // TCPConn::Request, reporting a non-zero code to the registry (a refused
    // reply too, unless `countRefused` is false).
    int Send(const network::ServerAddress& server, network::Packet& request, unsigned timeoutMs,
             bool countRefused = true);
    // The book's record, or the failure "书本信息异常，没有这个编号的书" (shown).
    std::optional<BookInfo> TakeBook(std::int64_t bookId, core::ServiceResult& failure);
    // The content key of a save: an existing one or a new one. None when the
    // key request failed.
    std::optional<book::BookContentCodec::KeyParts> SaveKey(const BookInfo& record,
                                                            unsigned timeoutMs);
    // Sends a request whose network failures are shown, and whose refusal is
    // silent (its handler has shown it).
    core::ServiceResult SendShown(network::Packet& request, bool show);
    core::ServiceResult SetBookProperty(std::int64_t bookId, const char* key,
                                        const std::string& value,
                                        const std::function<void(BookInfo&)>& apply);
    MainHeader Header() const;
    // The cipher text of a password under "public.pem"; false when the key
    // cannot be read or the encryption fails.
    bool EncryptPasswordText(const std::string& password, std::string& cipher);
    core::ServiceResult SetUserProperty(const std::string& property,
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

    // A key request and the read of the slot its reply filled are one step:
    // the save and load threads both ask for keys, and a key read after
    // another thread's request would encipher a book under the wrong key.
    std::mutex m_keyMutex;

    std::mutex m_wordsMutex;
    bool m_wordSourceSettled = false;
    std::vector<std::string> m_illegalWords;
    std::vector<std::string> m_illegalPenNames;

    std::atomic<std::int32_t> m_visitorState{1};
    std::atomic<std::int64_t> m_startTime{0};
    // Last, so that its sender is joined before the rest goes.
    std::unique_ptr<web::UsageReporter> m_usage;
};

} // namespace services
