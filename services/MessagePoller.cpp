/*
 * Polls the main server for new author messages using a copy of the credentials, then recounts the
 * unread messages when the service's message count has grown. The mutex guards the credentials and
 * counters but is released during the request, so setting credentials or reading the count never
 * waits on the server.
 */
#include "services/MessagePoller.h"

#include "services/CAppService.h"

#include <algorithm>

namespace services {

void MessagePoller::SetCredentials(const std::string& account, const std::string& signature,
                                   const std::string& token) {
    std::lock_guard lock(m_mutex);
    m_account = account;
    m_signature = signature;
    m_token = token;
    // Any empty part means logged out, so the counters restart and the first successful poll after
    // the next login recounts.
    if (account.empty() || signature.empty() || token.empty()) {
        m_unread = 0;
        m_seenCount = 0;
    }
}

bool MessagePoller::Poll() {
    std::string account;
    std::string signature;
    std::string token;
    {
        std::lock_guard lock(m_mutex);
        account = m_account;
        signature = m_signature;
        token = m_token;
    }
    const std::vector<AuthorMessage> held = m_services.Messages();
    // The since-id is the largest id held, or 0 when the list is empty, so an empty list asks from
    // the start.
    std::int64_t sinceId = 0;
    for (const AuthorMessage& message : held) {
        sinceId = std::max(sinceId, message.id);
    }
    // At most 100 messages per poll, with nothing shown; empty credentials make the request fail
    // at once, and the counters stay as they are.
    const core::ServiceResult polled =
        m_services.RequestGetMessages(account, signature, token, sinceId, 100, false);
    std::lock_guard lock(m_mutex);
    if (polled) {
        const std::uint16_t count = m_services.MessageCount();
        // Recounts only when the count rose: with 5 seen and 7 now, unread is recomputed and 7
        // stored, while an equal or smaller count keeps the old unread value.
        if (count > m_seenCount) {
            const std::vector<AuthorMessage> messages = m_services.Messages();
            m_unread = static_cast<int>(
                std::count_if(messages.begin(), messages.end(), [](const AuthorMessage& m) {
                    return m.readFlag == 0 && m.deletedFlag == 0;
                }));
            m_seenCount = count;
        }
    }
    // The held unread count is reported even when the request failed.
    return m_unread != 0;
}

int MessagePoller::GetUnreadCount() const {
    std::lock_guard lock(m_mutex);
    return m_unread;
}

void MessagePoller::ResetUnread() {
    std::lock_guard lock(m_mutex);
    m_unread = 0;
}

} // namespace services
