#pragma once

#include "services/AccountRequests.h"
#include "services/BookRequests.h"
#include "services/CloudSettings.h"
#include "services/ContentKeys.h"
#include "services/DeviceIdentity.h"
#include "services/MessageRequests.h"
#include "services/ProgramIdentity.h"
#include "services/ReviewLimits.h"
#include "services/ServerCaller.h"
#include "services/ServerRegistry.h"
#include "services/ServiceState.h"
#include "services/UpgradeCheck.h"
#include "services/UserStore.h"
#include "services/WordLists.h"
#include "support/core/ServiceResult.h"
#include "web/UsageReporter.h"

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace core {
class ZipFileReader;
}

namespace web {
class CloudFileManager;
}

namespace services {

// The program's services object: the one object the rest of the program
// names. It holds the login state (a ServiceState), the call helper every
// request goes through (ServerCaller) and one unit per concern, and passes
// each operation on to its unit:
//   AccountRequests  login, logout, registration, passwords, verify codes,
//                    WeChat, the profile, the remembered session;
//   BookRequests     the author's books and the published copy;
//   CloudSettings    the cloud configuration, save intervals, review limits;
//   ContentKeys      book content keys;
//   WordLists        forbidden words and pen names;
//   MessageRequests  author messages;
//   UpgradeCheck     the upgrade check;
// and the usage events through web::UsageReporter. The units' headers say
// what each operation does.
//
// The operations block the calling thread, each request for at most its
// time-out, and return (success, text): on failure the text to show, or an
// empty text when the failure was already shown or is silent.
//
// The registry, the file manager and the resource archive must outlive the
// object. Texts are UTF-8.
class CAppService {
public:
    CAppService(ServerRegistry& registry, web::CloudFileManager& files,
                core::ZipFileReader& resources, std::filesystem::path dataFolder);
    // Removes the reply handlers when this object registered them.
    ~CAppService();
    CAppService(const CAppService&) = delete;
    CAppService& operator=(const CAppService&) = delete;

    // Keeps the program's identity, then: registers the reply handlers (one
    // services object per process may hold them), creates the data folder,
    // loads or creates the device identity, loads the user store, reads the
    // gate and announcement configuration and starts the cloud file manager.
    // False only when the handlers cannot be registered.
    bool StartServices(const std::string& versionText, const std::string& channel,
                       int versionNumber);

    const std::filesystem::path& DataFolder() const { return m_dataFolder; }
    const std::string& VersionText() const { return m_program.versionText; }
    const std::string& Channel() const { return m_program.channel; }
    int VersionNumber() const { return m_program.versionNumber; }
    const DeviceIdentity& Device() const { return m_device; }
    ServerRegistry& Registry() { return m_registry; }
    web::CloudFileManager& Files() { return m_files; }

    // --- the state the replies keep
    ServiceState& State() { return m_state; }
    const ServiceState& State() const { return m_state; }
    void SetMessageSink(ServiceState::MessageSink sink) { m_state.SetMessageSink(std::move(sink)); }
    // Called after every logout, once the remembered session is forgotten.
    void SetLogoutListener(ServiceState::LogoutListener listener);
    bool IsLoggedIn() const { return m_state.IsLoggedIn(); }
    std::optional<UserProfile> User() const { return m_state.User(); }
    SessionInfo Session() const { return m_state.Session(); }
    std::vector<BookInfo> BookList() const { return m_state.BookList(); }
    std::optional<BookInfo> FindBook(std::int64_t bookId) const { return m_state.FindBook(bookId); }
    // The author's list as the seam with the sync code names it.
    std::optional<BookInfo> FindBookInfo(std::int64_t bookId) const { return FindBook(bookId); }
    std::vector<AuthorMessage> Messages() const { return m_state.Messages(); }
    std::uint16_t MessageCount() const { return m_state.MessageCount(); }
    std::optional<CloudConfig> GetConfig(const std::string& name) const {
        return m_state.GetConfig(name);
    }

