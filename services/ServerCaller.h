#pragma once

#include "protocol/Message.h"
#include "services/CallResult.h"
#include "support/core/ServiceResult.h"
#include "support/network/HttpClient.h"
#include "support/network/ServerAddress.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>

class ServiceState;

namespace services {

class DeviceIdentity;
class ServerRegistry;

// The request time-out of the account, configuration and key operations.
inline constexpr unsigned kRequestTimeoutMs = 10000;

// The missing-server text of the property, pen-name and author-message
// requests, which name no server type.
inline constexpr std::string_view kPropertyServerText = "获取服务器地址失败，请稍后再试!";

// How one request's failures are shown and counted.
struct CallPolicy {
    // Which failures go to the message sink, with the error icon.
    enum class Show {
        Nothing,
        MissingServer, // only a server type the registry does not know
        Failures,      // that, and every exchange that fails with a text
    };
    // What a refused reply makes of the call. Its handler has shown why.
    enum class Refusal {
        Failure, // fails with the network library's text, like any other code
        Quiet,   // fails with an empty text; the server still counts as live
        Ignored, // fails with an empty text and counts nothing
    };

    unsigned timeoutMs = kRequestTimeoutMs;
    Show show = Show::MissingServer;
    // A server type the registry does not know counts toward asking the
    // gate for it again. (Unreachable servers always count.)
    bool countMissing = true;
    Refusal refusal = Refusal::Failure;
    // The text of a missing server; empty: the one that names its type.
    std::string_view missingText;
};

// The property, pen-name and author-message requests: a missing server named
// without its type, and failed exchanges, shown (and a missing server
// counted) only when `show`; a refusal is left to its handler.
inline CallPolicy PropertyPolicy(bool show) {
    CallPolicy policy;
    policy.show = show ? CallPolicy::Show::Failures : CallPolicy::Show::Nothing;
    policy.countMissing = show;
    policy.refusal = CallPolicy::Refusal::Ignored;
    policy.missingText = kPropertyServerText;
    return policy;
}

// The one way the services talk to the binary servers (and to the web
// server over HTTP): take the server's address from the registry, exchange
// the request for its typed reply, let the reply's handler apply the result
// code rules (ReplyHandlers.h), report the outcome to the registry and map
// it to a text, as the policy says.
//
// The registry, the state and the device identity must outlive the caller.
// Any thread may call; each call blocks for at most its time-out.
class ServerCaller {
public:
    ServerCaller(ServerRegistry& registry, ServiceState& state, const DeviceIdentity& device);

    // Completes a request once its server is known; false fails the call
    // with an empty text (for fields that cost work or can fail, such as a
    // password's cipher, and must not hide a missing server).
    using Prepare = std::function<bool()>;

    // Sends `request` to the server of `type` and returns its reply once the
    // reply's handler has accepted it. Failures: the missing-server text; the
    // network library's text of a failed exchange (a reply of another type
    // than Reply included); for a refused reply what the policy says.
    template <typename Reply, typename Request>
    CallResult<Reply> Call(network::ServerType type, Request& request,
                           const CallPolicy& policy = {}, const Prepare& prepare = {}) {
        static_assert(std::is_base_of_v<network::Packet, Reply>);
        static_assert(Request::kReplyId == Reply::kPacketId, "the reply the request expects");
        std::unique_ptr<network::Packet> reply;
        core::ServiceResult done = Exchange(type, request, policy, prepare, IsA<Reply>, reply);
        if (!done) {
            return done;
        }
        return std::move(static_cast<Reply&>(*reply));
    }

    // A GET (`path` holds the query too) or a form POST to the web server.
    // The body, or: the missing-server text (shown and counted as the policy
    // says), an empty text when the transfer fails. The transfer's outcome,
    // success included, is always reported to the registry.
    CallResult<std::string> WebGet(std::string_view path, const CallPolicy& policy);
    CallResult<std::string> WebPostForm(std::string_view path, const network::FormFields& fields,
                                        const CallPolicy& policy);

    // Header H of the current session, signed for this device.
    MainHeader Header() const;

private:
    // The server of `type`, or nothing after the failure the policy asks for
    // (counted, shown) has been put in `failure`.
    std::optional<network::ServerAddress> TakeServer(int type, const CallPolicy& policy,
                                                     core::ServiceResult& failure);

    using ReplyCheck = bool (*)(const network::Packet& reply);
    template <typename Reply>
    static bool IsA(const network::Packet& reply) {
        return dynamic_cast<const Reply*>(&reply) != nullptr;
    }

    // The exchange and the handler; on success `reply` holds a reply that
    // passed `isExpected`.
    core::ServiceResult Exchange(int type, network::Packet& request, const CallPolicy& policy,
                                 const Prepare& prepare, ReplyCheck isExpected,
                                 std::unique_ptr<network::Packet>& reply);
    // A code other than 0 as the policy says.
    core::ServiceResult Failed(int type, int code, const CallPolicy& policy);
    bool CountWebTransfer(bool transferred);

    ServerRegistry& m_registry;
    ServiceState& m_state;
    const DeviceIdentity& m_device;
};

} // namespace services
