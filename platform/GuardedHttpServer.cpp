/*
 * Runs an httplib server that takes over each accepted socket before the library reads from it.
 * process_and_close_socket admits a connection by total and per-address limits and queues it for
 * WaitLoop, a single epoll thread that peeks until a whole header sits in the socket within its
 * deadline; the connection is then queued for the WorkLoop threads, where Serve reads exactly
 * those header bytes and lets the library parse the request through a ConnectionStream that bounds
 * the body's length, a shared body budget and its rate. Afterwards the connection is closed or
 * handed back to WaitLoop for keep-alive. m_mutex guards both queues, the counts and m_stopping,
 * and the m_wake eventfd wakes the epoll thread.
 */
#include "platform/GuardedHttpServer.h"

#include "platform/RefusalLog.h"

#include <algorithm>
#include <arpa/inet.h>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <string_view>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

namespace platform {

namespace {

// httplib hands every accepted socket to its task queue; ours runs the
// hand-over at once on the accepting thread, which only registers the
// socket with the header loop.
class InlineQueue final : public httplib::TaskQueue {
public:
    // Running the task inline keeps accepting quick, as process_and_close_socket only admits and
    // queues.
    void enqueue(std::function<void()> fn) override { fn(); }
    void shutdown() override {}
};

// Any other address family leaves the port as it was.
void AddressOf(const sockaddr_storage& address, std::string& text, int& port) {
    char buffer[INET6_ADDRSTRLEN] = {};
    if (address.ss_family == AF_INET) {
        const auto& v4 = reinterpret_cast<const sockaddr_in&>(address);
        ::inet_ntop(AF_INET, &v4.sin_addr, buffer, sizeof buffer);
        port = ntohs(v4.sin_port);
    } else if (address.ss_family == AF_INET6) {
        const auto& v6 = reinterpret_cast<const sockaddr_in6&>(address);
        ::inet_ntop(AF_INET6, &v6.sin6_addr, buffer, sizeof buffer);
        port = ntohs(v6.sin6_port);
    }
    text = buffer;
}

// The length of the request header in `bytes` (through its empty line), or
// 0 when the empty line has not arrived yet.
std::size_t HeaderEnd(std::string_view bytes) {
    // Ends at whichever comes first: "GET / HTTP/1.1\n\n" ends at its "\n\n", two bytes after it;
    // with both present the earlier one wins.
    const std::size_t crlf = bytes.find("\r\n\r\n");
    const std::size_t lf = bytes.find("\n\n");
    std::size_t end = 0;
    if (crlf != std::string_view::npos) {
        end = crlf + 4;
    }
    if (lf != std::string_view::npos && (end == 0 || lf + 2 < end)) {
        end = lf + 2;
    }
    return end;
}

void SendAndForget(int fd, std::string_view text) {
    // Best effort on a non-blocking send; MSG_NOSIGNAL keeps a closed peer from raising SIGPIPE,
    // and the result is ignored.
    [[maybe_unused]] const ssize_t n =
        ::send(fd, text.data(), text.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
}

} // namespace

// Owns the socket: destroying it shuts the socket down and closes it. The deadline is the header
// deadline, or the keep-alive deadline between requests.
struct GuardedHttpServer::Connection {
    int fd = -1;
    std::string address;
    int port = 0;
    Clock::time_point deadline;
    std::size_t headerBytes = 0;
    std::size_t requestsLeft = 0;
    bool sawBytes = false; // bytes of the awaited header arrived
    bool idle = false;     // between two requests: no header begun yet

    Connection() = default;
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;
    ~Connection() {
        if (fd >= 0) {
            ::shutdown(fd, SHUT_RDWR);
            ::close(fd);
        }
    }
};

// The stream one request is parsed from: first the header bytes the loop
// saw complete, then at most the declared body, each read bounded by the
// body's deadline, which grows with the bytes received.
class GuardedHttpServer::ConnectionStream final : public httplib::Stream {
public:
    ConnectionStream(Connection& connection, const Limits& limits,
                     const std::atomic<bool>& stopping, std::atomic<std::size_t>& budget)
        : m_connection(connection), m_limits(limits), m_stopping(stopping), m_budget(budget) {}
    // The reserved body bytes go back to the shared budget only when the request's stream goes.
    ~ConnectionStream() override { m_budget -= m_reserved; }
    ConnectionStream(const ConnectionStream&) = delete;
    ConnectionStream& operator=(const ConnectionStream&) = delete;

