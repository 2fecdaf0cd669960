/*
 * Carries out each request to a platform server. The address comes from the registry, a binary
 * request is exchanged over TCP and handed to its reply's handler, and the outcome is reported to
 * the registry and turned into a text; the CallPolicy decides what is shown, counted and returned.
 * Web requests share the address lookup but report only the bare transfer result, failing with an
 * empty text.
 */
#include "services/ServerCaller.h"

#include "protocol/Signature.h"
#include "services/DeviceIdentity.h"
#include "services/ServerRegistry.h"
#include "services/ServiceState.h"
#include "support/network/ErrorCodes.h"
#include "support/network/TCPConn.h"

namespace services {

ServerCaller::ServerCaller(ServerRegistry& registry, ServiceState& state,
                           const DeviceIdentity& device)
    : m_registry(registry), m_state(state), m_device(device) {}

// A known address returns at once. An unknown type counts a failure when countMissing is set and
// fails with the policy's text or the type's own text, shown under both MissingServer and
// Failures.
std::optional<network::ServerAddress> ServerCaller::TakeServer(int type, const CallPolicy& policy,
                                                               core::ServiceResult& failure) {
    network::ServerAddress server = m_registry.GetServer(type);
    if (server.Known()) {
        return server;
    }
    if (policy.countMissing) {
        m_registry.ReportResult(type, false);
    }
    std::string text = policy.missingText.empty() ? network::MissingServerText(type)
                                                  : std::string(policy.missingText);
    if (policy.show != CallPolicy::Show::Nothing) {
        m_state.ShowMessage(text, ServiceState::kErrorIcon);
    }
    failure = core::ServiceResult::Failure(std::move(text));
    return std::nullopt;
}

core::ServiceResult ServerCaller::Exchange(int type, network::Packet& request,
                                           const CallPolicy& policy, const Prepare& prepare,
                                           ReplyCheck isExpected,
                                           std::unique_ptr<network::Packet>& reply) {
    core::ServiceResult failure;
    const auto server = TakeServer(type, policy, failure);
    if (!server) {
        return failure;
    }
    // Prepare runs only after the address is known, so a missing server's text is never hidden by
    // a preparation failure. A failing prepare sends nothing and reports nothing to the registry.
    if (prepare && !prepare()) {
        return core::ServiceResult::Failure({});
    }
    int code =
        network::TCPConn::Exchange(request, server->host.c_str(),
                                   static_cast<unsigned>(server->port), policy.timeoutMs, reply);
    if (code == network::kOk && !isExpected(*reply)) {
        code = network::kUnexpectedReply;
    }
    // The handler runs on this thread, as TCPConn::Request would run it: it
    // keeps what the state holds and shows a refusal's text.
    if (code == network::kOk && reply->Dispatch(request.GetPacketId()) != 1) {
        code = network::kRejected;
    }
    // The reply is dropped on any failure, so Call never casts a reply that was refused or of the
    // wrong type.
    if (code != network::kOk) {
        reply.reset();
        return Failed(type, code, policy);
    }
    return core::ServiceResult::Success();
}

core::ServiceResult ServerCaller::Failed(int type, int code, const CallPolicy& policy) {
    // Under Quiet and Ignored a refusal ends here with an empty text: Quiet reports the server as
    // reached, and Ignored leaves its count alone. Under Failure it falls through and, not being
    // kUnreachable, resets the count.
    if (code == network::kRejected && policy.refusal != CallPolicy::Refusal::Failure) {
        if (policy.refusal == CallPolicy::Refusal::Quiet) {
            m_registry.ReportResult(type, true);
        }
        return core::ServiceResult::Failure({});
    }
    // Only a server that could not be reached counts against it; any answer
    // shows it is alive.
    m_registry.ReportResult(type, code != network::kUnreachable);
    std::string text = network::GetErrorMsg(code);
    // Under MissingServer nothing is shown here; only Failures puts exchange errors in front of
    // the user.
    if (policy.show == CallPolicy::Show::Failures) {
        m_state.ShowMessage(text, ServiceState::kErrorIcon);
    }
    return core::ServiceResult::Failure(std::move(text));
}

// Every web transfer counts, so a success clears the web server's failures and a failure adds one.
bool ServerCaller::CountWebTransfer(bool transferred) {
    m_registry.ReportResult(network::kWebServer, transferred);
    return transferred;
}

CallResult<std::string> ServerCaller::WebGet(std::string_view path, const CallPolicy& policy) {
    core::ServiceResult failure;
    const auto server = TakeServer(network::kWebServer, policy, failure);
    if (!server) {
        return failure;
    }
    std::string body;
    if (!CountWebTransfer(network::HttpGet(server->Url(path), body))) {
        return core::ServiceResult::Failure({});
    }
    return body;
}

CallResult<std::string> ServerCaller::WebPostForm(std::string_view path,
                                                  const network::FormFields& fields,
                                                  const CallPolicy& policy) {
    core::ServiceResult failure;
    const auto server = TakeServer(network::kWebServer, policy, failure);
    if (!server) {
        return failure;
    }
    std::string body;
    if (!CountWebTransfer(network::HttpPostForm(server->Url(path), fields, body))) {
        return core::ServiceResult::Failure({});
    }
    return body;
}

MainHeader ServerCaller::Header() const {
    // One session snapshot supplies the account, the token and the signature, so the header cannot
    // mix two sessions if another thread changes the session meanwhile.
    const SessionInfo session = m_state.Session();
    return {session.account,
            protocol::MainRequestSignature(session.account, session.token, m_device.GetDeviceCode(),
                                           m_device.GetImei()),
            session.token};
}

} // namespace services
