/*
 * Builds a pseudo-random story graph from a seeded mt19937, so equal seeds give equal books. It
 * keeps a list of open ends, the items whose line may still go on, starting with one root item.
 * Each round picks an open end and extends it with a text passage, branches it into options, jumps
 * it back, closes it with a branch end, or ends the chapter on it. The loop stops once the item
 * count reaches the target. Afterwards the chapters are renumbered and every second one is named.
 */
#include "tests/common/BookGenerator.h"

#include "book/JsonValues.h"

#include <random>
#include <string>
#include <vector>

namespace testkit {

namespace {

const char* const kPhrases[] = {
    "夜色渐深，雨点敲打着窗棂。",
    "她推开门，走廊尽头传来脚步声。",
    "“你终于来了。”他低声说道。",
    "远处的钟声响了三下，城门缓缓关闭。",
    "Lin hesitated, then stepped into the light.",
    "信纸上只有一行字：明日午时，旧桥相见。",
    "风吹过竹林，沙沙作响。\r\n他握紧了手中的剑。",
    "<暗号> & \"密语\" 都写在了背面。",
};

// Joins one to four phrases, each picked uniformly from kPhrases, with no separator; phrases may
// repeat.
std::string Passage(std::mt19937& random) {
    // std::size(kPhrases) - 1 is the inclusive upper bound, 7 for the eight phrases.
    std::uniform_int_distribution<int> phrase(0, std::size(kPhrases) - 1);
    std::uniform_int_distribution<int> length(1, 4);
    std::string text;
    for (int i = length(random); i > 0; --i) {
        text += kPhrases[phrase(random)];
    }
    return text;
}

} // namespace

std::unique_ptr<book::CBook> GenerateBook(int itemCount, std::uint32_t seed) {
    using namespace book;
    std::mt19937 random(seed);
    auto result = std::make_unique<CBook>(100000 + seed, "雨夜来客", "青石");
    CBook& b = *result;
    b.SetExtendInfo(R"({"align_center":"0","penname":"青石","text_indent":"1"})");

    BookItem* root = b.CreateItem("开启剧情", kItemText, -1, 0);
    std::vector<BookItem*> openEnds{root};
    int chapter = 0;
    std::uniform_int_distribution<int> percent(0, 99);

    // The count is checked only between rounds, so one round can pass the target. For example, at
    // itemCount - 1 a four-option branch adds eight items (an option and a passage each) and ends
    // at itemCount + 7. Open ends are dropped only when another one remains, so in practice the
    // loop ends on the count.
    while (b.GetItemCount() < itemCount && !openEnds.empty()) {
        // Mostly extend the newest open end, as an author writes a line through.
        const std::size_t pick =
            percent(random) < 80
                ? openEnds.size() - 1
                : std::uniform_int_distribution<std::size_t>(0, openEnds.size() - 1)(random);
        BookItem* end = openEnds[pick];
        const int roll = percent(random);
        const bool onlyOne = openEnds.size() == 1;

        // With several open ends, rolls 0–69 add text, 70–79 branch, 80–81 jump, 82–83 close with
        // a branch end, and 84–99 end the chapter. With a single open end, rolls 0–69 and 82–99
        // add text (88%), 70–79 branch, and 80–81 fall through to a chapter end.
        if (roll < 70 || (onlyOne && roll >= 82)) {
            BookItem* text = b.CreateItem(Passage(random), kItemText, -1, chapter);
            // About 3% of new passages carry a wait extend built as JSON.
            if (percent(random) < 3) {
                std::string extend;
                SetJsonValue(extend, "type", "wait");
                SetJsonValue(extend, "time", "3600");
                SetJsonValue(extend, "text", "等待中……");
                b.SetExtend(text, extend);
            }
            b.SetNext(end, text);
            openEnds[pick] = text;
        } else if (roll < 80) {
            const int options = std::uniform_int_distribution<int>(1, 4)(random);
            // The branched end is removed, and each option's following passage becomes a new open
            // end, so the list grows by options - 1.
            openEnds.erase(openEnds.begin() + static_cast<std::ptrdiff_t>(pick));
            for (int i = 1; i <= options; ++i) {
                BookItem* option = b.CreateItem("“双击添加选项文字”" + std::to_string(i),
                                                kItemOption, -1, chapter);
                b.AddSelect(end, option);
                BookItem* text = b.CreateItem(Passage(random), kItemText, -1, chapter);
                b.SetNext(option, text);
                openEnds.push_back(text);
            }
        } else if (roll < 82 && !onlyOne) {
            // Jump back to some earlier passage and close this line.
            const int target = std::uniform_int_distribution<int>(0, b.GetNextId() - 1)(random);
            BookItem* to = b.FindItem(target);
            if (to != nullptr && to != end) {
                b.SetJump(end, to);
            } else {
                b.SetActionType(end, kActionBranchEnd);
            }
            openEnds.erase(openEnds.begin() + static_cast<std::ptrdiff_t>(pick));
        } else if (!onlyOne && roll < 84) {
            BookItem* finish = b.CreateItem("END！\r\n（支线结束）", kItemText, -1, chapter);
            b.SetNext(end, finish);
            b.SetActionType(finish, kActionBranchEnd);
            openEnds.erase(openEnds.begin() + static_cast<std::ptrdiff_t>(pick));
        } else {
            // Chapter end on this line; the others stay open in the old chapter.
            BookItem* chapterEnd = b.CreateItem("第" + std::to_string(chapter + 1) + "章结束！",
                                                kItemOption, -1, chapter);
            // The chapter-end option follows this end, and the first passage of the next chapter
            // hangs off it through SetContinue. That passage then takes the picked slot.
            b.SetNext(end, chapterEnd);
            ++chapter;
            BookItem* text = b.CreateItem(Passage(random), kItemText, -1, chapter);
            b.SetContinue(chapterEnd, text);
            openEnds[pick] = text;
        }
    }
    // Renumbering comes first, so GetChapterCount and the chapter indexes named below (0, 2, 4, …)
    // are the renumbered ones.
    b.RenumberChapters();
    for (int c = 0; c < b.GetChapterCount(); c += 2) {
        b.SetChapterName(c, "第" + std::to_string(c + 1) + "章 雨夜");
    }
    return result;
}

} // namespace testkit
