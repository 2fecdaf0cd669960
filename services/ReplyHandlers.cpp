/*
 * Registers one handler per server reply id in the shared reply-handler table. Each handler reads
 * the reply's result code, logs out on the relogin code, and refuses any code other than the
 * rule's success code, showing its text unless the rule is silent. On success the rule's keep
 * function stores the reply's data in the state. Verify-code replies have a handler of their own,
 * and the same rule table answers success-code and silent lookups for other code.
 */
#include "services/ReplyHandlers.h"

#include "protocol/L2C_Resp.h"
#include "protocol/M2C_Resp.h"
#include "protocol/ReplyHandlerTable.h"
#include "protocol/ResultText.h"

#include <array>
#include <string>

namespace {

// Any reply carrying this code ends the session, whatever its kind.
constexpr std::uint16_t kCodeRelogin = 100;

// Keeps a reply's data after its success code. False when the reply is not of
// the class registered for the entry's id.
using KeepFunction = bool (*)(ServiceState& state, network::Packet& reply);

// One row per reply id: `successCode` is the only code accepted, and a `silent` rule never shows a
// failure text.
struct ReplyRule {
    std::uint16_t id;
    std::uint16_t successCode;
    bool silent;
    KeepFunction keep; // null: nothing to keep
};

bool KeepLogin(ServiceState& state, network::Packet& packet) {
    // A failed cast means the packet is not the class registered for this id; returning false
    // makes the handler refuse it.
    auto* reply = dynamic_cast<const L2C_Resp_LoginPC*>(&packet);
    if (reply == nullptr) {
        return false;
    }
    UserProfile user{reply->account, reply->nickname, reply->cover, reply->gender, reply->state};
    SessionInfo session{reply->account, reply->token, reply->loginAccount, reply->loginAccountType};
    state.StartSession(user, session);
    return true;
}

bool KeepCloudConfig(ServiceState& state, network::Packet& packet) {
    auto* reply = dynamic_cast<const M2C_Resp_GetCloudConfig*>(&packet);
    if (reply == nullptr) {
        return false;
    }
    // Stored under the reply's config name together with the stamp it came with.
    state.StoreCloudConfig({reply->configName, reply->content, reply->stamp});
    return true;
}

bool KeepNewBook(ServiceState& state, network::Packet& packet) {
    const auto* reply = dynamic_cast<const M2C_Resp_Author_NewBook*>(&packet);
    if (reply == nullptr) {
        return false;
    }
    // Goes through NewBookRecord, so the listed fields are reset before the book is appended.
    state.AppendBook(NewBookRecord(*reply));
    return true;
}

bool KeepSavedVersion(ServiceState& state, network::Packet& packet) {
    auto* reply = dynamic_cast<const M2C_Resp_Author_SaveBook*>(&packet);
    if (reply == nullptr) {
        return false;
    }
    // Only the version of the book with this id changes; the reply's value is narrowed to 32 bits.
    state.UpdateBook(reply->bookId, [&reply](BookInfo& book) {
        book.version = static_cast<std::uint32_t>(reply->newVersion);
    });
    return true;
}

// Review commits and removals keep no reply data; the book list is refreshed instead.
bool RefreshBooks(ServiceState& state, network::Packet& /*packet*/) {
    state.RefreshBookList();
    return true;
}

// Both book-list reply classes carry `books` and share one success code, so one template serves
// both.
template <typename Reply>
bool KeepBookList(ServiceState& state, network::Packet& packet) {
    auto* reply = dynamic_cast<Reply*>(&packet);
    if (reply == nullptr) {
        return false;
    }
    // Replaces the held list rather than adding to it.
    state.ReplaceBookList(std::move(reply->books));
    return true;
}

bool KeepChapterPrices(ServiceState& state, network::Packet& packet) {
    auto* reply = dynamic_cast<M2C_Resp_Author_GetChapterPriceList*>(&packet);
    if (reply == nullptr) {
        return false;
    }
    state.SetChapterPrices(reply->bookId, std::move(reply->prices));
    return true;
}

bool KeepAuthorMessages(ServiceState& state, network::Packet& packet) {
    auto* reply = dynamic_cast<M2C_Resp_Author_GetAuthorMessages*>(&packet);
    if (reply == nullptr) {
        return false;
    }
    // Replaces the whole list, while MergeMessages below adds to it.
    state.ReplaceMessages(std::move(reply->messages));
    return true;
}

bool MergeMessages(ServiceState& state, network::Packet& packet) {
    const auto* reply = dynamic_cast<const M2C_Resp_Author_GetMessages*>(&packet);
    if (reply == nullptr) {
        return false;
    }
    // Merged, so a poll for newer messages adds to whatever list is held.
    state.MergeMessages(reply->messages);
    return true;
}

bool KeepMessageCount(ServiceState& state, network::Packet& packet) {
    const auto* reply = dynamic_cast<const M2C_Resp_Author_ReadAuthorMessagesCount*>(&packet);
    if (reply == nullptr) {
        return false;
    }
    state.SetMessageCount(reply->count);
    return true;
}

// Every reply but L2C_Resp_VerifyCode, which has its own handler.
const std::array<ReplyRule, 26> kRules = {{
    {L2C_Resp_LoginPC::kPacketId, 10000, false, KeepLogin},
    {L2C_Resp_Register::kPacketId, 10100, false, nullptr},
    {L2C_Resp_ModifyPassword::kPacketId, 10106, false, nullptr},
    {L2C_Resp_Authenticate::kPacketId, 14015, false, nullptr},
    {M2C_Resp_SetUserProperty::kPacketId, 14020, false, nullptr},
    {M2C_Resp_GetCryptoKey::kPacketId, 20051, true, nullptr},
    {M2C_Resp_NewCryptoKey::kPacketId, 20049, true, nullptr},
    {M2C_Resp_GetBook::kPacketId, 20058, true, nullptr},
    {M2C_Resp_GetCloudConfig::kPacketId, 20060, true, KeepCloudConfig},
    {M2C_Resp_Author_NewBook::kPacketId, 20003, false, KeepNewBook},
    {M2C_Resp_Author_RemoveBook::kPacketId, 20007, false, nullptr},
    {M2C_Resp_Author_SaveBook::kPacketId, 20005, true, KeepSavedVersion},
    {M2C_Resp_Author_GetBook::kPacketId, 20015, false, nullptr},
    {M2C_Resp_Author_ReviewCommit::kPacketId, 20010, false, RefreshBooks},
    {M2C_Resp_Author_ReviewRemove::kPacketId, 20013, false, RefreshBooks},
    {M2C_Resp_Author_SetBookProperty::kPacketId, 20001, false, nullptr},
    {M2C_Resp_Author_GetBookList::kPacketId, 20146, false,
     KeepBookList<M2C_Resp_Author_GetBookList>},
    {M2C_Resp_Author_GetBookList_v2::kPacketId, 20146, false,
     KeepBookList<M2C_Resp_Author_GetBookList_v2>},
    {M2C_Resp_Author_GetChapterPriceList::kPacketId, 20021, false, KeepChapterPrices},
    {M2C_Resp_Author_SetChapterPrice::kPacketId, 20023, false, nullptr},
    {M2C_Resp_Author_GetAuthorMessages::kPacketId, 20099, false, KeepAuthorMessages},
    {M2C_Resp_Author_GetMessages::kPacketId, 20141, false, MergeMessages},
    {M2C_Resp_Author_DeleteAuthorMessages::kPacketId, 20101, false, nullptr},
    {M2C_Resp_Author_ReadAuthorMessages::kPacketId, 20103, false, nullptr},
    {M2C_Resp_Author_ReadAuthorMessagesCount::kPacketId, 20107, false, KeepMessageCount},
    {M2C_Resp_Author_NewPenName::kPacketId, 20121, false, nullptr},
}};

// A linear search of the table; the first rule with the id wins, and an unknown id gives null.
const ReplyRule* FindRule(std::uint16_t id) {
    for (const ReplyRule& rule : kRules) {
        if (rule.id == id) {
            return &rule;
        }
    }
    return nullptr;
}

// The relogin rule shared by every handler. True when it applied.
bool HandleRelogin(ServiceState& state, std::uint16_t code) {
    // Every handler calls this first, so the relogin code is caught before any success-code check.
    if (code != kCodeRelogin) {
        return false;
    }
    // Shows the relogin text and logs out; the caller then refuses the reply.
    state.ShowMessage(GetResultText(kCodeRelogin), ServiceState::kErrorIcon);
    state.Logout();
    return true;
}

int HandleVerifyCode(ServiceState& state, network::Packet& packet) {
    auto* reply = dynamic_cast<L2C_Resp_VerifyCode*>(&packet);
    if (reply == nullptr) {
        return protocol::kReplyNotAccepted;
    }
    if (HandleRelogin(state, reply->code)) {
        return protocol::kReplyNotAccepted;
    }
    // A reply that carries a wait is accepted without any text; any other non-relogin code has its
    // result text shown.
    if (!reply->CarriesWait()) {
        state.ShowMessage(GetResultText(reply->code), ServiceState::kErrorIcon);
    }
    return protocol::kReplyAccepted;
}

int HandleByRule(ServiceState& state, const ReplyRule& rule, network::Packet& packet,
                 std::uint16_t code) {
    if (HandleRelogin(state, code)) {
        return protocol::kReplyNotAccepted;
    }
    // A code other than the success code is refused: a save-book reply with a failing code shows
    // nothing because its rule is silent, while a new-book reply shows the result text.
    if (code != rule.successCode) {
        if (!rule.silent) {
            state.ShowMessage(GetResultText(code), ServiceState::kErrorIcon);
        }
        return protocol::kReplyNotAccepted;
    }
    // A keep function that cannot cast the packet refuses the reply even though the code matched.
    if (rule.keep != nullptr && !rule.keep(state, packet)) {
        return protocol::kReplyNotAccepted;
    }
    return protocol::kReplyAccepted;
}

} // namespace

