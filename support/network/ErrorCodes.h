#pragma once

#include <string>

namespace network {

// Outcomes of an exchange (TCPConn::Request, TCPServer) and of frame decoding.
// 0, -99998 and -100000 carry the meanings callers rely on; the others tell a
// live server's faults apart.
enum ErrorCode : int {
    kOk = 0,
    // The server could not be reached: connection refused, no route, name not
    // found, or the connect did not finish within the time-out.
    kUnreachable = -99998,
    // The reply arrived and was read, and its handler did not accept it (the
    // handler has reported why).
    kRejected = -100000,
    // The exchange did not finish within the time-out after connecting.
    kTimedOut = -100001,
    // The peer closed the connection before a whole frame had arrived.
    kConnectionClosed = -100002,
    // A frame announced more bytes than kMaxFrameLength.
    kFrameTooLarge = -100003,
    // A frame announced fewer bytes than its message id takes.
    kFrameTooShort = -100004,
    // A frame carried a message id that no creator knows.
    kUnknownMessage = -100005,
    // The message's fields could not be read from the frame.
    kBadFields = -100006,
    // Bytes were left in the frame after the message's fields.
    kTrailingBytes = -100007,
    // The request could not be written (a field too long for its kind, or the
    // message larger than a frame may be).
    kPackFailed = -100008,
    // Sending or receiving failed on a live connection (reset, broken pipe).
    kSocketError = -100009,
    // The host or port given cannot name a server.
    kBadAddress = -100010,
    // The reply was a known message, but not the one the request expects.
    kUnexpectedReply = -100011,
    // A server refused a connection or a frame for its limits: too many
    // connections from one address, or no room left in its budget of bytes
    // in flight.
    kServerBusy = -100012,
};

// The author-facing text for a code of this library. Unknown codes get a
// generic text with the code in decimal.
std::string GetErrorMsg(int code);

} // namespace network
