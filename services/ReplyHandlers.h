#pragma once

#include "protocol/BookInfo.h"
#include "services/ServiceState.h"

#include <cstdint>

class M2C_Resp_Author_NewBook;

// The handlers of the 27 replies. Each follows the same rules:
//   - code 100: shows "请求超时，请重新登录" with the error icon, logs the user
//     out and does not accept the reply;
//   - the reply's success code: keeps what outlives the request in the
//     ServiceState (the session of a login, book lists and records, messages,
//     configurations) and accepts it; what only its request asked for (keys,
//     contents, a registration's credentials) stays in the reply for the
//     caller (ServerCaller::Call);
//   - any other code: shows GetResultText(code) with the error icon (unless
//     the reply is a silent one, whose failure its caller handles) and does
//     not accept it.
// L2C_Resp_VerifyCode differs: after the code-100 rule it always accepts and
// shows the text of every code but 10108 and 10110 (the two that carry the
// wait seconds).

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

// The record a new book's reply adds to the list: fields 1 to 23 of the
// reply's; the rest start empty.
BookInfo NewBookRecord(const M2C_Resp_Author_NewBook& reply);