    // Reads exactly the bytes the peek loop counted as the header, so any body stays in the
    // socket; fails on close, a socket error, or the header timeout counted from now.
    bool ReadHeader(std::size_t bytes) {
        m_header.resize(bytes);
        std::size_t got = 0;
        const auto deadline = Clock::now() + m_limits.headerTimeout;
        while (got < bytes) {
            const ssize_t n =
                ::recv(m_connection.fd, m_header.data() + got, bytes - got, MSG_DONTWAIT);
            if (n > 0) {
                got += static_cast<std::size_t>(n);
            } else if (n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) ||
                       !WaitFor(POLLIN, deadline)) {
                return false;
            }
        }
        return true;
    }

    // Called by the library once the header is parsed, before routing.
    void OnHeaders(httplib::Request& request) {
        // Only now may read() go past the header into the socket.
        m_inBody = true;
        m_bodyStart = Clock::now();
        // Any Transfer-Encoding is refused: without a declared length no budget can be reserved.
        if (request.has_header("Transfer-Encoding")) {
            Refuse(411, "chunked body refused");
        } else if (request.get_header_value_count("Content-Length") > 1) {
            Refuse(400, "several body lengths");
        } else if (request.has_header("Content-Length")) {
            const std::string text = request.get_header_value("Content-Length");
            std::uint64_t length = 0;
            const auto parsed = std::from_chars(text.data(), text.data() + text.size(), length);
            // The whole value must be decimal digits: "12abc", " 12" and "" are all refused, as is
            // a value too large for 64 bits.
            if (text.empty() || parsed.ec != std::errc() ||
                parsed.ptr != text.data() + text.size()) {
                Refuse(400, "bad body length");
            } else if (length > m_limits.maxBodyBytes) {
                Refuse(413, "body too large");
            } else if (!Reserve(static_cast<std::size_t>(length))) {
                Refuse(503, "body budget spent");
            } else {
                m_bodyLeft = static_cast<std::size_t>(length);
            }
        }
        // The refusal is kept for the pre-routing handler; nothing here stops the parse.
        if (m_refusal != 0) {
            // Nothing of the body is read: the library sees a request
            // without one, the guard answers it and closes the connection.
            for (const char* name :
                 {"Transfer-Encoding", "Content-Length", "Expect", "Connection"}) {
                request.headers.erase(name);
            }
            request.headers.emplace("Connection", "close");
        }
    }

    int Refusal() const { return m_refusal; }
    const char* RefusalWhy() const { return m_why; }
    bool MustClose() const { return m_refusal != 0 || m_broken; }

    bool is_readable() const override {
        // True while buffered header bytes remain or once the body is spent (read then returns 0);
        // otherwise waits for data until the body deadline.
        return m_headerRead < m_header.size() || m_bodyLeft == 0 || WaitFor(POLLIN, BodyDeadline());
    }
    bool is_writable() const override {
        return WaitFor(POLLOUT, Clock::now() + m_limits.writeTimeout);
    }

    ssize_t read(char* ptr, std::size_t size) override {
        // The header is served from memory before anything is read from the socket.
        if (m_headerRead < m_header.size()) {
            const std::size_t n = std::min(size, m_header.size() - m_headerRead);
            std::memcpy(ptr, m_header.data() + m_headerRead, n);
            m_headerRead += n;
            return static_cast<ssize_t>(n);
        }
        if (!m_inBody) {
            // The library asked beyond the header before it was parsed:
            // the header did not end where the loop saw its end.
            m_broken = true;
            return -1;
        }
        if (m_bodyLeft == 0) {
            return 0;
        }
        // Never reads beyond the declared body, so the next request's bytes stay in the socket for
        // the peek loop.
        size = std::min(size, m_bodyLeft);
        while (true) {
            const ssize_t n = ::recv(m_connection.fd, ptr, size, MSG_DONTWAIT);
            if (n > 0) {
                m_bodyLeft -= static_cast<std::size_t>(n);
                m_bodyRead += static_cast<std::size_t>(n);
                return n;
            }
            if (n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)) {
                m_broken = true;
                return -1;
            }
            if (!WaitFor(POLLIN, BodyDeadline())) {
                m_broken = true;
                // No log line while stopping, since the wait ended for the shutdown, not the peer.
                if (!m_stopping) {
                    RefusalLog::Write(m_limits.service, m_connection.address, "body",
                                      "body too slow");
                }
                return -1;
            }
        }
    }

