#pragma once

#include "book/CBook.h"

#include <map>
#include <optional>
#include <vector>

namespace publishing {

// The counts of one chapter.
struct ChapterStats {
    int chapter = 0;
    int characters = 0;
    int branches = 0;
    int options = 0;
    int chapterEnds = 0;
    int storyLineEnds = 0;
    int storyWaits = 0;
};

// The running counts of the open book, per chapter and in total: characters
// of story text (punctuation and blanks left out), branches and their
// options, story-line ends, story waits and chapter ends. The editor's
// statistics strip, the chapter list and the statistics window read them
// after each Compute.
class BookStatistics {
public:
    // Counts `book` afresh, replacing every earlier result.
    void Compute(const book::CBook& book);
    // The record of one chapter, if it has any item.
    std::optional<ChapterStats> FindChapter(int chapter) const;

    const std::vector<ChapterStats>& Chapters() const { return m_chapters; }
    const std::vector<int>& StoryLineEnds() const { return m_storyLineEnds; }
    // The sums over all chapter records.
    const ChapterStats& Totals() const { return m_totals; }

    // Characters of a text that count: UTF-16 units other than the
    // punctuation and blanks left out of every count.
    static int CountCharacters(std::string_view text);

private:
    std::map<int, std::vector<int>> m_itemsByChapter;
    std::vector<ChapterStats> m_chapters;
    std::vector<int> m_storyLineEnds;
    ChapterStats m_totals;
};

} // namespace publishing
