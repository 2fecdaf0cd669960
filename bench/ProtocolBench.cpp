// Requests over loopback through TCPConn and TCPServer, against the bare cost
// of the same exchange on raw sockets: connect, send the bytes, read a short
// answer, close.

#include "bench/BenchRatios.h"
#include "protocol/C2M_Req.h"
#include "protocol/Catalogue.h"
#include "protocol/M2C_Resp.h"
#include "support/network/ErrorCodes.h"
#include "support/network/TCPConn.h"
#include "support/network/TCPServer.h"

#include <arpa/inet.h>
#include <atomic>
#include <cstring>
#include <memory>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include <benchmark/benchmark.h>

namespace {

// The raw server binds INADDR_LOOPBACK, so both sides of each comparison use the same address.
constexpr const char* kLoopback = "127.0.0.1";

// The server calls this for each decoded request. A SaveBook request gets a reply echoing its
// bookId with the version one higher, so version 4 answers 5. Any other packet, including the
// count request, gets the fixed count reply of 3.
std::unique_ptr<network::Packet> Answer(network::Packet& request) {
    if (auto* save = dynamic_cast<C2M_Req_Author_SaveBook*>(&request)) {
        auto reply = std::make_unique<M2C_Resp_Author_SaveBook>();
        reply->code = 20005;
        reply->bookId = save->bookId;
        reply->newVersion = save->version + 1;
        return reply;
    }
    auto reply = std::make_unique<M2C_Resp_Author_ReadAuthorMessagesCount>();
    reply->code = 20107;
    reply->count = 3;
    return reply;
}

// Function-local statics build the server once, after the catalogue call, and start it once on
// port 0 so the system picks a free port that Port() then reports. The start result is kept only
// so the start runs once; a failed start shows up later as failing exchanges that skip the
// benchmark.
network::TCPServer& Server() {
    static network::TCPServer server = [] {
        protocol::CatalogueRegistered();
        return network::TCPServer(Answer);
    }();
    static const bool started = server.Start(kLoopback, 0) == network::kOk;
    static_cast<void>(started);
    return server;
}

void BM_SmallRequest(benchmark::State& state) {
    network::TCPServer& server = Server();
    C2M_Req_Author_ReadAuthorMessagesCount request;
    // Fixed 32-character fields keep the request the same length in every iteration.
    request.header = {"author@example.com", std::string(32, 'a'), std::string(32, 'b')};
    for (auto _ : state) {
        std::unique_ptr<network::Packet> reply;
        // Each iteration is a whole TCPConn::Exchange with its own connection. On an error the
        // loop stops at once and the run is marked skipped, so a partial timing is not reported.
        if (network::TCPConn::Exchange(request, kLoopback, server.Port(), 10000, reply) !=
            network::kOk) {
            state.SkipWithError("exchange failed");
            break;
        }
    }
    state.SetItemsProcessed(state.iterations());
}

void BM_SaveBookRequest(benchmark::State& state) {
    network::TCPServer& server = Server();
    C2M_Req_Author_SaveBook save;
    save.header = {"author@example.com", std::string(32, 'a'), std::string(32, 'b')};
    save.bookId = 1;
    // The size comes from the argument, so 2 << 20 gives 2097152 bytes. Each byte is i * 131 cut
    // to eight bits, for example i = 2 gives 262, stored as 6.
    save.content.Resize(static_cast<std::size_t>(state.range(0)));
    for (std::size_t i = 0; i < save.content.Length(); ++i) {
        save.content.Data()[i] = static_cast<unsigned char>(i * 131);
    }
    for (auto _ : state) {
        std::unique_ptr<network::Packet> reply;
        if (network::TCPConn::Exchange(save, kLoopback, server.Port(), 10000, reply) !=
            network::kOk) {
            state.SkipWithError("exchange failed");
            break;
        }
    }
    // Only the content is counted, not the header or framing, matching the raw payload count.
    state.SetBytesProcessed(state.iterations() * state.range(0));
}

// The bare exchange: a server thread that accepts, reads a u32 length and that
// many bytes, and answers 8 bytes.
class RawServer {
public:
    // Binds port 0 on loopback, reads the assigned port back with getsockname, and only then
    // starts the accept thread, so Connect has a port to use.
    RawServer() {
        m_listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(m_listener, reinterpret_cast<sockaddr*>(&address), sizeof(address));
        ::listen(m_listener, 64);
        socklen_t length = sizeof(address);
        ::getsockname(m_listener, reinterpret_cast<sockaddr*>(&address), &length);
        m_port = ntohs(address.sin_port);
        m_thread = std::thread([this] { Run(); });
    }
    // Order matters: the stop flag is set first, then a throwaway connection wakes the blocked
    // accept so Run sees the flag and returns. The join comes before closing the listener, so the
    // thread never accepts on a closed descriptor.
    ~RawServer() {
        m_stop = true;
        ::close(Connect()); // wakes the accept
        m_thread.join();
        ::close(m_listener);
    }

