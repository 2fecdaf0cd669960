/*
 * Builds the author-message requests for the main server and returns only each call's result; the
 * reply handlers put the data into the state. Two requests take the credentials as arguments, so a
 * holder of its own copy can poll without touching the session, while marking messages read uses
 * the caller's session header.
 */
#include "services/MessageRequests.h"

#include "protocol/C2M_Req.h"
#include "protocol/M2C_Resp.h"
#include "services/ServerCaller.h"

namespace services {

// Read from the caller's header on each call, so it follows the latest login.
std::string MessageRequests::SessionSignature() const {
    return m_caller.Header().signature;
}

core::ServiceResult MessageRequests::RequestGetMessages(const std::string& account,
                                                        const std::string& signature,
                                                        const std::string& token,
                                                        std::int64_t sinceId, std::uint64_t count,
                                                        bool show) {
    // Checked before anything is sent; a negative since-id is refused here because the cast below
    // would turn it into a huge unsigned id.
    if (account.empty() || signature.empty() || token.empty() || sinceId < 0 || count == 0) {
        return core::ServiceResult::Failure({});
    }
    C2M_Req_Author_GetMessages request;
    // The passed credentials replace the session header, so this request does not depend on the
    // current login.
    request.header = {account, signature, token};
    // The check above leaves sinceId at 0 or more here, so 42 is sent as 42.
    request.newestId = static_cast<std::uint64_t>(sinceId);
    request.count = count;
    return m_caller
        .Call<M2C_Resp_Author_GetMessages>(network::kMainServer, request, PropertyPolicy(show))
        .Result();
}

core::ServiceResult MessageRequests::RequestAuthorMessages(const std::string& account,
                                                           const std::string& signature,
                                                           const std::string& token,
                                                           std::uint64_t first,
                                                           std::uint64_t second, bool show) {
    // No checks here: both values and the credentials go to the server as given.
    C2M_Req_Author_GetAuthorMessages request;
    request.header = {account, signature, token};
    request.firstValue = first;
    request.secondValue = second;
    return m_caller
        .Call<M2C_Resp_Author_GetAuthorMessages>(network::kMainServer, request,
                                                 PropertyPolicy(show))
        .Result();
}

core::ServiceResult MessageRequests::RequestAuthorSetReadMessage(std::uint64_t firstId,
                                                                 std::uint64_t lastId) {
    C2M_Req_Author_ReadAuthorMessages request;
    // Uses the session header rather than passed credentials, and always shows a network failure.
    request.header = m_caller.Header();
    request.firstMessageId = firstId;
    request.lastMessageId = lastId;
    return m_caller
        .Call<M2C_Resp_Author_ReadAuthorMessages>(network::kMainServer, request,
                                                  PropertyPolicy(true))
        .Result();
}

} // namespace services
