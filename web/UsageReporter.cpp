/*
 * Builds usage events and the client-log upload for the log server. RecordClick and RecordDuration
 * build an event's JSON on the caller's thread and pass it to Enqueue. The first accepted event
 * starts one sender thread running Run, which pops events one at a time and posts them through
 * Send. m_mutex guards the queue, m_sending, m_stopping and m_dropped; m_wake wakes the sender and
 * m_idle wakes Flush. Stop ends the sender for good, since nothing clears m_stopping.
 */
#include "web/UsageReporter.h"

#include "support/core/Helper.h"
#include "support/core/JsonEnvelope.h"
#include "support/network/HttpClient.h"
#include "web/ServerDirectory.h"

#include <ctime>
#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

namespace web {

namespace {

std::string OsVersion() {
    std::string version;
    // On failure the version is sent empty, whatever the call left in it.
    if (!core::Helper::GetOSVerstion(version)) {
        version.clear();
    }
    return version;
}

std::int64_t NowSeconds() {
    return static_cast<std::int64_t>(std::time(nullptr));
}

UsageEventData CommonMembers(const UsageIdentity& identity, const std::string& osVersion,
                             std::int64_t now) {
    UsageEventData data;
    data.Set("ostype", "3");
    data.Set("osversion", osVersion);
    data.Set("phonetype", "pc");
    data.Set("nettype", "WIFI");
    data.Set("appversion", identity.versionText);
    data.Set("ip", "");
    data.Set("devcode", identity.imei);
    data.Set("time", std::to_string(now));
    data.Set("pid", identity.channel);
    data.Set("account", identity.account);
    // With nobody logged in, gender is sent as "2" and the nickname as empty, whatever nickname
    // holds.
    data.Set("gender", identity.gender ? std::to_string(*identity.gender) : "2");
    data.Set("nickname", identity.gender ? identity.nickname : std::string());
    return data;
}

} // namespace

void UsageEventData::Set(const std::string& name, const std::string& value) {
    m_members[name] = value;
}

// Writes one compact object, and the map yields the names in ascending order, so Set("b") then
// Set("a") gives "a" first.
std::string UsageEventData::Text() const {
    rapidjson::StringBuffer buffer;
    rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
    writer.StartObject();
    for (const auto& [name, value] : m_members) {
        writer.Key(name.data(), static_cast<rapidjson::SizeType>(name.size()));
        writer.String(value.data(), static_cast<rapidjson::SizeType>(value.size()));
    }
    writer.EndObject();
    return {buffer.GetString(), buffer.GetSize()};
}

UsageReporter::UsageReporter(const ServerDirectory& registry, IdentitySource identity,
                             std::size_t capacity)
    : m_registry(registry), m_identity(std::move(identity)), m_capacity(capacity) {}

UsageReporter::~UsageReporter() {
    Stop();
}

std::string UsageReporter::ClickData(const UsageIdentity& identity, const std::string& osVersion,
                                     std::int64_t now, const std::string& tag,
                                     const std::string& bookId) {
    UsageEventData data = CommonMembers(identity, osVersion, now);
    data.Set("tag", tag);
    data.Set("bookid", bookId);
    data.Set("visitor", std::to_string(identity.visitor));
    return data.Text();
}

std::string UsageReporter::DurationData(const UsageIdentity& identity, const std::string& osVersion,
                                        std::int64_t now, const std::string& tag,
                                        const std::string& bookId) {
    UsageEventData data = CommonMembers(identity, osVersion, now);
    data.Set("tag", tag);
    data.Set("bookid", bookId);
    // Seconds since startTime: now 1000 and startTime 400 give "600".
    data.Set("duration", std::to_string(now - identity.startTime));
    return data.Text();
}

core::ServiceResult UsageReporter::UploadClientLog(const std::string& filePath) {
    core::ServiceResult failure;
    const std::optional<network::ServerAddress> server =
        m_registry.Locate(network::kLogServer, failure);
    if (!server) {
        return failure;
    }
    // Without an identity source, appversion is sent empty.
    const UsageIdentity identity = m_identity ? m_identity() : UsageIdentity{};
    const network::FormFields fields = {
        {"system", "windows"}, {"phonecode", "windows"}, {"appversion", identity.versionText}};
    std::string body;
    if (!network::HttpPostFile(server->Url("/clientlog"), "file", filePath, fields, body)) {
        // A failed transfer fails with an empty text, the same as an answer whose isok is false.
        return core::ServiceResult::Failure({});
    }
    return ReadClientLogAnswer(body);
}

core::ServiceResult UsageReporter::ReadClientLogAnswer(std::string_view body) {
    rapidjson::Document document;
    document.Parse(body.data(), body.size());
    // A reply that is not JSON and a JSON reply without a boolean isok fail with different texts.
    if (document.HasParseError()) {
        return core::ServiceResult::Failure(core::kReplyNotJsonText);
    }
    bool isOk = false;
    if (!document.IsObject() || !core::ReadBool(document, "isok", isOk)) {
        return core::ServiceResult::Failure(core::kReplyNotEnvelopeText);
    }
    return isOk ? core::ServiceResult::Success() : core::ServiceResult::Failure({});
}

void UsageReporter::RecordClick(const std::string& tag, const std::string& bookId) {
    const UsageIdentity identity = m_identity ? m_identity() : UsageIdentity{};
    Enqueue({"pcaction", ClickData(identity, OsVersion(), NowSeconds(), tag, bookId)});
}

void UsageReporter::RecordDuration(const std::string& tag, const std::string& bookId) {
    const UsageIdentity identity = m_identity ? m_identity() : UsageIdentity{};
    Enqueue({"duration", DurationData(identity, OsVersion(), NowSeconds(), tag, bookId)});
}

void UsageReporter::Enqueue(Event event) {
    std::lock_guard lock(m_mutex);
    // Events are dropped while stopping as well as when the queue is full, and both count in
    // m_dropped.
    if (m_stopping || m_queue.size() >= m_capacity) {
        ++m_dropped;
        return;
    }
    // The sender starts with the first accepted event. After Stop, the check above rejects events
    // before this point, so no thread starts again.
    if (!m_thread.joinable()) {
        try {
            m_thread = std::thread([this] { Run(); });
        } catch (const std::system_error&) {
            // No thread, no sender: the event is lost, as any unsendable one.
            ++m_dropped;
            return;
        }
    }
    m_queue.push_back(std::move(event));
    m_wake.notify_one();
}

void UsageReporter::Run() {
    std::unique_lock lock(m_mutex);
    while (true) {
        m_wake.wait(lock, [this] { return m_stopping || !m_queue.empty(); });
        // Stopping wins over queued events: they are not sent, and Stop has already counted them
        // as dropped.
        if (m_stopping) {
            break;
        }
        Event event = std::move(m_queue.front());
        m_queue.pop_front();
        // m_sending keeps Flush waiting while the popped event is in flight, though the queue may
        // already be empty.
        m_sending = true;
        // The lock is dropped for the transfer so that Enqueue, Flush and Stop are not held up by
        // the network.
        lock.unlock();
        Send(event);
        lock.lock();
        m_sending = false;
        m_idle.notify_all();
    }
    // Waking m_idle on exit lets a Flush waiter see the empty queue instead of waiting out its
    // limit.
    m_queue.clear();
    m_sending = false;
    m_idle.notify_all();
}

void UsageReporter::Send(const Event& event) {
    const network::ServerAddress server = m_registry.GetServer(network::kLogServer);
    // With no known log server, the event is discarded without being counted as dropped.
    if (!server.Known()) {
        return;
    }
    std::string answer;
    // The answer is not read: an event that does not arrive is lost.
    network::HttpPostFile(server.Url("/analysislog"), "", "",
                          {{"type", event.type}, {"data", event.data}}, answer,
                          [this](std::int64_t, std::int64_t) {
                              // Returns false once Stop has set m_stopping, which is how Stop ends
                              // a transfer in progress.
                              std::lock_guard lock(m_mutex);
                              return !m_stopping;
                          });
}

bool UsageReporter::Flush(std::chrono::milliseconds limit) {
    std::unique_lock lock(m_mutex);
    // True as soon as the queue is empty and no send is running; false when the limit passes
    // first.
    return m_idle.wait_for(lock, limit, [this] { return m_queue.empty() && !m_sending; });
}

std::size_t UsageReporter::Dropped() const {
    std::lock_guard lock(m_mutex);
    return m_dropped;
}

void UsageReporter::Stop() {
    {
        std::lock_guard lock(m_mutex);
        m_stopping = true;
        // Queued events count as dropped before they are discarded.
        m_dropped += m_queue.size();
        m_queue.clear();
    }
    // Notified after the lock is released, and join waits for the current send, which the progress
    // callback cuts short.
    m_wake.notify_all();
    if (m_thread.joinable()) {
        m_thread.join();
    }
}

} // namespace web