    // Each call opens a new connection with Nagle's delay turned off, so small writes go out at
    // once; the caller closes the descriptor.
    int Connect() const {
        const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        const int one = 1;
        ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof(one));
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(m_port);
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address));
        return fd;
    }

private:
    // recv may return fewer bytes than asked, hence the loop; an error or the peer's close (0)
    // gives false.
    static bool ReadAll(int fd, unsigned char* data, std::size_t size) {
        std::size_t got = 0;
        while (got < size) {
            const ssize_t n = ::recv(fd, data + got, size - got, 0);
            if (n <= 0) {
                return false;
            }
            got += static_cast<std::size_t>(n);
        }
        return true;
    }

    // Serves one request per connection and reuses the buffer across connections.
    void Run() {
        std::vector<unsigned char> buffer;
        while (!m_stop) {
            const int fd = ::accept(m_listener, nullptr, nullptr);
            if (fd < 0) {
                // A failed accept is retried; only m_stop ends the loop.
                continue;
            }
            std::uint32_t length = 0;
            if (ReadAll(fd, reinterpret_cast<unsigned char*>(&length), sizeof(length))) {
                buffer.resize(ntohl(length));
                if (ReadAll(fd, buffer.data(), buffer.size())) {
                    // The answer is eight zero bytes; MSG_NOSIGNAL keeps a client that has gone
                    // from raising SIGPIPE.
                    const unsigned char answer[8] = {};
                    ::send(fd, answer, sizeof(answer), MSG_NOSIGNAL);
                }
            }
            ::close(fd);
        }
    }

    int m_listener = -1;
    std::uint16_t m_port = 0;
    // Atomic because the destructor writes it on another thread than the one where Run reads it.
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};

void RawExchange(benchmark::State& state, std::size_t bytes) {
    // Started on the first call and shared by both raw benchmarks until exit.
    static RawServer server;
    // A 4-byte big-endian length, then that many zero bytes: 150 gives a 154-byte message.
    std::vector<unsigned char> message(4 + bytes);
    const std::uint32_t length = htonl(static_cast<std::uint32_t>(bytes));
    std::memcpy(message.data(), &length, sizeof(length));
    for (auto _ : state) {
        const int fd = server.Connect();
        std::size_t sent = 0;
        // send may take only part of the message, so it loops until everything is sent or an error
        // occurs.
        while (sent < message.size()) {
            const ssize_t n =
                ::send(fd, message.data() + sent, message.size() - sent, MSG_NOSIGNAL);
            if (n <= 0) {
                break;
            }
            sent += static_cast<std::size_t>(n);
        }
        unsigned char answer[8];
        std::size_t got = 0;
        while (got < sizeof(answer)) {
            const ssize_t n = ::recv(fd, answer + got, sizeof(answer) - got, 0);
            if (n <= 0) {
                break;
            }
            got += static_cast<std::size_t>(n);
        }
        ::close(fd);
        // A short answer means the exchange broke, whether in the send or the receive.
        if (got != sizeof(answer)) {
            state.SkipWithError("raw exchange failed");
            break;
        }
    }
}

void BM_RawSmallExchange(benchmark::State& state) {
    RawExchange(state, static_cast<std::size_t>(state.range(0)));
    state.SetItemsProcessed(state.iterations());
}

void BM_RawSocketTransfer(benchmark::State& state) {
    RawExchange(state, static_cast<std::size_t>(state.range(0)));
    state.SetBytesProcessed(state.iterations() * state.range(0));
}

// The small request is about 150 bytes on the wire.
BENCHMARK(BM_SmallRequest)->Arg(150)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_RawSmallExchange)->Arg(150)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_SaveBookRequest)->Arg(2 << 20)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_RawSocketTransfer)->Arg(2 << 20)->Unit(benchmark::kMicrosecond)->UseRealTime();

// The result is kept in a constant only so both AddRatio calls run at start-up; each pairs a
// protocol benchmark with the raw one of the same argument.
const bool kRatios = bench::AddRatio("BM_SmallRequest", "BM_RawSmallExchange") &&
                     bench::AddRatio("BM_SaveBookRequest", "BM_RawSocketTransfer");

} // namespace
