/*
 * Serves the main server's signed-in requests. Handle picks the request type by packet id. Checked
 * does the work shared by every case: it casts the packet, builds the reply and checks the session
 * header with AccountService, and only then runs the case's lambda with the account and token.
 * Each lambda forwards to the book, message, key, cloud-config or account service and copies the
 * answer into the reply. The helpers above convert book records, message rows and content bytes to
 * their wire types. Lists copied into replies stop at kMaxListItems.
 */
#include "platform/MainServer.h"

#include "platform/ResultCodes.h"
#include "protocol/C2M_Req.h"
#include "protocol/M2C_Resp.h"

#include <algorithm>

namespace platform {

namespace {

// A list on the wire carries at most this many items.
constexpr std::size_t kMaxListItems = 0xffff;

// Copies every BookRecord field into the wire BookInfo one at a time, so a field added to both
// types must be added here as well, or it goes out as BookInfo was constructed.
BookInfo ToBookInfo(const BookRecord& r) {
    BookInfo info;
    info.authorAccount = r.authorAccount;
    info.authorName = r.authorName;
    info.authorText = r.authorText;
    info.bookId = r.bookId;
    info.name = r.name;
    info.type = r.type;
    info.extraFlag = r.extraFlag;
    info.cover = r.cover;
    info.description = r.description;
    info.label = r.label;
    info.style = r.style;
    info.extraNumber = r.extraNumber;
    info.version = r.version;
    info.published = r.published;
    // The copy writes as many counters as the record has, starting at the front of info.counters,
    // so that array must be at least as long.
    std::copy(std::begin(r.counters), std::end(r.counters), info.counters.begin());
    info.lastPublishedChapter = r.lastPublishedChapter;
    info.reviewState = r.reviewState;
    info.lastSubmittedChapter = r.lastSubmittedChapter;
    info.reviewValue = r.reviewValue;
    info.updateTime = r.updateTime;
    info.cryptoId = r.cryptoId;
    info.encryptPolicy = r.encryptPolicy;
    info.extraFlag2 = r.extraFlag2;
    info.music = r.music;
    info.signState = r.signState;
    info.extraText = r.extraText;
    info.onlineState = r.onlineState;
    return info;
}

std::vector<AuthorMessage> ToAuthorMessages(const std::vector<MessageRecord>& records) {
    std::vector<AuthorMessage> messages;
    // The reserve is capped as well, so a very long record list never reserves more than the wire
    // can carry.
    messages.reserve(std::min(records.size(), kMaxListItems));
    for (const MessageRecord& m : records) {
        // The check comes before the push, so at most 65535 messages go out and the rest are left
        // out with nothing in the reply to show it.
        if (messages.size() == kMaxListItems) {
            break;
        }
        // The brace order must follow AuthorMessage's member order: id, content, read, kind, send
        // time, deleted.
        messages.push_back({m.id, m.content, m.read, m.kind, m.sendTime, m.deleted});
    }
    return messages;
}

// Shared by the readers' and the author's book replies, both of which have bookId, cryptoId,
// compressed and content fields.
template <typename Reply>
void FillContent(Reply& reply, const BookContent& content) {
    reply.bookId = content.bookId;
    reply.cryptoId = content.cryptoId;
    reply.compressed = content.compressed;
    reply.content.Set(content.bytes.data(), content.bytes.size());
}

} // namespace

template <typename Request, typename Reply, typename Answer>
std::unique_ptr<network::Packet> MainServer::Checked(network::Packet& packet, Answer answer) {
    // A packet whose id matches but whose type does not gives null, the same answer as an unknown
    // id.
    auto* request = dynamic_cast<Request*>(&packet);
    if (request == nullptr) {
        return nullptr;
    }
    auto reply = std::make_unique<Reply>();
    const RequestHeader header{request->header.account, request->header.signature,
                               request->header.token};
    // Every case in Handle passes through here, so no lambda runs for a caller without a valid
    // session.
    const auto account = m_services.accounts.CheckSession(header);
    if (!account) {
        // An unknown or retired token, or a signature of another device.
        reply->code = code::kSessionInvalid;
        return reply;
    }
    // The token is passed on along with the account; only the save case uses it.
    answer(Session{*account, header.token}, *request, *reply);
    return reply;
}

std::unique_ptr<network::Packet> MainServer::Handle(network::Packet& request) {
    AccountService& accounts = m_services.accounts;
    BookService& books = m_services.books;
    MessageService& messages = m_services.messages;
    KeyService& keys = m_services.keys;
    CloudConfigService& configs = m_services.configs;

    // An unknown packet id returns null, just as a failed cast does in Checked.
    switch (request.GetPacketId()) {
    case C2M_Req_SetUserProperty::kPacketId:
        return Checked<C2M_Req_SetUserProperty, M2C_Resp_SetUserProperty>(
            request, [&](const Session& s, const auto& req, auto& reply) {
                reply.code = accounts.SetUserProperty(s.account, req.property);
            });
    case C2M_Req_GetCryptoKey::kPacketId:
        return Checked<C2M_Req_GetCryptoKey, M2C_Resp_GetCryptoKey>(
            request, [&](const Session& s, const auto& req, auto& reply) {
                // The key is looked up under the session's account, so whatever cryptoId is sent,
                // only keys stored for that account can come back.
                const KeyService::KeyReply key = keys.GetKey(s.account, req.cryptoId);
                reply.code = key.code;
                reply.cryptoId = key.cryptoId;
                reply.key = key.key;
            });
    case C2M_Req_NewCryptoKey::kPacketId:
        return Checked<C2M_Req_NewCryptoKey, M2C_Resp_NewCryptoKey>(
            request, [&](const Session& s, const auto&, auto& reply) {
                const KeyService::KeyReply key = keys.NewKey(s.account);
                reply.code = key.code;
                reply.cryptoId = key.cryptoId;
                reply.key = key.key;
            });
    case C2M_Req_GetBook::kPacketId:
        return Checked<C2M_Req_GetBook, M2C_Resp_GetBook>(
            request, [&](const Session&, const auto& req, auto& reply) {
                // The readers' copy: any signed-in user may have it.
                const BookService::ContentReply got = books.GetPublished(req.bookId, req.version);
                reply.code = got.code;
                // Content is filled only on the published-book success code; otherwise only the
                // requested book id is echoed.
                if (got.code == code::kPublishedBookOk) {
                    FillContent(reply, got.content);
                } else {
                    reply.bookId = req.bookId;
                }
            });
    case C2M_Req_GetCloudConfig::kPacketId:
        return Checked<C2M_Req_GetCloudConfig, M2C_Resp_GetCloudConfig>(
            request, [&](const Session&, const auto& req, auto& reply) {
                // The whole entry every time: the editor keeps nothing when
                // the stamp is the one it holds.
                const CloudConfigService::ConfigReply config = configs.Get(req.configName);
                reply.code = config.code;
                reply.stamp = config.stamp;
                reply.configName = config.name;
                reply.content = config.content;
            });
    case C2M_Req_Author_NewBook::kPacketId:
        return Checked<C2M_Req_Author_NewBook, M2C_Resp_Author_NewBook>(
            request, [&](const Session& s, const auto& req, auto& reply) {
                // The fields go in the order name, cover, description, type, label, style, which
                // must match BookService's new-book request.
                const BookService::NewBookReply made =
                    books.NewBook(s.account, {req.name, req.cover, req.description, req.type,
                                              req.label, req.style});
                reply.code = made.code;
                if (made.code == code::kNewBookOk) {
                    reply.book = ToBookInfo(made.record);
                }
            });
    case C2M_Req_Author_RemoveBook::kPacketId:
        return Checked<C2M_Req_Author_RemoveBook, M2C_Resp_Author_RemoveBook>(
            request, [&](const Session& s, const auto& req, auto& reply) {
                reply.code = books.Remove(s.account, req.bookId, req.version);
            });
    case C2M_Req_Author_SaveBook::kPacketId:
        return Checked<C2M_Req_Author_SaveBook, M2C_Resp_Author_SaveBook>(
            request, [&](const Session& s, const auto& req, auto& reply) {
                BookService::SaveRequest save;
                save.bookId = req.bookId;
                save.version = req.version;
                save.cryptoId = req.cryptoId;
                save.encryptPolicy = req.encryptPolicy;
                save.compressed = req.compressed;
                save.content = req.content.View();
                const BookService::SaveReply saved = books.Save(s.account, s.token, save);
                // A signing application travels inside the saved book.
                if (saved.code == code::kSaveOk && m_services.signing != nullptr) {
                    (void)m_services.signing->OnBookSaved(saved.bookId);
                }
                // The reply carries the save's own code; the signing hook's result is discarded
                // above and never changes it.
                reply.code = saved.code;
                reply.bookId = saved.bookId;
                reply.newVersion = saved.newVersion;
            });
    case C2M_Req_Author_GetBook::kPacketId:
        return Checked<C2M_Req_Author_GetBook, M2C_Resp_Author_GetBook>(
            request, [&](const Session& s, const auto& req, auto& reply) {
                const BookService::ContentReply got =
                    books.GetAuthorBook(s.account, req.bookId, req.version);
                reply.code = got.code;
                if (got.code == code::kGetBookOk) {
                    FillContent(reply, got.content);
                } else {
                    reply.bookId = req.bookId;
                }
            });
    case C2M_Req_Author_ReviewCommit::kPacketId:
        return Checked<C2M_Req_Author_ReviewCommit, M2C_Resp_Author_ReviewCommit>(
            request, [&](const Session& s, const auto& req, auto& reply) {
                // bookId is echoed whatever the code, whereas the content requests take it from
                // the stored content on success.
                reply.code = books.ReviewCommit(s.account, req.bookId, req.version, req.lastChapter,
                                                req.chapterNames);
                reply.bookId = req.bookId;
            });
    case C2M_Req_Author_ReviewRemove::kPacketId:
        return Checked<C2M_Req_Author_ReviewRemove, M2C_Resp_Author_ReviewRemove>(
            request, [&](const Session& s, const auto& req, auto& reply) {
                reply.code = books.ReviewRemove(s.account, req.bookId, req.reviewValue);
                reply.bookId = req.bookId;
            });
    case C2M_Req_Author_SetBookProperty::kPacketId:
        return Checked<C2M_Req_Author_SetBookProperty, M2C_Resp_Author_SetBookProperty>(
            request, [&](const Session& s, const auto& req, auto& reply) {
                reply.code = books.SetProperty(s.account, req.property);
            });
    case C2M_Req_Author_GetChapterPriceList::kPacketId:
        return Checked<C2M_Req_Author_GetChapterPriceList, M2C_Resp_Author_GetChapterPriceList>(
            request, [&](const Session& s, const auto& req, auto& reply) {
                // The reply keeps the bookId that BookService returns, not the one requested.
                const BookService::PriceListReply list = books.GetPriceList(s.account, req.bookId);
                reply.code = list.code;
                reply.bookId = list.bookId;
                // Each price is copied as chapter and price, stopping at kMaxListItems.
                for (const auto& price : list.prices) {
                    if (reply.prices.size() == kMaxListItems) {
                        break;
                    }
                    reply.prices.push_back({price.chapter, price.price});
                }
            });
    case C2M_Req_Author_SetChapterPrice::kPacketId:
        return Checked<C2M_Req_Author_SetChapterPrice, M2C_Resp_Author_SetChapterPrice>(
            request, [&](const Session& s, const auto& req, auto& reply) {
                reply.code = books.SetPrice(s.account, req.bookId, req.chapter, req.price);
            });
    case C2M_Req_Author_GetAuthorMessages::kPacketId:
        return Checked<C2M_Req_Author_GetAuthorMessages, M2C_Resp_Author_GetAuthorMessages>(
            request, [&](const Session& s, const auto&, auto& reply) {
                // All of the account's messages pass through ToAuthorMessages, so at most
                // kMaxListItems reach the editor.
                const MessageService::ListReply list = messages.GetAll(s.account);
                reply.code = list.code;
                reply.messages = ToAuthorMessages(list.messages);
            });
    case C2M_Req_Author_DeleteAuthorMessages::kPacketId:
        return Checked<C2M_Req_Author_DeleteAuthorMessages, M2C_Resp_Author_DeleteAuthorMessages>(
            request, [&](const Session& s, const auto& req, auto& reply) {
                reply.code = messages.Delete(s.account, req.messageId);
            });
    case C2M_Req_Author_ReadAuthorMessages::kPacketId:
        return Checked<C2M_Req_Author_ReadAuthorMessages, M2C_Resp_Author_ReadAuthorMessages>(
            request, [&](const Session& s, const auto& req, auto& reply) {
                reply.code = messages.MarkRead(s.account, req.firstMessageId, req.lastMessageId);
            });
    case C2M_Req_Author_ReadAuthorMessagesCount::kPacketId:
        return Checked<C2M_Req_Author_ReadAuthorMessagesCount,
                       M2C_Resp_Author_ReadAuthorMessagesCount>(
            request, [&](const Session& s, const auto&, auto& reply) {
                // The code is always the success code, because UnreadCount returns only a number
                // and has no failure to report.
                reply.code = code::kMessageCountOk;
                reply.count = messages.UnreadCount(s.account);
            });
    case C2M_Req_Author_NewPenName::kPacketId:
        return Checked<C2M_Req_Author_NewPenName, M2C_Resp_Author_NewPenName>(
            request, [&](const Session& s, const auto& req, auto& reply) {
                reply.code = books.NewPenName(s.account, req.bookId, req.penName);
            });
    case C2M_Req_Author_GetMessages::kPacketId:
        return Checked<C2M_Req_Author_GetMessages, M2C_Resp_Author_GetMessages>(
            request, [&](const Session& s, const auto& req, auto& reply) {
                // newestId and count go to MessageService unchanged; the item cap is still applied
                // afterwards in ToAuthorMessages.
                const MessageService::ListReply list =
                    messages.GetSince(s.account, req.newestId, req.count);
                reply.code = list.code;
                reply.messages = ToAuthorMessages(list.messages);
            });
    case C2M_Req_Author_GetBookList_v2::kPacketId:
        return Checked<C2M_Req_Author_GetBookList_v2, M2C_Resp_Author_GetBookList_v2>(
            request, [&](const Session& s, const auto&, auto& reply) {
                // The range-for keeps the temporary list returned by ListBooks alive for the whole
                // loop.
                for (const BookRecord& record : books.ListBooks(s.account)) {
                    if (reply.books.size() == kMaxListItems) {
                        break;
                    }
                    reply.books.push_back(ToBookInfo(record));
                }
                // The list code is set whatever ListBooks returned, including an empty list.
                reply.code = code::kBookListOk;
            });
    default:
        return nullptr;
    }
}

} // namespace platform
