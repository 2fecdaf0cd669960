#pragma once

#include "services/GateConfig.h"
#include "support/core/ServiceResult.h"
#include "support/network/ServerAddress.h"
#include "web/ServerDirectory.h"

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <map>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace core {
class ZipFileReader;
}

namespace services {

// The gate's answers, read without the transfer. ReadServerList takes every
// element of the array that is an object with an integer "type", a string
// "ip" and an integer "port" (the first of a type wins); failures: "解析服务器
// 列表出错!" (not JSON), "服务器列表为空！" (not an array). ReadServerAnswer
// reads one object with the same members and fails with the text of the
// first missing member, then of the first member of the wrong kind.
core::ServiceResult ReadServerList(std::string_view body,
                                   std::map<int, network::ServerAddress>& out);
core::ServiceResult ReadServerAnswer(std::string_view body, network::ServerAddress& out);

// Where the platform's servers are. The program knows only its gate (and a
// backup gate) from server.xml; the registry asks the gate for the other
// servers, and a refresh thread keeps asking while nothing is known and
// re-asks for single types that keep failing. Requesters take an address with
// GetServer and report the outcome of binary requests with ReportResult.
//
// Every member is guarded by one lock; the HTTP requests to the gate run
// outside it. Any thread may call any function.
class ServerRegistry : public web::ServerDirectory {
public:
    // How long the refresh thread waits between passes.
    struct RefreshPeriods {
        std::chrono::milliseconds whileEmpty{5000};
        std::chrono::milliseconds whileKnown{60000};
    };

    ServerRegistry() = default;
    // Stops and joins the refresh thread.
    ~ServerRegistry() override;
    ServerRegistry(const ServerRegistry&) = delete;
    ServerRegistry& operator=(const ServerRegistry&) = delete;

    // Reads server.xml from the resource archive: the current gate becomes its
    // `gate`, the gate list that gate followed by `gate_backup` when present.
    // On failure (texts of ReadGateConfig) nothing changes.
    core::ServiceResult LoadGateConfig(core::ZipFileReader& resources);
    // Reads announcementserver.xml and keeps its one address.
    core::ServiceResult LoadAnnouncementConfig(core::ZipFileReader& resources);

    // Sets the gate list directly (first entry current). An empty list leaves
    // the registry without a gate.
    void SetGates(const std::vector<network::GateAddress>& gates);
    network::GateAddress CurrentGate() const;
    std::size_t GateIndex() const;
    std::vector<network::GateAddress> Gates() const;
    network::GateAddress AnnouncementAddress() const override;

    network::ServerAddress GetServer(int type) const override;
    // reachable: resets the type's failure count when it has one; otherwise
    // adds one failure.
    void ReportResult(int type, bool reachable);
    // The counted failures of a type (0 when none).
    int FailureCount(int type) const;
    bool HasServers() const;
    std::map<int, network::ServerAddress> Servers() const;

    // Asks the current gate for the whole list and replaces the servers with
    // every well-formed element (first of a type wins). On failure moves on to
    // the next gate of the list. Failures: empty text when the request failed,
    // "解析服务器列表出错!" for a body that is not JSON, "服务器列表为空！" for
    // one that is not an array.
    core::ServiceResult RefreshAll();
    // Asks the current gate for one type and replaces that type's entry.
    core::ServiceResult RefreshType(int type);
    // RefreshType for every type with more than 2 counted failures; a type
    // that the gate answers gets its count reset.
    void RetryFailedTypes();

    // The refresh thread: while nothing is known RefreshAll and wait
    // whileEmpty, else RetryFailedTypes and wait whileKnown. A second start
    // does nothing. StopRefreshThread wakes the thread and joins it.
    void StartRefreshThread(RefreshPeriods periods);
    void StartRefreshThread() { StartRefreshThread(RefreshPeriods{}); }
    void StopRefreshThread();
    // Asks the thread to end without waiting for it: a gate request in
    // flight is abandoned within about a second. StopRefreshThread (or the
    // destructor) still joins it.
    void RequestStopRefreshThread();

private:
    void AdvanceGate();
    void RefreshLoop(RefreshPeriods periods);

    mutable std::mutex m_mutex;
    network::GateAddress m_gate;
    std::vector<network::GateAddress> m_gates;
    std::size_t m_gateIndex = 0;
    network::GateAddress m_announcement;
    std::map<int, network::ServerAddress> m_servers;
    std::map<int, int> m_failures;

    // A request in flight polls it without the lock.
    bool Stopping();
    std::mutex m_threadMutex; // guards the thread object and the stop flag
    std::condition_variable m_wake;
    bool m_stopping = false;
    std::thread m_thread;
};

} // namespace services
