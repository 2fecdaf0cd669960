/*
 * Works out how the box of one story-tree node looks from the item behind its key. For a proxy key
 * the item is looked up through JumperOf(key), and the option, branch-end and chapter-end cases
 * are turned off. The fill, the shape, the text flags and the label are each derived from those
 * cases, and the label numbers the jump's target where there is one.
 */
#include "editor/BoxStyle.h"

#include "editor/WaitSettings.h"

namespace editor {

std::optional<BoxStyle> BoxStyle::Of(const book::CBook& book, int key, const Context& context) {
    const bool proxy = IsProxyKey(key);
    const book::BookItem* item = book.FindItem(proxy ? JumperOf(key) : key);
    if (!item) {
        return std::nullopt;
    }
    const int type = item->Type();
    const int action = item->Action();
    const bool option = !proxy && type == book::kItemOption;
    const bool branchEnd = !proxy && action == book::kActionBranchEnd;
    const bool chapterEnd = !proxy && action == book::kActionContinue;

    BoxStyle style;
    // The first matching case sets the fill: the flashing node comes first, then a story wait
    // (never for a proxy), then proxy, chapter end, branch end and option, and last the plain text
    // fill.
    if (key == context.flashingNode) {
        style.fill = 0xFF0000;
    } else if (!proxy && IsStoryWait(item->Extend())) {
        style.fill = 0x37CAE9;
    } else if (proxy) {
        style.fill = 0xFFAA5F;
    } else if (chapterEnd) {
        style.fill = 0x5EEEB3;
    } else if (branchEnd) {
        style.fill = 0xFF96F0;
    } else if (option) {
        style.fill = 0x4D76A0;
    } else {
        style.fill = 0xFAFABE;
    }
    style.shape = option || branchEnd || chapterEnd ? BoxShape::Round : BoxShape::Square;
    // An option that is also a chapter end gets the chapter-end fill rather than the dark option
    // fill, so its text stays dark.
    style.lightText = option && !chapterEnd;
    style.centredText = context.centredBook || proxy || option || branchEnd || chapterEnd;

    // The box under a jump node names the item the jump leads to.
    const book::BookItem* shown = proxy && item->Jump() ? item->Jump() : item;
    // Numbers are shown from one: an item with index 4 in chapter 0 reads "第1章第5句".
    const std::string sentence = std::to_string(shown->Index() + 1);
    const std::string chapter = std::to_string(shown->Chapter() + 1);
    if (proxy) {
        style.label = context.longForm ? "跳转到第" + chapter + "章第" + sentence + "句"
                                       : "跳转到第" + sentence + "句";
    } else {
        style.label =
            context.longForm ? "第" + chapter + "章第" + sentence + "句 " : "第" + sentence + "句 ";
    }
    return style;
}

} // namespace editor
