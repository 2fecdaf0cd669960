/*
 * Runs the self-review of a book. Check groups the item positions of each chapter in the range
 * into m_chapterItems and passes each chapter to CheckChapter. CheckChapter appends a row through
 * AddRow for each node fault and each chapter shortfall, and returns its character and option
 * counts, which Check adds up. The limits are loaded again on every Check. For a long book whose
 * range ends at the last chapter, the chapters before the range are also checked, and the sums are
 * compared with the whole-book limit.
 */
#include "publishing/CBookReviewChecker.h"

#include "editor/TextRules.h"
#include "editor/WaitSettings.h"

#include <utility>

namespace publishing {

namespace {

// Picks the per-chapter limit: the sign pair only for kPurposeSign and the review pair for any
// other purpose value, then the long or short one of that pair by longBook.
const services::ReviewLimit& ChapterLimit(const services::ReviewLimits& limits, bool longBook,
                                          int purpose) {
    if (purpose == kPurposeSign) {
        return longBook ? limits.signLong : limits.signShort;
    }
    return longBook ? limits.reviewLong : limits.reviewShort;
}

std::string Number(long long value) {
    return std::to_string(value);
}

// Items are shown one-based, so item 0 reads as sentence 1.
std::string NoSuccessorReason(int item) {
    return "第" + Number(item + 1) + "句,后续没有连接 “章节结束”或“支线结束”节点";
}

} // namespace

CBookReviewChecker::CBookReviewChecker(ReviewRules rules)
    : m_rules(std::move(rules)), m_matcher(m_rules.words) {}

services::ReviewLimits CBookReviewChecker::LoadLimits(const ReviewRules& rules, int purpose) {
    services::ReviewLimits limits;
    if (!rules.reviewXml) {
        return limits;
    }
    services::ReviewLimits fromText;
    if (!services::ApplyReviewLimitsXml(*rules.reviewXml, fromText)) {
        return limits;
    }
    // The review fields are copied for every purpose. The sign fields of the text are used only
    // for kPurposeSign, so a review run keeps the initial sign limits.
    limits.reviewShort = fromText.reviewShort;
    limits.reviewLong = fromText.reviewLong;
    limits.reviewLongTotal = fromText.reviewLongTotal;
    // The cloud limits replace the whole review triple, never single fields of it.
    if (rules.cloudLimits) {
        limits.reviewShort = rules.cloudLimits->reviewShort;
        limits.reviewLong = rules.cloudLimits->reviewLong;
        limits.reviewLongTotal = rules.cloudLimits->reviewLongTotal;
    }
    if (purpose == kPurposeSign) {
        limits.signShort = fromText.signShort;
        limits.signLong = fromText.signLong;
        limits.signLongTotal = fromText.signLongTotal;
        if (rules.cloudLimits) {
            limits.signShort = rules.cloudLimits->signShort;
            limits.signLong = rules.cloudLimits->signLong;
            limits.signLongTotal = rules.cloudLimits->signLongTotal;
        }
    }
    return limits;
}

void CBookReviewChecker::AddRow(int item, int chapter, std::string reason) {
    m_rows.push_back({item, chapter, std::move(reason)});
}

void CBookReviewChecker::Check(const book::CBook* book, bool longBook, int first, int last,
                               int purpose) {
    // The previous run's state is dropped before the null test, so a null book still leaves
    // m_limits refreshed.
    m_rows.clear();
    m_chapterItems.clear();
    m_book = book;
    m_long = longBook;
    m_purpose = purpose;
    m_limits = LoadLimits(m_rules, purpose);
    if (!book) {
        return;
    }
    // Items are grouped by chapter number. std::map keeps the chapters in ascending order, and
    // each list keeps the book's item order. Null items and chapters outside [first, last] are
    // skipped. A chapter with no items gets no entry and is never checked.
    for (int n = 0; n < book->GetItemCount(); ++n) {
        const book::BookItem* item = book->GetItemAt(n);
        if (item && item->Chapter() >= first && item->Chapter() <= last) {
            m_chapterItems[item->Chapter()].push_back(n);
        }
    }
    Counts sums;
    for (const auto& [chapter, items] : m_chapterItems) {
        const Counts counts = CheckChapter(chapter, items);
        sums.characters += counts.characters;
        sums.options += counts.options;
    }
    // Short books and ranges that stop early end here with only chapter and node rows. For
    // example, last 3 in a 5-chapter book is below 5 - 1 = 4.
    if (!longBook || last < book->GetChapterCount() - 1) {
        return;
    }
    // The whole book is judged only when the range reaches its end; the
    // chapters before the range count towards it and are checked as well
    // (their rows follow those of the range).
    if (first > 0) {
        std::map<int, std::vector<int>> before;
        for (int n = 0; n < book->GetItemCount(); ++n) {
            const book::BookItem* item = book->GetItemAt(n);
            if (item && item->Chapter() < first) {
                before[item->Chapter()].push_back(n);
            }
        }
        for (const auto& [chapter, items] : before) {
            const Counts counts = CheckChapter(chapter, items);
            sums.characters += counts.characters;
            sums.options += counts.options;
            // Recorded so that m_chapterItems covers every chapter counted towards the totals.
            m_chapterItems[chapter] = items;
        }
    }
    // Book rows use -1 for both item and chapter and compare the summed counts with the sign or
    // review whole-book total.
    const services::ReviewLimit& total =
        purpose == kPurposeSign ? m_limits.signLongTotal : m_limits.reviewLongTotal;
    if (sums.characters < total.characterCount) {
        AddRow(-1, -1, "字数不足" + Number(total.characterCount) + "字");
    }
    if (sums.options < total.selectCount) {
        AddRow(-1, -1, "选项数目少于" + Number(total.selectCount) + "个");
    }
}

// Needs m_book to be non-null and every position to be valid. Items are dereferenced without a
// null test, and Check's filtering only passes non-null items.
CBookReviewChecker::Counts CBookReviewChecker::CheckChapter(int chapter,
                                                            const std::vector<int>& items) {
    const book::CBook& book = *m_book;
    if (m_long) {
        const std::string name = book.GetChapterName(chapter);
        // Only long books need a chapter name. An empty name, or one still holding the placeholder
        // text, adds a chapter row.
        if (name.empty() || name.find("未命名(双击修改)") != std::string::npos) {
            AddRow(-1, chapter, "第" + Number(chapter + 1) + "章的章节名还未填写");
        }
    }
    Counts counts;
    int storyLineEnds = 0;
    int chapterEnds = 0;
    for (const int position : items) {
        const book::BookItem* item = book.GetItemAt(position);
        // Rows name the node by its own Index(), not by its position in the book.
        const int index = item->Index();
        const std::string& ownText = item->Context();
        const bool wait = editor::IsStoryWait(item->Extend());
        std::string waitText;
        // A wait node is counted and scanned as its own text followed by the wait text and the
        // finish text parsed from its Extend() settings.
        if (wait) {
            const editor::WaitSettings settings = editor::ParseWaitSettings(item->Extend());
            waitText = ownText + settings.text + settings.finishText;
        }
        const std::string_view counted = wait ? std::string_view(waitText) : ownText;
        // Characters are counted in UTF-16 units of the counted text.
        counts.characters += static_cast<long long>(editor::Utf16Length(counted));

        // Find returns sorted, distinct word indices, so each forbidden word appears once in the
        // comma-joined list, in word-list order.
        const std::vector<int> found = m_matcher.Find(counted);
        if (!found.empty()) {
            std::string joined;
            for (const int word : found) {
                if (!joined.empty()) {
                    joined += ',';
                }
                joined += m_rules.words[static_cast<std::size_t>(word)];
            }
            AddRow(index, chapter, "第" + Number(index + 1) + "句,含有以下非法字符：" + joined);
        }

        // Each action has its own successor test. A select needs at least one option, and its
        // count adds to the chapter's options. A jump needs a target from GetJump. Branch-end and
        // continue nodes are only counted.
        switch (item->Action()) {
        case book::kActionSelect:
            if (item->SelectCount() > 0) {
                counts.options += item->SelectCount();
            } else {
                AddRow(index, chapter, NoSuccessorReason(index));
            }
            break;
        case book::kActionBranchEnd:
            ++storyLineEnds;
            break;
        case book::kActionJump:
            if (!book.GetJump(item)) {
                AddRow(index, chapter, NoSuccessorReason(index));
            }
            break;
        case book::kActionContinue:
            ++chapterEnds;
            break;
        default:
            // Every other action needs content (wait nodes are exempt) and a next node, so one
            // node can add two rows.
            if (!wait && (ownText.empty() || ownText == "未命名" || ownText == "开启剧情")) {
                AddRow(index, chapter, "第" + Number(index + 1) + "句,内容为空");
            }
            if (!book.GetNext(item)) {
                AddRow(index, chapter, NoSuccessorReason(index));
            }
            break;
        }
    }
    // Chapter totals are tested after all nodes, so chapter rows follow that chapter's node rows.
    const services::ReviewLimit& limit = ChapterLimit(m_limits, m_long, m_purpose);
    if (counts.characters < limit.characterCount) {
        AddRow(-1, chapter, "字数不足" + Number(limit.characterCount) + "字");
    }
    if (counts.options < limit.selectCount) {
        AddRow(-1, chapter, "选项数目少于" + Number(limit.selectCount) + "个");
    }
    // A chapter passes this test with at least one branch-end or chapter-end node.
    if (storyLineEnds == 0 && chapterEnds == 0) {
        AddRow(-1, chapter, "当前章节没有设置“支线结束节点”或“章节结束节点”");
    }
    return counts;
}

} // namespace publishing
