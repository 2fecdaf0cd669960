/*
 * Wraps a non-blocking socket descriptor with connect, send and frame receive, each bounded by a
 * deadline. Every blocking step goes through poll with the time left on a Deadline. An optional
 * wake descriptor ends the wait early when it becomes readable, and callers see that as a closed
 * connection. SendAll and ReceiveFrame try the I/O first, wait only on EAGAIN, retry on EINTR, and
 * map errno values to the codes from ErrorCodes.h.
 */
#include "support/network/Socket.h"

#include "support/network/ErrorCodes.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <string>
#include <sys/socket.h>
#include <unistd.h>

namespace network {

int Deadline::RemainingMs() const {
    const auto left = m_end - std::chrono::steady_clock::now();
    if (left <= std::chrono::steady_clock::duration::zero()) {
        return 0;
    }
    // Rounding up keeps a fraction of a millisecond from reading as 0, which callers take as
    // expiry: 0.3 ms left gives 1. The cap keeps the count within poll's int.
    const auto ms = std::chrono::ceil<std::chrono::milliseconds>(left).count();
    return ms > 0x7fffffff ? 0x7fffffff : static_cast<int>(ms);
}

Socket& Socket::operator=(Socket&& other) noexcept {
    if (this != &other) {
        // Closes the descriptor held now before taking over the other one's; the other is left at
        // -1, so its Close does nothing.
        Close();
        m_fd = other.m_fd;
        other.m_fd = -1;
    }
    return *this;
}

void Socket::Close() {
    if (m_fd >= 0) {
        ::close(m_fd);
        m_fd = -1;
    }
}

// Returns 1 when the socket is ready for `events`, 0 once the deadline has passed, -1 when wakeFd
// became readable and -2 when poll fails. A negative wakeFd is left out of the poll set.
int Socket::Wait(short events, const Deadline& deadline, int wakeFd) {
    for (;;) {
        const int timeout = deadline.RemainingMs();
        if (timeout == 0) {
            return 0;
        }
        pollfd fds[2] = {{m_fd, events, 0}, {wakeFd, POLLIN, 0}};
        const int ready = ::poll(fds, wakeFd >= 0 ? 2 : 1, timeout);
        if (ready < 0) {
            if (errno == EINTR) {
                continue;
            }
            return -2;
        }
        if (ready == 0) {
            continue; // the deadline is checked at the top
        }
        // The wake descriptor is checked first, so a wake-up wins even when the socket is ready
        // too.
        if (wakeFd >= 0 && (fds[1].revents & POLLIN) != 0) {
            return -1;
        }
        // Errors and hang-ups are reported by the following send or recv.
        return 1;
    }
}

// Sends every byte of `parts` and advances the caller's iovec entries in place as bytes go out, so
// their bases and lengths are changed on return.
int Socket::SendAll(std::span<iovec> parts, const Deadline& deadline, int wakeFd) {
    std::size_t first = 0;
    while (first < parts.size()) {
        if (parts[first].iov_len == 0) {
            ++first;
            continue;
        }
        msghdr message{};
        message.msg_iov = parts.data() + first;
        message.msg_iovlen = parts.size() - first;
        // MSG_NOSIGNAL turns a closed peer into EPIPE rather than a signal; MSG_DONTWAIT leaves
        // each wait to the deadline.
        const ssize_t sent = ::sendmsg(m_fd, &message, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (sent < 0) {
            if (errno == EINTR) {
                continue;
            }
            if (errno == EAGAIN || errno == EWOULDBLOCK) {
                const int waited = Wait(POLLOUT, deadline, wakeFd);
                if (waited == 0) {
                    return kTimedOut;
                }
                if (waited == -1) {
                    return kConnectionClosed;
                }
                if (waited < 0) {
                    return kSocketError;
                }
                continue;
            }
            if (errno == EPIPE || errno == ECONNRESET) {
                return kConnectionClosed;
            }
            return kSocketError;
        }
        // A partial send is spread over the parts in order: with lengths 4 and 10 and 6 bytes
        // sent, the first part is emptied and the second advances by 2, leaving 8.
        auto left = static_cast<std::size_t>(sent);
        while (left > 0 && first < parts.size()) {
            iovec& part = parts[first];
            const std::size_t step = left < part.iov_len ? left : part.iov_len;
            part.iov_base = static_cast<char*>(part.iov_base) + step;
            part.iov_len -= step;
            left -= step;
            if (part.iov_len == 0) {
                ++first;
            }
        }
    }
    return kOk;
}

// Feeds received bytes into the reader until it stops asking for more. An orderly shutdown by the
// peer (recv returning 0) gives kConnectionClosed, even in the middle of a frame.
int Socket::ReceiveFrame(FrameReader& reader, const Deadline& deadline, int wakeFd) {
    while (reader.GetStatus() == FrameReader::Status::kNeedMore) {
        const std::span<std::uint8_t> space = reader.Space();
        const ssize_t got = ::recv(m_fd, space.data(), space.size(), MSG_DONTWAIT);
        if (got > 0) {
            reader.Commit(static_cast<std::size_t>(got));
            continue;
        }
        if (got == 0) {
            return kConnectionClosed;
        }
        if (errno == EINTR) {
            continue;
        }
        if (errno == EAGAIN || errno == EWOULDBLOCK) {
            const int waited = Wait(POLLIN, deadline, wakeFd);
            if (waited == 0) {
                return kTimedOut;
            }
            if (waited == -1) {
                return kConnectionClosed;
            }
            if (waited < 0) {
                return kSocketError;
            }
            continue;
        }
        if (errno == ECONNRESET) {
            return kConnectionClosed;
        }
        return kSocketError;
    }
    // Any status other than complete is a failure on the reader's side, reported with the reader's
    // own code.
    return reader.GetStatus() == FrameReader::Status::kComplete ? kOk : reader.Error();
}

namespace {

struct AddrInfoDeleter {
    void operator()(addrinfo* list) const { ::freeaddrinfo(list); }
};

// Connects one address. kOk, kUnreachable, or kTimedOut when the deadline
// passed while waiting.
int ConnectOne(const addrinfo& address, const Deadline& deadline, Socket& out) {
    // The socket is non-blocking from the start so the deadline can bound the connect;
    // close-on-exec keeps the descriptor out of child processes.
    Socket socket(::socket(address.ai_family, address.ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC,
                           address.ai_protocol));
    if (!socket.Valid()) {
        return kUnreachable;
    }
    int result = ::connect(socket.Fd(), address.ai_addr, address.ai_addrlen);
    if (result != 0 && errno == EINTR) {
        // An interrupted connect keeps going, so it is waited on like one in progress.
        errno = EINPROGRESS; // the connect goes on in the background
    }
    if (result != 0 && errno != EINPROGRESS) {
        return kUnreachable;
    }
    if (result != 0) {
        for (;;) {
            const int timeout = deadline.RemainingMs();
            if (timeout == 0) {
                return kTimedOut;
            }
            pollfd fd{socket.Fd(), POLLOUT, 0};
            const int ready = ::poll(&fd, 1, timeout);
            if (ready < 0 && errno == EINTR) {
                continue;
            }
            if (ready < 0) {
                return kUnreachable;
            }
            if (ready > 0) {
                break;
            }
        }
        int error = 0;
        socklen_t length = sizeof(error);
        // Writability only means the attempt has ended; SO_ERROR tells whether it succeeded.
        if (::getsockopt(socket.Fd(), SOL_SOCKET, SO_ERROR, &error, &length) != 0 || error != 0) {
            return kUnreachable;
        }
    }
    const int one = 1;
    ::setsockopt(socket.Fd(), IPPROTO_TCP, TCP_NODELAY, &one, sizeof(one));
    out = std::move(socket);
    return kOk;
}

} // namespace

int ConnectTo(const char* host, unsigned port, const Deadline& deadline, Socket& out) {
    // The port must be 1 to 65535. It is passed as decimal digits, which is why AI_NUMERICSERV is
    // set.
    if (host == nullptr || *host == '\0' || port == 0 || port > 65535) {
        return kBadAddress;
    }
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_NUMERICSERV;
    addrinfo* found = nullptr;
    const std::string service = std::to_string(port);
    if (::getaddrinfo(host, service.c_str(), &hints, &found) != 0 || found == nullptr) {
        return kUnreachable;
    }
    std::unique_ptr<addrinfo, AddrInfoDeleter> list(found);
    // Addresses are tried in the resolver's order under the one shared deadline. Once the deadline
    // runs out the remaining addresses are skipped, and the call reports kUnreachable, as it does
    // for every other failure.
    for (const addrinfo* address = list.get(); address != nullptr; address = address->ai_next) {
        const int result = ConnectOne(*address, deadline, out);
        if (result == kOk) {
            return kOk;
        }
        if (result == kTimedOut) {
            break;
        }
    }
    return kUnreachable;
}

} // namespace network
