#pragma once

#include "protocol/AuthorMessage.h"
#include "protocol/BookInfo.h"
#include "protocol/ChapterPrice.h"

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

// One named configuration text from the main server.
struct CloudConfig {
    std::string name;
    std::string content;
    std::int64_t stamp = 0;
};

// The state that the reply handlers (ReplyHandlers.h) keep and that outlives
// a request: the login state, the author's book list, chapter prices, the
// message list and the configuration store, together with the message sink,
// the logout listener and the book-list refresher. What a single request
// asked for (keys, contents) comes back in its reply instead. CAppService,
// the program's services object, holds one.
//
// Every member is read and written under one lock, through the functions
// below, since handlers run on whichever thread sent the request (the main
// thread and the save and poll workers) while others read. Getters return
// copies. The sink, the listener and the refresher are called without the
// lock held.
class ServiceState {
public:
    // The icon argument of the message sink that means "error".
    static constexpr int kErrorIcon = 16;

    // Shows a (UTF-8 text, icon) message box.
    using MessageSink = std::function<void(const std::string& text, int icon)>;
    using LogoutListener = std::function<void()>;
    using BookListRefresher = std::function<void()>;

    ServiceState() = default;
    ServiceState(const ServiceState&) = delete;
    ServiceState& operator=(const ServiceState&) = delete;

    void SetMessageSink(MessageSink sink);
    // Passes the text to the sink; nothing happens while no sink is set.
    void ShowMessage(const std::string& text, int icon) const;
    void SetLogoutListener(LogoutListener listener);
    // What RefreshBookList runs.
    void SetBookListRefresher(BookListRefresher refresher);

    // --- login state
    bool IsLoggedIn() const;
    std::optional<UserProfile> User() const;
    SessionInfo Session() const;
    // Sets the logged-in user and session.
    void StartSession(const UserProfile& user, const SessionInfo& session);
    // Runs `change` on the logged-in user's profile; false when nobody is
    // logged in.
    bool UpdateUser(const std::function<void(UserProfile&)>& change);
    // When a user is logged in: drops the profile and session, empties the book
    // list, the chapter prices and the messages and calls the logout listener.
    // Otherwise nothing.
    void Logout();

    // --- the author's book list, in the order received
    std::vector<BookInfo> BookList() const;
    std::optional<BookInfo> FindBook(std::int64_t bookId) const;
    void ReplaceBookList(std::vector<BookInfo> books);
    // Appends the record of a book the server has just created.
    void AppendBook(const BookInfo& book);
    // Runs `change` on the record of the book; false when there is none.
    bool UpdateBook(std::int64_t bookId, const std::function<void(BookInfo&)>& change);
    // Asks for the book list again after a review change (the handlers call
    // it): runs the refresher, when one is set.
    void RefreshBookList();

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
    // Marks the held message with that id read; false when none is held.
    bool SetMessageRead(std::int64_t id);

    // --- the configuration store
    // Stores the configuration, replacing an older copy; a copy held with the
    // same stamp stays as it is.
    void StoreCloudConfig(const CloudConfig& config);
    std::optional<CloudConfig> GetConfig(const std::string& name) const;

private:
    mutable std::mutex m_mutex;
    MessageSink m_sink;
    LogoutListener m_logoutListener;
    BookListRefresher m_refresher;

    std::unique_ptr<UserProfile> m_user; // set exactly while logged in
    SessionInfo m_session;

    std::vector<BookInfo> m_books;
    std::map<std::int64_t, std::vector<ChapterPrice>> m_chapterPrices;

    std::vector<AuthorMessage> m_messages;
    std::uint16_t m_messageCount = 0;

    std::map<std::string, CloudConfig> m_configs;
};
