/*
 * Keeps undo snapshots of the book text as lists of shared pieces. Share cuts a text at line ends
 * chosen by hashing each line alone, then reuses any piece of the previous snapshot with equal
 * bytes, found through a fingerprint multimap. Push and Reset build the last snapshot through
 * Share, so each snapshot shares only with the one saved before it; Join rebuilds text, and
 * NewestDifference and StoredBytes tell pieces apart by pointer identity.
 */
#include "editor/UndoHistory.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <unordered_map>
#include <unordered_set>

namespace editor {

namespace {

// Pieces end at a line end once they hold this much, where the line allows;
// a text without line ends is cut every kMaxPiece bytes.
constexpr std::size_t kMinPiece = 2048;
constexpr std::size_t kMaxPiece = 64 * 1024;
// One line in this many may end a piece.
constexpr std::uint64_t kCutOneIn = 16;

// Scrambles all 64 bits so that every input bit reaches the low bits that the modulo in
// MayCutAfter reads.
std::uint64_t Mix(std::uint64_t value) {
    value ^= value >> 33;
    value *= 0xff51afd7ed558ccdULL;
    value ^= value >> 33;
    value *= 0xc4ceb53fe1a85ec9ULL;
    value ^= value >> 33;
    return value;
}

// Copies at most 8 bytes into a zeroed value, so a shorter tail reads as zero-padded, in the
// machine's byte order.
std::uint64_t Load8(const char* bytes, std::size_t count) {
    std::uint64_t value = 0;
    std::memcpy(&value, bytes, std::min<std::size_t>(count, 8));
    return value;
}

// Whether a piece may end after this line. It depends on the line alone (its
// length, start and end: in a book's text the start holds the item's index),
// so an edit shifts no cut outside the lines it touches and the piece after.
bool MayCutAfter(std::string_view line) {
    const std::size_t size = line.size();
    std::uint64_t value = Mix(size);
    value = Mix(value ^ Load8(line.data(), size));
    if (size > 8) {
        // Lines over 8 bytes also mix in 8 bytes from offset 16 (or from the end when shorter) and
        // the last 8 bytes.
        value = Mix(value ^ Load8(line.data() + std::min<std::size_t>(size - 8, 16), 8));
        value = Mix(value ^ Load8(line.data() + size - 8, 8));
    }
    // About one line in kCutOneIn (16) qualifies as a cut point.
    return value % kCutOneIn == 0;
}

// A cheap fingerprint to find a candidate equal piece; equality is always
// checked on the bytes.
std::uint64_t Fingerprint(std::string_view piece) {
    const std::size_t size = piece.size();
    std::uint64_t value = Mix(size);
    if (size == 0) {
        return value;
    }
    // Samples 8 bytes at four offsets; near the end Load8 reads only the bytes that remain.
    for (std::size_t at : {std::size_t{0}, size / 4, size / 2, 3 * size / 4}) {
        value = Mix(value ^ Load8(piece.data() + at, size - at));
    }
    return Mix(value ^ Load8(piece.data() + (size > 8 ? size - 8 : 0), 8));
}

// Where the piece starting at `start` ends.
std::size_t PieceEnd(std::string_view text, std::size_t start) {
    const std::size_t size = text.size();
    // A piece never grows past kMaxPiece bytes, even mid-line.
    const std::size_t limit = std::min(size, start + kMaxPiece);
    std::size_t lineStart = start;
    while (lineStart < limit) {
        const void* found = std::memchr(text.data() + lineStart, '\n', limit - lineStart);
        if (found == nullptr) {
            // No line end before the limit: the piece is cut there, possibly inside a line, which
            // NewestDifference later detects.
            return limit;
        }
        const std::size_t lineEnd =
            static_cast<std::size_t>(static_cast<const char*>(found) - text.data()) + 1;
        // Length counts from the piece start through the line end; a chosen line ending 1500 bytes
        // in is passed over because it is under kMinPiece.
        if (lineEnd - start >= kMinPiece &&
            MayCutAfter(text.substr(lineStart, lineEnd - lineStart))) {
            return lineEnd;
        }
        lineStart = lineEnd;
    }
    return limit;
}

} // namespace

UndoHistory::UndoHistory() = default;
UndoHistory::~UndoHistory() = default;

UndoHistory::Snapshot UndoHistory::Share(std::string_view text, const Snapshot& previous) {
    // A multimap because different pieces can share a fingerprint.
    std::unordered_multimap<std::uint64_t, const Piece*> known;
    known.reserve(previous.pieces.size());
    for (const Piece& piece : previous.pieces) {
        known.emplace(Fingerprint(*piece), &piece);
    }
    Snapshot result;
    result.size = text.size();
    result.pieces.reserve(text.size() / kMinPiece + 1);
    for (std::size_t start = 0; start < text.size();) {
        const std::size_t end = PieceEnd(text, start);
        const std::string_view bytes = text.substr(start, end - start);
        const Piece* same = nullptr;
        const auto [first, last] = known.equal_range(Fingerprint(bytes));
        for (auto it = first; it != last && same == nullptr; ++it) {
            // The fingerprint only narrows the search; sharing needs equal bytes.
            if (**it->second == bytes) {
                same = it->second;
            }
        }
        // Sharing copies the pointer, so equal bytes are held once across snapshots.
        result.pieces.push_back(same != nullptr ? *same
                                                : std::make_shared<const std::string>(bytes));
        start = end;
    }
    return result;
}

std::string UndoHistory::Join(const Snapshot& snapshot) {
    std::string text;
    text.reserve(snapshot.size);
    for (const Piece& piece : snapshot.pieces) {
        text += *piece;
    }
    return text;
}

void UndoHistory::Reset(std::string_view lastSnapshot) {
    m_stack.clear();
    // Nothing to share with, so every piece is new.
    m_last = Share(lastSnapshot, {});
}

void UndoHistory::Push(std::string_view current) {
    Snapshot next = Share(current, m_last);
    m_stack.push_back(std::move(m_last));
    m_last = std::move(next);
    // Dropping the oldest snapshots frees only pieces that no remaining snapshot still points to.
    while (m_stack.size() > kLimit) {
        m_stack.pop_front();
    }
}

std::string UndoHistory::Newest() const {
    // The caller must check Empty first.
    return Join(m_stack.back());
}

bool UndoHistory::NewestDifference(std::vector<std::string_view>& newestLines,
                                   std::vector<std::string_view>& lastLines) const {
    if (m_stack.empty()) {
        return false;
    }
    auto piecesOf = [](const Snapshot& snapshot) {
        std::unordered_set<const std::string*> pieces;
        pieces.reserve(snapshot.pieces.size());
        for (const Piece& piece : snapshot.pieces) {
            pieces.insert(piece.get());
        }
        return pieces;
    };
    auto linesOfUnshared = [](const Snapshot& snapshot,
                              const std::unordered_set<const std::string*>& other,
                              std::vector<std::string_view>& lines) {
        // Tracks whether the previous piece ended a line, so an unshared piece counts only when it
        // starts at a line start and ends with a line end.
        bool afterLineEnd = true;
        for (const Piece& piece : snapshot.pieces) {
            const bool endsLine = !piece->empty() && piece->back() == '\n';
            if (!other.contains(piece.get())) {
                if (!afterLineEnd || !endsLine) {
                    return false;
                }
                const std::string_view text(*piece);
                // The piece ends with a line end, so every find succeeds and each line is pushed
                // without its line end.
                for (std::size_t start = 0; start < text.size();) {
                    const std::size_t end = text.find('\n', start);
                    lines.push_back(text.substr(start, end - start));
                    start = end + 1;
                }
            }
            afterLineEnd = endsLine;
        }
        return true;
    };
    const Snapshot& newest = m_stack.back();
    // Shared means the same pointer, so a piece with equal bytes but stored separately is reported
    // as differing.
    return linesOfUnshared(newest, piecesOf(m_last), newestLines) &&
           linesOfUnshared(m_last, piecesOf(newest), lastLines);
}

void UndoHistory::PopNewest() {
    // The old last snapshot is discarded; the stack must not be empty.
    m_last = std::move(m_stack.back());
    m_stack.pop_back();
}

std::string UndoHistory::LastSnapshot() const {
    return Join(m_last);
}

std::size_t UndoHistory::StoredBytes() const {
    std::unordered_set<const std::string*> counted;
    std::size_t bytes = 0;
    auto add = [&](const Snapshot& snapshot) {
        // Each snapshot's pointer list is counted, but each distinct piece only once, through the
        // set of pointers already seen.
        bytes += snapshot.pieces.capacity() * sizeof(Piece);
        for (const Piece& piece : snapshot.pieces) {
            if (counted.insert(piece.get()).second) {
                bytes += piece->capacity();
            }
        }
    };
    add(m_last);
    for (const Snapshot& snapshot : m_stack) {
        add(snapshot);
    }
    return bytes;
}

} // namespace editor
