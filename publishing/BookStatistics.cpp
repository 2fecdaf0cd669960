/*
 * Counts the story characters, branches, options, chapter ends, story-line ends and story waits of
 * a book. Compute first groups item positions by chapter, then walks the chapters in order. For
 * each chapter it sums every item's text (plus the texts of a kind 1 wait) and action into one
 * record, and adds that record to the totals. FindChapter, Chapters, StoryLineEnds and Totals read
 * what the last Compute left.
 */
#include "publishing/BookStatistics.h"

#include "editor/WaitSettings.h"

namespace publishing {

namespace {

// Punctuation and blanks that never count as characters.
bool IsLeftOut(char32_t c) {
    switch (c) {
    case U'!':
    case U'\uFF01':
    case U',':
    case U'.':
    case U'?':
    case U';':
    case U':':
    case U'\'':
    case U'"':
    case U'\uFF0C':
    case U'\u3002':
    case U'\uFF1F':
    case U'\uFF1A':
    case U'\uFF1B':
    case U'\u201C':
    case U'\u201D':
    case U'\u2018':
    case U'\u2019':
    case U'\t':
    case U'\r':
    case U'\n':
    case U' ':
    // The ideographic space indents paragraphs; like the other blanks it
    // is not part of the story's text.
    case U'\u3000':
        return true;
    default:
        return false;
    }
}

} // namespace

int BookStatistics::CountCharacters(std::string_view text) {
    int count = 0;
    std::size_t i = 0;
    while (i < text.size()) {
        const auto lead = static_cast<unsigned char>(text[i]);
        // A lead of 0xF0 and up means four bytes, 0xE0 three, 0xC0 two, and anything lower one.
        const std::size_t length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
        if (length == 4) {
            count += 2; // a surrogate pair in UTF-16, never punctuation
        } else {
            // The lead keeps its payload bits and each continuation byte adds six. For U+FF0C (EF
            // BC 8C), 0xEF & 0x0F = 0xF, then 0x3FC, then 0xFF0C, which IsLeftOut matches.
            char32_t c = length == 1 ? lead : lead & (length == 2 ? 0x1F : 0x0F);
            // A sequence cut off at the end of the text stops at its last byte; i then passes the
            // end, so the outer loop ends.
            for (std::size_t k = 1; k < length && i + k < text.size(); ++k) {
                c = (c << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3F);
            }
            count += IsLeftOut(c) ? 0 : 1;
        }
        i += length;
    }
    return count;
}

void BookStatistics::Compute(const book::CBook& book) {
    m_itemsByChapter.clear();
    m_chapters.clear();
    m_storyLineEnds.clear();
    m_totals = {};
    for (int n = 0; n < book.GetItemCount(); ++n) {
        if (const book::BookItem* item = book.GetItemAt(n)) {
            // Positions are pushed in rising order, so each chapter's items keep book order.
            m_itemsByChapter[item->Chapter()].push_back(n);
        }
    }
    // Only chapters 0 to GetChapterCount() - 1 are walked, so items grouped under any other
    // chapter number enter no count.
    for (int chapter = 0; chapter < book.GetChapterCount(); ++chapter) {
        const auto found = m_itemsByChapter.find(chapter);
        // A chapter without items gets no record, so FindChapter returns none for it.
        if (found == m_itemsByChapter.end()) {
            continue;
        }
        ChapterStats stats;
        stats.chapter = chapter;
        for (int position : found->second) {
            const book::BookItem* item = book.GetItemAt(position);
            int characters = CountCharacters(item->Context());
            const editor::WaitSettings wait = editor::ParseWaitSettings(item->Extend());
            if (wait.kind == 1) {
                characters += CountCharacters(wait.text) + CountCharacters(wait.finishText);
                ++stats.storyWaits;
            }
            stats.characters += characters;
            switch (item->Action()) {
            case book::kActionSelect:
                if (const int options = book.GetSelectCount(item); options > 0) {
                    ++stats.branches;
                    stats.options += options;
                }
                break;
            case book::kActionBranchEnd:
                ++stats.storyLineEnds;
                // Item indices of story-line ends are gathered across chapters in the order they
                // are met.
                m_storyLineEnds.push_back(item->Index());
                break;
            case book::kActionContinue:
                ++stats.chapterEnds;
                break;
            default:
                break;
            }
        }
        m_chapters.push_back(stats);
        m_totals.characters += stats.characters;
        m_totals.branches += stats.branches;
        m_totals.options += stats.options;
        m_totals.chapterEnds += stats.chapterEnds;
        m_totals.storyLineEnds += stats.storyLineEnds;
        m_totals.storyWaits += stats.storyWaits;
    }
}

std::optional<ChapterStats> BookStatistics::FindChapter(int chapter) const {
    for (const ChapterStats& stats : m_chapters) {
        if (stats.chapter == chapter) {
            return stats;
        }
    }
    return std::nullopt;
}

} // namespace publishing
