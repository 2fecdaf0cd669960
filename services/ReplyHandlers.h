#pragma once

#include "services/ServiceState.h"

#include <cstdint>

// The handlers of the 27 replies. Each follows the same rules:
//   - code 100: shows "请求超时，请重新登录" with the error icon, logs the user
//     out and does not accept the reply;
//   - the reply's success code: keeps the reply's data in the ServiceState and
//     accepts it;
//   - any other code: shows GetResultText(code) with the error icon (unless
//     the reply is a silent one, whose failure its caller handles) and does
//     not accept it.
// L2C_Resp_VerifyCode differs: after the code-100 rule it always accepts,
// keeps the code and the wait seconds (0 unless the code is 10108 or 10110)
// and shows the text of every code but those two.

// Fills the ReplyHandlerTable with a handler for each of the 27 reply ids,
// all bound to `state`, which must outlive them (UnregisterReplyHandlers).
// False when any id already has a handler.
bool RegisterReplyHandlers(ServiceState& state);
void UnregisterReplyHandlers();

// The code on which a reply keeps its data, or 0 for an id outside the
// catalogue's replies.
std::uint16_t ReplySuccessCode(std::uint16_t replyId);
// True for the replies whose failures are left to the caller.
bool IsSilentReply(std::uint16_t replyId);
