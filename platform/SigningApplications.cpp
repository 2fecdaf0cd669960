/*
 * Turns applications that authors write into their books into rows of sign_applications.
 * OnBookSaved reads back the stored copy through AuthorCopyXml, which asks KeyService for the
 * author's key when the copy is enciphered. It parses the copy's extension info and, in one
 * transaction, records the application and moves the book to sign state 3. List joins the rows
 * with their books, and SetSignState records the decision together with the new state. Both
 * writers hold the database lock and a transaction, so a save and a decision never interleave.
 */
#include "platform/SigningApplications.h"

#include "book/BookContentCodec.h"
#include "book/BookXml.h"
#include "book/JsonValues.h"
#include "support/core/Utf8.h"

#include <algorithm>

namespace platform {

namespace {

using Step = SqliteStatement::Step;

// A missing key reads as an empty string, which IsQq then rejects.
std::string Value(const book::JsonValues& values, const char* key) {
    const auto it = values.find(key);
    return it == values.end() ? std::string() : it->second;
}

bool IsQq(const std::string& text) {
    // Example: "12345" passes; "", "12a45" or 21 digits fail.
    return !text.empty() && text.size() <= SigningApplications::kMaxQqDigits &&
           std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Sign states in which a book cannot apply: signed (1, 2), awaiting
// signing (3), past the first check (4).
bool MayApply(std::uint16_t state) {
    // For example, 0 and 5 may apply; 1 through 4 may not.
    return state < 1 || state > 4;
}

} // namespace

std::optional<std::string> SigningApplications::AuthorCopyXml(std::int64_t bookId) {
    const std::optional<BookRecord> record = m_books.GetRecord(bookId);
    // Content is fetched only when the book record exists, as the record's author is needed to
    // look up the key.
    const std::optional<BookContent> content =
        record ? m_books.GetStoredContent(bookId) : std::nullopt;
    if (!content || content->bytes.empty()) {
        return std::nullopt;
    }
    std::optional<book::BookContentCodec::KeyParts> key;
    // A key is passed only when KeyService returns the same crypto id. Otherwise key stays empty
    // and Decode decides whether the copy can be read without it.
    if (content->cryptoId > 0) {
        const KeyService::KeyReply found = m_keys.GetKey(record->authorAccount, content->cryptoId);
        if (found.cryptoId == content->cryptoId) {
            key = book::BookContentCodec::KeyParts{bookId, content->cryptoId, found.key,
                                                   record->authorAccount};
        }
    }
    core::Buffer bytes(content->bytes.data(), content->bytes.size());
    std::string text;
    if (book::BookContentCodec::Decode(std::move(bytes), content->compressed,
                                       content->encryptPolicy, content->cryptoId, key,
                                       text) != book::BookContentCodec::DecodeError::None) {
        return std::nullopt;
    }
    return text;
}

bool SigningApplications::OnBookSaved(std::int64_t bookId) {
    const std::optional<BookRecord> record = m_books.GetRecord(bookId);
    if (!record || !MayApply(record->signState)) {
        return false;
    }
    // Loading the whole book is the costly part: a copy whose text never
    // names the application's keys is not loaded.
    const std::optional<std::string> xml = AuthorCopyXml(bookId);
    // A plain substring test. A copy that passes is then parsed properly below.
    if (!xml || xml->find("signstate") == std::string::npos ||
        xml->find("qq") == std::string::npos) {
        return false;
    }
    const std::unique_ptr<book::CBook> copy = book::BookFromXml(*xml);
    book::JsonValues info;
    if (copy == nullptr || !book::ParseJsonValues(copy->GetExtendInfo(), info)) {
        return false;
    }
    const std::string qq = Value(info, "qq");
    const std::string outline = Value(info, "sign");
    // Only a "signstate" of exactly "3" counts, and the outline must be valid UTF-8 before it is
    // stored.
    if (Value(info, "signstate") != "3" || !IsQq(qq) || !core::IsValidUtf8(outline)) {
        return false;
    }
    auto& db = m_storage.Db();
    auto lock = db.Lock();
    SqliteTransaction transaction(db);
    auto earlier =
        db.Prepare("SELECT qq, outline, decided FROM sign_applications WHERE book_id = ?1");
    earlier.Bind(1, bookId);
    // A decided row with the same QQ number and outline is the settled application the open book
    // still carries. An undecided row, or a changed QQ number or outline, is recorded anew.
    if (earlier.Next() == Step::Row && earlier.Int(2) != 0 && earlier.Text(0) == qq &&
        earlier.Text(1) == outline) {
        return false;
    }
    // Assigning an empty statement finalizes the SELECT before the writes run.
    earlier = SqliteStatement();
    auto upsert =
        db.Prepare("INSERT INTO sign_applications(book_id, qq, outline, applied, decided) "
                   "VALUES(?1, ?2, ?3, ?4, 0) ON CONFLICT(book_id) DO UPDATE SET qq = excluded.qq, "
                   "outline = excluded.outline, applied = excluded.applied, decided = 0");
    auto book = db.Prepare("UPDATE books SET sign_state = 3, update_time = ?1 "
                           "WHERE id = ?2 AND (sign_state < 1 OR sign_state > 4)");
    const std::int64_t now = NowSeconds();
    // The UPDATE repeats the MayApply test. If Changes() is not 1 (the state moved meanwhile, or
    // the book is gone), the call returns false and the transaction's destructor rolls back the
    // upsert too.
    if (!upsert.Bind(1, bookId).Bind(2, qq).Bind(3, outline).Bind(4, now).Run() ||
        !book.Bind(1, now).Bind(2, bookId).Run() || db.Changes() != 1) {
        return false;
    }
    return transaction.Commit();
}

std::vector<SigningApplications::Application> SigningApplications::List() {
    std::vector<Application> list;
    auto& db = m_storage.Db();
    auto lock = db.Lock();
    // Removed books are left out. Ordering by applied time puts the newest last, with ties broken
    // by book id.
    auto select = db.Prepare(
        "SELECT a.book_id, b.owner, b.name, a.qq, a.outline, a.applied, a.decided, b.sign_state "
        "FROM sign_applications a JOIN books b ON b.id = a.book_id WHERE b.removed = 0 "
        "ORDER BY a.applied, a.book_id");
    while (select.Next() == Step::Row) {
        Application a;
        a.bookId = select.Int(0);
        a.owner = select.Text(1);
        a.name = select.Text(2);
        a.qq = select.Text(3);
        book::JsonValues outline;
        // An outline that does not parse leaves person, history and synopsis empty.
        if (book::ParseJsonValues(select.Text(4), outline)) {
            a.person = Value(outline, "person");
            a.history = Value(outline, "history");
            a.synopsis = Value(outline, "synopsis");
        }
        a.applied = select.Int(5);
        a.decided = select.Int(6) != 0;
        a.signState = static_cast<std::uint16_t>(select.Int(7));
        list.push_back(std::move(a));
    }
    return list;
}

bool SigningApplications::SetSignState(std::int64_t bookId, std::uint16_t state,
                                       std::string& error) {
    // The book's state and the application's decision change together: a
    // save arriving between the two would record the application again and
    // set the state back to 3, and the editors' decision would be lost.
    auto& db = m_storage.Db();
    auto lock = db.Lock();
    SqliteTransaction transaction(db);
    // On failure the book service's error is kept, and the transaction's destructor rolls back.
    if (!m_books.SetSignState(bookId, state, error)) {
        return false;
    }
    auto decided = db.Prepare("UPDATE sign_applications SET decided = 1 WHERE book_id = ?1");
    if (!decided.Bind(1, bookId).Run() || !transaction.Commit()) {
        error = "database error: " + db.LastError();
        return false;
    }
    return true;
}

} // namespace platform
