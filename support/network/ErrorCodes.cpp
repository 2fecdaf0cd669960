#include "support/network/ErrorCodes.h"

namespace network {

// Maps each ErrorCode to the Chinese text shown to the author. Any other value, including codes
// from outside this library, gets a generic message ending in the code in decimal, so -5 yields
// the generic text followed by -5.
std::string GetErrorMsg(int code) {
    switch (code) {
    case kOk:
        return "成功";
    case kUnreachable:
        return "无法连接服务器，请检查网络后重试";
    case kRejected:
        return "服务器未接受请求";
    case kTimedOut:
        return "服务器响应超时，请稍后重试";
    case kConnectionClosed:
        return "与服务器的连接已中断，请稍后重试";
    case kFrameTooLarge:
        return "服务器返回的数据过大";
    case kFrameTooShort:
        return "服务器返回的数据格式错误";
    case kUnknownMessage:
        return "服务器返回了无法识别的消息";
    case kBadFields:
        return "服务器返回的数据不完整";
    case kTrailingBytes:
        return "服务器返回的数据含有多余内容";
    case kPackFailed:
        return "请求数据过大或格式错误，无法发送";
    case kSocketError:
        return "网络通信错误，请稍后重试";
    case kBadAddress:
        return "服务器地址无效";
    case kUnexpectedReply:
        return "服务器返回的消息与请求不符";
    case kServerBusy:
        return "服务器繁忙，请稍后重试";
    default:
        return "未知网络错误，错误码:" + std::to_string(code);
    }
}

} // namespace network
