/*
 * Keeps each author's books in SQLite and answers both the editor's requests and the operator's
 * commands about them. A book lives in one `books` row holding its metadata and the newest saved
 * content. A submission for review copies that content into a `reviews` row, whose id the book
 * keeps in `review_value`. Passing the review, or publishing chapters directly, copies content
 * into the single `published` row per book that readers get. Most methods take the storage's main
 * connection and its lock; Save uses the separate content connection. Results are result codes for
 * the editor, and true or false with an error text for the operator.
 */
#include "platform/BookService.h"

#include "platform/ResultCodes.h"
#include "support/core/Utf8.h"

#include <algorithm>
#include <initializer_list>
#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

namespace platform {

namespace {

using Step = SqliteStatement::Step;

// True for an empty list; used so that every text field of a request is checked with one call
// before anything is stored.
bool AllUtf8(std::initializer_list<std::string_view> texts) {
    return std::all_of(texts.begin(), texts.end(),
                       [](std::string_view text) { return core::IsValidUtf8(text); });
}

// The column order here is the index order ReadRecord reads by, so a column added or moved here
// must move there too.
constexpr const char* kRecordColumns =
    "owner, author_name, author_text, id, name, type, extra_flag, cover, description, label, "
    "style, extra_number, version, published, counter1, counter2, counter3, counter4, "
    "last_published_chapter, review_state, last_submitted_chapter, review_value, update_time, "
    "crypto_id, encrypt_policy, extra_flag2, music, sign_state, extra_text, online_state";

// Fills a BookRecord from a row selected with kRecordColumns, by position: index 0 is owner, 3 is
// id, 14 to 17 are the four counters, 29 is online_state. Narrower fields are cast down from the
// stored 64-bit integers without range checks.
BookRecord ReadRecord(const SqliteStatement& row) {
    BookRecord r;
    r.authorAccount = row.Text(0);
    r.authorName = row.Text(1);
    r.authorText = row.Text(2);
    r.bookId = row.Int(3);
    r.name = row.Text(4);
    r.type = static_cast<std::uint8_t>(row.Int(5));
    r.extraFlag = static_cast<std::uint8_t>(row.Int(6));
    r.cover = row.Text(7);
    r.description = row.Text(8);
    r.label = row.Text(9);
    r.style = row.Text(10);
    r.extraNumber = static_cast<std::uint32_t>(row.Int(11));
    r.version = static_cast<std::uint32_t>(row.Int(12));
    r.published = static_cast<std::uint8_t>(row.Int(13));
    for (int i = 0; i < 4; ++i) {
        r.counters[i] = static_cast<std::uint32_t>(row.Int(14 + i));
    }
    r.lastPublishedChapter = static_cast<std::uint32_t>(row.Int(18));
    r.reviewState = static_cast<std::uint8_t>(row.Int(19));
    r.lastSubmittedChapter = static_cast<std::uint32_t>(row.Int(20));
    r.reviewValue = static_cast<std::uint32_t>(row.Int(21));
    r.updateTime = row.Int(22);
    r.cryptoId = row.Int(23);
    r.encryptPolicy = static_cast<std::uint8_t>(row.Int(24));
    r.extraFlag2 = static_cast<std::uint8_t>(row.Int(25));
    r.music = row.Text(26);
    r.signState = static_cast<std::uint16_t>(row.Int(27));
    r.extraText = row.Text(28);
    r.onlineState = static_cast<std::uint8_t>(row.Int(29));
    return r;
}

// Builds the record query with `where` appended as raw SQL text, so only fixed clauses are passed
// here and values go through bound parameters.
std::string Select(const char* where) {
    return std::string("SELECT ") + kRecordColumns + " FROM books WHERE " + where;
}

// Writes the chapter names as a JSON array of strings, for example {"One","Two"} becomes
// ["One","Two"]. An empty list gives "[]", the same text Remove writes when it clears a review.
std::string NamesJson(const std::vector<std::string>& names) {
    rapidjson::StringBuffer buffer;
    rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
    writer.StartArray();
    for (const auto& name : names) {
        writer.String(name.data(), static_cast<rapidjson::SizeType>(name.size()));
    }
    writer.EndArray();
    return buffer.GetString();
}

} // namespace

// Removed books are invisible here, so every caller that starts from GetRecord or OwnedRecord
// treats a removed book as missing.
std::optional<BookRecord> BookService::GetRecord(std::int64_t bookId) {
    auto& db = m_storage.Db();
    auto lock = db.Lock();
    auto select = db.Prepare(Select("id = ?1 AND removed = 0"));
    select.Bind(1, bookId);
    if (select.Next() != Step::Row) {
        return std::nullopt;
    }
    return ReadRecord(select);
}

// Missing, removed and foreign books all give null, so callers cannot tell the editor which of the
// three it was.
std::optional<BookRecord> BookService::OwnedRecord(const std::string& account,
                                                   std::int64_t bookId) {
    auto record = GetRecord(bookId);
    if (!record || record->authorAccount != account) {
        return std::nullopt;
    }
    return record;
}

// Ordered by id, which is the order the books were created in; an account with no books gets an
// empty list.
std::vector<BookRecord> BookService::ListBooks(const std::string& account) {
    std::vector<BookRecord> books;
    auto& db = m_storage.Db();
    auto lock = db.Lock();
    auto select = db.Prepare(Select("owner = ?1 AND removed = 0 ORDER BY id"));
    select.Bind(1, account);
    while (select.Next() == Step::Row) {
        books.push_back(ReadRecord(select));
    }
    return books;
}

// Every early return leaves the code at kNewBookFailed, so the editor gets one failure code for
// any refused field, a full shelf or a database error.
BookService::NewBookReply BookService::NewBook(const std::string& account,
                                               const NewBookRequest& request) {
    NewBookReply reply;
    reply.code = code::kNewBookFailed;
    // Byte limits, not character limits: a 64-byte name holds fewer characters when they take
    // several UTF-8 bytes. Type must be 0 or 1, and the name must not be empty.
    if (request.name.empty() || request.name.size() > 64 || request.cover.size() > 128 ||
        request.description.size() > 2048 || request.label.size() > 64 ||
        request.style.size() > 128 || request.type > 1 ||
        !AllUtf8(
            {request.name, request.cover, request.description, request.label, request.style})) {
        return reply;
    }
    auto& db = m_storage.Db();
    std::int64_t id = 0;
    {
        auto lock = db.Lock();
        SqliteTransaction transaction(db);
        auto count = db.Prepare("SELECT COUNT(*) FROM books WHERE owner = ?1 AND removed = 0");
        count.Bind(1, account);
        // Counted inside the transaction, so the count and the insert see the same set of books;
        // removed books do not count toward kMaxBooksPerAccount.
        if (count.Next() != Step::Row || count.Int(0) >= kMaxBooksPerAccount) {
            return reply;
        }
        std::string penName;
        auto pen = db.Prepare("SELECT pen_name FROM accounts WHERE account = ?1");
        pen.Bind(1, account);
        // An account with no pen name row leaves the author name empty; ReviewCommit later refuses
        // to submit such a book with kPenNameEmpty.
        if (pen.Next() == Step::Row) {
            penName = pen.Text(0);
        }
        const std::int64_t now = NowSeconds();
        auto insert = db.Prepare(
            "INSERT INTO books(owner, author_name, name, type, cover, description, label, style, "
            "update_time, created) VALUES(?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?9)");
        // Parameter 9 is used twice in the statement, so update_time and created get the same
        // moment.
        if (!insert.Bind(1, account)
                 .Bind(2, penName)
                 .Bind(3, request.name)
                 .Bind(4, request.type)
                 .Bind(5, request.cover)
                 .Bind(6, request.description)
                 .Bind(7, request.label)
                 .Bind(8, request.style)
                 .Bind(9, now)
                 .Run()) {
            return reply;
        }
        id = db.LastInsertId();
        if (!transaction.Commit()) {
            return reply;
        }
    }
    // The reply carries the record as stored, with the defaults the table fills in; if the read
    // back finds nothing, the code stays at failure although the row was committed.
    if (auto record = GetRecord(id)) {
        reply.record = *record;
        reply.code = code::kNewBookOk;
    }
    return reply;
}

// The reply always echoes the book id, so the editor can match a failure to the book it saved.
BookService::SaveReply BookService::Save(const std::string& account, const std::string& token,
                                         const SaveRequest& request) {
    SaveReply reply;
    reply.code = code::kSaveFailed;
    reply.bookId = request.bookId;
    // encryptPolicy and compressed must be 0 or 1; negative versions and crypto ids are refused
    // before the database is touched.
    if (request.content.size() > kMaxContentBytes || request.compressed > 1 ||
        (request.encryptPolicy != 0 && request.encryptPolicy != 1) || request.version < 0 ||
        request.cryptoId < 0) {
        return reply;
    }
    // The content connection: a large write holds neither the main
    // connection's lock nor readers up (BEGIN IMMEDIATE takes SQLite's write
    // lock, so the version check and the write see the same book).
    auto& db = m_storage.ContentDb();
    auto lock = db.Lock();
    SqliteTransaction transaction(db);
    auto select = db.Prepare("SELECT owner, version, previous_version, last_saver FROM books "
                             "WHERE id = ?1 AND removed = 0");
    select.Bind(1, request.bookId);
    // A book that is missing, removed or owned by another account gets the same failure.
    if (select.Next() != Step::Row || select.Text(0) != account) {
        return reply;
    }
    const std::int64_t current = select.Int(1);
    // The editor names the version it holds. A save from an older version
    // would overwrite work it never saw, so it is refused, with one
    // exception: every version after the one it names was written by this
    // same session (its own saves whose replies it never saw, queued while
    // the server or the link stalled), so it overwrites only its own work.
    // `previous_version` is where the last saver's run of saves began. The
    // saver is known by the hash of its token, as sessions are.
    const std::string saver = token.empty() ? std::string() : TokenHash(token);
    const bool sameSaver = !saver.empty() && select.Text(3) == saver;
    const std::int64_t runStart = select.Int(2);
    const bool ownRun = sameSaver && request.version >= runStart && request.version < current;
    if (request.version != current && !ownRun) {
        return reply;
    }
    // Zero means no key; any other id must be a key row of this same account.
    if (request.cryptoId != 0) {
        auto key = db.Prepare("SELECT 1 FROM crypto_keys WHERE id = ?1 AND account = ?2");
        key.Bind(1, request.cryptoId).Bind(2, account);
        if (key.Next() != Step::Row) {
            return reply;
        }
    }
    // Keeps the next version within the int32 the reply carries.
    if (current >= INT32_MAX) {
        return reply;
    }
    const std::int64_t next = current + 1;
    auto update = db.Prepare(
        "UPDATE books SET content = ?1, crypto_id = ?2, encrypt_policy = ?3, compressed = ?4, "
        "previous_version = ?9, version = ?5, last_saver = ?6, update_time = ?7 "
        "WHERE id = ?8");
    update.BindBlob(1, request.content.data(), request.content.size())
        .Bind(2, request.cryptoId)
        .Bind(3, request.encryptPolicy)
        .Bind(4, request.compressed)
        .Bind(5, next)
        .Bind(6, saver)
        .Bind(7, NowSeconds())
        .Bind(8, request.bookId)
        .Bind(9, sameSaver ? runStart : current);
    if (!update.Run() || !transaction.Commit()) {
        return reply;
    }
    reply.newVersion = static_cast<std::int32_t>(next);
    reply.code = code::kSaveOk;
    return reply;
}

// The editor's own copy, including content that is not published; only the owner gets it.
BookService::ContentReply BookService::GetAuthorBook(const std::string& account,
                                                     std::int64_t bookId, std::int32_t version) {
    ContentReply reply;
    reply.code = code::kGetBookFailed;
    auto& db = m_storage.Db();
    auto lock = db.Lock();
    auto select = db.Prepare("SELECT owner, version, crypto_id, encrypt_policy, compressed, "
                             "content FROM books WHERE id = ?1 AND removed = 0");
    select.Bind(1, bookId);
    // Only the newest version is kept; asking for a version the server has
    // never had is an error.
    if (select.Next() != Step::Row || select.Text(0) != account || version > select.Int(1)) {
        return reply;
    }
    reply.content.bookId = bookId;
    reply.content.version = static_cast<std::uint32_t>(select.Int(1));
    reply.content.cryptoId = select.Int(2);
    reply.content.encryptPolicy = static_cast<std::uint8_t>(select.Int(3));
    reply.content.compressed = static_cast<std::uint8_t>(select.Int(4));
    reply.content.bytes = select.Blob(5);
    reply.code = code::kGetBookOk;
    return reply;
}

// A published book or one waiting for review is refused with kCannotRemove, before any change, so
// the editor can tell that case from a failure.
std::uint16_t BookService::Remove(const std::string& account, std::int64_t bookId,
                                  std::uint32_t /*version*/) {
    const auto record = OwnedRecord(account, bookId);
    if (!record) {
        return code::kRemoveFailed;
    }
    if (record->published != 0 || record->reviewState == kPendingReview) {
        return code::kCannotRemove;
    }
    auto& db = m_storage.Db();
    auto lock = db.Lock();
    SqliteTransaction transaction(db);
    // The record stays (its id is never given again), its texts do not: the
    // author's copy and every copy kept for a review go with the removal, and
    // secure_delete overwrites the pages they held.
    auto update = db.Prepare("UPDATE books SET removed = 1, update_time = ?1, content = x'' "
                             "WHERE id = ?2 AND owner = ?3 AND removed = 0");
    // The removed = 0 test and Changes() == 1 refuse a second removal of the same book.
    if (!update.Bind(1, NowSeconds()).Bind(2, bookId).Bind(3, account).Run() || db.Changes() != 1) {
        return code::kRemoveFailed;
    }
    auto reviews = db.Prepare("UPDATE reviews SET content = x'', chapter_names = '[]' "
                              "WHERE book_id = ?1");
    if (!reviews.Bind(1, bookId).Run() || !transaction.Commit()) {
        return code::kRemoveFailed;
    }
    return code::kRemoveOk;
}

// The codes are checked in a fixed order: not owned, already waiting, no pen name, then the
// content and chapter checks.
std::uint16_t BookService::ReviewCommit(const std::string& account, std::int64_t bookId,
                                        std::uint32_t version, std::uint32_t lastChapter,
                                        const std::vector<std::string>& chapterNames) {
    auto& db = m_storage.Db();
    auto lock = db.Lock();
    SqliteTransaction transaction(db);
    auto select = db.Prepare("SELECT owner, version, crypto_id, encrypt_policy, compressed, "
                             "content, review_state, author_name FROM books "
                             "WHERE id = ?1 AND removed = 0");
    select.Bind(1, bookId);
    if (select.Next() != Step::Row || select.Text(0) != account) {
        return code::kReviewCommitFailed;
    }
    // Only one submission per book can wait at a time; a new one must wait until the review is
    // decided or withdrawn.
    if (select.Int(6) == kPendingReview) {
        return code::kUnderReview;
    }
    if (select.Text(7).empty()) {
        return code::kPenNameEmpty;
    }
    // The submission copies the book's stored content, not anything the request carries.
    const std::string content = select.Blob(5);
    // A submission names the version the author saw; a newer saved copy
    // contains it, a version the server never had does not.
    if (content.empty() || version > select.Int(1) || lastChapter > 100000 ||
        (!chapterNames.empty() && lastChapter >= chapterNames.size()) ||
        !std::all_of(chapterNames.begin(), chapterNames.end(),
                     [](const std::string& name) { return core::IsValidUtf8(name); })) {
        return code::kReviewCommitFailed;
    }
    const std::int64_t now = NowSeconds();
    auto insert =
        db.Prepare("INSERT INTO reviews(book_id, version, last_chapter, chapter_names, crypto_id, "
                   "encrypt_policy, compressed, content, state, created) "
                   "VALUES(?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, 1, ?9)");
    // The stored version, crypto id, policy and compression go into the review, not the version
    // the request named, so the review holds exactly the content it copies.
    insert.Bind(1, bookId)
        .Bind(2, select.Int(1))
        .Bind(3, static_cast<std::int64_t>(lastChapter))
        .Bind(4, NamesJson(chapterNames))
        .Bind(5, select.Int(2))
        .Bind(6, select.Int(3))
        .Bind(7, select.Int(4))
        .BindBlob(8, content.data(), content.size())
        .Bind(9, now);
    if (!insert.Run()) {
        return code::kReviewCommitFailed;
    }
    // The review's row id becomes the book's review_value, the key ReviewRemove matches and
    // PassReview and RejectReview decide on.
    const std::int64_t reviewId = db.LastInsertId();
    auto update = db.Prepare("UPDATE books SET review_state = 1, last_submitted_chapter = ?1, "
                             "review_value = ?2, update_time = ?3 WHERE id = ?4");
    if (!update.Bind(1, static_cast<std::int64_t>(lastChapter))
             .Bind(2, reviewId)
             .Bind(3, now)
             .Bind(4, bookId)
             .Run() ||
        !transaction.Commit()) {
        return code::kReviewCommitFailed;
    }
    return code::kReviewCommitOk;
}

// The editor must name the waiting submission by its review value, so a withdrawal meant for an
// older submission does not withdraw a newer one.
std::uint16_t BookService::ReviewRemove(const std::string& account, std::int64_t bookId,
                                        std::uint32_t reviewValue) {
    auto& db = m_storage.Db();
    auto lock = db.Lock();
    SqliteTransaction transaction(db);
    const auto record = OwnedRecord(account, bookId);
    if (!record || record->reviewState != kPendingReview || record->reviewValue != reviewValue) {
        return code::kReviewRemoveFailed;
    }
    // State 4 marks a withdrawal in both the review and the book, which takes the book out of
    // PendingReviews.
    auto review = db.Prepare("UPDATE reviews SET state = 4, decided = ?1 WHERE id = ?2");
    auto book = db.Prepare("UPDATE books SET review_state = 4, update_time = ?1 WHERE id = ?2");
    const std::int64_t now = NowSeconds();
    if (!review.Bind(1, now).Bind(2, static_cast<std::int64_t>(reviewValue)).Run() ||
        !book.Bind(1, now).Bind(2, bookId).Run() || !transaction.Commit()) {
        return code::kReviewRemoveFailed;
    }
    return code::kReviewRemoveOk;
}

// The property is a JSON object: "id" names the book and every other member sets one field, all in
// one transaction, so any refused member fails the whole request.
std::uint16_t BookService::SetProperty(const std::string& account, const std::string& property) {
    rapidjson::Document document;
    // Texts that are not UTF-8 are refused before anything is stored.
    document.Parse<rapidjson::kParseValidateEncodingFlag>(property.data(), property.size());
    // The id must be a JSON integer that fits 64 bits; a quoted or fractional id is refused.
    if (document.HasParseError() || !document.IsObject() || !document.HasMember("id") ||
        !document["id"].IsInt64()) {
        return code::kBookPropertyFailed;
    }
    const std::int64_t bookId = document["id"].GetInt64();
    if (!OwnedRecord(account, bookId)) {
        return code::kBookPropertyFailed;
    }
    auto& db = m_storage.Db();
    auto lock = db.Lock();
    SqliteTransaction transaction(db);
    bool changed = false;
    // Members are applied in the order the object lists them.
    for (const auto& member : document.GetObject()) {
        const std::string name(member.name.GetString(), member.name.GetStringLength());
        if (name == "id") {
            continue;
        }
        if (!member.value.IsString()) {
            return code::kBookPropertyFailed;
        }
        const std::string value(member.value.GetString(), member.value.GetStringLength());
        struct Column {
            const char* key;
            const char* sql;
            std::size_t limit;
        };
        // The key each table entry matches, the one statement it runs and its byte limit, the same
        // limits NewBook applies; "desc" writes the description column.
        static const Column kColumns[] = {
            {"name", "UPDATE books SET name = ?1 WHERE id = ?2", 64},
            {"cover", "UPDATE books SET cover = ?1 WHERE id = ?2", 128},
            {"desc", "UPDATE books SET description = ?1 WHERE id = ?2", 2048},
            {"label", "UPDATE books SET label = ?1 WHERE id = ?2", 64},
            {"style", "UPDATE books SET style = ?1 WHERE id = ?2", 128},
            {"music", "UPDATE books SET music = ?1 WHERE id = ?2", 64},
        };
        const Column* column = nullptr;
        for (const auto& c : kColumns) {
            if (name == c.key) {
                column = &c;
            }
        }
        // "type" has no table entry and is handled before the unknown-member check below.
        if (name == "type") {
            // The editor sends the type as text; "0" and "1" are the two kinds.
            const bool zero = value.find('0') != std::string::npos;
            const bool one = value.find('1') != std::string::npos;
            if (!zero && !one) {
                return code::kBookPropertyFailed;
            }
            auto update = db.Prepare("UPDATE books SET type = ?1 WHERE id = ?2");
            if (!update.Bind(1, zero ? 0 : 1).Bind(2, bookId).Run()) {
                return code::kBookPropertyFailed;
            }
        } else if (column == nullptr || value.size() > column->limit ||
                   (name == "name" && value.empty())) {
            return code::kBookPropertyFailed;
        } else {
            auto update = db.Prepare(column->sql);
            if (!update.Bind(1, value).Bind(2, bookId).Run()) {
                return code::kBookPropertyFailed;
            }
        }
        changed = true;
    }
    // An object carrying only "id" changes nothing and is reported as a failure; otherwise
    // update_time is set once for all the members.
    auto touch = db.Prepare("UPDATE books SET update_time = ?1 WHERE id = ?2");
    if (!changed || !touch.Bind(1, NowSeconds()).Bind(2, bookId).Run() || !transaction.Commit()) {
        return code::kBookPropertyFailed;
    }
    return code::kBookPropertyOk;
}

// Ownership is checked first, so a foreign book gets kBookPropertyFailed whatever the pen name is.
std::uint16_t BookService::NewPenName(const std::string& account, std::int64_t bookId,
                                      const std::string& penName) {
    if (!OwnedRecord(account, bookId)) {
        return code::kBookPropertyFailed;
    }
    if (penName.empty()) {
        return code::kPenNameEmpty;
    }
    // Texts that are too long or not UTF-8 share the taken code, as does any database failure
    // below.
    if (penName.size() > 64 || !core::IsValidUtf8(penName)) {
        return code::kPenNameTaken;
    }
    auto& db = m_storage.Db();
    auto lock = db.Lock();
    SqliteTransaction transaction(db);
    // A pen name belongs to one author; the same author may name it again.
    auto taken = db.Prepare("SELECT 1 FROM accounts WHERE pen_name = ?1 AND account <> ?2 "
                            "UNION SELECT 1 FROM books WHERE author_name = ?1 AND owner <> ?2");
    taken.Bind(1, penName).Bind(2, account);
    if (taken.Next() == Step::Row) {
        return code::kPenNameTaken;
    }
    // The account's pen name changes, but only this one book's author name; the author's other
    // books keep the name they had.
    auto author = db.Prepare("UPDATE accounts SET pen_name = ?1 WHERE account = ?2");
    auto book = db.Prepare("UPDATE books SET author_name = ?1, update_time = ?2 WHERE id = ?3");
    if (!author.Bind(1, penName).Bind(2, account).Run() ||
        !book.Bind(1, penName).Bind(2, NowSeconds()).Bind(3, bookId).Run() ||
        !transaction.Commit()) {
        return code::kPenNameTaken;
    }
    return code::kPenNameOk;
}

// A book without prices gets an empty list with the success code.
BookService::PriceListReply BookService::GetPriceList(const std::string& account,
                                                      std::int64_t bookId) {
    PriceListReply reply;
    reply.code = code::kPriceListFailed;
    reply.bookId = bookId;
    if (!OwnedRecord(account, bookId)) {
        return reply;
    }
    auto& db = m_storage.Db();
    auto lock = db.Lock();
    auto select =
        db.Prepare("SELECT chapter, price FROM chapter_prices WHERE book_id = ?1 ORDER BY chapter");
    select.Bind(1, bookId);
    while (select.Next() == Step::Row) {
        reply.prices.push_back(
            {static_cast<std::uint32_t>(select.Int(0)), static_cast<std::uint32_t>(select.Int(1))});
    }
    reply.code = code::kPriceListOk;
    return reply;
}

// The denial for unsigned works has its own code; the remaining refusals share the failure code.
std::uint16_t BookService::SetPrice(const std::string& account, std::int64_t bookId,
                                    std::uint32_t chapter, std::uint32_t price) {
    const auto record = OwnedRecord(account, bookId);
    if (!record) {
        return code::kSetPriceFailed;
    }
    // Prices belong to signed works, and only to chapters already online.
    if (record->signState != 1 && record->signState != 2) {
        return code::kSetPriceDenied;
    }
    // Chapters are numbered as the book's last published chapter is: with 12 published, chapters 0
    // to 12 can be priced.
    if (record->published == 0 || chapter > record->lastPublishedChapter) {
        return code::kSetPriceFailed;
    }
    auto& db = m_storage.Db();
    auto lock = db.Lock();
    // One price per book and chapter: setting it again replaces the old price.
    auto upsert =
        db.Prepare("INSERT INTO chapter_prices(book_id, chapter, price) VALUES(?1, ?2, ?3) "
                   "ON CONFLICT(book_id, chapter) DO UPDATE SET price = excluded.price");
    if (!upsert.Bind(1, bookId)
             .Bind(2, static_cast<std::int64_t>(chapter))
             .Bind(3, static_cast<std::int64_t>(price))
             .Run()) {
        return code::kSetPriceFailed;
    }
    return code::kSetPriceOk;
}

// A negative version takes whatever is published; any other must equal the published version
// exactly. The join hides the published copy of a removed book.
BookService::ContentReply BookService::GetPublished(std::int64_t bookId, std::int32_t version) {
    ContentReply reply;
    reply.code = code::kPublishedBookFailed;
    auto& db = m_storage.Db();
    auto lock = db.Lock();
    auto select = db.Prepare(
        "SELECT p.version, p.crypto_id, p.encrypt_policy, p.compressed, p.content FROM published p "
        "JOIN books b ON b.id = p.book_id WHERE p.book_id = ?1 AND b.removed = 0");
    select.Bind(1, bookId);
    if (select.Next() != Step::Row || (version >= 0 && version != select.Int(0))) {
        return reply;
    }
    reply.content.bookId = bookId;
    reply.content.version = static_cast<std::uint32_t>(select.Int(0));
    reply.content.cryptoId = select.Int(1);
    reply.content.encryptPolicy = static_cast<std::uint8_t>(select.Int(2));
    reply.content.compressed = static_cast<std::uint8_t>(select.Int(3));
    reply.content.bytes = select.Blob(4);
    reply.code = code::kPublishedBookOk;
    return reply;
}

// The record comes from books and the rest from published; a book that was never published gives
// null.
std::optional<BookService::PublishedDetail> BookService::GetPublishedDetail(std::int64_t bookId) {
    auto record = GetRecord(bookId);
    if (!record) {
        return std::nullopt;
    }
    auto& db = m_storage.Db();
    auto lock = db.Lock();
    auto select = db.Prepare("SELECT version, crypto_id, encrypt_policy, compressed, last_chapter "
                             "FROM published WHERE book_id = ?1");
    select.Bind(1, bookId);
    if (select.Next() != Step::Row) {
        return std::nullopt;
    }
    PublishedDetail detail;
    detail.record = *record;
    detail.version = static_cast<std::uint32_t>(select.Int(0));
    detail.cryptoId = select.Int(1);
    detail.encryptPolicy = static_cast<std::uint8_t>(select.Int(2));
    detail.compressed = static_cast<std::uint8_t>(select.Int(3));
    detail.lastChapter = static_cast<std::uint32_t>(select.Int(4));
    return detail;
}

// Both the review row and the book must say waiting, so a withdrawal or decision recorded on
// either side drops the entry. Ordered by review id, which is submission order.
std::vector<BookService::PendingReview> BookService::PendingReviews() {
    std::vector<PendingReview> pending;
    auto& db = m_storage.Db();
    auto lock = db.Lock();
    auto select = db.Prepare(
        "SELECT r.id, r.book_id, b.owner, b.name, r.last_chapter, r.chapter_names, r.created "
        "FROM reviews r JOIN books b ON b.id = r.book_id "
        "WHERE r.state = 1 AND b.review_state = 1 AND b.removed = 0 ORDER BY r.id");
    while (select.Next() == Step::Row) {
        pending.push_back({select.Int(0), select.Int(1), select.Text(2), select.Text(3),
                           static_cast<std::uint32_t>(select.Int(4)), select.Text(5),
                           select.Int(6)});
    }
    return pending;
}

// Operator command: the decision applies to the review that the book's review_value names.
bool BookService::PassReview(std::int64_t bookId, std::string& error) {
    auto& db = m_storage.Db();
    auto lock = db.Lock();
    SqliteTransaction transaction(db);
    const auto record = GetRecord(bookId);
    if (!record) {
        error = "no such book";
        return false;
    }
    if (record->reviewState != kPendingReview) {
        error = "the book is not waiting for review";
        return false;
    }
    const std::int64_t now = NowSeconds();
    auto review = db.Prepare("UPDATE reviews SET state = 2, decided = ?1 WHERE id = ?2");
    // The passed submission becomes what readers get.
    auto publish = db.Prepare(
        "INSERT INTO published(book_id, version, crypto_id, encrypt_policy, compressed, content, "
        "last_chapter, published_at) SELECT book_id, version, crypto_id, encrypt_policy, "
        "compressed, content, last_chapter, ?1 FROM reviews WHERE id = ?2 "
        "ON CONFLICT(book_id) DO UPDATE SET version = excluded.version, "
        "crypto_id = excluded.crypto_id, encrypt_policy = excluded.encrypt_policy, "
        "compressed = excluded.compressed, content = excluded.content, "
        "last_chapter = excluded.last_chapter, published_at = excluded.published_at");
    // The last published chapter comes from the chapter recorded at submission, which ReviewCommit
    // stored on the book.
    auto book = db.Prepare("UPDATE books SET review_state = 2, published = 1, "
                           "last_published_chapter = last_submitted_chapter, update_time = ?1 "
                           "WHERE id = ?2");
    const auto reviewId = static_cast<std::int64_t>(record->reviewValue);
    if (!review.Bind(1, now).Bind(2, reviewId).Run() ||
        !publish.Bind(1, now).Bind(2, reviewId).Run() || !book.Bind(1, now).Bind(2, bookId).Run() ||
        !transaction.Commit()) {
        error = "database error: " + db.LastError();
        return false;
    }
    return true;
}

// Only the review and the book change state; the book's content and any earlier published copy
// stay as they were.
bool BookService::RejectReview(std::int64_t bookId, const std::string& reason, std::string& error) {
    auto& db = m_storage.Db();
    auto lock = db.Lock();
    SqliteTransaction transaction(db);
    const auto record = GetRecord(bookId);
    if (!record) {
        error = "no such book";
        return false;
    }
    if (record->reviewState != kPendingReview) {
        error = "the book is not waiting for review";
        return false;
    }
    const std::int64_t now = NowSeconds();
    auto review =
        db.Prepare("UPDATE reviews SET state = 3, reason = ?1, decided = ?2 WHERE id = ?3");
    auto book = db.Prepare("UPDATE books SET review_state = 3, update_time = ?1 WHERE id = ?2");
    if (!review.Bind(1, reason)
             .Bind(2, now)
             .Bind(3, static_cast<std::int64_t>(record->reviewValue))
             .Run() ||
        !book.Bind(1, now).Bind(2, bookId).Run() || !transaction.Commit()) {
        error = "database error: " + db.LastError();
        return false;
    }
    return true;
}

// Puts a book that passed a review online. With no chapter named, the last passed chapter stays; a
// chapter named can only be the same or lower, and both the book and its published copy get it.
bool BookService::Publish(std::int64_t bookId, std::optional<std::uint32_t> lastChapter,
                          std::string& error) {
    auto& db = m_storage.Db();
    auto lock = db.Lock();
    SqliteTransaction transaction(db);
    const auto record = GetRecord(bookId);
    if (!record) {
        error = "no such book";
        return false;
    }
    if (record->published == 0) {
        error = "the book has no passed review to publish";
        return false;
    }
    std::uint32_t chapter = record->lastPublishedChapter;
    if (lastChapter) {
        if (*lastChapter > record->lastPublishedChapter) {
            error = "only chapters that passed review can go online";
            return false;
        }
        chapter = *lastChapter;
    }
    const std::int64_t now = NowSeconds();
    auto book = db.Prepare("UPDATE books SET online_state = 1, last_published_chapter = ?1, "
                           "update_time = ?2 WHERE id = ?3");
    auto copy = db.Prepare("UPDATE published SET last_chapter = ?1 WHERE book_id = ?2");
    if (!book.Bind(1, static_cast<std::int64_t>(chapter)).Bind(2, now).Bind(3, bookId).Run() ||
        !copy.Bind(1, static_cast<std::int64_t>(chapter)).Bind(2, bookId).Run() ||
        !transaction.Commit()) {
        error = "database error: " + db.LastError();
        return false;
    }
    return true;
}

// Publishes the book's current saved content straight into the published row without a review,
// with lastChapter as given; only a book waiting for review or with empty content is refused.
bool BookService::PublishChapters(std::int64_t bookId, std::uint32_t lastChapter,
                                  std::string& error) {
    auto& db = m_storage.Db();
    auto lock = db.Lock();
    SqliteTransaction transaction(db);
    const auto record = GetRecord(bookId);
    if (!record) {
        error = "no such book";
        return false;
    }
    if (record->reviewState == kPendingReview) {
        error = "the book is waiting for review";
        return false;
    }
    // Reads the content through the same connection, to check there is something to copy before
    // the insert copies it.
    const auto content = GetStoredContent(bookId);
    if (!content || content->bytes.empty()) {
        error = "the book has no content to publish";
        return false;
    }
    const std::int64_t now = NowSeconds();
    auto publish = db.Prepare(
        "INSERT INTO published(book_id, version, crypto_id, encrypt_policy, compressed, content, "
        "last_chapter, published_at) SELECT id, version, crypto_id, encrypt_policy, compressed, "
        "content, ?1, ?2 FROM books WHERE id = ?3 "
        "ON CONFLICT(book_id) DO UPDATE SET version = excluded.version, "
        "crypto_id = excluded.crypto_id, encrypt_policy = excluded.encrypt_policy, "
        "compressed = excluded.compressed, content = excluded.content, "
        "last_chapter = excluded.last_chapter, published_at = excluded.published_at");
    auto book = db.Prepare("UPDATE books SET published = 1, online_state = 1, "
                           "last_published_chapter = ?1, update_time = ?2 WHERE id = ?3");
    const auto chapter = static_cast<std::int64_t>(lastChapter);
    if (!publish.Bind(1, chapter).Bind(2, now).Bind(3, bookId).Run() ||
        !book.Bind(1, chapter).Bind(2, now).Bind(3, bookId).Run() || !transaction.Commit()) {
        error = "database error: " + db.LastError();
        return false;
    }
    return true;
}

// Only an online book can go offline, and it goes to state 2.
bool BookService::TakeOffline(std::int64_t bookId, std::string& error) {
    auto& db = m_storage.Db();
    auto lock = db.Lock();
    const auto record = GetRecord(bookId);
    if (!record) {
        error = "no such book";
        return false;
    }
    if (record->onlineState != kOnline) {
        error = "the book is not online";
        return false;
    }
    auto book = db.Prepare("UPDATE books SET online_state = 2, update_time = ?1 WHERE id = ?2");
    if (!book.Bind(1, NowSeconds()).Bind(2, bookId).Run()) {
        error = "database error: " + db.LastError();
        return false;
    }
    return true;
}

// Any state value is stored as given; only a missing book is refused.
bool BookService::SetSignState(std::int64_t bookId, std::uint16_t state, std::string& error) {
    auto& db = m_storage.Db();
    auto lock = db.Lock();
    if (!GetRecord(bookId)) {
        error = "no such book";
        return false;
    }
    auto book = db.Prepare("UPDATE books SET sign_state = ?1, update_time = ?2 WHERE id = ?3");
    if (!book.Bind(1, state).Bind(2, NowSeconds()).Bind(3, bookId).Run()) {
        error = "database error: " + db.LastError();
        return false;
    }
    return true;
}

// Online states are limited to 0, 1 and 2, checked before the database is touched.
bool BookService::SetOnlineState(std::int64_t bookId, std::uint8_t state, std::string& error) {
    if (state > 2) {
        error = "state must be 0, 1 or 2";
        return false;
    }
    auto& db = m_storage.Db();
    auto lock = db.Lock();
    if (!GetRecord(bookId)) {
        error = "no such book";
        return false;
    }
    auto book = db.Prepare("UPDATE books SET online_state = ?1, update_time = ?2 WHERE id = ?3");
    if (!book.Bind(1, state).Bind(2, NowSeconds()).Bind(3, bookId).Run()) {
        error = "database error: " + db.LastError();
        return false;
    }
    return true;
}

// The operator's view of the saved content, without the owner check GetAuthorBook makes.
std::optional<BookContent> BookService::GetStoredContent(std::int64_t bookId) {
    auto& db = m_storage.Db();
    auto lock = db.Lock();
    auto select = db.Prepare("SELECT version, crypto_id, encrypt_policy, compressed, content "
                             "FROM books WHERE id = ?1 AND removed = 0");
    select.Bind(1, bookId);
    if (select.Next() != Step::Row) {
        return std::nullopt;
    }
    BookContent content;
    content.bookId = bookId;
    content.version = static_cast<std::uint32_t>(select.Int(0));
    content.cryptoId = select.Int(1);
    content.encryptPolicy = static_cast<std::uint8_t>(select.Int(2));
    content.compressed = static_cast<std::uint8_t>(select.Int(3));
    content.bytes = select.Blob(4);
    return content;
}

// Replaces the saved content with the same limits Save applies, but leaves the version, last saver
// and update time as they were.
bool BookService::SetStoredContent(const BookContent& content, std::string& error) {
    if (content.bytes.size() > kMaxContentBytes || content.compressed > 1 ||
        content.encryptPolicy > 1 || content.cryptoId < 0) {
        error = "content not acceptable";
        return false;
    }
    auto& db = m_storage.Db();
    auto lock = db.Lock();
    auto update = db.Prepare("UPDATE books SET content = ?1, crypto_id = ?2, encrypt_policy = ?3, "
                             "compressed = ?4 WHERE id = ?5 AND removed = 0");
    update.BindBlob(1, content.bytes.data(), content.bytes.size())
        .Bind(2, content.cryptoId)
        .Bind(3, content.encryptPolicy)
        .Bind(4, content.compressed)
        .Bind(5, content.bookId);
    // No changed row means the book is missing or removed, reported as no such book.
    if (!update.Run() || db.Changes() != 1) {
        error = "no such book";
        return false;
    }
    return true;
}

} // namespace platform