    ssize_t write(const char* ptr, std::size_t size) override {
        // One deadline bounds the whole write, not each partial send.
        const auto deadline = Clock::now() + m_limits.writeTimeout;
        std::size_t sent = 0;
        while (sent < size) {
            const ssize_t n =
                ::send(m_connection.fd, ptr + sent, size - sent, MSG_NOSIGNAL | MSG_DONTWAIT);
            if (n > 0) {
                sent += static_cast<std::size_t>(n);
            } else if ((n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) ||
                       !WaitFor(POLLOUT, deadline)) {
                m_broken = true;
                return -1;
            }
        }
        return static_cast<ssize_t>(sent);
    }

    void get_remote_ip_and_port(std::string& ip, int& port) const override {
        ip = m_connection.address;
        port = m_connection.port;
    }
    void get_local_ip_and_port(std::string& ip, int& port) const override {
        sockaddr_storage address{};
        socklen_t length = sizeof address;
        if (::getsockname(m_connection.fd, reinterpret_cast<sockaddr*>(&address), &length) == 0) {
            AddressOf(address, ip, port);
        }
    }
    socket_t socket() const override { return m_connection.fd; }

private:
    bool Reserve(std::size_t bytes) {
        // compare_exchange_weak reloads `used` on failure and the check runs again: with a budget
        // of 100 MB and 90 MB in use, a 20 MB body is refused.
        std::size_t used = m_budget.load();
        do {
            if (used + bytes > m_limits.bodyBudget) {
                return false;
            }
        } while (!m_budget.compare_exchange_weak(used, used + bytes));
        m_reserved = bytes;
        return true;
    }

    void Refuse(int status, const char* why) {
        m_refusal = status;
        m_why = why;
    }

    // A body may take the grace period, and then must keep up with the
    // minimum rate: each byte received buys time for the next ones.
    Clock::time_point BodyDeadline() const {
        // With 10 s grace and 1000 B/s, 5000 bytes received push the deadline to start + 15 s; a
        // zero rate is treated as 1 B/s so there is no division by zero.
        const auto earned = std::chrono::milliseconds(static_cast<std::int64_t>(
            m_bodyRead * 1000 / std::max<std::size_t>(1, m_limits.bodyBytesPerSecond)));
        return m_bodyStart + m_limits.bodyGrace + earned;
    }

    // Waits in short slices so that a shutdown is not held up by a peer.
    bool WaitFor(short events, Clock::time_point deadline) const {
        // Slices of at most 100 ms; once m_stopping is set it returns false.
        while (!m_stopping) {
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
            if (left.count() <= 0) {
                return false;
            }
            pollfd p{m_connection.fd, events, 0};
            const int ready =
                ::poll(&p, 1, static_cast<int>(std::min<std::int64_t>(left.count(), 100)));
            if (ready > 0) {
                return true;
            }
            // An interrupted poll is retried; other errors end the wait.
            if (ready < 0 && errno != EINTR) {
                return false;
            }
        }
        return false;
    }

    Connection& m_connection;
    const Limits& m_limits;
    const std::atomic<bool>& m_stopping;
    std::atomic<std::size_t>& m_budget;
    std::size_t m_reserved = 0;
    std::string m_header;
    std::size_t m_headerRead = 0;
    bool m_inBody = false;
    Clock::time_point m_bodyStart;
    std::size_t m_bodyLeft = 0;
    std::size_t m_bodyRead = 0;
    int m_refusal = 0;
    const char* m_why = "";
    bool m_broken = false;
};

namespace {
// The stream of the request this worker thread is serving, for the guard's
// pre-routing check.
thread_local const void* t_stream = nullptr;
} // namespace