// Copies the book from the reply, zeroes the crypto, encryption, flag, sign and online fields and
// empties music and extra text, so the appended record starts with these unset.
BookInfo NewBookRecord(const M2C_Resp_Author_NewBook& reply) {
    BookInfo book = reply.book;
    book.cryptoId = 0;
    book.encryptPolicy = 0;
    book.extraFlag2 = 0;
    book.music.clear();
    book.signState = 0;
    book.extraText.clear();
    book.onlineState = 0;
    return book;
}

// 0 for an id with no rule, including the verify-code reply, which the table does not hold.
std::uint16_t ReplySuccessCode(std::uint16_t replyId) {
    const ReplyRule* rule = FindRule(replyId);
    return rule == nullptr ? 0 : rule->successCode;
}

// Unknown ids count as not silent.
bool IsSilentReply(std::uint16_t replyId) {
    const ReplyRule* rule = FindRule(replyId);
    return rule != nullptr && rule->silent;
}

// Registers the verify-code handler first, then one handler per rule; every registration is
// attempted, and the result is false if any of them failed.
bool RegisterReplyHandlers(ServiceState& state) {
    auto& table = protocol::ReplyHandlerTable::Instance();
    bool registered =
        table.Register(L2C_Resp_VerifyCode::kPacketId, [&state](network::Packet& reply, int) {
            return HandleVerifyCode(state, reply);
        });
    for (const ReplyRule& rule : kRules) {
        // The rule is captured by reference, which stays valid because kRules has static storage.
        const bool added = table.Register(rule.id, [&state, &rule](network::Packet& reply, int) {
            // The result code is read through the common reply base; a packet without that base is
            // refused.
            auto* base = dynamic_cast<protocol::ReplyBase*>(&reply);
            if (base == nullptr) {
                return protocol::kReplyNotAccepted;
            }
            return HandleByRule(state, rule, reply, base->code);
        });
        registered = added && registered;
    }
    return registered;
}

void UnregisterReplyHandlers() {
    // Clears the shared table as a whole rather than removing each id registered above.
    protocol::ReplyHandlerTable::Instance().Clear();
}