    // --- account (AccountRequests)
    UserStore StoredUser() const { return m_account.StoredUser(); }
    core::ServiceResult SetStoredFlags(bool saveAccount, bool autoLogin) {
        return m_account.SetStoredFlags(saveAccount, autoLogin);
    }
    core::ServiceResult Login(const std::string& loginAccount, const std::string& secret,
                              bool tokenLogin) {
        return m_account.Login(loginAccount, secret, tokenLogin);
    }
    // Always succeeds.
    core::ServiceResult Logout();
    core::ServiceResult Register(const Registration& registration) {
        return m_account.Register(registration);
    }
    core::ServiceResult ModifyPassword(bool byPhone, const std::string& cellphone,
                                       const std::string& oldPassword,
                                       const std::string& newPassword, std::uint32_t verifyCode) {
        return m_account.ModifyPassword(byPhone, cellphone, oldPassword, newPassword, verifyCode);
    }
    core::ServiceResult RequestVerifyCode(const std::string& cellphone, std::uint16_t purpose,
                                          int& waitSeconds) {
        return m_account.RequestVerifyCode(cellphone, purpose, waitSeconds);
    }
    core::ServiceResult RequestWeixinAccessToken(const std::string& code) {
        return m_account.RequestWeixinAccessToken(code);
    }
    core::ServiceResult LoginWeixinPC(const std::string& openId, const std::string& accessToken,
                                      const std::string& unionId, const std::string& nickname,
                                      const std::string& cellphone, const std::string& verifyCode,
                                      bool skipPhone, int skipValue) {
        return m_account.LoginWeixinPC(openId, accessToken, unionId, nickname, cellphone,
                                       verifyCode, skipPhone, skipValue);
    }
    static std::string LoginErrorText(const std::string& errorName) {
        return AccountRequests::LoginErrorText(errorName);
    }
    std::string WeixinOpenId() const { return m_account.WeixinOpenId(); }
    std::string WeixinUnionId() const { return m_account.WeixinUnionId(); }
    std::string WeixinAccessToken() const { return m_account.WeixinAccessToken(); }
    core::ServiceResult SetUserCover(const std::string& cover) {
        return m_account.SetUserCover(cover);
    }
    core::ServiceResult SetUserNickname(const std::string& nickname) {
        return m_account.SetUserNickname(nickname);
    }
    core::ServiceResult SetUserState(const std::string& state) {
        return m_account.SetUserState(state);
    }
    core::ServiceResult SetUserGender(int gender) { return m_account.SetUserGender(gender); }

    // --- cloud configuration (CloudSettings) and word lists (WordLists)
    core::ServiceResult RequestGetCloudConfig(std::int64_t stamp, const std::string& name,
                                              bool report, unsigned timeoutMs) {
        return m_settings.RequestGetCloudConfig(stamp, name, report, timeoutMs);
    }
    core::ServiceResult RequestCloudConfig() { return m_settings.RequestCloudConfig(); }
    SaveBookConfig GetSaveBookConfig(unsigned timeoutMs) {
        return m_settings.GetSaveBookConfig(timeoutMs);
    }
    bool GetSaveBookInterval() { return m_settings.GetSaveBookInterval(); }
    SaveBookIntervals SaveIntervals() const { return m_settings.SaveIntervals(); }
    bool GetReviewConfig() { return m_settings.GetReviewConfig(); }
    ReviewLimits CloudReviewLimits() const { return m_settings.CloudReviewLimits(); }
    bool HasCloudReviewLimits() const { return m_settings.HasCloudReviewLimits(); }
    bool GetIllegalConfig() { return m_words.GetIllegalConfig(); }
    std::vector<std::string> GetIllegalWords() { return m_words.GetIllegalWords(); }
    std::vector<std::string> GetIllegalPenNames() { return m_words.GetIllegalPenNames(); }

    // --- book content keys (ContentKeys). On failure the id is -1 and the
    // key empty; failures are never shown.
    core::ServiceResult RequestNewCryptoKey(std::int64_t& cryptoId, std::string& key,
                                            unsigned timeoutMs);
    core::ServiceResult RequestGetCryptoKey(std::int64_t cryptoId, std::string& key,
                                            unsigned timeoutMs);