GuardedHttpServer::GuardedHttpServer(Limits limits) : m_limits(std::move(limits)) {
    // httplib takes the queue it is given into its own unique_ptr.
    new_task_queue = [] { return new InlineQueue(); };
    // A refused request is answered here with the refusal's status and reason and never reaches
    // routing; all other requests go to the caller's pre-routing handler, if one is set.
    set_pre_routing_handler([this](const httplib::Request& req, httplib::Response& res) {
        const auto* stream = static_cast<const ConnectionStream*>(t_stream);
        if (stream != nullptr && stream->Refusal() != 0) {
            res.status = stream->Refusal();
            res.set_content(std::string(stream->RefusalWhy()) + "\n", "text/plain");
            RefusalLog::Write(m_limits.service, req.remote_addr, req.method + " " + req.path,
                              stream->RefusalWhy());
            return HandlerResponse::Handled;
        }
        return m_preRouting ? m_preRouting(req, res) : HandlerResponse::Unhandled;
    });
    // The epoll set and the wake eventfd exist before any thread that uses them starts.
    m_epoll = ::epoll_create1(EPOLL_CLOEXEC);
    m_wake = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    epoll_event wake{};
    wake.events = EPOLLIN;
    wake.data.fd = m_wake;
    ::epoll_ctl(m_epoll, EPOLL_CTL_ADD, m_wake, &wake);
    m_waiter = std::thread([this] { WaitLoop(); });
    for (int i = 0; i < m_limits.workers; ++i) {
        m_workers.emplace_back([this] { WorkLoop(); });
    }
}

GuardedHttpServer::~GuardedHttpServer() {
    Shutdown();
}

// Guarded by a plain flag, so a second call (as from the destructor) returns at once.
void GuardedHttpServer::Shutdown() {
    if (m_shutDown) {
        return;
    }
    m_shutDown = true;
    {
        std::lock_guard lock(m_mutex);
        // Set under m_mutex so a worker between its predicate check and its wait cannot miss the
        // notify below.
        m_stopping = true;
    }
    const std::uint64_t one = 1;
    // Wakes the epoll thread so it sees m_stopping without waiting out its 200 ms timeout.
    [[maybe_unused]] const ssize_t n = ::write(m_wake, &one, sizeof one);
    m_readyCv.notify_all();
    if (m_waiter.joinable()) {
        m_waiter.join();
    }
    for (std::thread& worker : m_workers) {
        worker.join();
    }
    // Connections still queued are released only after all threads are joined, so no thread still
    // uses them.
    std::vector<std::unique_ptr<Connection>> left;
    {
        std::lock_guard lock(m_mutex);
        for (auto& connection : m_incoming) {
            left.push_back(std::move(connection));
        }
        for (auto& connection : m_ready) {
            left.push_back(std::move(connection));
        }
        m_incoming.clear();
        m_ready.clear();
    }
    for (auto& connection : left) {
        Release(std::move(connection));
    }
    ::close(m_wake);
    ::close(m_epoll);
}

void GuardedHttpServer::DeepenListenQueue() {
    // Listens again with a deeper backlog on the library's socket; does nothing until that socket
    // exists.
    const socket_t listening = svr_sock_;
    if (listening != INVALID_SOCKET) {
        ::listen(listening, 1024);
    }
}

bool GuardedHttpServer::process_and_close_socket(socket_t sock) {
    // Owned from here on, so every early return closes the socket through the Connection's
    // destructor.
    auto connection = std::make_unique<Connection>();
    connection->fd = sock;
    sockaddr_storage address{};
    socklen_t length = sizeof address;
    if (::getpeername(sock, reinterpret_cast<sockaddr*>(&address), &length) == 0) {
        AddressOf(address, connection->address, connection->port);
    }
    bool admitted = false;
    {
        std::lock_guard lock(m_mutex);
        auto count = m_perAddress.find(connection->address);
        const int held = count == m_perAddress.end() ? 0 : count->second;
        // Refused while stopping, at the total limit, or when this address already holds its
        // share.
        if (!m_stopping && m_open < m_limits.maxConnections && held < m_limits.perAddress) {
            ++m_perAddress[connection->address];
            ++m_open;
            admitted = true;
        }
    }
    if (!admitted) {
        if (!m_stopping) {
            RefusalLog::Write(m_limits.service, connection->address, "connection",
                              "too many connections");
        }
        return false; // the connection closes as it goes
    }
    ::fcntl(sock, F_SETFL, ::fcntl(sock, F_GETFL) | O_NONBLOCK);
    connection->deadline = Clock::now() + m_limits.headerTimeout;
    connection->requestsLeft = m_limits.requestsPerConnection;
    Wait(std::move(connection));
    return true;
}

