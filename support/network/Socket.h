#pragma once

#include "support/network/FrameReader.h"

#include <chrono>
#include <cstdint>
#include <span>
#include <sys/uio.h>

// Internal to support/network: a socket file descriptor and the blocking-with-
// deadline operations the client and server are built from.
namespace network {

// A point in time that bounds a whole exchange.
class Deadline {
public:
    explicit Deadline(std::chrono::milliseconds budget)
        : m_end(std::chrono::steady_clock::now() + budget) {}
    // Milliseconds left, rounded up, 0 once passed.
    int RemainingMs() const;

private:
    std::chrono::steady_clock::time_point m_end;
};

// An owned socket descriptor; closed when the object goes.
class Socket {
public:
    Socket() = default;
    explicit Socket(int fd) : m_fd(fd) {}
    ~Socket() { Close(); }
    Socket(Socket&& other) noexcept : m_fd(other.m_fd) { other.m_fd = -1; }
    Socket& operator=(Socket&& other) noexcept;
    Socket(const Socket&) = delete;
    Socket& operator=(const Socket&) = delete;

    int Fd() const { return m_fd; }
    bool Valid() const { return m_fd >= 0; }
    void Close();

    // Sends every byte of `parts` before the deadline. While waiting, a
    // readable `wakeFd` (when >= 0) ends the wait. Returns kOk, kTimedOut,
    // kConnectionClosed (peer gone or woken) or kSocketError.
    int SendAll(std::span<iovec> parts, const Deadline& deadline, int wakeFd = -1);
    // Receives one whole frame into `reader`. Returns kOk once it is complete,
    // the reader's error when the frame is bad, kConnectionClosed when the peer
    // closes first (reader.Started() tells whether it had begun a frame) or
    // the wake descriptor fires, kTimedOut, or kSocketError.
    int ReceiveFrame(FrameReader& reader, const Deadline& deadline, int wakeFd = -1);

private:
    // 1 ready, 0 deadline passed, -1 woken, -2 poll failed.
    int Wait(short events, const Deadline& deadline, int wakeFd);

    int m_fd = -1;
};

// Connects a non-blocking TCP socket to host:port, trying each address of the
// host in turn, before the deadline. Returns kOk, kUnreachable (refused, no
// route, name not found, time-out) or kBadAddress (no host, port 0 or above
// 65535).
int ConnectTo(const char* host, unsigned port, const Deadline& deadline, Socket& out);

} // namespace network
