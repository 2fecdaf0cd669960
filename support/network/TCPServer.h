#pragma once

#include "support/network/Frame.h"
#include "support/network/Packet.h"
#include "support/network/Socket.h"

#include <atomic>
#include <cstddef>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <thread>

namespace network {

// The server side of the framing: listens on one address, reads request
// frames, makes each message through the PacketFactory, unpacks it, hands it
// to the handler and writes the handler's reply. Every connection is served on
// its own thread, so a slow client never holds up the others; a connection may
// carry any number of requests one after the other.
//
// A bad request frame (too long, too short, unknown id, unreadable fields,
// trailing bytes) is reported to the error sink with its code and the
// connection is closed without a reply.
//
// Stop() (also run by the destructor) stops accepting, wakes every connection
// and joins every thread. A handler that is running is waited for.
class TCPServer {
public:
    // Makes the reply to one request, on the connection's thread. Null closes
    // the connection without a reply. Called concurrently from several
    // connections.
    using Handler = std::function<std::unique_ptr<Packet>(Packet& request)>;
    // Told about every refused request frame and failed reply, by error code.
    using ErrorSink = std::function<void(int code)>;

    struct Options {
        // How long a connection may take to deliver a whole request (and the
        // reply to go out) before it is closed; also the idle limit between
        // requests.
        unsigned exchangeTimeoutMs = 30000;
        // Connections served at once; further ones are closed at once.
        std::size_t maxConnections = 256;
        // Largest request frame accepted.
        std::uint32_t maxFrameLength = kMaxFrameLength;
        ErrorSink onError;
    };

    explicit TCPServer(Handler handler);
    TCPServer(Handler handler, Options options);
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

private:
    struct Connection;

    void AcceptLoop();
    void Serve(Connection& connection);
    void ReapFinished(bool all);
    void Report(int code) const;

    Handler m_handler;
    Options m_options;
    Socket m_listener;
    Socket m_wake; // an eventfd, made readable by Stop to wake every wait
    unsigned m_port = 0;
    std::thread m_acceptThread;
    std::mutex m_mutex;
    std::list<std::unique_ptr<Connection>> m_connections;
};

} // namespace network