// While stopping the connection is not queued and stays in `connection`, to be released right
// below.
void GuardedHttpServer::Wait(std::unique_ptr<Connection> connection) {
    {
        std::lock_guard lock(m_mutex);
        if (!m_stopping) {
            m_incoming.push_back(std::move(connection));
        }
    }
    if (connection) {
        Release(std::move(connection));
        return;
    }
    const std::uint64_t one = 1;
    [[maybe_unused]] const ssize_t n = ::write(m_wake, &one, sizeof one);
}

// Every admitted connection ends here exactly once, undoing the counts made at admission; an
// address's entry is erased at zero so the map holds only current addresses.
void GuardedHttpServer::Release(std::unique_ptr<Connection> connection) {
    std::lock_guard lock(m_mutex);
    auto count = m_perAddress.find(connection->address);
    if (count != m_perAddress.end() && --count->second <= 0) {
        m_perAddress.erase(count);
    }
    --m_open;
    connection.reset();
}

// True when the connection left the waiting map's care (handed to a worker or released), false to
// keep waiting.
bool GuardedHttpServer::Examine(std::unique_ptr<Connection>& connection, std::vector<char>& peek) {
    auto leave = [this, &connection] {
        ::epoll_ctl(m_epoll, EPOLL_CTL_DEL, connection->fd, nullptr);
    };
    // Peeking leaves the bytes in the socket for the library to parse.
    const ssize_t n = ::recv(connection->fd, peek.data(), peek.size(), MSG_PEEK | MSG_DONTWAIT);
    // Nothing in the socket yet.
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) {
        return false;
    }
    // Zero is the peer's close; any other error also ends the connection.
    if (n <= 0) {
        leave();
        Release(std::move(connection));
        return true;
    }
    if (connection->idle) {
        // The next request's header has its own deadline from its first byte.
        connection->idle = false;
        connection->deadline = Clock::now() + m_limits.headerTimeout;
    }
    connection->sawBytes = true;
    // The peek buffer is one byte larger than maxHeaderBytes, so a full-size header still fits
    // while one more byte shows it is too large.
    const std::size_t end = HeaderEnd(std::string_view(peek.data(), static_cast<std::size_t>(n)));
    if (end > 0) {
        connection->headerBytes = end;
        // Deregistered before the hand-over, so the worker alone uses the socket.
        leave();
        {
            std::lock_guard lock(m_mutex);
            m_ready.push_back(std::move(connection));
        }
        m_readyCv.notify_one();
        return true;
    }
    // Refused only once more than the limit is waiting without a header end; a shorter partial
    // header keeps waiting.
    if (static_cast<std::size_t>(n) > m_limits.maxHeaderBytes) {
        RefusalLog::Write(m_limits.service, connection->address, "header", "header too large");
        SendAndForget(connection->fd, "HTTP/1.1 431 Request Header Fields Too Large\r\n"
                                      "Connection: close\r\nContent-Length: 0\r\n\r\n");
        leave();
        Release(std::move(connection));
        return true;
    }
    return false;
}