    // --- books (BookRequests)
    core::ServiceResult RequestMyBookList() { return m_books.RequestMyBookList(); }
    // Asks for the book list (the review replies' handlers call it); a
    // failure only goes to the debug output.
    void RefreshBookList() { m_books.RefreshBookList(); }
    core::ServiceResult RequestMyBookNew(std::int32_t type, const std::string& name,
                                         const std::string& cover, const std::string& description,
                                         const std::string& label, const std::string& style,
                                         BookInfo* created = nullptr) {
        return m_books.RequestMyBookNew(type, name, cover, description, label, style, created);
    }
    core::ServiceResult RequestMyBookSave(std::int64_t bookId, const std::string& bookXml,
                                          unsigned timeoutMs, SaveVersion* version = nullptr) {
        return m_books.RequestMyBookSave(bookId, bookXml, timeoutMs, version);
    }
    core::ServiceResult RequestMyBookGet(std::int64_t bookId, std::string& bookXml) {
        return m_books.RequestMyBookGet(bookId, bookXml);
    }
    core::ServiceResult RequestGetBookDetail(std::int64_t bookId, std::string& version,
                                             PublishedDetail& detail) {
        return m_books.RequestGetBookDetail(bookId, version, detail);
    }
    core::ServiceResult RequestGetBook(std::int64_t bookId, std::int32_t version,
                                       const PublishedDetail& detail, std::string& bookXml) {
        return m_books.RequestGetBook(bookId, version, detail, bookXml);
    }
    core::ServiceResult RequestMyBookRemove(std::int64_t bookId, std::uint32_t version) {
        return m_books.RequestMyBookRemove(bookId, version);
    }
    core::ServiceResult RequestMyBookReviewCommit(std::int64_t bookId, std::uint32_t version,
                                                  std::uint32_t lastChapter,
                                                  const std::vector<std::string>& chapterNames) {
        return m_books.RequestMyBookReviewCommit(bookId, version, lastChapter, chapterNames);
    }
    core::ServiceResult RequestMyBookReviewRemove(std::int64_t bookId, std::uint32_t reviewValue) {
        return m_books.RequestMyBookReviewRemove(bookId, reviewValue);
    }
    core::ServiceResult SetMyBookName(std::int64_t bookId, const std::string& value) {
        return m_books.SetMyBookName(bookId, value);
    }
    core::ServiceResult SetMyBookCover(std::int64_t bookId, const std::string& value) {
        return m_books.SetMyBookCover(bookId, value);
    }
    core::ServiceResult SetMyBookDesc(std::int64_t bookId, const std::string& value) {
        return m_books.SetMyBookDesc(bookId, value);
    }
    core::ServiceResult SetMyBookLabel(std::int64_t bookId, const std::string& value) {
        return m_books.SetMyBookLabel(bookId, value);
    }
    core::ServiceResult SetMyBookStyle(std::int64_t bookId, const std::string& value,
                                       StyleKey key = StyleKey::Style) {
        return m_books.SetMyBookStyle(bookId, value, key);
    }
    core::ServiceResult SetMyBookAuthorPenName(std::int64_t bookId, const std::string& penName) {
        return m_books.SetMyBookAuthorPenName(bookId, penName);
    }

    // --- author messages (MessageRequests)
    core::ServiceResult RequestGetMessages(const std::string& account, const std::string& signature,
                                           const std::string& token, std::int64_t sinceId,
                                           std::uint64_t count, bool show) {
        return m_messages.RequestGetMessages(account, signature, token, sinceId, count, show);
    }
    core::ServiceResult RequestAuthorMessages(const std::string& account,
                                              const std::string& signature,
                                              const std::string& token, std::uint64_t first,
                                              std::uint64_t second, bool show) {
        return m_messages.RequestAuthorMessages(account, signature, token, first, second, show);
    }
    core::ServiceResult RequestAuthorSetReadMessage(std::uint64_t firstId, std::uint64_t lastId) {
        return m_messages.RequestAuthorSetReadMessage(firstId, lastId);
    }
    std::string SessionSignature() const { return m_messages.SessionSignature(); }

    // --- the upgrade check (UpgradeCheck)
    core::ServiceResult RequestUpgrade(UpgradeInfo& info) { return m_upgrade.RequestUpgrade(info); }

    // --- client logs and usage events (the log server; never shown)

    // Uploads a crash dump; blocking.
    core::ServiceResult UploadClientLog(const std::string& filePath) {
        return m_usage->UploadClientLog(filePath);
    }
    // Queue a usage event for the background sender and return at once. The
    // book id is the open book's in decimal, or "-1".
    void RecordClick(const std::string& tag, const std::string& bookId) {
        m_usage->RecordClick(tag, bookId);
    }
    void RecordDuration(const std::string& tag, const std::string& bookId) {
        m_usage->RecordDuration(tag, bookId);
    }
    web::UsageReporter& Usage() { return *m_usage; }
    // 1 at start; 3 after a WeChat login on this machine, -1 after a logout,
    // 1 again when the editor exits.
    void SetVisitorState(std::int32_t state) { m_visitorState = state; }
    std::int32_t VisitorState() const { return m_visitorState; }
    // When the main frame was made (seconds since 1970): "duration" counts
    // from it.
    void SetStartTime(std::int64_t seconds) { m_startTime = seconds; }
    std::int64_t StartTime() const { return m_startTime; }
    // What the usage events say of this program and the logged-in user.
    web::UsageIdentity UsageIdentityNow() const;

private:
    ServerRegistry& m_registry;
    web::CloudFileManager& m_files;
    core::ZipFileReader& m_resources;
    const std::filesystem::path m_dataFolder;

    ProgramIdentity m_program;
    bool m_handlersRegistered = false;
    DeviceIdentity m_device;

    ServiceState m_state;
    ServerCaller m_caller;
    AccountRequests m_account;
    CloudSettings m_settings;
    ContentKeys m_keys;
    WordLists m_words;
    BookRequests m_books;
    MessageRequests m_messages;
    UpgradeCheck m_upgrade;

    std::atomic<std::int32_t> m_visitorState{1};
    std::atomic<std::int64_t> m_startTime{0};
    // Last, so that its sender is joined before the rest goes.
    std::unique_ptr<web::UsageReporter> m_usage;
};

} // namespace services
