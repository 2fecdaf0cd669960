/*
 * Keeps the directory of platform servers that the gate hands out. ReadServerList and
 * ReadServerAnswer turn the gate's JSON into addresses. RefreshAll and RefreshType fetch that JSON
 * over HTTP outside m_mutex and store the result under it, while ReportResult counts failures per
 * type for RetryFailedTypes. A background thread runs RefreshLoop; m_threadMutex, m_stopping and
 * m_wake let a stop end the wait between passes and cut short a gate request through the
 * transfer's progress callback.
 */
#include "services/ServerRegistry.h"

#include "support/core/DebugOutput.h"
#include "support/network/HttpClient.h"

#include <rapidjson/document.h>

namespace services {

namespace {

constexpr char kNotJsonText[] = "解析服务器列表出错!";
constexpr char kNotListText[] = "服务器列表为空！";

// An integer that fits an int.
bool IntMember(const rapidjson::Value& object, const char* key, int& out) {
    const auto it = object.FindMember(key);
    // A missing key and a value that is not an int (a string, a fraction, a number beyond int)
    // both give false, so callers cannot tell them apart.
    if (it == object.MemberEnd() || !it->value.IsInt()) {
        return false;
    }
    out = it->value.GetInt();
    return true;
}

bool StringMember(const rapidjson::Value& object, const char* key, std::string& out) {
    const auto it = object.FindMember(key);
    if (it == object.MemberEnd() || !it->value.IsString()) {
        return false;
    }
    out.assign(it->value.GetString(), it->value.GetStringLength());
    return true;
}

} // namespace

core::ServiceResult ReadServerList(std::string_view body,
                                   std::map<int, network::ServerAddress>& out) {
    rapidjson::Document document;
    document.Parse(body.data(), body.size());
    if (document.HasParseError()) {
        return core::ServiceResult::Failure(kNotJsonText);
    }
    if (!document.IsArray()) {
        return core::ServiceResult::Failure(kNotListText);
    }
    // Elements that are not objects or lack a well-typed member are skipped without error; an
    // empty array succeeds with an empty map.
    std::map<int, network::ServerAddress> servers;
    for (const rapidjson::Value& element : document.GetArray()) {
        network::ServerAddress address;
        if (element.IsObject() && IntMember(element, "type", address.type) &&
            StringMember(element, "ip", address.host) && IntMember(element, "port", address.port)) {
            servers.emplace(address.type, std::move(address)); // the first of a type stays
        }
    }
    // `out` changes only on success; a parse failure leaves the caller's map as it was.
    out = std::move(servers);
    return core::ServiceResult::Success();
}

core::ServiceResult ReadServerAnswer(std::string_view body, network::ServerAddress& out) {
    rapidjson::Document document;
    document.Parse(body.data(), body.size());
    if (document.HasParseError()) {
        return core::ServiceResult::Failure(kNotJsonText);
    }
    if (!document.IsObject()) {
        return core::ServiceResult::Failure(kNotListText);
    }
    struct Check {
        const char* key;
        const char* missing;
        const char* wrongKind;
    };
    static const Check kChecks[] = {
        {"type", "获取服务器列表失败，服务器type不存在！",
         "获取服务器列表失败，服务器type的类型错误！"},
        {"ip", "获取服务器列表失败，服务器ip不存在！", "获取服务器列表失败，服务器ip的类型错误！"},
        {"port", "获取服务器列表失败，服务器port不存在！",
         "获取服务器列表失败，服务器port的类型错误！"},
    };
    // Presence is checked for all three members before any kind, so {"type":"x"} fails with the
    // missing-ip text, not the type's wrong-kind text.
    for (const Check& check : kChecks) {
        if (!document.HasMember(check.key)) {
            return core::ServiceResult::Failure(check.missing);
        }
    }
    network::ServerAddress address;
    if (!IntMember(document, "type", address.type)) {
        return core::ServiceResult::Failure(kChecks[0].wrongKind);
    }
    if (!StringMember(document, "ip", address.host)) {
        return core::ServiceResult::Failure(kChecks[1].wrongKind);
    }
    if (!IntMember(document, "port", address.port)) {
        return core::ServiceResult::Failure(kChecks[2].wrongKind);
    }
    out = std::move(address);
    return core::ServiceResult::Success();
}

ServerRegistry::~ServerRegistry() {
    StopRefreshThread();
}

core::ServiceResult ServerRegistry::LoadGateConfig(core::ZipFileReader& resources) {
    GateConfig config;
    core::ServiceResult result = ReadGateConfig(resources, kServerConfigEntry, config);
    if (!result) {
        return result;
    }
    // The main gate comes first so SetGates makes it current; the backup is reached only through
    // AdvanceGate.
    std::vector<network::GateAddress> gates{config.gate};
    if (config.backup) {
        gates.push_back(*config.backup);
    }
    SetGates(gates);
    return result;
}

core::ServiceResult ServerRegistry::LoadAnnouncementConfig(core::ZipFileReader& resources) {
    GateConfig config;
    core::ServiceResult result = ReadGateConfig(resources, kAnnouncementConfigEntry, config);
    if (result) {
        std::lock_guard lock(m_mutex);
        // Only the config's main gate is kept for announcements; a backup it names is not used
        // here.
        m_announcement = config.gate;
    }
    return result;
}

void ServerRegistry::SetGates(const std::vector<network::GateAddress>& gates) {
    std::lock_guard lock(m_mutex);
    m_gates = gates;
    m_gateIndex = 0;
    // With no gates m_gate becomes a default address, and AdvanceGate then does nothing.
    m_gate = gates.empty() ? network::GateAddress{} : gates.front();
}

network::GateAddress ServerRegistry::CurrentGate() const {
    std::lock_guard lock(m_mutex);
    return m_gate;
}

std::size_t ServerRegistry::GateIndex() const {
    std::lock_guard lock(m_mutex);
    return m_gateIndex;
}

std::vector<network::GateAddress> ServerRegistry::Gates() const {
    std::lock_guard lock(m_mutex);
    return m_gates;
}

network::GateAddress ServerRegistry::AnnouncementAddress() const {
    std::lock_guard lock(m_mutex);
    return m_announcement;
}

network::ServerAddress ServerRegistry::GetServer(int type) const {
    std::lock_guard lock(m_mutex);
    const auto it = m_servers.find(type);
    return it == m_servers.end() ? network::ServerAddress{} : it->second;
}

void ServerRegistry::ReportResult(int type, bool reachable) {
    std::lock_guard lock(m_mutex);
    // A success resets only a type that already has an entry, so types that never failed add
    // nothing to m_failures; a failure creates the entry at 1.
    if (reachable) {
        const auto it = m_failures.find(type);
        if (it != m_failures.end()) {
            it->second = 0;
        }
        return;
    }
    ++m_failures[type];
}

int ServerRegistry::FailureCount(int type) const {
    std::lock_guard lock(m_mutex);
    const auto it = m_failures.find(type);
    return it == m_failures.end() ? 0 : it->second;
}

bool ServerRegistry::HasServers() const {
    std::lock_guard lock(m_mutex);
    return !m_servers.empty();
}

std::map<int, network::ServerAddress> ServerRegistry::Servers() const {
    std::lock_guard lock(m_mutex);
    return m_servers;
}

void ServerRegistry::AdvanceGate() {
    std::string line;
    {
        std::lock_guard lock(m_mutex);
        if (m_gates.empty()) {
            return;
        }
        // Wraps to the first gate: with two gates, index 1 goes back to 0.
        m_gateIndex = m_gateIndex + 1 >= m_gates.size() ? 0 : m_gateIndex + 1;
        m_gate = m_gates[m_gateIndex];
        line = "RequestServers m_strGateIP = " + m_gate.host +
               "  m_nGatePort = " + std::to_string(m_gate.port) +
               "  m_nServerNodeIndex = " + std::to_string(m_gateIndex);
    }
    // The log line is built under the lock and written after it is released.
    core::DebugOutput(line);
}

core::ServiceResult ServerRegistry::RefreshAll() {
    // The URL is taken once, so a concurrent AdvanceGate cannot redirect this request.
    const std::string url = CurrentGate().Url("/server/list");
    core::ServiceResult result = [&] {
        std::string body;
        if (!network::HttpGet(url, body,
                              [this](std::int64_t, std::int64_t) { return !Stopping(); })) {
            return core::ServiceResult::Failure({});
        }
        std::map<int, network::ServerAddress> servers;
        core::ServiceResult read = ReadServerList(body, servers);
        if (read) {
            std::lock_guard lock(m_mutex);
            m_servers = std::move(servers);
        }
        return read;
    }();
    // A failed transfer and an unreadable body both move to the next gate, so the next pass asks
    // another one.
    if (!result) {
        AdvanceGate();
    }
    return result;
}

core::ServiceResult ServerRegistry::RefreshType(int type) {
    const std::string url = CurrentGate().Url("/server/request?type=" + std::to_string(type));
    std::string body;
    // Unlike RefreshAll, a failure here keeps the current gate.
    if (!network::HttpGet(url, body, [this](std::int64_t, std::int64_t) { return !Stopping(); })) {
        return core::ServiceResult::Failure({});
    }
    network::ServerAddress address;
    core::ServiceResult result = ReadServerAnswer(body, address);
    if (result) {
        // The entry of the type the gate named is replaced.
        std::lock_guard lock(m_mutex);
        m_servers[address.type] = address;
    }
    return result;
}

void ServerRegistry::RetryFailedTypes() {
    std::vector<int> failing;
    {
        std::lock_guard lock(m_mutex);
        // Types are gathered under the lock and requested after it is released, since RefreshType
        // takes m_mutex itself and spends time on HTTP.
        for (const auto& [type, count] : m_failures) {
            if (count > 2) {
                failing.push_back(type);
            }
        }
    }
    for (int type : failing) {
        // A count above 2 means at least three failures. The reset goes to the type asked for,
        // even when the gate's answer named another type.
        if (RefreshType(type)) {
            ReportResult(type, true);
        }
    }
}

void ServerRegistry::StartRefreshThread(RefreshPeriods periods) {
    std::lock_guard lock(m_threadMutex);
    // Resetting m_stopping lets the thread start again after StopRefreshThread, which leaves
    // m_thread empty. After only RequestStopRefreshThread the object is still joinable, so this
    // returns without starting.
    if (m_thread.joinable()) {
        return;
    }
    m_stopping = false;
    m_thread = std::thread([this, periods] { RefreshLoop(periods); });
}

void ServerRegistry::RequestStopRefreshThread() {
    {
        std::lock_guard lock(m_threadMutex);
        m_stopping = true;
    }
    m_wake.notify_all();
}

bool ServerRegistry::Stopping() {
    std::lock_guard lock(m_threadMutex);
    return m_stopping;
}

void ServerRegistry::StopRefreshThread() {
    std::thread thread;
    {
        std::lock_guard lock(m_threadMutex);
        m_stopping = true;
        // The thread is moved out under the lock and joined outside it, because RefreshLoop needs
        // m_threadMutex to finish its wait; a second call finds nothing to join.
        thread = std::move(m_thread);
    }
    m_wake.notify_all();
    if (thread.joinable()) {
        thread.join();
    }
}

void ServerRegistry::RefreshLoop(RefreshPeriods periods) {
    for (;;) {
        std::chrono::milliseconds wait = periods.whileKnown;
        if (HasServers()) {
            RetryFailedTypes();
        } else {
            RefreshAll();
            wait = periods.whileEmpty;
        }
        std::unique_lock lock(m_threadMutex);
        // The predicate is checked before waiting, so a stop requested during a pass ends the loop
        // at once instead of after a full period.
        if (m_wake.wait_for(lock, wait, [this] { return m_stopping; })) {
            return;
        }
    }
}

} // namespace services
