#include "support/network/TCPServer.h"

#include "support/network/ErrorCodes.h"
#include "support/network/Frame.h"
#include "support/network/FrameReader.h"
#include "support/network/Socket.h"

#include <array>
#include <cerrno>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <string>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

namespace network {

struct TCPServer::Connection {
    explicit Connection(Socket s) : socket(std::move(s)) {}
    Socket socket;
    std::thread thread;
    std::atomic<bool> done{false};
};

TCPServer::TCPServer(Handler handler) : TCPServer(std::move(handler), Options{}) {}

TCPServer::TCPServer(Handler handler, Options options)
    : m_handler(std::move(handler)), m_options(std::move(options)) {}

TCPServer::~TCPServer() {
    Stop();
}

void TCPServer::Report(int code) const {
    if (m_options.onError) {
        m_options.onError(code);
    }
}

int TCPServer::Start(const char* host, unsigned port) {
    if (m_listener.Valid()) {
        return kSocketError;
    }
    if (host == nullptr || *host == '\0' || port > 65535) {
        return kBadAddress;
    }
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_NUMERICSERV | AI_PASSIVE;
    addrinfo* found = nullptr;
    const std::string service = std::to_string(port);
    if (::getaddrinfo(host, service.c_str(), &hints, &found) != 0 || found == nullptr) {
        return kBadAddress;
    }
    Socket listener;
    for (const addrinfo* address = found; address != nullptr; address = address->ai_next) {
        Socket candidate(::socket(address->ai_family,
                                  address->ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC,
                                  address->ai_protocol));
        if (!candidate.Valid()) {
            continue;
        }
        const int one = 1;
        ::setsockopt(candidate.Fd(), SOL_SOCKET, SO_REUSEADDR, &one, sizeof(one));
        if (::bind(candidate.Fd(), address->ai_addr, address->ai_addrlen) == 0 &&
            ::listen(candidate.Fd(), 128) == 0) {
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
    if (::getsockname(listener.Fd(), reinterpret_cast<sockaddr*>(&bound), &length) != 0) {
        return kSocketError;
    }
    Socket wake(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
    if (!wake.Valid()) {
        return kSocketError;
    }
    if (bound.ss_family == AF_INET6) {
        m_port = ntohs(reinterpret_cast<const sockaddr_in6&>(bound).sin6_port);
    } else {
        m_port = ntohs(reinterpret_cast<const sockaddr_in&>(bound).sin_port);
    }
    m_listener = std::move(listener);
    m_wake = std::move(wake);
    m_acceptThread = std::thread([this] { AcceptLoop(); });
    return kOk;
}

void TCPServer::AcceptLoop() {
    for (;;) {
        pollfd fds[2] = {{m_listener.Fd(), POLLIN, 0}, {m_wake.Fd(), POLLIN, 0}};
        const int ready = ::poll(fds, 2, 1000);
        if (ready < 0 && errno != EINTR) {
            Report(kSocketError);
            return;
        }
        if ((fds[1].revents & POLLIN) != 0) {
            return;
        }
        ReapFinished(false);
        if (ready <= 0 || (fds[0].revents & POLLIN) == 0) {
            continue;
        }
        Socket accepted(::accept4(m_listener.Fd(), nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC));
        if (!accepted.Valid()) {
            continue; // the client went away, or descriptors ran out for now
        }
        const int one = 1;
        ::setsockopt(accepted.Fd(), IPPROTO_TCP, TCP_NODELAY, &one, sizeof(one));
        std::lock_guard lock(m_mutex);
        if (m_connections.size() >= m_options.maxConnections) {
            continue; // closed by `accepted` going out of scope
        }
        auto connection = std::make_unique<Connection>(std::move(accepted));
        Connection& served = *connection;
        m_connections.push_back(std::move(connection));
        served.thread = std::thread([this, &served] {
            Serve(served);
            served.socket.Close(); // the client sees the end now, not at the next reaping
            served.done = true;
        });
    }
}

void TCPServer::Serve(Connection& connection) {
    const auto budget = std::chrono::milliseconds(m_options.exchangeTimeoutMs);
    for (;;) {
        FrameReader reader(m_options.maxFrameLength);
        const Deadline requestDeadline(budget);
        int result = connection.socket.ReceiveFrame(reader, requestDeadline, m_wake.Fd());
        if (result != kOk) {
            // A close between requests, or an idle client, is the normal end.
            const bool between =
                !reader.Started() && (result == kConnectionClosed || result == kTimedOut);
            if (!between) {
                Report(result);
            }
            return;
        }
        std::unique_ptr<Packet> request = reader.TakePacket();
        result = UnpackFrameFields(*request);
        if (result != kOk) {
            Report(result);
            return;
        }
        std::unique_ptr<Packet> reply = m_handler ? m_handler(*request) : nullptr;
        if (!reply) {
            return;
        }
        std::array<std::uint8_t, kFrameHeaderSize> header{};
        result = PackFrame(*reply, header);
        if (result != kOk) {
            Report(result);
            return;
        }
        const FieldBytes& fields = PacketWire::Fields(*reply);
        std::array<iovec, 2> parts{{{header.data(), header.size()},
                                    {const_cast<std::uint8_t*>(fields.data()), fields.size()}}};
        const Deadline replyDeadline(budget);
        result = connection.socket.SendAll(parts, replyDeadline, m_wake.Fd());
        if (result != kOk) {
            Report(result);
            return;
        }
    }
}

void TCPServer::ReapFinished(bool all) {
    std::list<std::unique_ptr<Connection>> finished;
    {
        std::lock_guard lock(m_mutex);
        for (auto it = m_connections.begin(); it != m_connections.end();) {
            if (all || (*it)->done) {
                finished.push_back(std::move(*it));
                it = m_connections.erase(it);
            } else {
                ++it;
            }
        }
    }
    for (auto& connection : finished) {
        if (connection->thread.joinable()) {
            connection->thread.join();
        }
    }
}

void TCPServer::Stop() {
    if (!m_listener.Valid()) {
        return;
    }
    const std::uint64_t one = 1;
    [[maybe_unused]] const ssize_t written = ::write(m_wake.Fd(), &one, sizeof(one));
    if (m_acceptThread.joinable()) {
        m_acceptThread.join();
    }
    ReapFinished(true);
    m_listener.Close();
    m_wake.Close();
    m_port = 0;
}

} // namespace network
