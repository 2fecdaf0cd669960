/*
 * Carries out the author's book operations against the main server and the web server: listing,
 * creating, removing, saving and fetching book content, reading the published copy, review commit
 * and withdrawal, and property changes. Each request fills a protocol request with the caller's
 * header and sends it through ServerCaller::Call. Reply handlers elsewhere update the shared book
 * list in ServiceState, and this code then patches single records with UpdateBook. Content passes
 * through BookContentCodec: a save gets a configuration and possibly a key from CloudSettings and
 * ContentKeys before encoding, and a fetch gets the key named by the crypto id before decoding.
 */
#include "services/BookRequests.h"

#include "book/BookXml.h"
#include "protocol/C2M_Req.h"
#include "protocol/M2C_Resp.h"
#include "services/CloudSettings.h"
#include "services/ContentKeys.h"
#include "services/ReplyHandlers.h"
#include "services/ServerCaller.h"
#include "support/core/DebugOutput.h"
#include "support/core/JsonEnvelope.h"

#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

namespace services {

namespace {

// Failure texts; each method decides case by case whether a text is also shown with the error icon
// or only returned.
constexpr char kNoSuchBookText[] = "书本信息异常，没有这个编号的书";
constexpr char kBadBookText[] = "书本信息异常，格式异常，请重试";
constexpr char kDamagedContentText[] = "数据损坏，无法正确释放解析！！！";
constexpr char kBadBookIdText[] = "bookid无效";
constexpr char kNoPropertyRecordText[] = "书本信息不存在，不能修改!";
constexpr char kEmptyAccountText[] = "RequestMyBookList failed! Account is empty!";

// {"id": low 32 bits of the id as a signed integer, key: value}.
std::string BookPropertyJson(std::int64_t bookId, const char* key, const std::string& value) {
    rapidjson::StringBuffer buffer;
    rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
    writer.StartObject();
    writer.Key("id");
    // Only the low 32 bits survive, read as signed: 0x100000005 is sent as 5 and 0xFFFFFFFF as -1.
    writer.Int(static_cast<std::int32_t>(static_cast<std::uint32_t>(bookId & 0xffffffff)));
    writer.Key(key);
    // The length is passed explicitly, so the whole value is written even if it holds NUL bytes;
    // the return below is built from pointer and size for the same reason.
    writer.String(value.data(), static_cast<rapidjson::SizeType>(value.size()));
    writer.EndObject();
    return {buffer.GetString(), buffer.GetSize()};
}

// A default CallPolicy with only the timeout changed, so the save call runs under the caller's
// timeout.
CallPolicy WithTimeout(unsigned timeoutMs) {
    CallPolicy policy;
    policy.timeoutMs = timeoutMs;
    return policy;
}

} // namespace

// The envelope check, given the "error" and "detail" names, decides whether the answer is usable
// and supplies the failure text otherwise.
core::ServiceResult ReadBookDetail(std::string_view body, PublishedDetail& detail,
                                   std::int64_t& version) {
    core::JsonEnvelope envelope;
    std::string error;
    if (!envelope.Check(body, "error", "detail", error)) {
        return core::ServiceResult::Failure(error);
    }
    const rapidjson::Value& payload = envelope.Payload();
    std::int64_t readVersion = 0;
    std::int64_t compress = 0;
    std::int64_t policy = 0;
    std::int64_t cryptoId = 0;
    // All four integers must be present; a missing one fails with the generic payload text and
    // leaves `detail` and `version` untouched, since both are assigned only after this check.
    if (!payload.IsObject() || !core::ReadInt64(payload, "version", readVersion) ||
        !core::ReadInt64(payload, "compress", compress) ||
        !core::ReadInt64(payload, "EncryptPolicy", policy) ||
        !core::ReadInt64(payload, "cryptoid", cryptoId)) {
        return core::ServiceResult::Failure(core::kReplyPayloadText);
    }
    detail.cryptoId = cryptoId;
    // Only the low byte is kept: an EncryptPolicy of 257 is stored as 1 and a compress of 256 as
    // 0.
    detail.encryptPolicy = static_cast<std::uint8_t>(policy & 0xff);
    detail.compressed = static_cast<std::uint8_t>(compress & 0xff);
    version = readVersion;
    return core::ServiceResult::Success();
}

BookRequests::BookRequests(ServerCaller& caller, ServiceState& state, CloudSettings& settings,
                           ContentKeys& keys, const ProgramIdentity& program)
    : m_caller(caller), m_state(state), m_settings(settings), m_keys(keys), m_program(program) {}

// Copies the record out of the shared state. An unknown id shows the text and sets `failure`; a
// found id leaves `failure` as the caller made it, so callers test the returned optional, not
// `failure`.
std::optional<BookInfo> BookRequests::TakeBook(std::int64_t bookId, core::ServiceResult& failure) {
    std::optional<BookInfo> record = m_state.FindBook(bookId);
    if (!record) {
        m_state.ShowMessage(kNoSuchBookText, ServiceState::kErrorIcon);
        failure = core::ServiceResult::Failure(kNoSuchBookText);
    }
    return record;
}

// ---------------------------------------------------------------- the list

core::ServiceResult BookRequests::RequestMyBookList() {
    // Without a session account nothing is sent, and the failure is only returned, not shown.
    if (m_state.Session().account.empty()) {
        return core::ServiceResult::Failure(kEmptyAccountText);
    }
    C2M_Req_Author_GetBookList_v2 request;
    request.header = m_caller.Header();
    request.listKind = 0;
    // The reply's handler replaces the list.
    return m_caller.Call<M2C_Resp_Author_GetBookList_v2>(network::kMainServer, request).Result();
}

void BookRequests::RefreshBookList() {
    // A failed refresh is only logged; the caller's own request has already succeeded and keeps
    // its success.
    const core::ServiceResult listed = RequestMyBookList();
    if (!listed) {
        core::DebugOutput("book list refresh: " + listed.error);
    }
}

core::ServiceResult BookRequests::RequestMyBookNew(std::int32_t type, const std::string& name,
                                                   const std::string& cover,
                                                   const std::string& description,
                                                   const std::string& label,
                                                   const std::string& style, BookInfo* created) {
    C2M_Req_Author_NewBook request;
    request.header = m_caller.Header();
    request.name = name;
    request.cover = cover;
    request.description = description;
    // The type is narrowed to a byte, so 256 would be sent as 0.
    request.type = static_cast<std::uint8_t>(type);
    request.label = label;
    request.style = style;
    // The reply's handler appends the record to the list.
    const auto reply = m_caller.Call<M2C_Resp_Author_NewBook>(network::kMainServer, request);
    if (!reply) {
        return reply.Result();
    }
    // `created` may be null; the record is built from the reply in addition to the one the handler
    // appends to the list.
    if (created != nullptr) {
        *created = NewBookRecord(*reply);
    }
    return core::ServiceResult::Success();
}

core::ServiceResult BookRequests::RequestMyBookRemove(std::int64_t bookId, std::uint32_t version) {
    C2M_Req_Author_RemoveBook request;
    request.header = m_caller.Header();
    request.bookId = bookId;
    request.version = version;
    // The book list would show a refusal's text a second time.
    CallPolicy policy;
    policy.refusal = CallPolicy::Refusal::Quiet;
    const auto reply =
        m_caller.Call<M2C_Resp_Author_RemoveBook>(network::kMainServer, request, policy);
    if (!reply) {
        return reply.Result();
    }
    // The refresh runs only after a successful removal, and its outcome does not change the
    // result.
    RefreshBookList();
    return core::ServiceResult::Success();
}

// ---------------------------------------------------------------- contents

std::optional<book::BookContentCodec::KeyParts> BookRequests::SaveKey(const BookInfo& record,
                                                                      unsigned timeoutMs) {
    // A record without a crypto id (0) asks for a new key; otherwise the key of its existing id is
    // fetched, so the content stays under the id the server already holds.
    CallResult<ContentKey> obtained = [&]() -> CallResult<ContentKey> {
        if (record.cryptoId == 0) {
            return m_keys.NewKey(timeoutMs);
        }
        auto key = m_keys.GetKey(record.cryptoId, timeoutMs);
        if (!key) {
            return key.Result();
        }
        return ContentKey{record.cryptoId, std::move(*key)};
    }();
    // Without a key the content goes unenciphered rather than under a key
    // nobody can give back.
    if (!obtained || obtained->cryptoId <= 0) {
        core::DebugOutput("save key: " + obtained.Result().error);
        return std::nullopt;
    }
    // The key parts bind the key to book id, crypto id and author account, the same combination
    // the fetches rebuild before decoding.
    return book::BookContentCodec::KeyParts{record.bookId, obtained->cryptoId,
                                            std::move(obtained->key), record.authorAccount};
}

core::ServiceResult BookRequests::RequestMyBookSave(std::int64_t bookId, const std::string& bookXml,
                                                    unsigned timeoutMs, SaveVersion* version) {
    // The XML is parsed only to validate it; nothing from the parsed book is used, and a bad text
    // stops before any server call.
    if (!book::BookFromXml(bookXml)) {
        m_state.ShowMessage(kBadBookText, ServiceState::kErrorIcon);
        return core::ServiceResult::Failure(kBadBookText);
    }
    core::ServiceResult failure;
    const std::optional<BookInfo> record = TakeBook(bookId, failure);
    if (!record) {
        return failure;
    }
    C2M_Req_Author_SaveBook request;
    // The configuration and the key are asked for only once the main server
    // is known; a missing one fails the save at once.
    const auto encode = [&] {
        const SaveBookConfig config = m_settings.GetSaveBookConfig(timeoutMs);
        std::optional<book::BookContentCodec::KeyParts> key;
        // A key is sought only when encryption is on and the policy is 1; otherwise Encode gets no
        // key, and the crypto id and policy it reports go into the request as they come.
        if (config.encrypt && config.policy == 1) {
            key = SaveKey(*record, timeoutMs);
        }
        book::BookContentCodec::Encoded encoded =
            book::BookContentCodec::Encode(bookXml, config.compress, key);
        request.header = m_caller.Header();
        request.bookId = bookId;
        // A caller-supplied base version wins over the record's; either is narrowed to a signed
        // 32-bit value.
        request.version = static_cast<std::int32_t>(
            version != nullptr && version->base ? *version->base : record->version);
        request.cryptoId = encoded.cryptoId;
        request.encryptPolicy = encoded.encryptPolicy;
        request.compressed = encoded.compressed;
        request.content = std::move(encoded.content);
        // The lambda always returns true, so it never stops the send once it has run.
        return true;
    };
    // The reply's handler sets the record's new version.
    const auto reply = m_caller.Call<M2C_Resp_Author_SaveBook>(network::kMainServer, request,
                                                               WithTimeout(timeoutMs), encode);
    if (!reply) {
        return reply.Result();
    }
    if (version != nullptr) {
        // `stored` is written only on success; on failure the SaveVersion keeps its previous
        // contents.
        version->stored = static_cast<std::uint32_t>(reply->newVersion);
    }
    // The server now holds the content under this key and policy; a fetch
    // before the next list refresh must undo exactly that.
    m_state.UpdateBook(bookId, [&request](BookInfo& book) {
        book.cryptoId = request.cryptoId;
        book.encryptPolicy = static_cast<std::uint8_t>(request.encryptPolicy);
    });
    return core::ServiceResult::Success();
}

core::ServiceResult BookRequests::RequestMyBookGet(std::int64_t bookId, std::string& bookXml) {
    core::ServiceResult failure;
    const std::optional<BookInfo> record = TakeBook(bookId, failure);
    if (!record) {
        return failure;
    }
    C2M_Req_Author_GetBook request;
    request.header = m_caller.Header();
    request.bookId = bookId;
    // The version sent is the one in the local record copy, not a caller value.
    request.version = static_cast<std::int32_t>(record->version);
    auto reply = m_caller.Call<M2C_Resp_Author_GetBook>(network::kMainServer, request);
    if (!reply) {
        return reply.Result();
    }
    std::optional<book::BookContentCodec::KeyParts> key;
    // A crypto id of 0 or below fetches no key, and Decode gets an empty key.
    if (reply->cryptoId > 0) {
        // This method takes no timeout, so the key fetch uses the fixed kRequestTimeoutMs.
        auto keyText = m_keys.GetKey(reply->cryptoId, kRequestTimeoutMs);
        if (!keyText) {
            // The key failure is shown and returned, whereas RequestGetBook only returns it.
            const core::ServiceResult obtained = keyText.Result();
            m_state.ShowMessage(obtained.error, ServiceState::kErrorIcon);
            return obtained;
        }
        key = book::BookContentCodec::KeyParts{bookId, reply->cryptoId, std::move(*keyText),
                                               record->authorAccount};
    }
    std::string text;
    const auto decoded =
        book::BookContentCodec::Decode(std::move(reply->content), reply->compressed,
                                       record->encryptPolicy, reply->cryptoId, key, text);
    if (decoded != book::BookContentCodec::DecodeError::None) {
        m_state.ShowMessage(kDamagedContentText, ServiceState::kErrorIcon);
        return core::ServiceResult::Failure(kDamagedContentText);
    }
    // `bookXml` is written only after a clean decode; on any failure it keeps its previous
    // content.
    bookXml = std::move(text);
    return core::ServiceResult::Success();
}

// ---------------------------------------------------------------- the published copy

core::ServiceResult BookRequests::RequestGetBookDetail(std::int64_t bookId, std::string& version,
                                                       PublishedDetail& detail) {
    // A negative id is refused before any request; the text is returned but not shown.
    if (bookId < 0) {
        return core::ServiceResult::Failure(kBadBookIdText);
    }
    CallPolicy policy;
    policy.show = CallPolicy::Show::Nothing;
    // The id and the program's channel are placed into the query string as they are, without
    // escaping.
    const auto body = m_caller.WebGet("/book/h5/getbookdetail?id=" + std::to_string(bookId) +
                                          "&ostype=3&pid=" + m_program.channel,
                                      policy);
    if (!body) {
        return body.Result();
    }
    PublishedDetail read;
    std::int64_t number = 0;
    // Parsing into locals keeps `detail` and `version` unchanged when the answer is unusable.
    const core::ServiceResult answer = ReadBookDetail(*body, read, number);
    if (!answer) {
        return answer;
    }
    detail = read;
    // The number is handed back as decimal text, e.g. 12 becomes "12".
    version = std::to_string(number);
    return core::ServiceResult::Success();
}

core::ServiceResult BookRequests::RequestGetBook(std::int64_t bookId, std::int32_t version,
                                                 const PublishedDetail& detail,
                                                 std::string& bookXml) {
    // The same negative-id guard as RequestGetBookDetail, returned without being shown.
    if (bookId < 0) {
        return core::ServiceResult::Failure(kBadBookIdText);
    }
    C2M_Req_GetBook request;
    request.header = m_caller.Header();
    request.bookId = bookId;
    request.version = version;
    CallPolicy policy;
    // Nothing about this call is shown; every failure, including damaged content below, is only
    // returned.
    policy.show = CallPolicy::Show::Nothing;
    auto reply = m_caller.Call<M2C_Resp_GetBook>(network::kMainServer, request, policy);
    if (!reply) {
        return reply.Result();
    }
    std::optional<book::BookContentCodec::KeyParts> key;
    // Unlike RequestMyBookGet, the key, compression and policy all come from the `detail` passed
    // in, not from the reply, so that detail decides how the content is decoded.
    if (detail.cryptoId > 0) {
        auto keyText = m_keys.GetKey(detail.cryptoId, kRequestTimeoutMs);
        if (!keyText) {
            return keyText.Result();
        }
        // The key text names the book's author: the record's when the book
        // is in the author's list, else the session's.
        const std::optional<BookInfo> record = m_state.FindBook(bookId);
        key = book::BookContentCodec::KeyParts{bookId, detail.cryptoId, std::move(*keyText),
                                               record ? record->authorAccount
                                                      : m_state.Session().account};
    }
    std::string text;
    const auto decoded =
        book::BookContentCodec::Decode(std::move(reply->content), detail.compressed,
                                       detail.encryptPolicy, detail.cryptoId, key, text);
    if (decoded != book::BookContentCodec::DecodeError::None) {
        // Damaged content is returned but not shown here, and `bookXml` is left as it was.
        return core::ServiceResult::Failure(kDamagedContentText);
    }
    bookXml = std::move(text);
    return core::ServiceResult::Success();
}

// ---------------------------------------------------------------- review

core::ServiceResult
BookRequests::RequestMyBookReviewCommit(std::int64_t bookId, std::uint32_t version,
                                        std::uint32_t lastChapter,
                                        const std::vector<std::string>& chapterNames) {
    C2M_Req_Author_ReviewCommit request;
    request.header = m_caller.Header();
    request.bookId = bookId;
    request.version = version;
    request.lastChapter = lastChapter;
    // The chapter names are copied whole into the request, in the caller's order.
    request.chapterNames = chapterNames;
    return m_caller.Call<M2C_Resp_Author_ReviewCommit>(network::kMainServer, request).Result();
}

core::ServiceResult BookRequests::RequestMyBookReviewRemove(std::int64_t bookId,
                                                            std::uint32_t reviewValue) {
    C2M_Req_Author_ReviewRemove request;
    request.header = m_caller.Header();
    request.bookId = bookId;
    request.reviewValue = reviewValue;
    const core::ServiceResult removed =
        m_caller.Call<M2C_Resp_Author_ReviewRemove>(network::kMainServer, request).Result();
    if (removed) {
        // No longer waiting for review, whether or not the list refresh that
        // follows gets through: the publish button must not keep offering a
        // withdrawal.
        m_state.UpdateBook(bookId, [](BookInfo& book) {
            // Only a record in review state 1 is reset to 0; any other state is left as it is.
            if (book.reviewState == 1) {
                book.reviewState = 0;
            }
        });
    }
    return removed;
}

// ---------------------------------------------------------------- properties

core::ServiceResult BookRequests::SetBookProperty(std::int64_t bookId, const char* key,
                                                  const std::string& value,
                                                  const std::function<void(BookInfo&)>& apply) {
    // Existence is checked against the local list with its own text instead of TakeBook's, and
    // nothing is sent for an unknown id.
    if (!m_state.FindBook(bookId)) {
        m_state.ShowMessage(kNoPropertyRecordText, ServiceState::kErrorIcon);
        return core::ServiceResult::Failure(kNoPropertyRecordText);
    }
    C2M_Req_Author_SetBookProperty request;
    request.header = m_caller.Header();
    // The property travels as a one-key JSON object; the id in it is narrowed as described at
    // BookPropertyJson.
    request.property = BookPropertyJson(bookId, key, value);
    const auto reply = m_caller.Call<M2C_Resp_Author_SetBookProperty>(network::kMainServer, request,
                                                                      PropertyPolicy(true));
    if (!reply) {
        return reply.Result();
    }
    // The local record changes only after the server accepts; `apply` captures the value by
    // reference, which holds because it runs before the setter returns.
    m_state.UpdateBook(bookId, apply);
    return core::ServiceResult::Success();
}

core::ServiceResult BookRequests::SetMyBookName(std::int64_t bookId, const std::string& value) {
    return SetBookProperty(bookId, "name", value, [&value](BookInfo& book) { book.name = value; });
}

core::ServiceResult BookRequests::SetMyBookCover(std::int64_t bookId, const std::string& value) {
    return SetBookProperty(bookId, "cover", value,
                           [&value](BookInfo& book) { book.cover = value; });
}

core::ServiceResult BookRequests::SetMyBookDesc(std::int64_t bookId, const std::string& value) {
    return SetBookProperty(bookId, "desc", value,
                           [&value](BookInfo& book) { book.description = value; });
}

core::ServiceResult BookRequests::SetMyBookLabel(std::int64_t bookId, const std::string& value) {
    return SetBookProperty(bookId, "label", value,
                           [&value](BookInfo& book) { book.label = value; });
}

core::ServiceResult BookRequests::SetMyBookStyle(std::int64_t bookId, const std::string& value,
                                                 StyleKey key) {
    if (key == StyleKey::Style) {
        return SetBookProperty(bookId, "style", value,
                               [&value](BookInfo& book) { book.style = value; });
    }
    // For "type" the text is searched for digits: one containing '0' sets type 0, else one
    // containing '1' sets 1, else the type stays. "10" gives 0, "1" gives 1, "2" leaves it; the
    // server still receives the full text.
    return SetBookProperty(bookId, "type", value, [&value](BookInfo& book) {
        if (value.find('0') != std::string::npos) {
            book.type = 0;
        } else if (value.find('1') != std::string::npos) {
            book.type = 1;
        }
    });
}

core::ServiceResult BookRequests::SetMyBookAuthorPenName(std::int64_t bookId,
                                                         const std::string& penName) {
    core::ServiceResult failure;
    // The record is only checked for existence; after a successful change nothing in the local
    // record is updated.
    if (!TakeBook(bookId, failure)) {
        return failure;
    }
    C2M_Req_Author_NewPenName request;
    request.header = m_caller.Header();
    request.bookId = bookId;
    request.penName = penName;
    return m_caller
        .Call<M2C_Resp_Author_NewPenName>(network::kMainServer, request, PropertyPolicy(true))
        .Result();
}

} // namespace services
