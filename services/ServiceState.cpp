/*
 * Keeps the session-wide state behind one mutex. Each method locks m_mutex for its whole body, so
 * getters return copies, and edits through UpdateUser and UpdateBook run their callback inside the
 * lock. The callbacks registered through the three setters are copied under the lock and run after
 * it is released, so they may call back into this object. Logout clears the user, session, books,
 * prices and messages together. Message replacements and merges are ignored while nobody is logged
 * in, so late poll replies cannot refill a logged-out state.
 */
#include "services/ServiceState.h"

#include <algorithm>
#include <set>
#include <utility>

void ServiceState::SetMessageSink(MessageSink sink) {
    std::lock_guard lock(m_mutex);
    m_sink = std::move(sink);
}

void ServiceState::ShowMessage(const std::string& text, int icon) const {
    // Copying the sink under the lock and calling it after release does two things. A sink that
    // calls back into this object cannot deadlock on the non-recursive mutex, and a concurrent
    // SetMessageSink cannot replace the function while it runs.
    MessageSink sink;
    {
        std::lock_guard lock(m_mutex);
        sink = m_sink;
    }
    if (sink) {
        sink(text, icon);
    }
}

void ServiceState::SetLogoutListener(LogoutListener listener) {
    std::lock_guard lock(m_mutex);
    m_logoutListener = std::move(listener);
}

void ServiceState::SetBookListRefresher(BookListRefresher refresher) {
    std::lock_guard lock(m_mutex);
    m_refresher = std::move(refresher);
}

bool ServiceState::IsLoggedIn() const {
    std::lock_guard lock(m_mutex);
    return m_user != nullptr;
}

std::optional<UserProfile> ServiceState::User() const {
    std::lock_guard lock(m_mutex);
    if (!m_user) {
        return std::nullopt;
    }
    // The profile is returned by value, so no caller holds a pointer into the object that Logout
    // may reset on another thread.
    return *m_user;
}

SessionInfo ServiceState::Session() const {
    std::lock_guard lock(m_mutex);
    return m_session;
}

void ServiceState::StartSession(const UserProfile& user, const SessionInfo& session) {
    std::lock_guard lock(m_mutex);
    // Each call makes a fresh copy. A second StartSession without a Logout replaces the user and
    // session but keeps books and messages, and it does not run the listener.
    m_user = std::make_unique<UserProfile>(user);
    m_session = session;
}

bool ServiceState::UpdateUser(const std::function<void(UserProfile&)>& change) {
    std::lock_guard lock(m_mutex);
    if (!m_user) {
        return false;
    }
    // `change` runs with the lock held, so it must not call any other method of this object, or
    // the thread deadlocks on itself.
    change(*m_user);
    return true;
}

void ServiceState::Logout() {
    LogoutListener listener;
    {
        std::lock_guard lock(m_mutex);
        // Because this returns early when nobody is logged in, the listener runs once per session
        // and not again on a repeated logout.
        if (!m_user) {
            return;
        }
        m_user.reset();
        m_session = SessionInfo{};
        m_books.clear();
        m_chapterPrices.clear();
        // The next author of this run must not see these, nor have the next
        // poll start after their newest id.
        m_messages.clear();
        m_messageCount = 0;
        listener = m_logoutListener;
    }
    // The listener runs after the lock is released, like the sink, so it may call back into this
    // object.
    if (listener) {
        listener();
    }
}

std::vector<BookInfo> ServiceState::BookList() const {
    std::lock_guard lock(m_mutex);
    return m_books;
}

std::optional<BookInfo> ServiceState::FindBook(std::int64_t bookId) const {
    std::lock_guard lock(m_mutex);
    // The search is linear. With duplicate ids, the first record in received order is returned;
    // UpdateBook searches the same way.
    const auto it = std::find_if(m_books.begin(), m_books.end(),
                                 [bookId](const BookInfo& book) { return book.bookId == bookId; });
    if (it == m_books.end()) {
        return std::nullopt;
    }
    return *it;
}

void ServiceState::ReplaceBookList(std::vector<BookInfo> books) {
    std::lock_guard lock(m_mutex);
    m_books = std::move(books);
}

