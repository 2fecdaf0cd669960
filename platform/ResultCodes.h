#pragma once

#include <cstdint>

// Result codes the login and main servers answer with. The editor turns each
// into its user text; where no code names a failure of its own, the code just
// below the operation's success code is used.
namespace platform::code {

inline constexpr std::uint16_t kSessionInvalid = 100;

inline constexpr std::uint16_t kLoginOk = 10000;
inline constexpr std::uint16_t kLoginNoAccount = 10001;
inline constexpr std::uint16_t kLoginWrongPassword = 10002;
// "登录失败，请求超时": what a login backing off after failures is told.
inline constexpr std::uint16_t kLoginTryLater = 10003;
inline constexpr std::uint16_t kLoginLoggedOut = 10004;
inline constexpr std::uint16_t kLoginBadMode = 10005;
inline constexpr std::uint16_t kLoginBadFormat = 10006;
inline constexpr std::uint16_t kLoginFrozen = 10007;
inline constexpr std::uint16_t kRegisterOk = 10100;
inline constexpr std::uint16_t kRegisterExists = 10101;
inline constexpr std::uint16_t kRegisterBadAccount = 10102;
inline constexpr std::uint16_t kRegisterFailed = 10103;
inline constexpr std::uint16_t kPasswordChanged = 10106;
inline constexpr std::uint16_t kPasswordChangeFailed = 10107;
inline constexpr std::uint16_t kVerifyCodeSent = 10108;
inline constexpr std::uint16_t kVerifyCodeSendFailed = 10109;
inline constexpr std::uint16_t kVerifyCodeWait = 10110;
inline constexpr std::uint16_t kRegisterWrongCode = 10111;
inline constexpr std::uint16_t kPhoneRegistered = 10112;
inline constexpr std::uint16_t kPhoneNotRegistered = 10113;
inline constexpr std::uint16_t kResetWrongCode = 10114;
inline constexpr std::uint16_t kResetNoAccount = 10115;
inline constexpr std::uint16_t kChangeWrongPassword = 10116;
inline constexpr std::uint16_t kCodeCannotBeSent = 13055;
inline constexpr std::uint16_t kAuthenticateOk = 14015;
inline constexpr std::uint16_t kUserPropertyFailed = 14019;
inline constexpr std::uint16_t kUserPropertyOk = 14020;
inline constexpr std::uint16_t kAuthenticatePhoneTaken = 14023;
inline constexpr std::uint16_t kAuthenticateWrongCode = 14027;
inline constexpr std::uint16_t kAuthenticateCodeExpired = 14028;

inline constexpr std::uint16_t kBookPropertyFailed = 20000;
inline constexpr std::uint16_t kBookPropertyOk = 20001;
inline constexpr std::uint16_t kNewBookFailed = 20002;
inline constexpr std::uint16_t kNewBookOk = 20003;
inline constexpr std::uint16_t kSaveFailed = 20004;
inline constexpr std::uint16_t kSaveOk = 20005;
inline constexpr std::uint16_t kRemoveFailed = 20006;
inline constexpr std::uint16_t kRemoveOk = 20007;
inline constexpr std::uint16_t kCannotRemove = 20008;
inline constexpr std::uint16_t kReviewCommitFailed = 20009;
inline constexpr std::uint16_t kReviewCommitOk = 20010;
inline constexpr std::uint16_t kUnderReview = 20011;
inline constexpr std::uint16_t kReviewRemoveFailed = 20012;
inline constexpr std::uint16_t kReviewRemoveOk = 20013;
inline constexpr std::uint16_t kGetBookFailed = 20014;
inline constexpr std::uint16_t kGetBookOk = 20015;
inline constexpr std::uint16_t kBookListFailed = 20016;
inline constexpr std::uint16_t kPriceListFailed = 20020;
inline constexpr std::uint16_t kPriceListOk = 20021;
inline constexpr std::uint16_t kSetPriceFailed = 20022;
inline constexpr std::uint16_t kSetPriceOk = 20023;
inline constexpr std::uint16_t kSetPriceDenied = 20024;
inline constexpr std::uint16_t kNewKeyFailed = 20048;
inline constexpr std::uint16_t kNewKeyOk = 20049;
inline constexpr std::uint16_t kGetKeyFailed = 20050;
inline constexpr std::uint16_t kGetKeyOk = 20051;
inline constexpr std::uint16_t kPublishedBookFailed = 20057;
inline constexpr std::uint16_t kPublishedBookOk = 20058;
inline constexpr std::uint16_t kCloudConfigFailed = 20059;
inline constexpr std::uint16_t kCloudConfigOk = 20060;
inline constexpr std::uint16_t kAuthorMessagesFailed = 20098;
inline constexpr std::uint16_t kAuthorMessagesOk = 20099;
inline constexpr std::uint16_t kDeleteMessageFailed = 20100;
inline constexpr std::uint16_t kDeleteMessageOk = 20101;
inline constexpr std::uint16_t kReadMessageFailed = 20102;
inline constexpr std::uint16_t kReadMessageOk = 20103;
inline constexpr std::uint16_t kMessageCountOk = 20107;
inline constexpr std::uint16_t kPenNameTaken = 20120;
inline constexpr std::uint16_t kPenNameOk = 20121;
inline constexpr std::uint16_t kPenNameEmpty = 20126;
inline constexpr std::uint16_t kGetMessagesFailed = 20140;
inline constexpr std::uint16_t kGetMessagesOk = 20141;
inline constexpr std::uint16_t kBookListOk = 20146;

} // namespace platform::code
