/*
 * Takes a CBook back to an earlier text by reading only the lines the two texts do not share.
 * ReadSide parses each side's differing lines into items, actions, header, next id, extend info
 * and chapter names. Apply then checks that every change is one it can carry out, returning
 * Untouched before anything changes. Only then does it clear differing actions, remove items the
 * earlier text lacks, create or update the earlier items and reapply their actions through
 * BookBuilder. Last, it reorders items by the earlier text when items came or went, and restores
 * header, extend info and chapter names; a failure in that phase returns PartChanged.
 */
#include "book/BookRewind.h"

#include "book/BookBuilder.h"
#include "book/WrittenBookReader.h"
#include "book/XmlElementLine.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>

namespace book {

namespace {

// Owning copies of an item line's fields, so a side keeps them apart from the parsed line.
struct OwnedItem {
    int index = 0;
    int chapter = 0;
    int type = 0;
    std::string context;
    std::string extend;
};

// first defaults to -1, as the XML reader's does for a missing attribute.
struct OwnedHeader {
    int id = 0;
    std::string name;
    std::string author;
    int first = -1;
    bool complete = false;
};

// What the differing lines of one side say (chapter names in document
// order, as the reader sets them).
struct Side {
    std::vector<OwnedItem> items;
    std::vector<ActionRecord> actions;
    std::optional<OwnedHeader> header;
    // Set only when the items start line differs; Apply otherwise keeps the book's own next id.
    std::optional<int> nextId;
    // Set only when the extendinfos line differs between the texts.
    std::optional<std::string> extendInfo;
    std::vector<std::pair<int, std::string>> chapterNames;
};

// The only end tags the writer puts on lines of their own; any other end line means the text is
// off the writer's form.
bool IsSectionEnd(const XmlElementLine& element) {
    const std::string_view name = element.Name();
    return (element.Depth() == 1 && (name == "items" || name == "actions" || name == "chapters")) ||
           (element.Depth() == 0 && name == "book");
}

// Reads `lines` (those also in `other` passed over) into `side`; false for a
// line off the writer's form.
bool ReadSide(const std::vector<std::string_view>& lines,
              const std::unordered_set<std::string_view>& other, Side& side) {
    XmlElementLine element;
    for (const std::string_view line : lines) {
        // A line found on the other side is unchanged between the texts, so it says nothing about
        // the rewind.
        if (other.contains(line) || line == WrittenBookReader::kDeclaration) {
            continue;
        }
        if (!element.Read(line)) {
            return false;
        }
        if (element.IsEnd()) {
            if (!IsSectionEnd(element)) {
                return false;
            }
            continue;
        }
        const std::string_view name = element.Name();
        if (name == "item") {
            ItemRecord record;
            if (!WrittenBookReader::ItemOf(element, record)) {
                return false;
            }
            side.items.push_back({record.index, record.chapter, record.type,
                                  std::string(record.context), std::string(record.extend)});
        } else if (name == "action") {
            ActionRecord record;
            if (!WrittenBookReader::ActionOf(element, record)) {
                return false;
            }
            side.actions.push_back(record);
        } else if (name == "book") {
            WrittenBookReader::BookRecord record;
            if (!WrittenBookReader::BookOf(element, record)) {
                return false;
            }
            side.header = OwnedHeader{record.id, std::string(record.name),
                                      std::string(record.author), record.first, record.complete};
        } else if (name == "items") {
            int count = 0;
            int nextId = 0;
            if (!WrittenBookReader::ItemsOf(element, count, nextId)) {
                return false;
            }
            side.nextId = nextId;
        } else if ((name == "actions" || name == "chapters") && element.Depth() == 1) {
            continue;
        } else if (name == "chapter") {
            int index = 0;
            std::string_view chapterName;
            if (!WrittenBookReader::ChapterOf(element, index, chapterName)) {
                return false;
            }
            side.chapterNames.emplace_back(index, std::string(chapterName));
        } else if (name == "extendinfos") {
            std::string_view value;
            if (!WrittenBookReader::ExtendInfoOf(element, value)) {
                return false;
            }
            side.extendInfo = std::string(value);
        } else {
            // An element this reader does not know makes Apply leave the book untouched.
            return false;
        }
    }
    return true;
}

// The item indexes of `text` in document order; false off the writer's form.
bool ItemOrder(std::string_view text, std::vector<int>& order) {
    // Relies on the exact layout BookToXml writes: the items start line, one item a line with
    // index first, then the closing line.
    constexpr std::string_view kItemsStart = "\n\t<items ";
    constexpr std::string_view kItemsEnd = "\t</items>";
    constexpr std::string_view kItem = "\t\t<item index=\"";
    std::size_t at = text.find(kItemsStart);
    if (at == std::string_view::npos) {
        return false;
    }
    // at becomes the end of the items start line.
    at = text.find('\n', at + 1);
    // A self-closing items line such as `<items count="0" currentindex="5" />` has no items, so
    // the order stays empty.
    if (at != std::string_view::npos && text.substr(0, at).ends_with(" />")) {
        return true; // no items
    }
    while (at != std::string_view::npos && at + 1 < text.size()) {
        const std::size_t start = at + 1;
        const void* end = std::memchr(text.data() + start, '\n', text.size() - start);
        if (end == nullptr) {
            return false;
        }
        const std::size_t stop =
            static_cast<std::size_t>(static_cast<const char*>(end) - text.data());
        const std::string_view line = text.substr(start, stop - start);
        if (line == kItemsEnd) {
            return true;
        }
        if (!line.starts_with(kItem)) {
            return false;
        }
        // For a line `\t\t<item index="12" chapter="0" ...` the digits between the prefix and the
        // next quote give 12.
        const std::size_t quote = line.find('"', kItem.size());
        int index = 0;
        if (quote == std::string_view::npos ||
            !XmlElementLine::ParseInt(line.substr(kItem.size(), quote - kItem.size()), index)) {
            return false;
        }
        order.push_back(index);
        at = stop;
    }
    // The text ended without the closing items line.
    return false;
}

// The items an action gives a parent to.
std::vector<int> ChildrenOf(const ActionRecord& action) {
    // A jump target is not among the children, since a jump does not make it the jumping item's
    // child. selectCount is clamped, so 6 yields four children and -1 none.
    switch (action.type) {
    case kActionNext:
        return {action.next};
    case kActionContinue:
        return {action.continued};
    case kActionSelect:
        return std::vector<int>(action.selects,
                                action.selects + std::clamp(action.selectCount, 0, kMaxSelects));
    default:
        return {};
    }
}

// The chapter names as the reader leaves them: the earlier text's lines in
// place of the current ones, and only chapters the items' numbers reach
// (min(highest number, item count) + 1 of them). With the tree's shape
// unchanged, the book's own count holds too (the renumbering that would
// apply it does not come).
void ApplyChapterNames(CBook& book, const std::vector<std::pair<int, std::string>>& earlier,
                       const std::vector<std::pair<int, std::string>>& current,
                       bool shapeUnchanged) {
    // Start from the book's names, drop those named only by current lines, then put back those the
    // earlier lines name.
    std::map<int, std::string> names = book.GetChapterNames();
    for (const auto& [index, name] : current) {
        names.erase(index);
    }
    for (const auto& [index, name] : earlier) {
        names[index] = name;
    }
    int highest = 0;
    for (int position = 0; position < book.GetItemCount(); ++position) {
        highest = std::max(highest, book.GetItemAt(position)->Chapter());
    }
    // Ten items in chapters 0 to 2 give highest 2 and count 3, keeping names 0 to 2; one item in
    // chapter 5 gives min(5, 1) + 1 = 2.
    int count = std::min(highest, book.GetItemCount()) + 1;
    if (shapeUnchanged) {
        count = std::min(count, book.GetChapterCount());
    }
    std::erase_if(names,
                  [count](const auto& entry) { return entry.first < 0 || entry.first >= count; });
    book.ReplaceChapterNames(std::move(names));
}

// Only types 1 to 5 with a type attribute are applied; any other action is passed over both when
// checking and when applying.
bool Known(const ActionRecord& action) {
    return action.hasType && action.type >= kActionNext && action.type <= kActionContinue;
}

} // namespace

BookRewind::Result BookRewind::Apply(CBook& book, const std::vector<std::string_view>& earlierLines,
                                     const std::vector<std::string_view>& currentLines,
                                     std::string_view earlierText) {
    // The reads below assume the writer's whole form, and indexes that each name one item.
    if (book.HasDuplicateIndexes() || !earlierText.starts_with(WrittenBookReader::kDeclaration) ||
        !earlierText.ends_with("</book>\n")) {
        return Result::Untouched;
    }
    // An item whose text changed has one line in each list, so it appears on both sides.
    const std::unordered_set<std::string_view> inEarlier(earlierLines.begin(), earlierLines.end());
    const std::unordered_set<std::string_view> inCurrent(currentLines.begin(), currentLines.end());
    Side earlier;
    Side current;
    if (!ReadSide(earlierLines, inCurrent, earlier) ||
        !ReadSide(currentLines, inEarlier, current)) {
        return Result::Untouched;
    }

    // Everything is checked before anything changes.
    if (earlier.header && earlier.header->author != book.GetAuthor()) {
        return Result::Untouched;
    }
    // The earlier next id, or the book's own when the items line is alike in both texts.
    const int nextId = earlier.nextId.value_or(book.GetNextId());
    std::unordered_map<int, const OwnedItem*> earlierItems;
    // Earlier items must be unique and below the next id; with next id 10, an item 10 refuses the
    // rewind.
    for (const OwnedItem& item : earlier.items) {
        if (item.index < 0 || item.index >= nextId ||
            !earlierItems.emplace(item.index, &item).second) {
            return Result::Untouched;
        }
    }
    std::unordered_set<int> currentItems;
    // Every current-side item must be one the book holds, and appear only once.
    for (const OwnedItem& item : current.items) {
        if (!currentItems.insert(item.index).second || book.FindItem(item.index) == nullptr) {
            return Result::Untouched;
        }
    }
    for (const OwnedItem& item : earlier.items) {
        const BookItem* held = book.FindItem(item.index);
        // An item the book has, its line alike in both texts, cannot differ;
        // one whose kind changed is beyond a rewind.
        if (held != nullptr && (!currentItems.contains(item.index) || held->Type() != item.type)) {
            return Result::Untouched;
        }
    }
    std::vector<int> gone;
    std::unordered_set<int> goneSet;
    // Items only the current text has are removed by the rewind.
    for (const OwnedItem& item : current.items) {
        if (!earlierItems.contains(item.index)) {
            gone.push_back(item.index);
            goneSet.insert(item.index);
        }
    }
    std::unordered_set<int> cleared;
    // Items whose action line differs now have their action cleared before the earlier actions are
    // applied; each must exist and appear once.
    for (const ActionRecord& action : current.actions) {
        if (!cleared.insert(action.index).second || book.FindItem(action.index) == nullptr) {
            return Result::Untouched;
        }
    }
    // The book after the rewind: what stays, less what goes, plus the earlier
    // text's items.
    auto existsAfter = [&](int index) {
        return earlierItems.contains(index) ||
               (book.FindItem(index) != nullptr && !currentItems.contains(index));
    };
    // An item whose parent stays as it is keeps it: a second parent would
    // make the order of the text decide, which a rewind cannot follow.
    auto parentIsCleared = [&](const BookItem* item) {
        return item->Parent() == nullptr || cleared.contains(item->Parent()->Index());
    };
    std::unordered_set<int> withAction;
    // Each earlier action needs an item that exists after the rewind and appears once.
    for (const ActionRecord& action : earlier.actions) {
        if (!withAction.insert(action.index).second || !existsAfter(action.index)) {
            return Result::Untouched;
        }
        const BookItem* held = book.FindItem(action.index);
        // An item that keeps an action of its own would be given a second one.
        if (held != nullptr && held->Action() != kActionNone && !cleared.contains(action.index)) {
            return Result::Untouched;
        }
        if (!Known(action)) {
            continue;
        }
        // A child that stays must be parentless or lose its parent to a cleared action, so it
        // never ends with two parents.
        for (const int child : ChildrenOf(action)) {
            const BookItem* target = book.FindItem(child);
            if (target != nullptr && !goneSet.contains(child) && !parentIsCleared(target)) {
                return Result::Untouched;
            }
        }
    }
    // A removed item must lose its parent link, its own action and every jump into it through
    // cleared actions, so no link points at it afterwards.
    for (const int index : gone) {
        const BookItem* item = book.FindItem(index);
        if (!parentIsCleared(item) || (item->Action() != kActionNone && !cleared.contains(index))) {
            return Result::Untouched;
        }
        const auto sources = book.GetReverseJumpMap().find(index);
        if (sources != book.GetReverseJumpMap().end()) {
            for (const int source : sources->second) {
                if (!cleared.contains(source)) {
                    return Result::Untouched;
                }
            }
        }
    }

    // Recorded so the chapter names can tell whether any later step changed the structure.
    const std::uint64_t revision = book.GetStructureRevision();
    // Links first, so that nothing holds an item that goes or one that gets
    // another parent.
    for (const int index : cleared) {
        book.SetActionType(book.FindItem(index), kActionNone);
    }
    // Removal comes after the links are cleared, so no item still points at a removed one.
    for (const int index : gone) {
        book.RemoveItem(index);
    }
    // Restored before items are created; the earlier indexes were checked to lie below it.
    if (nextId != book.GetNextId()) {
        book.SetNextId(nextId);
    }
    bool created = false;
    for (const OwnedItem& item : earlier.items) {
        BookItem* held = book.FindItem(item.index);
        if (held == nullptr) {
            // A null result, or an item under another index, means the book already changed, so it
            // must be replaced.
            held = book.CreateItem(item.context, item.type, item.index, item.chapter);
            if (held == nullptr || held->Index() != item.index) {
                return Result::PartChanged;
            }
            created = true;
        } else {
            if (held->Context() != item.context) {
                book.SetText(held, item.context);
            }
            if (held->Chapter() != item.chapter) {
                book.SetChapter(held, item.chapter);
            }
        }
        if (held->Extend() != item.extend) {
            book.SetExtend(held, item.extend);
        }
    }
    std::string reason;
    // Each item here has no action: either it had none or it was cleared above.
    for (const ActionRecord& action : earlier.actions) {
        if (Known(action) &&
            !BookBuilder::ApplyAction(book, book.FindItem(action.index), action, reason)) {
            return Result::PartChanged;
        }
    }
    // When items came or went, their positions are taken from the whole earlier text.
    if (created || !gone.empty()) {
        std::vector<int> order;
        order.reserve(static_cast<std::size_t>(book.GetItemCount()));
        if (!ItemOrder(earlierText, order) || !book.ReorderItems(order)) {
            return Result::PartChanged;
        }
    }
    // The author is not restored: a differing author refused the rewind above.
    if (earlier.header) {
        const OwnedHeader& header = *earlier.header;
        book.SetId(header.id);
        book.SetName(header.name);
        book.SetComplete(header.complete);
        if (book.GetFirstIndex() != header.first) {
            book.SetFirstIndexUnchecked(header.first);
        }
    }
    if (earlier.extendInfo) {
        book.SetExtendInfo(*earlier.extendInfo);
    }
    // shapeUnchanged holds when no step since the revision was recorded changed the structure.
    if (!earlier.chapterNames.empty() || !current.chapterNames.empty()) {
        ApplyChapterNames(book, earlier.chapterNames, current.chapterNames,
                          book.GetStructureRevision() == revision);
    }
    return Result::Applied;
}

} // namespace book