void ServiceState::AppendBook(const BookInfo& book) {
    std::lock_guard lock(m_mutex);
    m_books.push_back(book);
}

bool ServiceState::UpdateBook(std::int64_t bookId, const std::function<void(BookInfo&)>& change) {
    std::lock_guard lock(m_mutex);
    const auto it = std::find_if(m_books.begin(), m_books.end(),
                                 [bookId](const BookInfo& book) { return book.bookId == bookId; });
    if (it == m_books.end()) {
        return false;
    }
    // As in UpdateUser, `change` runs under the lock.
    change(*it);
    return true;
}

void ServiceState::RefreshBookList() {
    BookListRefresher refresher;
    {
        std::lock_guard lock(m_mutex);
        refresher = m_refresher;
    }
    if (refresher) {
        refresher();
    }
}

void ServiceState::SetChapterPrices(std::int64_t bookId, std::vector<ChapterPrice> prices) {
    std::lock_guard lock(m_mutex);
    // This replaces any earlier list for the book in full, and an empty vector is stored as it is.
    m_chapterPrices[bookId] = std::move(prices);
}

std::vector<ChapterPrice> ServiceState::ChapterPrices(std::int64_t bookId) const {
    std::lock_guard lock(m_mutex);
    const auto it = m_chapterPrices.find(bookId);
    // A book never priced and a book priced with an empty list both give an empty vector.
    return it == m_chapterPrices.end() ? std::vector<ChapterPrice>{} : it->second;
}

std::vector<AuthorMessage> ServiceState::Messages() const {
    std::lock_guard lock(m_mutex);
    return m_messages;
}

void ServiceState::ReplaceMessages(std::vector<AuthorMessage> messages) {
    std::lock_guard lock(m_mutex);
    // A reply that arrives after a logout belongs to nobody here.
    if (!m_user) {
        return;
    }
    m_messages = std::move(messages);
}

void ServiceState::MergeMessages(const std::vector<AuthorMessage>& received) {
    std::lock_guard lock(m_mutex);
    if (!m_user) {
        return;
    }
    // Held ids go into the set first. Inserting each received id into the same set also drops
    // repeats within `received`: holding {1,2} and receiving {2,3,3} appends a single 3.
    std::set<std::int64_t> held;
    for (const AuthorMessage& message : m_messages) {
        held.insert(message.id);
    }
    for (const AuthorMessage& message : received) {
        if (held.insert(message.id).second) {
            m_messages.push_back(message);
        }
    }
    // The count saturates instead of wrapping: 70000 held messages give 65535.
    m_messageCount = static_cast<std::uint16_t>(std::min<std::size_t>(m_messages.size(), 0xffff));
}

std::uint16_t ServiceState::MessageCount() const {
    std::lock_guard lock(m_mutex);
    return m_messageCount;
}

void ServiceState::SetMessageCount(std::uint16_t count) {
    std::lock_guard lock(m_mutex);
    m_messageCount = count;
}

bool ServiceState::SetMessageRead(std::int64_t id) {
    std::lock_guard lock(m_mutex);
    bool found = false;
    // Every held message with the id is marked, because ReplaceMessages can hold the same id
    // twice. `found` is true if any message matched.
    for (AuthorMessage& message : m_messages) {
        if (message.id == id) {
            message.readFlag = 1;
            found = true;
        }
    }
    return found;
}

void ServiceState::StoreCloudConfig(const CloudConfig& config) {
    std::lock_guard lock(m_mutex);
    const auto it = m_configs.find(config.name);
    // Only an equal stamp keeps the held copy. Any other stamp, lower or higher, replaces it, and
    // a name not yet held is added.
    if (it != m_configs.end() && it->second.stamp == config.stamp) {
        return;
    }
    m_configs[config.name] = config;
}

std::optional<CloudConfig> ServiceState::GetConfig(const std::string& name) const {
    std::lock_guard lock(m_mutex);
    const auto it = m_configs.find(name);
    if (it == m_configs.end()) {
        return std::nullopt;
    }
    return it->second;
}
