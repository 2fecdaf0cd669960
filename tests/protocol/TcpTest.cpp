// The client (TCPConn) and the server (TCPServer) over real loopback sockets:
// normal exchanges, concurrency, shutdown, and every fault a peer can cause.

#include "protocol/C2L_Req.h"
#include "protocol/C2M_Req.h"
#include "protocol/Catalogue.h"
#include "protocol/L2C_Resp.h"
#include "protocol/M2C_Resp.h"
#include "support/core/FileDescriptor.h"
#include "support/network/ErrorCodes.h"
#include "support/network/Frame.h"
#include "support/network/TCPConn.h"
#include "support/network/TCPServer.h"
#include "tests/protocol/WireBytes.h"

#include <arpa/inet.h>
#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

#include <gtest/gtest.h>

using testkit::WireBytes;

namespace {

constexpr const char* kLoopback = "127.0.0.1";

using Fd = core::FileDescriptor;

// Reads back the port the kernel assigned to a socket bound with port 0, converted from network
// byte order.
unsigned BoundPort(int fd) {
    sockaddr_in address{};
    socklen_t length = sizeof(address);
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    return ntohs(address.sin_port);
}

// A TCP socket bound to a free loopback port; listening when asked.
Fd BoundSocket(bool listening) {
    // The zeroed address leaves the port at 0, so the kernel picks a free loopback port. A bound
    // socket that is not listening keeps that port taken while every connect to it is refused.
    Fd fd(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    EXPECT_EQ(::bind(fd.Get(), reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
    if (listening) {
        EXPECT_EQ(::listen(fd.Get(), 16), 0);
    }
    return fd;
}

// Connects synchronously to the loopback port. A failed connect is recorded as a test failure, and
// the descriptor is still returned.
Fd ConnectRaw(unsigned port) {
    Fd fd(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    EXPECT_EQ(::connect(fd.Get(), reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
    return fd;
}

void SendBytes(int fd, const std::vector<std::uint8_t>& bytes) {
    std::size_t sent = 0;
    while (sent < bytes.size()) {
        // MSG_NOSIGNAL makes a write to a closed peer return an error instead of raising SIGPIPE.
        // On any error or zero-byte send, the remaining bytes are dropped.
        const ssize_t n = ::send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (n <= 0) {
            return;
        }
        sent += static_cast<std::size_t>(n);
    }
}

// Reads exactly `count` bytes; fewer when the peer closes.
std::vector<std::uint8_t> ReadBytes(int fd, std::size_t count) {
    std::vector<std::uint8_t> bytes(count);
    std::size_t got = 0;
    while (got < count) {
        const ssize_t n = ::recv(fd, bytes.data() + got, count - got, 0);
        if (n <= 0) {
            break;
        }
        got += static_cast<std::size_t>(n);
    }
    bytes.resize(got);
    return bytes;
}

// Reads one whole frame (header and body) as raw bytes.
std::vector<std::uint8_t> ReadFrame(int fd) {
    std::vector<std::uint8_t> frame = ReadBytes(fd, network::kFrameHeaderSize);
    if (frame.size() < network::kFrameHeaderSize) {
        return frame;
    }
    // The first four header bytes are a big-endian length that counts the two id bytes after it,
    // so the body is length - 2 bytes. For example, {0, 0, 0, 40, 0x22, 0x38} announces a 38-byte
    // body.
    const std::uint32_t length =
        (std::uint32_t{frame[0]} << 24) | (frame[1] << 16) | (frame[2] << 8) | frame[3];
    const std::vector<std::uint8_t> body = ReadBytes(fd, length - 2);
    frame.insert(frame.end(), body.begin(), body.end());
    return frame;
}

// True when the peer closed the connection (within a few seconds).
bool PeerCloses(int fd) {
    // Waits up to 5000 ms for the socket to become readable; a time-out means the peer kept the
    // connection open. Once readable, a recv of 0 or an error counts as closed, while a received
    // byte means the peer sent data instead.
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, 5000) <= 0) {
        return false;
    }
    std::uint8_t byte = 0;
    return ::recv(fd, &byte, 1, 0) <= 0;
}

// A scripted peer: accepts connections one at a time and runs the script on
// each, until the object goes (which stops and joins its thread).
class RawPeer {
public:
    using Script = std::function<void(int fd, const std::atomic<bool>& stop)>;

    // The listener is bound in the initializer list, before the thread starts, so Port() is valid
    // as soon as the constructor returns.
    explicit RawPeer(Script script) : m_listener(BoundSocket(true)), m_script(std::move(script)) {
        m_thread = std::thread([this] { Run(); });
    }
    // Setting m_stop ends Run's loop within one 20 ms poll and also releases any script blocked in
    // WaitForStop. The join happens in the destructor body, before the listener and script that
    // Run uses are destroyed.
    ~RawPeer() {
        m_stop = true;
        m_thread.join();
    }
    unsigned Port() const { return BoundPort(m_listener.Get()); }

private:
    void Run() {
        while (!m_stop) {
            pollfd p{m_listener.Get(), POLLIN, 0};
            // The short poll time-out lets the loop notice m_stop even when no connection arrives.
            if (::poll(&p, 1, 20) <= 0) {
                continue;
            }
            // The accepted descriptor closes when the script returns, so a script that simply
            // returns closes the connection on the client.
            Fd client(::accept(m_listener.Get(), nullptr, nullptr));
            if (client.Get() >= 0) {
                m_script(client.Get(), m_stop);
            }
        }
    }

    Fd m_listener;
    Script m_script;
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};

void WaitForStop(const std::atomic<bool>& stop) {
    while (!stop) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

// The request sent in every faulty-server case; its exact frame is checked in
// RawPeerSeesTheFramedRequest.
C2M_Req_Author_GetBook SmallRequest() {
    C2M_Req_Author_GetBook request;
    request.header = {"acc", "sig", "tok"};
    request.bookId = 5;
    request.version = 2;
    return request;
}

// A valid reply to SmallRequest: M2C_Resp_Author_GetBook with a short content.
WireBytes GetBookReplyFields() {
    // Fields of a well-formed GetBook reply with code 20015. The fault cases cut, extend or
    // truncate these to provoke each error.
    return WireBytes().U16(20015).I64(5).I64(0).U8(0).Long("<book/>");
}

} // namespace

class Tcp : public testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(protocol::CatalogueRegistered()); }
};

// The socket is bound but not listening, so the connect is refused and reported as kUnreachable
// rather than as a time-out.
TEST_F(Tcp, NoListenerIsUnreachable) {
    const Fd bound = BoundSocket(false); // holds the port, refuses connections
    C2M_Req_Author_GetBook request = SmallRequest();
    EXPECT_EQ(network::TCPConn::Request(request, kLoopback, BoundPort(bound.Get()), 2000),
              network::kUnreachable);
}

// Empty and null host names, port 0, and port 70000 (above 65535) are all refused as kBadAddress.
TEST_F(Tcp, AddressesThatNameNoServer) {
    C2M_Req_Author_GetBook request = SmallRequest();
    EXPECT_EQ(network::TCPConn::Request(request, "", 80, 1000), network::kBadAddress);
    EXPECT_EQ(network::TCPConn::Request(request, nullptr, 80, 1000), network::kBadAddress);
    EXPECT_EQ(network::TCPConn::Request(request, kLoopback, 0, 1000), network::kBadAddress);
    EXPECT_EQ(network::TCPConn::Request(request, kLoopback, 70000, 1000), network::kBadAddress);
}

TEST_F(Tcp, FaultyServersGiveClearCodes) {
    struct Case {
        const char* name;
        RawPeer::Script script;
        unsigned timeout;
        int code;
    };
    // Builds a script that reads the whole request frame before writing the given bytes, then
    // returns, which closes the connection.
    const auto replyAfterRequest = [](std::vector<std::uint8_t> bytes) {
        return [bytes](int fd, const std::atomic<bool>&) {
            ReadFrame(fd);
            SendBytes(fd, bytes);
        };
    };
    // Dropping the last 3 bytes leaves a header that promises more body than arrives before the
    // close.
    std::vector<std::uint8_t> midFrame = GetBookReplyFields().Frame(0x2207);
    midFrame.resize(midFrame.size() - 3);
    // One extra byte after a complete reply must be reported as trailing bytes, not ignored.
    std::vector<std::uint8_t> trailing = GetBookReplyFields().U8(0).Frame(0x2207);

    // The oversized case sends only a header with length 0x7f000000, so the client must refuse it
    // from the header alone. The last case sends a well-formed reply, but with id 0x1003 rather
    // than the 0x2207 that GetBook expects.
    const Case cases[] = {
        {"never answers",
         [](int fd, const std::atomic<bool>& stop) {
             // The peer holds the connection open until the RawPeer is destroyed at the end of the
             // iteration, by which time Exchange has already timed out.
             ReadFrame(fd);
             WaitForStop(stop);
         },
         300, network::kTimedOut},
        // A byte every 50 ms never completes a frame: the time-out bounds the
        // whole exchange, not each read.
        {"trickles",
         [](int fd, const std::atomic<bool>& stop) {
             // The frame is at least 6 + 2 + 8 + 8 + 1 + 7 = 32 bytes, so trickling it at 50 ms
             // per byte takes over 1.6 s, far past the 400 ms time-out.
             ReadFrame(fd);
             const std::vector<std::uint8_t> frame = GetBookReplyFields().Frame(0x2207);
             for (std::size_t i = 0; i < frame.size() && !stop; ++i) {
                 SendBytes(fd, {frame[i]});
                 std::this_thread::sleep_for(std::chrono::milliseconds(50));
             }
             WaitForStop(stop);
         },
         400, network::kTimedOut},
        {"closes without a reply", [](int fd, const std::atomic<bool>&) { ReadFrame(fd); }, 5000,
         network::kConnectionClosed},
        {"closes mid-frame", replyAfterRequest(midFrame), 5000, network::kConnectionClosed},
        {"oversized length", replyAfterRequest({0x7f, 0, 0, 0, 0x22, 0x07}), 5000,
         network::kFrameTooLarge},
        {"unknown id", replyAfterRequest(WireBytes().U16(1).Frame(0x7abc)), 5000,
         network::kUnknownMessage},
        {"trailing garbage", replyAfterRequest(trailing), 5000, network::kTrailingBytes},
        {"unreadable fields", replyAfterRequest(WireBytes().U16(20015).U8(1).Frame(0x2207)), 5000,
         network::kBadFields},
        {"another message's reply",
         replyAfterRequest(WireBytes().U16(10100).Str("a").Str("t").Frame(0x1003)), 5000,
         network::kUnexpectedReply},
    };
    // Each case gets a fresh peer, and reply must stay null whenever Exchange fails.
    for (const Case& c : cases) {
        RawPeer peer(c.script);
        C2M_Req_Author_GetBook request = SmallRequest();
        std::unique_ptr<network::Packet> reply;
        EXPECT_EQ(network::TCPConn::Exchange(request, kLoopback, peer.Port(), c.timeout, reply),
                  c.code)
            << c.name;
        EXPECT_EQ(reply, nullptr) << c.name;
    }
}

TEST_F(Tcp, RawPeerSeesTheFramedRequest) {
    std::vector<std::uint8_t> seen;
    std::mutex mutex;
    {
        // The frame is copied out under the mutex because the script runs on the peer's thread.
        RawPeer peer([&](int fd, const std::atomic<bool>&) {
            std::vector<std::uint8_t> frame = ReadFrame(fd);
            {
                std::lock_guard lock(mutex);
                seen = frame;
            }
            SendBytes(fd, GetBookReplyFields().Frame(0x2207));
        });
        C2M_Req_Author_GetBook request = SmallRequest();
        std::unique_ptr<network::Packet> reply;
        ASSERT_EQ(network::TCPConn::Exchange(request, kLoopback, peer.Port(), 5000, reply),
                  network::kOk);
        auto* book = dynamic_cast<M2C_Resp_Author_GetBook*>(reply.get());
        ASSERT_NE(book, nullptr);
        EXPECT_EQ(book->content.View(), "<book/>");
    }
    // The peer was destroyed at the end of the inner scope, joining its thread, so seen is
    // complete here. The book id goes out as I64 and the version as I32.
    EXPECT_EQ(seen, WireBytes().Str("acc").Str("sig").Str("tok").I64(5).I32(2).Frame(0x2206));
}

namespace {

// Answers a save with its version plus one, after checking the content.
std::unique_ptr<network::Packet> AnswerSave(network::Packet& request) {
    // Any request other than a save gets no reply.
    auto* save = dynamic_cast<C2M_Req_Author_SaveBook*>(&request);
    if (save == nullptr) {
        return nullptr;
    }
    auto reply = std::make_unique<M2C_Resp_Author_SaveBook>();
    reply->code = 20005;
    reply->bookId = save->bookId;
    // The content is i % 251 for each byte i; a mismatch answers version -1.
    bool intact = true;
    // Every byte is compared, so a dropped, repeated or reordered chunk of the body makes the
    // reply carry version -1.
    for (std::size_t i = 0; i < save->content.Length(); ++i) {
        intact = intact && save->content.Data()[i] == i % 251;
    }
    // SaveRequest always sends version 41, so an intact body gives 42, which SaveAndCheck expects.
    reply->newVersion = intact ? save->version + 1 : -1;
    return reply;
}

C2M_Req_Author_SaveBook SaveRequest(std::int64_t bookId, std::size_t bytes) {
    C2M_Req_Author_SaveBook save;
    save.header = {"acc", "sig", "tok"};
    save.bookId = bookId;
    save.version = 41;
    save.content.Resize(bytes);
    for (std::size_t i = 0; i < bytes; ++i) {
        save.content.Data()[i] = static_cast<std::uint8_t>(i % 251);
    }
    return save;
}

// Returns the transport code when the exchange fails. Otherwise it returns 0 when the reply is a
// save naming the same book with version 42, and -1 for any other reply.
int SaveAndCheck(unsigned port, std::int64_t bookId, std::size_t bytes) {
    C2M_Req_Author_SaveBook save = SaveRequest(bookId, bytes);
    std::unique_ptr<network::Packet> reply;
    const int result = network::TCPConn::Exchange(save, kLoopback, port, 10000, reply);
    if (result != network::kOk) {
        return result;
    }
    auto* saved = dynamic_cast<M2C_Resp_Author_SaveBook*>(reply.get());
    return saved != nullptr && saved->bookId == bookId && saved->newVersion == 42 ? 0 : -1;
}

} // namespace

// Sizes 0, 1 and 2 << 20 = 2,097,152 bytes cover an empty body, a single byte and a two-mebibyte
// body.
TEST_F(Tcp, ServerAnswersLargeAndSmallRequests) {
    network::TCPServer server(AnswerSave);
    // Port 0 asks the system for a free port, and Port() then reports the one actually bound.
    ASSERT_EQ(server.Start(kLoopback, 0), network::kOk);
    ASSERT_NE(server.Port(), 0u);
    for (const std::size_t bytes : {std::size_t{0}, std::size_t{1}, std::size_t{2} << 20}) {
        EXPECT_EQ(SaveAndCheck(server.Port(), 7, bytes), 0) << bytes;
    }
}

// A stalled connection must not block the others. Six threads each make 20 exchanges, 120 in all,
// with distinct book ids t * 100 + i and body sizes from 1000 to 1000 + 37 * 19 = 1703 bytes.
TEST_F(Tcp, ServerServesConnectionsConcurrently) {
    network::TCPServer server(AnswerSave);
    ASSERT_EQ(server.Start(kLoopback, 0), network::kOk);
    // A client that connects and sends half a header holds its connection;
    // everyone else must still be served.
    const Fd idle = ConnectRaw(server.Port());
    // Three bytes are half of the six-byte header, so this connection is left waiting for the
    // rest.
    SendBytes(idle.Get(), {0, 0, 0});

    std::atomic<int> failures{0};
    std::vector<std::thread> clients;
    for (int t = 0; t < 6; ++t) {
        clients.emplace_back([&, t] {
            for (int i = 0; i < 20; ++i) {
                if (SaveAndCheck(server.Port(), t * 100 + i, 1000 + 37 * i) != 0) {
                    ++failures;
                }
            }
        });
    }
    for (std::thread& client : clients) {
        client.join();
    }
    EXPECT_EQ(failures.load(), 0);
}

TEST_F(Tcp, OneConnectionCarriesSeveralRequests) {
    network::TCPServer server(AnswerSave);
    ASSERT_EQ(server.Start(kLoopback, 0), network::kOk);
    const Fd client = ConnectRaw(server.Port());
    // Three requests go over one raw connection in turn, so the server must keep the connection
    // open after answering. Each expected reply has id 0x2205, code 20005, the request's book id
    // and version 41 + 1 = 42.
    for (int i = 0; i < 3; ++i) {
        C2M_Req_Author_SaveBook save = SaveRequest(i, 10);
        std::vector<std::uint8_t> frame;
        ASSERT_EQ(network::EncodeFrame(save, frame), network::kOk);
        SendBytes(client.Get(), frame);
        const std::vector<std::uint8_t> reply = ReadFrame(client.Get());
        EXPECT_EQ(reply, WireBytes().U16(20005).I64(i).I32(42).Frame(0x2205));
    }
}

// Each case gets its own server, so the onError list holds only that case's report. The server
// must close the connection and report exactly one code.
TEST_F(Tcp, ServerRefusesBadRequestFrames) {
    struct Case {
        const char* name;
        std::vector<std::uint8_t> bytes;
        int code;
    };
    std::vector<std::uint8_t> trailing =
        WireBytes().Str("").Str("").Str("").U16(0).U8(9).Frame(0x2238);
    // Length 0x10000000 is too large. Length 1 is too short to cover the two id bytes it must
    // count. The cut case announces length 40 but sends only two body bytes.
    const Case cases[] = {
        {"oversized", {0x10, 0, 0, 0, 0x22, 0x04}, network::kFrameTooLarge},
        {"too short", {0, 0, 0, 1, 0x22, 0x04}, network::kFrameTooShort},
        {"unknown id", WireBytes().U16(0).Frame(0x7abc), network::kUnknownMessage},
        {"trailing bytes", trailing, network::kTrailingBytes},
        {"unreadable fields", WireBytes().Str("").Frame(0x2238), network::kBadFields},
        {"cut mid-frame", {0, 0, 0, 40, 0x22, 0x38, 0, 0}, network::kConnectionClosed},
    };
    for (const Case& c : cases) {
        std::mutex mutex;
        std::vector<int> reported;
        network::TCPServer::Options options;
        options.onError = [&](int code) {
            std::lock_guard lock(mutex);
            reported.push_back(code);
        };
        network::TCPServer server(AnswerSave, options);
        ASSERT_EQ(server.Start(kLoopback, 0), network::kOk);
        {
            const Fd client = ConnectRaw(server.Port());
            SendBytes(client.Get(), c.bytes);
            // Only the cut case needs the client to half-close, so the server reads end of stream
            // mid-frame. In every other case the server closes the connection on its own after the
            // bad frame.
            if (c.code == network::kConnectionClosed) {
                ::shutdown(client.Get(), SHUT_WR);
            }
            EXPECT_TRUE(PeerCloses(client.Get())) << c.name;
        }
        // Stop runs before the check, and the list is read under the same mutex the callback uses.
        server.Stop();
        std::lock_guard lock(mutex);
        EXPECT_EQ(reported, std::vector<int>{c.code}) << c.name;
    }
}

// A handler that returns nullptr makes the server close the connection without a reply, which the
// client sees as kConnectionClosed.
TEST_F(Tcp, HandlerWithoutReplyClosesTheConnection) {
    network::TCPServer server([](network::Packet&) { return nullptr; });
    ASSERT_EQ(server.Start(kLoopback, 0), network::kOk);
    C2M_Req_Author_GetBook request = SmallRequest();
    EXPECT_EQ(network::TCPConn::Request(request, kLoopback, server.Port(), 5000),
              network::kConnectionClosed);
}

TEST_F(Tcp, StopJoinsWhileClientsHoldConnections) {
    std::atomic<bool> inHandler{false};
    std::atomic<bool> release{false};
    network::TCPServer server([&](network::Packet& request) {
        inHandler = true;
        while (!release) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return AnswerSave(request);
    });
    ASSERT_EQ(server.Start(kLoopback, 0), network::kOk);
    const Fd idle = ConnectRaw(server.Port());
    const Fd halfFrame = ConnectRaw(server.Port());
    // The header announces length 50 but only two body bytes follow, so this connection is
    // mid-frame when Stop runs.
    SendBytes(halfFrame.Get(), {0, 0, 0, 50, 0x22, 0x04, 1, 2});

    // One request sits in the handler while Stop runs; Stop waits for it.
    std::thread busy([&] { SaveAndCheck(server.Port(), 1, 10); });
    // Stop must start only once the handler is running; otherwise the test would not check that
    // Stop waits for it.
    while (!inHandler) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // Stop runs on its own thread because it blocks until the handler returns, and the handler
    // returns only after this thread sets release.
    std::thread stopper([&] { server.Stop(); });
    release = true;
    stopper.join();
    busy.join();
    // After Stop, Port() reads 0, and the server has closed both the idle and the half-read
    // connections.
    EXPECT_EQ(server.Port(), 0u);
    EXPECT_TRUE(PeerCloses(idle.Get()));
    EXPECT_TRUE(PeerCloses(halfFrame.Get()));
    // The port can be served again by a new start.
    EXPECT_EQ(server.Start(kLoopback, 0), network::kOk);
    EXPECT_EQ(SaveAndCheck(server.Port(), 2, 10), 0);
}

// A running server refuses a second Start. A second server cannot bind the first server's port,
// and an empty address is refused as kBadAddress.
TEST_F(Tcp, StartRefusesWhatItCannotBind) {
    network::TCPServer first(AnswerSave);
    ASSERT_EQ(first.Start(kLoopback, 0), network::kOk);
    EXPECT_EQ(first.Start(kLoopback, 0), network::kSocketError); // already running
    network::TCPServer second(AnswerSave);
    EXPECT_EQ(second.Start(kLoopback, first.Port()), network::kSocketError);
    EXPECT_EQ(second.Start("", 0), network::kBadAddress);
}
