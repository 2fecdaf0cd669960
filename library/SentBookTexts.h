#pragma once

#include <cstdint>
#include <list>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace library {

// What this editor has sent to the server for each book since it opened it:
// the digest of every text handed to a save request (newest last, the newest
// kept whole so that it can be sent again), the version its line of saves
// is at on the server, and whether a save's outcome is in doubt.
//
// An author's edits form one line of texts, each holding the ones before.
// When the server holds any text of that line, sending a newer one loses
// nothing; a text not on the line was written by someone else (another
// device) and must not be overwritten unseen. Saves name the known version
// rather than the book list's, so a list refreshed for another reason never
// adopts someone else's copy silently.
//
// Every member may be called from any thread.
class SentBookTexts {
public:
    // Digests kept per book; an older text found on the server after this
    // many newer sends counts as someone else's (the author is asked).
    static constexpr std::size_t kDigestsPerBook = 1024;
    // Books remembered at once (the least recently used goes).
    static constexpr std::size_t kBooks = 16;

    // Where a text found on the server stands on the book's line.
    enum class Match { Newest, Older, None };

    // A new line for the book: it was opened from the server's copy at
    // `version`, whose text is `text` (empty: none known yet).
    void StartLine(std::int64_t bookId, std::uint32_t version, std::string_view text = {});
    // A save request is about to send `xml`.
    void Record(std::int64_t bookId, std::string_view xml);
    // The server stored a save as `version`: the line is there now (a
    // version below the known one, a reply that arrived late, changes
    // nothing).
    void Stored(std::int64_t bookId, std::uint32_t version);
    // The version saves name as their base, when this editor knows it.
    std::optional<std::uint32_t> KnownVersion(std::int64_t bookId) const;
    // The server holds a text of the line at `version` (found by asking).
    void Adopt(std::int64_t bookId, std::uint32_t version);
    // The author chose to overwrite `text`, the server's copy at `version`:
    // it joins the line below the newest text.
    void AcceptOverwrite(std::int64_t bookId, std::uint32_t version, std::string_view text);

    // A save request failed: the server may or may not hold its text.
    void MarkInDoubt(std::int64_t bookId);
    bool InDoubt(std::int64_t bookId) const;
    void ClearDoubt(std::int64_t bookId);

    Match Find(std::int64_t bookId, std::string_view xml) const;
    // The newest text sent, or null.
    std::shared_ptr<const std::string> Newest(std::int64_t bookId) const;

private:
    struct Line {
        std::int64_t bookId = -1;
        std::optional<std::uint32_t> known;
        bool inDoubt = false;
        std::vector<std::string> digests; // oldest first
        std::shared_ptr<const std::string> newest;
    };
    // The book's line, made (and made the most recent) when missing.
    Line& Take(std::int64_t bookId);
    const Line* Peek(std::int64_t bookId) const;
    static void AddDigest(Line& line, std::string digest);

    mutable std::mutex m_mutex;
    std::list<Line> m_lines; // most recently used first
};

} // namespace library
