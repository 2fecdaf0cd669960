#pragma once

#include "support/core/ServiceResult.h"
#include "web/ServerDirectory.h"

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

namespace web {

// Who and what a usage event speaks of, read at the moment of the event.
struct UsageIdentity {
    std::string versionText;
    std::string channel;
    std::string imei;
    std::string account;       // empty when nobody is logged in
    std::optional<int> gender; // none when nobody is logged in
    std::string nickname;
    int visitor = 1;
    std::int64_t startTime = 0; // seconds since 1970 when the main frame was made
};

// A usage event's data: a JSON object of string members, written compactly
// with the members in ascending byte order of their names (a member set
// twice keeps its last value). Texts stay UTF-8.
class UsageEventData {
public:
    void Set(const std::string& name, const std::string& value);
    std::string Text() const;

private:
    std::map<std::string, std::string> m_members;
};

// The two one-way channels to the log server: the client-log upload (crash
// dumps) and the usage events. Events are built on the caller's thread and
// handed to one background sender through a bounded queue: a full queue drops
// the new event, and an event that cannot be sent is lost. Nothing here is
// ever shown to the author.
class UsageReporter {
public:
    static constexpr std::size_t kQueueCapacity = 256;
    using IdentitySource = std::function<UsageIdentity()>;

    UsageReporter(const ServerDirectory& registry, IdentitySource identity,
                  std::size_t capacity = kQueueCapacity);
    // Stop().
    ~UsageReporter();
    UsageReporter(const UsageReporter&) = delete;
    UsageReporter& operator=(const UsageReporter&) = delete;

    // Uploads the file to "/clientlog" of the log server; blocking. Succeeds
    // when the answer's "isok" is true (false fails with an empty text).
    core::ServiceResult UploadClientLog(const std::string& filePath);

    // The upload's answer: an object whose boolean "isok" is true.
    static core::ServiceResult ReadClientLogAnswer(std::string_view body);

    // Queue a "pcaction" or "duration" event and return at once.
    void RecordClick(const std::string& tag, const std::string& bookId);
    void RecordDuration(const std::string& tag, const std::string& bookId);

    // The data of the two events, at `now` (seconds since 1970).
    static std::string ClickData(const UsageIdentity& identity, const std::string& osVersion,
                                 std::int64_t now, const std::string& tag,
                                 const std::string& bookId);
    static std::string DurationData(const UsageIdentity& identity, const std::string& osVersion,
                                    std::int64_t now, const std::string& tag,
                                    const std::string& bookId);

    // Waits until every queued event has been sent or dropped, at most
    // `limit`; false when events remain.
    bool Flush(std::chrono::milliseconds limit);
    // Events dropped because the queue was full.
    std::size_t Dropped() const;
    // Ends the sender (a transfer in progress is aborted) and joins it;
    // events still queued are dropped. Events recorded later are dropped.
    void Stop();

private:
    struct Event {
        std::string type;
        std::string data;
    };

    void Enqueue(Event event);
    void Run();
    void Send(const Event& event);

    const ServerDirectory& m_registry;
    const IdentitySource m_identity;
    const std::size_t m_capacity;

    mutable std::mutex m_mutex;
    std::condition_variable m_wake;
    std::condition_variable m_idle;
    std::deque<Event> m_queue;
    bool m_sending = false;
    bool m_stopping = false;
    std::size_t m_dropped = 0;
    std::thread m_thread; // started with the first event
};

} // namespace web