void GuardedHttpServer::WaitLoop() {
    // Owned by this thread alone, so it needs no lock.
    std::map<int, std::unique_ptr<Connection>> waiting;
    std::vector<char> peek(m_limits.maxHeaderBytes + 1);
    epoll_event events[64];
    while (!m_stopping) {
        // The 200 ms timeout lets expired deadlines be found when no events come.
        const int count = ::epoll_wait(m_epoll, events, 64, 200);
        std::vector<std::unique_ptr<Connection>> incoming;
        {
            std::lock_guard lock(m_mutex);
            // Takes every new arrival in one swap, holding the lock only briefly.
            incoming.swap(m_incoming);
        }
        for (auto& connection : incoming) {
            // Edge-triggered: every new arrival wakes the loop once, while
            // bytes peeked at and left in the socket do not wake it again.
            epoll_event event{};
            event.events = EPOLLIN | EPOLLRDHUP | EPOLLET;
            event.data.fd = connection->fd;
            const int fd = connection->fd;
            if (::epoll_ctl(m_epoll, EPOLL_CTL_ADD, fd, &event) != 0) {
                Release(std::move(connection));
                continue;
            }
            // The slot is filled before Examine, which may move the connection out of it.
            auto& slot = waiting[fd];
            slot = std::move(connection);
            // Looked at at once, so bytes already in the socket, such as the next request on a
            // kept connection, need no further event.
            if (Examine(slot, peek)) {
                waiting.erase(fd);
            }
        }
        for (int i = 0; i < count; ++i) {
            const int fd = events[i].data.fd;
            if (fd == m_wake) {
                std::uint64_t value = 0;
                [[maybe_unused]] const ssize_t n = ::read(m_wake, &value, sizeof value);
                continue;
            }
            auto found = waiting.find(fd);
            // The wake fd and fds already gone from the map are skipped.
            if (found != waiting.end() && Examine(found->second, peek)) {
                waiting.erase(found);
            }
        }
        const auto now = Clock::now();
        for (auto it = waiting.begin(); it != waiting.end();) {
            if (now < it->second->deadline) {
                ++it;
                continue;
            }
            // A connection that sent nothing, whether new or idle between requests, is closed
            // without a log line.
            if (it->second->sawBytes) {
                RefusalLog::Write(m_limits.service, it->second->address, "header",
                                  "header not complete in time");
            }
            ::epoll_ctl(m_epoll, EPOLL_CTL_DEL, it->first, nullptr);
            Release(std::move(it->second));
            it = waiting.erase(it);
        }
    }
    // On leaving, every waiting connection is released; the destructors close the sockets.
    for (auto& [fd, connection] : waiting) {
        Release(std::move(connection));
    }
}

void GuardedHttpServer::WorkLoop() {
    while (true) {
        std::unique_ptr<Connection> connection;
        {
            std::unique_lock lock(m_mutex);
            // Returns on stopping even with connections still queued; Shutdown releases those.
            m_readyCv.wait(lock, [this] { return m_stopping || !m_ready.empty(); });
            if (m_stopping) {
                return;
            }
            connection = std::move(m_ready.front());
            m_ready.pop_front();
        }
        Serve(std::move(connection));
    }
}

void GuardedHttpServer::Serve(std::unique_ptr<Connection> connection) {
    ConnectionStream stream(*connection, m_limits, m_stopping, m_bodyBytes);
    if (!stream.ReadHeader(connection->headerBytes)) {
        Release(std::move(connection));
        return;
    }
    // The last allowed request tells the library to close after answering.
    const bool last = connection->requestsLeft <= 1;
    bool closed = false;
    t_stream = &stream;
    const bool ok = process_request(stream, last, closed,
                                    [&stream](httplib::Request& req) { stream.OnHeaders(req); });
    t_stream = nullptr;
    --connection->requestsLeft;
    if (stream.Refusal() != 0) {
        // Let the refusal reach the peer before the close: unread bytes in
        // the socket would make the close a reset that can overtake it. A
        // short, bounded drain, discarded as it comes.
        ::shutdown(connection->fd, SHUT_WR);
        char sink[16 * 1024];
        std::size_t drained = 0;
        const auto until = Clock::now() + std::chrono::milliseconds(500);
        while (drained < 1024 * 1024 && Clock::now() < until && !m_stopping) {
            pollfd p{connection->fd, POLLIN, 0};
            if (::poll(&p, 1, 50) <= 0) {
                continue;
            }
            const ssize_t n = ::recv(connection->fd, sink, sizeof sink, MSG_DONTWAIT);
            if (n <= 0 && !(n < 0 && (errno == EAGAIN || errno == EINTR))) {
                break;
            }
            drained += n > 0 ? static_cast<std::size_t>(n) : 0;
        }
    }
    // Kept only after a request that was answered, left the connection open, was not the last and
    // neither refused nor broken.
    if (!ok || closed || last || stream.MustClose() || m_stopping) {
        Release(std::move(connection));
        return;
    }
    // Waits for the next request under the keep-alive deadline, which Examine replaces with the
    // header deadline at the first byte.
    connection->idle = true;
    connection->sawBytes = false;
    connection->deadline = Clock::now() + m_limits.keepAlive;
    Wait(std::move(connection));
}

} // namespace platform
