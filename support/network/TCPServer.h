#pragma once

#include "support/network/Frame.h"
#include "support/network/FrameReader.h"
#include "support/network/Packet.h"
#include "support/network/Socket.h"

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace network {

// The server side of the framing: listens on one address, reads request
// frames, makes each message through the PacketFactory, unpacks it, hands it
// to the handler and writes the handler's reply. A connection may carry any
// number of requests one after the other.
//
// Requests are received by one poll() loop, so a connection that is idle or
// sends slowly costs a descriptor and a few bytes, never a thread. Only a
// whole request takes a worker thread (for the handler and the reply); when
// every worker is busy, whole requests wait in arrival order. Each request
// must begin within a short deadline and then keep up a minimum rate; every
// address may hold a bounded number of connections; and the bytes of frames
// being received and replies being sent share one budget, so peers that
// announce large frames and stall, or leave large replies unread, cannot
// take the memory of the machine.
//
// A bad request frame (too long, too short, unknown id, unreadable fields,
// trailing bytes) is reported to the error sinks with its code and the
// connection is closed without a reply.
//
// Stop() (also run by the destructor) stops accepting, wakes every connection
// and joins every thread. A handler that is running is waited for.
class TCPServer {
public:
    // Makes the reply to one request, on a worker thread. Null closes the
    // connection without a reply. Called concurrently from several workers.
    using Handler = std::function<std::unique_ptr<Packet>(Packet& request)>;
    // The same, told the peer's address (for limits per address).
    using PeerHandler =
        std::function<std::unique_ptr<Packet>(Packet& request, const std::string& peer)>;
    // Told about every refused request frame and failed reply, by error code.
    using ErrorSink = std::function<void(int code)>;
    // The same, with the peer's address and the message id (0 when the
    // header had not arrived), for a log line.
    using PeerErrorSink =
        std::function<void(int code, const std::string& peer, std::uint16_t messageId)>;

    struct Options {
        // Upper bound for receiving one whole request, and for sending one
        // reply.
        unsigned exchangeTimeoutMs = 30000;
        // A request's header must arrive within this time from the accept or
        // from the previous reply; also the idle limit between requests.
        unsigned firstBytesTimeoutMs = 5000;
        // Once its header is in, a frame must arrive at this rate at least
        // (after a grace of firstBytesTimeoutMs); a reply is given as long.
        std::size_t minBytesPerSecond = 32 * 1024;
        // Requests handled at once (worker threads).
        std::size_t maxConnections = 256;
        // Connections held at once, waiting for or carrying a request; more
        // wait in the listen queue until one closes.
        std::size_t maxOpenConnections = 768;
        // Connections one peer address may hold; more are closed at once.
        std::size_t maxPerAddress = 64;
        // Largest request frame accepted, and the limit per message id below it.
        std::uint32_t maxFrameLength = kMaxFrameLength;
        FrameReader::LimitFor frameLimitFor;
        // Bytes of request bodies being received and replies being sent, all
        // connections together. A frame whose buffer cannot grow waits (its
        // deadline still runs); a reply that finds no room within a second is
        // dropped with its connection.
        std::size_t inFlightBudget = 256u * 1024u * 1024u;
        ErrorSink onError;
        PeerErrorSink onPeerError;
    };

    explicit TCPServer(Handler handler);
    TCPServer(Handler handler, Options options);
    TCPServer(PeerHandler handler, Options options);
    ~TCPServer();
    TCPServer(const TCPServer&) = delete;
    TCPServer& operator=(const TCPServer&) = delete;

    // Binds host:port (a numeric address or a name; port 0 takes a free port)
    // and starts serving. Returns kOk, kBadAddress, or kSocketError when the
    // address cannot be bound or the server already runs.
    int Start(const char* host, unsigned port);
    // The bound port once started, else 0.
    unsigned Port() const { return m_port; }
    void Stop();

    // Bytes now charged to the in-flight budget (for tests and status).
    std::size_t BytesInFlight() const;

private:
    struct Connection;
    class BudgetHold;

    void PollLoop();
    // Moves connections back from the workers into `pending`, closing those
    // their clients closed.
    void TakeReturned(std::vector<std::unique_ptr<Connection>>& pending);
    void WorkerLoop();
    // Reads what a connection has; false when it is finished with (closed,
    // failed, timed out), true when it stays (waiting or complete).
    bool ReadFrom(Connection& connection);
    void Serve(std::unique_ptr<Connection> connection);
    void Dispatch(std::unique_ptr<Connection> connection);
    void Report(int code, const Connection* connection) const;
    bool TryReserve(std::size_t bytes);
    void Release(std::size_t bytes);
    void ReleaseAddress(const std::string& peer);

    PeerHandler m_handler;
    Options m_options;
    Socket m_listener;
    Socket m_wake;   // an eventfd, made readable by Stop to wake every wait
    Socket m_notify; // an eventfd, written when a connection comes back from a worker
    unsigned m_port = 0;
    std::thread m_pollThread;

    mutable std::mutex m_mutex; // guards everything below
    std::condition_variable m_readyWake;
    bool m_stopping = false;
    std::deque<std::unique_ptr<Connection>> m_ready;     // whole requests waiting for a worker
    std::vector<std::unique_ptr<Connection>> m_returned; // back from a worker, for the poll loop
    std::list<std::thread> m_workers;
    std::size_t m_idleWorkers = 0;
    std::size_t m_busyWorkers = 0;
    std::size_t m_open = 0; // connections accepted and not yet closed
    std::map<std::string, std::size_t> m_perAddress;

    mutable std::mutex m_budgetMutex;
    std::condition_variable m_budgetWake;
    std::size_t m_inFlight = 0;
};

} // namespace network
