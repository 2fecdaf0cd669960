#pragma once

#include "protocol/AuthorMessage.h"
#include "protocol/BookInfo.h"
#include "protocol/ChapterPrice.h"
#include "support/network/Buffer.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

// The profile of the logged-in user.
struct UserProfile {
    std::string account;
    std::string nickname;
    std::string cover;
    int gender = 0;
    std::string state;

    bool operator==(const UserProfile&) const = default;
};

// Who is logged in and with which session.
struct SessionInfo {
    std::string account;
    std::string token;
    std::string loginAccount;
    int loginAccountType = -1; // -1 none, 0 password or token, 1 WeChat, else the registration's
};

// A book's content as a content reply delivered it.
struct BookContent {
    network::Buffer content;
    std::int64_t cryptoId = 0;
    std::uint8_t compressed = 0;
};

// How the published copy is encoded, as the web server's book detail says.
struct PublishedDetail {
    std::int64_t cryptoId = 0;
    std::uint8_t encryptPolicy = 0;
    std::uint8_t compressed = 0;

    bool operator==(const PublishedDetail&) const = default;
};

// One named configuration text from the main server.
struct CloudConfig {
    std::string name;
    std::string content;
    std::int64_t stamp = 0;
};

// The state that the reply handlers (ReplyHandlers.h) keep: the login state,
// the author's book list, fetched contents, chapter prices, the message list,
// the key slot and the configuration store, together with the message sink
// and the logout listener. CAppService, the program's services object, is
// built on it and adds the operations that send the requests.
//
// Every member is read and written under one lock, through the functions
// below, since handlers run on whichever thread sent the request (the main
// thread and the save and poll workers) while others read. Getters return
// copies. The sink and the listener are called without the lock held.
class ServiceState {
public:
    // The icon argument of the message sink that means "error".
    static constexpr int kErrorIcon = 16;

    // Shows a (UTF-8 text, icon) message box.
    using MessageSink = std::function<void(const std::string& text, int icon)>;
    using LogoutListener = std::function<void()>;

    ServiceState() = default;
    virtual ~ServiceState() = default;
    ServiceState(const ServiceState&) = delete;
    ServiceState& operator=(const ServiceState&) = delete;

    void SetMessageSink(MessageSink sink);
    // Passes the text to the sink; nothing happens while no sink is set.
    void ShowMessage(const std::string& text, int icon) const;
    void SetLogoutListener(LogoutListener listener);

    // --- login state
    bool IsLoggedIn() const;
    std::optional<UserProfile> User() const;
    SessionInfo Session() const;
    // Sets the logged-in user and session, then, when `remember`, runs
    // OnSessionStarted (which keeps the session for the next run).
    void StartSession(const UserProfile& user, const SessionInfo& session, bool remember = true);
    // Runs `change` on the logged-in user's profile; false when nobody is
    // logged in.
    bool UpdateUser(const std::function<void(UserProfile&)>& change);
    // Sets account and token only (a registration reply; the caller completes
    // the session).
    void SetCredentials(const std::string& account, const std::string& token);
    // When a user is logged in: drops the profile and session, empties the book
    // list, the cached contents and the chapter prices, runs OnLoggedOut and
    // calls the logout listener. Otherwise nothing.
    void Logout();

    // --- verify code state of the last L2C_Resp_VerifyCode
    void SetVerifyResult(std::int16_t code, int waitSeconds);
    std::int16_t VerifyCode() const;
    int VerifyWaitSeconds() const;

    // --- the author's book list, in the order received
    std::vector<BookInfo> BookList() const;
    std::optional<BookInfo> FindBook(std::int64_t bookId) const;
    void ReplaceBookList(std::vector<BookInfo> books);
    // Appends the record of a book the server has just created; the request
    // that created it takes it back with TakeCreatedBook.
    void AppendBook(const BookInfo& book);
    std::optional<BookInfo> TakeCreatedBook();
    // Runs `change` on the record of the book; false when there is none.
    bool UpdateBook(std::int64_t bookId, const std::function<void(BookInfo&)>& change);

    // --- contents: the author's copies by book id, and the published copy
    void SetAuthorContent(std::int64_t bookId, BookContent content);
    std::optional<BookContent> AuthorContent(std::int64_t bookId) const;
    void SetPublishedCopy(BookContent content);
    BookContent PublishedCopy() const;
    void SetPublishedDetail(const PublishedDetail& detail);
    PublishedDetail GetPublishedDetail() const;

    // --- chapter prices by book id
    void SetChapterPrices(std::int64_t bookId, std::vector<ChapterPrice> prices);
    std::vector<ChapterPrice> ChapterPrices(std::int64_t bookId) const;

    // --- author messages
    std::vector<AuthorMessage> Messages() const;
    void ReplaceMessages(std::vector<AuthorMessage> messages);
    // Appends every received message whose id is not yet in the list, in
    // received order; the message count becomes the list's size.
    void MergeMessages(const std::vector<AuthorMessage>& received);
    std::uint16_t MessageCount() const;
    void SetMessageCount(std::uint16_t count);

    // --- the key slot: crypto id -1 and an empty key when empty
    void SetCryptoKey(std::int64_t cryptoId, const std::string& key);
    void ClearCryptoKey();
    std::int64_t CryptoKeyId() const;
    std::string CryptoKeyText() const;

    // --- the configuration store
    // Stores the configuration, replacing an older copy; a copy held with the
    // same stamp stays as it is.
    void StoreCloudConfig(const CloudConfig& config);
    std::optional<CloudConfig> GetConfig(const std::string& name) const;

    // Asks for the book list again after a review change. The handlers call
    // it with no lock held; CAppService sends the list request. Nothing here.
    virtual void RefreshBookList() {}

protected:
    // Hooks for CAppService (the user store), called with no lock held.
    virtual void OnSessionStarted() {}
    virtual void OnLoggedOut() {}

private:
    mutable std::mutex m_mutex;
    MessageSink m_sink;
    LogoutListener m_logoutListener;

    std::unique_ptr<UserProfile> m_user; // set exactly while logged in
    SessionInfo m_session;
    std::int16_t m_verifyCode = 0;
    int m_verifyWaitSeconds = 0;

    std::vector<BookInfo> m_books;
    std::optional<BookInfo> m_createdBook;
    std::map<std::int64_t, BookContent> m_authorContents;
    BookContent m_publishedCopy;
    PublishedDetail m_publishedDetail;
    std::map<std::int64_t, std::vector<ChapterPrice>> m_chapterPrices;

    std::vector<AuthorMessage> m_messages;
    std::uint16_t m_messageCount = 0;

    std::int64_t m_cryptoId = -1;
    std::string m_cryptoKey;

    std::map<std::string, CloudConfig> m_configs;
};
