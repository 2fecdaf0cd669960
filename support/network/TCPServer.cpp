/*
 * Serves framed requests. One poll thread accepts connections and reads request frames without
 * blocking, charging each growth of a frame buffer to a shared byte budget. It hands every whole
 * request to Dispatch, which queues it in m_ready and starts worker threads on demand. A worker
 * runs Serve: it unpacks the request, calls the handler and sends the reply under the same budget.
 * The connection then goes into m_returned, and m_notify wakes the poll loop to read its next
 * request. m_mutex guards the queues, the counts, the per-address map and the stopping flag, while
 * m_budgetMutex guards m_inFlight. Dropping a Connection anywhere returns its budget and its
 * address slot.
 */
#include "support/network/TCPServer.h"

#include "support/network/ErrorCodes.h"
#include "support/network/Frame.h"
#include "support/network/FrameReader.h"
#include "support/network/Socket.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <string>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

namespace network {

namespace {

using Clock = std::chrono::steady_clock;

// Connections taken from the listen queue per turn of the poll loop, so that
// a flood of connects cannot starve the connections already open.
constexpr int kAcceptsPerTurn = 64;
// How long a reply may wait for room in the in-flight budget.
constexpr auto kReplyBudgetWait = std::chrono::seconds(1);

// Gives the numeric host only, and "?" when that fails. This string keys the per-address counts,
// so every peer that cannot be named shares one limit.
std::string PeerText(const sockaddr_storage& address, socklen_t length) {
    char host[NI_MAXHOST] = {};
    if (::getnameinfo(reinterpret_cast<const sockaddr*>(&address), length, host, sizeof(host),
                      nullptr, 0, NI_NUMERICHOST) != 0) {
        return "?";
    }
    return host;
}

// Rounds up, so poll never wakes just before a deadline and spins: 2.3 ms left gives 3. Clamped
// because poll takes an int timeout.
int MsUntil(Clock::time_point when, Clock::time_point now) {
    if (when <= now) {
        return 0;
    }
    const auto ms = std::chrono::ceil<std::chrono::milliseconds>(when - now).count();
    return ms > 0x7fffffff ? 0x7fffffff : static_cast<int>(ms);
}

// Adds 1 to the eventfd counter, which makes it readable to poll; the result of the write is
// ignored. m_wake is never read back, so once signalled it stays readable for every later wait.
void Signal(const Socket& eventFd) {
    const std::uint64_t one = 1;
    [[maybe_unused]] const ssize_t written = ::write(eventFd.Fd(), &one, sizeof(one));
}

} // namespace

// Owned through a unique_ptr by one holder at a time: the poll loop's pending list, m_ready, a
// worker, or m_returned. Moving it between these is the hand-off between threads.
struct TCPServer::Connection {
    Connection(TCPServer& owner, Socket s, std::string address)
        : server(owner), socket(std::move(s)), peer(std::move(address)),
          reader(owner.m_options.maxFrameLength, owner.m_options.frameLimitFor),
          since(Clock::now()) {}
    // Any path that drops a connection closes it first, then gives back its budget and its address
    // slot (and the m_open count).
    ~Connection() {
        socket.Close(); // the client sees the end before the bookkeeping
        server.Release(reserved);
        server.ReleaseAddress(peer);
    }
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    // When the request now being received must be in by; the idle limit
    // before its first byte.
    Clock::time_point Deadline() const {
        const Options& options = server.m_options;
        const Clock::time_point first =
            since + std::chrono::milliseconds(options.firstBytesTimeoutMs);
        if (!reader.HeaderDone()) {
            return first;
        }
        // With the defaults, 65536 body bytes earn 65536 * 1000 / 32768 = 2000 ms, so the frame is
        // due by headerAt + 7 s, and never after since + 30 s. The max with 1 keeps a zero rate
        // from dividing by zero.
        const auto paced = std::chrono::milliseconds(
            reader.BodyFilled() * 1000 / std::max<std::size_t>(options.minBytesPerSecond, 1));
        return std::min(since + std::chrono::milliseconds(options.exchangeTimeoutMs),
                        headerAt + std::chrono::milliseconds(options.firstBytesTimeoutMs) + paced);
    }

