/*
 * Keeps one record per book in a list guarded by a single mutex, most recently used first and
 * capped at kBooks. Every public member takes the lock. Members that change a record reach it
 * through Take, which creates it if missing and moves it to the front; queries use Peek, which
 * changes nothing and keeps the order as it is. Each record holds MD5 hex digests of sent texts,
 * oldest first, so Find compares the last one for Newest and any other for Older. Record,
 * AcceptOverwrite and Find hash their text before locking.
 */
#include "library/SentBookTexts.h"

#include "support/core/Md5.h"

#include <algorithm>

namespace library {

// Linear search of at most kBooks records. splice moves the found node to the front without
// copying it, so references to it stay valid. A missing book on a full list first drops the last
// record, with its known version, doubt flag and digests. For example, with 16 books held, a 17th
// forgets the least recently used one.
SentBookTexts::Line& SentBookTexts::Take(std::int64_t bookId) {
    const auto found = std::find_if(m_lines.begin(), m_lines.end(),
                                    [bookId](const Line& line) { return line.bookId == bookId; });
    if (found != m_lines.end()) {
        m_lines.splice(m_lines.begin(), m_lines, found);
        return m_lines.front();
    }
    if (m_lines.size() >= kBooks) {
        m_lines.pop_back();
    }
    m_lines.push_front(Line{});
    m_lines.front().bookId = bookId;
    return m_lines.front();
}

// Does not reorder, so const queries leave the recency order as the changing members set it;
// returns null for a book never taken.
const SentBookTexts::Line* SentBookTexts::Peek(std::int64_t bookId) const {
    const auto found = std::find_if(m_lines.begin(), m_lines.end(),
                                    [bookId](const Line& line) { return line.bookId == bookId; });
    return found != m_lines.end() ? &*found : nullptr;
}

// Erasing first keeps each digest at most once and moves a repeated text to the newest place. For
// example, [a,b,c] plus a gives [b,c,a]. The cap then drops the oldest, so a record never holds
// more than kDigestsPerBook.
void SentBookTexts::AddDigest(Line& line, std::string digest) {
    std::erase(line.digests, digest);
    line.digests.push_back(std::move(digest));
    if (line.digests.size() > kDigestsPerBook) {
        line.digests.erase(line.digests.begin());
    }
}

// Resets everything from an earlier line of the same book. With an empty text the record has no
// digests, so Find answers None until the first Record.
void SentBookTexts::StartLine(std::int64_t bookId, std::uint32_t version, std::string_view text) {
    std::lock_guard lock(m_mutex);
    Line& line = Take(bookId);
    line.known = version;
    line.inDoubt = false;
    line.digests.clear();
    line.newest.reset();
    if (!text.empty()) {
        AddDigest(line, core::Md5Hex(text));
        line.newest = std::make_shared<const std::string>(text);
    }
}

void SentBookTexts::Record(std::int64_t bookId, std::string_view xml) {
    // The digest and the copy are made before the lock: a book of tens of MB
    // would otherwise hold every other thread's question up.
    std::string digest = core::Md5Hex(xml);
    auto copy = std::make_shared<const std::string>(xml);
    std::lock_guard lock(m_mutex);
    Line& line = Take(bookId);
    AddDigest(line, std::move(digest));
    // The newest text is replaced as a shared pointer, so a caller still holding an earlier one
    // from Newest keeps it alive.
    line.newest = std::move(copy);
}

// Only raises the version, or sets it when none is known. For example, with 7 known, Stored(5)
// keeps 7 and Stored(9) sets 9.
void SentBookTexts::Stored(std::int64_t bookId, std::uint32_t version) {
    std::lock_guard lock(m_mutex);
    Line& line = Take(bookId);
    if (!line.known || *line.known < version) {
        line.known = version;
    }
}

// An unknown book gives nothing and creates no record.
std::optional<std::uint32_t> SentBookTexts::KnownVersion(std::int64_t bookId) const {
    std::lock_guard lock(m_mutex);
    const Line* line = Peek(bookId);
    return line != nullptr ? line->known : std::nullopt;
}

// Unlike Stored, this sets the version even when it is lower than the known one.
void SentBookTexts::Adopt(std::int64_t bookId, std::uint32_t version) {
    std::lock_guard lock(m_mutex);
    Take(bookId).known = version;
}

void SentBookTexts::AcceptOverwrite(std::int64_t bookId, std::uint32_t version,
                                    std::string_view text) {
    std::string digest = core::Md5Hex(text);
    std::lock_guard lock(m_mutex);
    Line& line = Take(bookId);
    line.known = version;
    line.inDoubt = false;
    // The newest text is left as it is. For example, digests [x,n] with text t become [x,t,n];
    // with no digests they become just [t].
    std::erase(line.digests, digest);
    // Below the newest: finding it on the server again means the overwrite
    // has not happened yet, not that the server is up to date.
    line.digests.insert(line.digests.empty() ? line.digests.end() : line.digests.end() - 1,
                        std::move(digest));
    if (line.digests.size() > kDigestsPerBook) {
        line.digests.erase(line.digests.begin());
    }
}

// Creates the record if it is missing, so the flag survives until ClearDoubt, StartLine,
// AcceptOverwrite or eviction.
void SentBookTexts::MarkInDoubt(std::int64_t bookId) {
    std::lock_guard lock(m_mutex);
    Take(bookId).inDoubt = true;
}

// False for a book without a record.
bool SentBookTexts::InDoubt(std::int64_t bookId) const {
    std::lock_guard lock(m_mutex);
    const Line* line = Peek(bookId);
    return line != nullptr && line->inDoubt;
}

void SentBookTexts::ClearDoubt(std::int64_t bookId) {
    std::lock_guard lock(m_mutex);
    Take(bookId).inDoubt = false;
}

// For example, with digests [a,b,c], c gives Newest, a gives Older and d gives None; a book with
// no record or no digests always gives None.
SentBookTexts::Match SentBookTexts::Find(std::int64_t bookId, std::string_view xml) const {
    const std::string digest = core::Md5Hex(xml);
    std::lock_guard lock(m_mutex);
    const Line* line = Peek(bookId);
    if (line == nullptr || line->digests.empty()) {
        return Match::None;
    }
    if (line->digests.back() == digest) {
        return Match::Newest;
    }
    return std::find(line->digests.begin(), line->digests.end(), digest) != line->digests.end()
               ? Match::Older
               : Match::None;
}

// Null for an unknown book or one with no text recorded.
std::shared_ptr<const std::string> SentBookTexts::Newest(std::int64_t bookId) const {
    std::lock_guard lock(m_mutex);
    const Line* line = Peek(bookId);
    return line != nullptr ? line->newest : nullptr;
}

} // namespace library
