/*
 * Requests new and existing book content keys from the main server, returning a failed call's
 * result as it is and a good reply as the key.
 */
#include "services/ContentKeys.h"

#include "protocol/C2M_Req.h"
#include "protocol/M2C_Resp.h"
#include "services/ServerCaller.h"

namespace services {

namespace {

// Every key call uses the caller's timeout and a policy that never shows a failure.
CallPolicy KeyPolicy(unsigned timeoutMs) {
    CallPolicy policy;
    policy.timeoutMs = timeoutMs;
    policy.show = CallPolicy::Show::Nothing;
    return policy;
}

} // namespace

CallResult<ContentKey> ContentKeys::NewKey(unsigned timeoutMs) {
    C2M_Req_NewCryptoKey request;
    request.header = m_caller.Header();
    auto reply =
        m_caller.Call<M2C_Resp_NewCryptoKey>(network::kMainServer, request, KeyPolicy(timeoutMs));
    if (!reply) {
        return reply.Result();
    }
    // The key is moved out of the reply, which is local and ends here, together with its crypto
    // id.
    return ContentKey{reply->cryptoId, std::move(reply->key)};
}

CallResult<std::string> ContentKeys::GetKey(std::int64_t cryptoId, unsigned timeoutMs) {
    C2M_Req_GetCryptoKey request;
    request.header = m_caller.Header();
    request.cryptoId = cryptoId;
    auto reply =
        m_caller.Call<M2C_Resp_GetCryptoKey>(network::kMainServer, request, KeyPolicy(timeoutMs));
    if (!reply) {
        return reply.Result();
    }
    return std::move(reply->key);
}

} // namespace services