    TCPServer& server;
    Socket socket;
    std::string peer;
    FrameReader reader;
    std::size_t reserved = 0; // budget held for the reader's body buffer
    Clock::time_point since;  // when the wait for this request began
    // Set by ReadFrom when the header completes; Deadline reads it only once HeaderDone holds.
    Clock::time_point headerAt;
    // While set, the socket is polled with no events and retried every turn, at least every 50 ms.
    bool waitingForBudget = false;
    std::unique_ptr<Packet> request; // a whole request, for a worker
};

TCPServer::TCPServer(Handler handler) : TCPServer(std::move(handler), Options{}) {}

TCPServer::TCPServer(Handler handler, Options options) : m_options(std::move(options)) {
    if (handler) {
        // A null Handler leaves m_handler empty, and Serve then closes every connection without a
        // reply.
        m_handler = [handler = std::move(handler)](Packet& request, const std::string&) {
            return handler(request);
        };
    }
}

TCPServer::TCPServer(PeerHandler handler, Options options)
    : m_handler(std::move(handler)), m_options(std::move(options)) {}

TCPServer::~TCPServer() {
    Stop();
}

// Both sinks may be set, and both are called. Without a connection the peer is "?", and before the
// header arrives the id is 0.
void TCPServer::Report(int code, const Connection* connection) const {
    if (m_options.onError) {
        m_options.onError(code);
    }
    if (m_options.onPeerError) {
        m_options.onPeerError(code, connection != nullptr ? connection->peer : std::string("?"),
                              connection != nullptr && connection->reader.HeaderDone()
                                  ? connection->reader.MessageId()
                                  : std::uint16_t{0});
    }
}

// All or nothing: the reservation either fits entirely under inFlightBudget or nothing is charged.
bool TCPServer::TryReserve(std::size_t bytes) {
    std::lock_guard lock(m_budgetMutex);
    if (m_inFlight + bytes > m_options.inFlightBudget) {
        return false;
    }
    m_inFlight += bytes;
    return true;
}

void TCPServer::Release(std::size_t bytes) {
    if (bytes == 0) {
        return;
    }
    {
        std::lock_guard lock(m_budgetMutex);
        // Clamped so the count can never go below zero. The notify wakes replies in Serve that are
        // waiting for room.
        m_inFlight -= std::min(bytes, m_inFlight);
    }
    m_budgetWake.notify_all();
}

std::size_t TCPServer::BytesInFlight() const {
    std::lock_guard lock(m_budgetMutex);
    return m_inFlight;
}

// Runs once per destroyed Connection. It erases an address whose count reaches 0, so the map holds
// only addresses with open connections.
void TCPServer::ReleaseAddress(const std::string& peer) {
    std::lock_guard lock(m_mutex);
    if (m_open > 0) {
        --m_open;
    }
    const auto it = m_perAddress.find(peer);
    if (it != m_perAddress.end() && --it->second == 0) {
        m_perAddress.erase(it);
    }
}

int TCPServer::Start(const char* host, unsigned port) {
    // A running server is refused; Start is allowed again after Stop closes the listener.
    if (m_listener.Valid()) {
        return kSocketError;
    }
    // Port 0 is allowed and takes a free port; the actual port is read back after binding.
    if (host == nullptr || *host == '\0' || port > 65535) {
        return kBadAddress;
    }
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    // AI_NUMERICSERV matches the decimal service string; AI_PASSIVE suits binding.
    hints.ai_flags = AI_NUMERICSERV | AI_PASSIVE;
    addrinfo* found = nullptr;
    const std::string service = std::to_string(port);
    if (::getaddrinfo(host, service.c_str(), &hints, &found) != 0 || found == nullptr) {
        return kBadAddress;
    }
    Socket listener;
    // The first address that both binds and listens wins. Each failed candidate is closed by its
    // Socket going out of scope.
    for (const addrinfo* address = found; address != nullptr; address = address->ai_next) {
        Socket candidate(::socket(address->ai_family,
                                  address->ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC,
                                  address->ai_protocol));
        if (!candidate.Valid()) {
            continue;
        }
        const int one = 1;
        ::setsockopt(candidate.Fd(), SOL_SOCKET, SO_REUSEADDR, &one, sizeof(one));
        // A deep listen queue: connections beyond the open limit wait there
        // for a place instead of being refused.
        if (::bind(candidate.Fd(), address->ai_addr, address->ai_addrlen) == 0 &&
            ::listen(candidate.Fd(), 1024) == 0) {
            listener = std::move(candidate);
            break;
        }
    }
    ::freeaddrinfo(found);
    if (!listener.Valid()) {
        return kSocketError;
    }
    sockaddr_storage bound{};
    socklen_t length = sizeof(bound);
    // Needed to learn the port when 0 was asked for.
    if (::getsockname(listener.Fd(), reinterpret_cast<sockaddr*>(&bound), &length) != 0) {
        return kSocketError;
    }
    Socket wake(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
    Socket notify(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
    if (!wake.Valid() || !notify.Valid()) {
        return kSocketError;
    }
    if (bound.ss_family == AF_INET6) {
        m_port = ntohs(reinterpret_cast<const sockaddr_in6&>(bound).sin6_port);
    } else {
        m_port = ntohs(reinterpret_cast<const sockaddr_in&>(bound).sin_port);
    }
    {
        // Reset under the lock, so a server started again after Stop dispatches requests again.
        std::lock_guard lock(m_mutex);
        m_stopping = false;
    }
    m_listener = std::move(listener);
    m_wake = std::move(wake);
    m_notify = std::move(notify);
    // Started last, once every descriptor it polls is in place.
    m_pollThread = std::thread([this] { PollLoop(); });
    return kOk;
}

// Reserves budget for each growth of the frame buffer before reading into it, and adds it to
// connection.reserved. It then reads until the socket is drained, the frame is complete or it
// fails. With no room in the budget, it marks the connection waiting and keeps it.
bool TCPServer::ReadFrom(Connection& connection) {
    FrameReader& reader = connection.reader;
    for (;;) {
        const std::size_t growth = reader.PendingGrowth();
        if (growth > 0) {
            if (!TryReserve(growth)) {
                connection.waitingForBudget = true;
                return true;
            }
            connection.reserved += growth;
        }
        connection.waitingForBudget = false;
        const std::span<std::uint8_t> space = reader.Space();
        const ssize_t got =
            ::recv(connection.socket.Fd(), space.data(), space.size(), MSG_DONTWAIT);
        if (got > 0) {
            const bool hadHeader = reader.HeaderDone();
            const FrameReader::Status status = reader.Commit(static_cast<std::size_t>(got));
            // The header time is taken when the header first completes, for the body's paced
            // deadline.
            if (!hadHeader && reader.HeaderDone()) {
                connection.headerAt = Clock::now();
            }
            if (status == FrameReader::Status::kComplete) {
                return true;
            }
            if (status == FrameReader::Status::kFailed) {
                Report(reader.Error(), &connection);
                return false;
            }
            continue;
        }
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            return true;
        }
        // A close between requests is the normal end of a connection.
        if (got == 0 || errno == ECONNRESET) {
            // A peer that closes partway through a frame is reported; one that closes between
            // requests is not.
            if (reader.Started()) {
                Report(kConnectionClosed, &connection);
            }
            return false;
        }
        Report(kSocketError, &connection);
        return false;
    }
}

// Swaps the list out under the lock and reads it outside the lock, because ReadFrom may call
// Report and the destructors take m_mutex.
void TCPServer::TakeReturned(std::vector<std::unique_ptr<Connection>>& pending) {
    std::vector<std::unique_ptr<Connection>> returned;
    {
        std::lock_guard lock(m_mutex);
        returned.swap(m_returned);
    }
    // Read each at once: most were closed by their client after the reply,
    // and must not count against their address any longer.
    for (auto& connection : returned) {
        // A false result drops the connection here, which frees its slot.
        if (!ReadFrom(*connection)) {
            continue;
        }
        if (connection->reader.GetStatus() == FrameReader::Status::kComplete) {
            Dispatch(std::move(connection));
        } else {
            pending.push_back(std::move(connection));
        }
    }
}

// The fds layout is 0 wake, 1 notify, 2 listener (-1, which poll ignores, when not listening),
// then pending in order. Index i + 3 relies on pending not changing between building fds and
// reading revents.
void TCPServer::PollLoop() {
    std::vector<std::unique_ptr<Connection>> pending;
    std::vector<pollfd> fds;
    for (;;) {
        TakeReturned(pending);
        bool listening = false;
        {
            std::lock_guard lock(m_mutex);
            listening = m_open < m_options.maxOpenConnections;
        }
        Clock::time_point now = Clock::now();
        // A slot freed on a worker thread wakes nothing, so while not listening the loop rechecks
        // m_open every 100 ms.
        int timeout = listening ? 1000 : 100;
        fds.clear();
        fds.push_back({m_wake.Fd(), POLLIN, 0});
        fds.push_back({m_notify.Fd(), POLLIN, 0});
        fds.push_back({listening ? m_listener.Fd() : -1, POLLIN, 0});
        for (const auto& connection : pending) {
            fds.push_back({connection->socket.Fd(),
                           static_cast<short>(connection->waitingForBudget ? 0 : POLLIN), 0});
            // Wakes for the nearest connection deadline, so timeouts are enforced without
            // activity.
            timeout = std::min(timeout, MsUntil(connection->Deadline(), now));
            if (connection->waitingForBudget) {
                timeout = std::min(timeout, 50);
            }
        }
        const int ready = ::poll(fds.data(), fds.size(), timeout);
        // An interrupted poll counts as no events; deadlines are still checked below.
        if (ready < 0 && errno != EINTR) {
            Report(kSocketError, nullptr);
            return;
        }
        if (ready > 0 && (fds[0].revents & POLLIN) != 0) {
            return; // Stop: the pending connections close as `pending` goes
        }
        if (ready > 0 && (fds[1].revents & POLLIN) != 0) {
            std::uint64_t count = 0;
            // Drains the counter so notify does not stay readable. The returned connections are
            // picked up by TakeReturned at the top of the next turn.
            [[maybe_unused]] const ssize_t got = ::read(m_notify.Fd(), &count, sizeof(count));
        }
        now = Clock::now();
        // Existing connections first: the new ones are appended after them.
        std::vector<std::unique_ptr<Connection>> kept;
        kept.reserve(pending.size());
        for (std::size_t i = 0; i < pending.size(); ++i) {
            std::unique_ptr<Connection>& connection = pending[i];
            const short revents = ready > 0 ? fds[i + 3].revents : 0;
            bool keep = true;
            // Connections waiting for budget are retried each turn even without events.
            if (revents != 0 || connection->waitingForBudget) {
                keep = ReadFrom(*connection);
            }
            if (keep && connection->reader.GetStatus() == FrameReader::Status::kComplete) {
                Dispatch(std::move(connection));
                continue;
            }
            if (keep && connection->Deadline() <= now) {
                // An idle connection ends quietly; a request cut short by its
                // deadline is a fault of the peer.
                if (connection->reader.Started()) {
                    Report(kTimedOut, connection.get());
                }
                keep = false;
            }
            if (keep) {
                kept.push_back(std::move(connection));
            }
        }
        pending = std::move(kept);

        // New connections are accepted only when the listener itself was reported readable.
        if (!listening || ready <= 0 || (fds[2].revents & POLLIN) == 0) {
            continue;
        }
        for (int i = 0; i < kAcceptsPerTurn; ++i) {
            sockaddr_storage address{};
            socklen_t length = sizeof(address);
            Socket accepted(::accept4(m_listener.Fd(), reinterpret_cast<sockaddr*>(&address),
                                      &length, SOCK_NONBLOCK | SOCK_CLOEXEC));
            if (!accepted.Valid()) {
                break; // nothing more for now, or descriptors ran out for now
            }
            const int one = 1;
            ::setsockopt(accepted.Fd(), IPPROTO_TCP, TCP_NODELAY, &one, sizeof(one));
            std::string peer = PeerText(address, length);
            bool admitted = false;
            bool full = false;
            {
                std::unique_lock lock(m_mutex);
                // At the limit, connections back from workers are read first, since many have been
                // closed by their client and free a slot. operator[] inserts 0 for a new address.
                if (m_perAddress[peer] >= m_options.maxPerAddress && !m_returned.empty()) {
                    lock.unlock();
                    TakeReturned(pending);
                    lock.lock();
                }
                std::size_t& count = m_perAddress[peer];
                if (count < m_options.maxPerAddress) {
                    ++count;
                    ++m_open;
                    admitted = true;
                } else if (count == 0) {
                    m_perAddress.erase(peer);
                }
                // Once the open limit is hit, accepting stops for this turn.
                full = m_open >= m_options.maxOpenConnections;
            }
            // There is no Connection to report on, so both sinks are called directly, with message
            // id 0.
            if (!admitted) {
                accepted.Close();
                if (m_options.onError) {
                    m_options.onError(kServerBusy);
                }
                if (m_options.onPeerError) {
                    m_options.onPeerError(kServerBusy, peer, 0);
                }
            } else {
                // The slot counted above now belongs to the connection, and its destructor gives
                // it back.
                auto connection = std::make_unique<Connection>(*this, std::move(accepted), peer);
                // Whatever the peer sent with its connect is read at once.
                if (ReadFrom(*connection)) {
                    if (connection->reader.GetStatus() == FrameReader::Status::kComplete) {
                        Dispatch(std::move(connection));
                    } else {
                        pending.push_back(std::move(connection));
                    }
                }
            }
            if (full) {
                break;
            }
        }
    }
}

// Takes the packet out of the reader before queueing. After Stop the connection is dropped
// instead.
void TCPServer::Dispatch(std::unique_ptr<Connection> connection) {
    connection->request = connection->reader.TakePacket();
    std::unique_lock lock(m_mutex);
    if (m_stopping) {
        lock.unlock();
        return; // closed as `connection` goes
    }
    m_ready.push_back(std::move(connection));
    // Idle workers that were woken but have not yet taken their request still
    // count as idle: a new worker is started whenever requests outnumber them,
    // so a handler that takes long never holds up the requests behind it.
    if (m_ready.size() > m_idleWorkers &&
        m_workers.size() < std::max<std::size_t>(m_options.maxConnections, 1)) {
        m_workers.emplace_back([this] { WorkerLoop(); });
    } else {
        m_readyWake.notify_one();
    }
}

void TCPServer::WorkerLoop() {
    for (;;) {
        std::unique_ptr<Connection> connection;
        {
            std::unique_lock lock(m_mutex);
            ++m_idleWorkers;
            // The idle count covers exactly the time spent waiting. On stopping, a worker leaves
            // even if requests are still queued; Stop drops those.
            m_readyWake.wait(lock, [this] { return m_stopping || !m_ready.empty(); });
            --m_idleWorkers;
            if (m_stopping) {
                return;
            }
            connection = std::move(m_ready.front());
            m_ready.pop_front();
        }
        Serve(std::move(connection));
    }
}

// Each early return drops the connection, which closes it without a reply.
void TCPServer::Serve(std::unique_ptr<Connection> connection) {
    std::unique_ptr<Packet> request = std::move(connection->request);
    int result = UnpackFrameFields(*request);
    if (result != kOk) {
        Report(result, connection.get());
        return;
    }
    std::unique_ptr<Packet> reply = m_handler ? m_handler(*request, connection->peer) : nullptr;
    // The request and its body budget are freed before the reply asks for room, so one exchange
    // never holds both.
    request.reset();
    Release(connection->reserved);
    connection->reserved = 0;
    if (!reply) {
        return;
    }
    std::array<std::uint8_t, kFrameHeaderSize> header{};
    result = PackFrame(*reply, header);
    if (result != kOk) {
        Report(result, connection.get());
        return;
    }
    const FieldBytes& fields = PacketWire::Fields(*reply);
    const std::size_t size = header.size() + fields.size();
    {
        // A reply the peer does not read stays in memory until its deadline:
        // it is held only while the budget has room for it.
        std::unique_lock lock(m_budgetMutex);
        // Waits up to kReplyBudgetWait for Release to make room for the whole header and fields.
        const bool room = m_budgetWake.wait_for(
            lock, kReplyBudgetWait, [&] { return m_inFlight + size <= m_options.inFlightBudget; });
        if (!room) {
            lock.unlock();
            Report(kServerBusy, connection.get());
            return;
        }
        m_inFlight += size;
    }
    // Recorded on the connection, so the destructor returns it on any early exit.
    connection->reserved = size;
    std::array<iovec, 2> parts{{{header.data(), header.size()},
                                {const_cast<std::uint8_t*>(fields.data()), fields.size()}}};
    // For example, with the defaults a 1 MiB reply gets 1048576 * 1000 / 32768 + 5000 = 37000 ms,
    // which the exchange cap cuts to 30000 ms.
    const auto paced = std::chrono::milliseconds(
        size * 1000 / std::max<std::size_t>(m_options.minBytesPerSecond, 1) +
        m_options.firstBytesTimeoutMs);
    const auto budget = std::min(paced, std::chrono::milliseconds(m_options.exchangeTimeoutMs));
    // Passing m_wake lets Stop cut a blocked send short.
    result = connection->socket.SendAll(parts, network::Deadline(budget), m_wake.Fd());
    reply.reset();
    Release(connection->reserved);
    connection->reserved = 0;
    if (result != kOk) {
        Report(result, connection.get());
        return;
    }
    // Back to the poll loop for the next request on this connection.
    connection->reader = FrameReader(m_options.maxFrameLength, m_options.frameLimitFor);
    // A fresh reader and start time, so the next request's first-bytes and idle limit count from
    // this reply.
    connection->since = Clock::now();
    {
        std::unique_lock lock(m_mutex);
        if (m_stopping) {
            lock.unlock();
            return;
        }
        m_returned.push_back(std::move(connection));
    }
    // Signalled after the push, so the poll loop finds the connection when it wakes.
    Signal(m_notify);
}

void TCPServer::Stop() {
    // An unstarted or already stopped server has no listener, so calling Stop twice does nothing.
    if (!m_listener.Valid()) {
        return;
    }
    {
        std::lock_guard lock(m_mutex);
        m_stopping = true;
    }
    Signal(m_wake);
    m_readyWake.notify_all();
    m_budgetWake.notify_all();
    // The poll thread is joined first, so no further Dispatch can start workers. The workers are
    // then swapped out and joined outside the lock, because they take m_mutex to leave.
    if (m_pollThread.joinable()) {
        m_pollThread.join();
    }
    std::list<std::thread> workers;
    {
        std::lock_guard lock(m_mutex);
        workers.swap(m_workers);
    }
    for (std::thread& worker : workers) {
        worker.join();
    }
    std::deque<std::unique_ptr<Connection>> ready;
    std::vector<std::unique_ptr<Connection>> returned;
    {
        std::lock_guard lock(m_mutex);
        ready.swap(m_ready);
        returned.swap(m_returned);
        m_idleWorkers = 0;
    }
    // The leftover connections are destroyed outside m_mutex, because their destructors take
    // m_mutex and m_budgetMutex.
    ready.clear();
    returned.clear();
    m_listener.Close();
    m_wake.Close();
    m_notify.Close();
    m_port = 0;
}

} // namespace network
