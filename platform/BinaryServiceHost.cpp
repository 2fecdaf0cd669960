/*
 * Runs one login or main binary service on a network::TCPServer and passes each decoded request to
 * the handler. Before the handler runs, the host applies the injector's faults: a delay, a dropped
 * request or a forced result code; after it, a lost reply. Start, Stop and Restart work under
 * m_mutex. A separate delay mutex and condition variable let Stop cut short replies that a delay
 * is holding. Frame errors are counted, and peer errors are written to RefusalLog with a readable
 * cause.
 */
#include "platform/BinaryServiceHost.h"

#include "platform/RefusalLog.h"
#include "protocol/C2M_Req.h"
#include "protocol/Message.h"
#include "support/network/ErrorCodes.h"
#include "support/network/PacketFactory.h"
#include "support/network/TCPServer.h"

#include <chrono>
#include <cstdio>

namespace platform {

namespace {

// Requests are small except a book save: the login server takes no frame
// above 16 KiB, the main server none above 256 KiB but a save.
constexpr std::uint32_t kLoginFrameLimit = 16u * 1024u;
constexpr std::uint32_t kMainFrameLimit = 256u * 1024u;

// What went wrong, for the log (the author-facing texts of GetErrorMsg speak
// of the server's replies).
const char* CodeName(int code) {
    switch (code) {
    case network::kTimedOut:
        return "too slow";
    case network::kConnectionClosed:
        return "closed mid-frame";
    case network::kFrameTooLarge:
        return "frame too large";
    case network::kFrameTooShort:
        return "frame too short";
    case network::kUnknownMessage:
        return "unknown message";
    case network::kBadFields:
        return "unreadable fields";
    case network::kTrailingBytes:
        return "trailing bytes";
    case network::kPackFailed:
        return "reply could not be packed";
    case network::kServerBusy:
        return "over the address cap or the memory budget";
    default:
        return "socket error";
    }
}

// Id 0 prints as "-". Other ids print as four hex digits, e.g. 0x002a; the 8-byte buffer fits
// those 6 characters plus the terminator.
std::string MessageText(std::uint16_t id) {
    if (id == 0) {
        return "-";
    }
    char text[8];
    std::snprintf(text, sizeof(text), "0x%04x", static_cast<unsigned>(id));
    return text;
}

} // namespace

BinaryServiceHost::BinaryServiceHost(ServiceKind kind, FaultInjector& faults, Handler handler)
    : m_kind(kind), m_faults(faults), m_handler(std::move(handler)) {}

BinaryServiceHost::~BinaryServiceHost() {
    Stop();
}

// Builds the request's reply type with only its code set. Returns null when the request has no
// reply id or the factory's packet is not a ReplyBase.
std::unique_ptr<network::Packet> BinaryServiceHost::CodeOnlyReply(const network::Packet& request,
                                                                  std::uint16_t code) {
    const std::uint16_t replyId = request.GetReplyPacketId();
    if (replyId == 0) {
        return nullptr;
    }
    std::unique_ptr<network::Packet> reply = network::PacketFactory::Instance()->Create(replyId);
    auto* base = dynamic_cast<protocol::ReplyBase*>(reply.get());
    if (base == nullptr) {
        return nullptr;
    }
    base->code = code;
    return reply;
}

// Returns true without changing anything when the server is already running. A failed listen
// leaves the stored host and port as they were. m_port comes from the server after it binds, which
// is the port Restart reuses.
bool BinaryServiceHost::Start(const std::string& host, int port, std::string& error) {
    std::lock_guard lock(m_mutex);
    if (m_server) {
        return true;
    }
    network::TCPServer::Options options;
    options.onError = [this](int) { ++m_frameErrors; };
    options.onPeerError = [this](int code, const std::string& peer, std::uint16_t id) {
        RefusalLog::Write(ServiceName(m_kind), peer, MessageText(id),
                          std::string(CodeName(code)) + " (" + std::to_string(code) + ")");
    };
    const bool main = m_kind == ServiceKind::Main;
    // The login service caps every frame at 16 KiB. The main service caps frames at 256 KiB,
    // except the save-book request, which gets network::kMaxFrameLength.
    options.frameLimitFor = [main](std::uint16_t id) {
        if (!main) {
            return kLoginFrameLimit;
        }
        return id == C2M_Req_Author_SaveBook::kPacketId ? network::kMaxFrameLength
                                                        : kMainFrameLimit;
    };
    auto server = std::make_unique<network::TCPServer>(
        network::TCPServer::PeerHandler([this](network::Packet& request, const std::string& peer) {
            return Serve(request, peer);
        }),
        options);
    if (port < 0 || server->Start(host.c_str(), static_cast<unsigned>(port)) != network::kOk) {
        error = "cannot listen on " + host + ":" + std::to_string(port);
        return false;
    }
    {
        // Clears a stop left from an earlier Stop, so delays wait their full time again after a
        // restart.
        std::lock_guard delayLock(m_delayMutex);
        m_stopping = false;
    }
    m_host = host;
    m_port = static_cast<int>(server->Port());
    m_server = std::move(server);
    return true;
}

void BinaryServiceHost::Stop() {
    std::lock_guard lock(m_mutex);
    if (!m_server) {
        return;
    }
    {
        // Replies held back by a delay fault end now, or the server's stop
        // would wait for them.
        std::lock_guard delayLock(m_delayMutex);
        // The flag is set under the delay mutex before notify_all, so a waiter cannot check the
        // predicate and then miss the wake-up.
        m_stopping = true;
    }
    m_delayWake.notify_all();
    m_server->Stop();
    m_server.reset();
}

// Host and port are copied out and the lock released first, because Start takes m_mutex itself.
bool BinaryServiceHost::Restart(std::string& error) {
    std::string host;
    int port = 0;
    {
        std::lock_guard lock(m_mutex);
        host = m_host;
        port = m_port;
    }
    return Start(host, port, error);
}

int BinaryServiceHost::Port() const {
    std::lock_guard lock(m_mutex);
    return m_port;
}

bool BinaryServiceHost::Running() const {
    std::lock_guard lock(m_mutex);
    return m_server != nullptr;
}

// Returns true when the full delay ran out, and false when Stop woke the wait, since wait_for
// returns the predicate's value.
bool BinaryServiceHost::Delay(int ms) {
    std::unique_lock lock(m_delayMutex);
    return !m_delayWake.wait_for(lock, std::chrono::milliseconds(ms),
                                 [this] { return m_stopping; });
}

// Faults apply in a fixed order: delay, dropped request, forced code, then the handler and a
// possibly lost reply. Forced codes outside 1..0xffff are ignored and the handler runs as usual.
std::unique_ptr<network::Packet> BinaryServiceHost::Serve(network::Packet& request,
                                                          const std::string& peer) {
    const int delay = m_faults.DelayMs(m_kind);
    if (delay > 0 && !Delay(delay)) {
        return nullptr;
    }
    if (m_faults.TakeDrop(m_kind)) {
        return nullptr;
    }
    const int forced = m_faults.ResultCodeFor(m_kind, request.GetPacketId());
    if (forced > 0 && forced <= 0xffff) {
        return CodeOnlyReply(request, static_cast<std::uint16_t>(forced));
    }
    std::unique_ptr<network::Packet> reply = m_handler(request, peer);
    if (m_faults.TakeDropReply(m_kind, request.GetPacketId())) {
        return nullptr; // done, and its reply lost
    }
    return reply;
}

} // namespace platform
