#pragma once

#include <cstdint>
#include <mutex>
#include <string>

namespace services {

class CAppService;

// The once-a-minute look for new author messages while logged in. It keeps
// its own copy of the session's credentials (set by the main frame at login
// and cleared at logout), so a poll never races a login on the session, and
// the unread count the main frame shows. Safe to use from any thread.
class MessagePoller {
public:
    explicit MessagePoller(CAppService& services) : m_services(services) {}

    // An empty account, signature or token also resets the unread count and
    // the message count seen.
    void SetCredentials(const std::string& account, const std::string& signature,
                        const std::string& token);
    // Asks for the messages newer than the newest held. When the list has
    // grown since the previous poll, recounts the unread messages (not read,
    // not deleted). True while any are unread. Shows nothing.
    bool Poll();
    int GetUnreadCount() const;
    void ResetUnread();

private:
    CAppService& m_services;

    mutable std::mutex m_mutex;
    std::string m_account;
    std::string m_signature;
    std::string m_token;
    int m_unread = 0;
    std::uint16_t m_seenCount = 0;
};

} // namespace services
