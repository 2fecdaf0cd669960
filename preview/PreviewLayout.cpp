/*
 * Lays out the phone preview around one story node as a list of boxes (m_entries), each naming a
 * book item by index and resolved through Find on every use. ShowNode builds the node's own box
 * with LayoutCurrent, then inserts the path above it with LayoutHistory, then appends the
 * continuation below with LayoutForward. Click and Wheel later edit the same list and the shared
 * scroll offset. Jumps walked forward are stored in m_jumpPairs so a later history walk can climb
 * back across them. SetClientSize moves everything when the client centre moves.
 */
#include "preview/PreviewLayout.h"

#include "book/BookItem.h"
#include "book/CBook.h"
#include "editor/TextRules.h"
#include "editor/WaitSettings.h"

#include <algorithm>

namespace preview {

namespace {

constexpr int kGap = 16;         // between boxes, and a box's inset from the screen
constexpr int kRowStep = 80;     // from one row of option buttons to the next
constexpr int kColumnStep = 139; // from the left button of a row to the right one
constexpr int kTextPadding = 32; // a text box is its text's height + 32
// Top offset of a two-option row inserted above the reference box; one option uses kRowStep, three
// or more use 2 * kRowStep.
constexpr int kHistoryPairRow = 96;
// Cap on remembered jumps; LayoutForward drops the oldest half once it is passed.
constexpr std::size_t kMaxJumpPairs = 4096;
constexpr const char* kMeasureFont = "宋体";
constexpr int kMeasureSize = 14;

// Turns a size into right/bottom edges, e.g. MakeRect(10, 20, 270, 100) gives {10, 20, 280, 120}.
ui::Rect MakeRect(int left, int top, int width, int height) {
    return {left, top, left + width, top + height};
}

} // namespace

PreviewLayout::PreviewLayout(const WrappedTextMeasure& measure) : m_measure(measure) {}

// Only a different pointer resets the layout; setting the same book again keeps the entries, the
// jumps and the scroll.
void PreviewLayout::SetBook(const book::CBook* book) {
    if (book != m_book) {
        m_jumpPairs.clear();
        m_entries.clear();
        m_reached.clear();
        m_visited.clear();
        m_current = -1;
        m_scroll = 0;
    }
    m_book = book;
}

// The first call, while both sizes are 0, only stores the size. Later calls use the old centre, so
// the assignment must come after the shift: width 400 to 600 moves the centre from 200 to 300 and
// every entry right by 100. The vertical change goes into m_scroll because rects are kept
// unscrolled.
void PreviewLayout::SetClientSize(int width, int height) {
    if (m_width > 0 || m_height > 0) {
        const int dx = width / 2 - CentreX();
        const int dy = height / 2 - CentreY();
        for (PreviewEntry& entry : m_entries) {
            entry.rect.left += dx;
            entry.rect.right += dx;
        }
        m_scroll += dy;
    }
    m_width = width;
    m_height = height;
}

// A fixed 302 by 524 rectangle centred on the client centre.
ui::Rect PreviewLayout::Screen() const {
    return {CentreX() - kScreenHalfWidth, CentreY() - kScreenHalfHeight,
            CentreX() + kScreenHalfWidth, CentreY() + kScreenHalfHeight};
}

const book::BookItem* PreviewLayout::Find(int index) const {
    // A negative index or a missing book gives null, so entries holding -1 resolve to nothing.
    return m_book != nullptr && index >= 0 ? m_book->FindItem(index) : nullptr;
}

// Expects a non-null item and book. An item counts as an option only when its parent is a select
// and the book finds it among that parent's selects.
bool PreviewLayout::IsOptionOfBranch(const book::BookItem* item) const {
    const book::BookItem* parent = item->Parent();
    return parent != nullptr && parent->Action() == book::kActionSelect &&
           m_book->FindSelect(parent, item) >= 0;
}

std::string PreviewLayout::ItemText(const book::BookItem* item) const {
    // Branch ends show the fixed end text, wait items show text built from their wait settings,
    // and all others show their own context.
    if (item->Action() == book::kActionBranchEnd) {
        return kEndText;
    }
    if (editor::IsStoryWait(item->Extend())) {
        return editor::WaitDisplayText(editor::ParseWaitSettings(item->Extend()));
    }
    return item->Context();
}

int PreviewLayout::MeasuredHeight(const book::BookItem* item) const {
    const int bounds =
        m_measure.WrappedHeight(ItemText(item), kMeasureFont, kMeasureSize, kMeasureWidth);
    // Adds 4 to the wrapped height and never goes below kMinTextHeight: bounds 40 gives 68, bounds
    // 100 gives 104.
    return std::max(kMinTextHeight, bounds + 4);
}

void PreviewLayout::Record(const book::BookItem* item) {
    // m_reached holds each index once; m_visited keeps the order and any repeats.
    m_reached.insert(item->Index());
    m_visited.push_back(item->Index());
}

std::string PreviewLayout::EntryText(const PreviewEntry& entry) const {
    const book::BookItem* item = Find(entry.item);
    return item != nullptr ? ItemText(item) : std::string();
}

bool PreviewLayout::IsButton(const PreviewEntry& entry) const {
    const book::BookItem* item = Find(entry.item);
    return item != nullptr && item->Type() == book::kItemOption;
}

int PreviewLayout::TextPixelSize(const PreviewEntry& entry) const {
    return IsButton(entry) && editor::Utf16Length(EntryText(entry)) >= 13 ? 12 : 14;
}

bool PreviewLayout::IsLeftAligned(const PreviewEntry& entry) const {
    const book::BookItem* item = Find(entry.item);
    // Only ordinary text boxes follow the book's alignment; buttons and the end text are never
    // left-aligned.
    return !m_alignCentre && item != nullptr && item->Type() == book::kItemText &&
           item->Action() != book::kActionBranchEnd;
}

// ---- Show node ----

void PreviewLayout::ShowNode(int key) {
    // A proxy key is reduced to its target's index, e.g. 1000000042 shows item 42.
    if (key >= kProxyBase) {
        key -= kProxyBase;
    }
    m_current = key;
    // A negative key clears only the entries; reached, visited and scroll stay as they were.
    if (key < 0) {
        m_entries.clear();
        return;
    }
    // Without a book, m_current is still updated but the old entries remain.
    if (m_book == nullptr) {
        return;
    }
    m_alignCentre = editor::IsAlignCenter(*m_book);
    m_scroll = 0;
    m_entries.clear();
    m_reached.clear();
    m_visited.clear();
    const book::BookItem* item = Find(key);
    if (item == nullptr) {
        return;
    }
    // When the node is an option, every other option of its branch also counts as reached.
    Record(item);
    if (IsOptionOfBranch(item)) {
        const book::BookItem* branch = item->Parent();
        for (int i = 0; i < branch->SelectCount(); ++i) {
            if (branch->Select(i) != item) {
                Record(branch->Select(i));
            }
        }
    }
    // The order matters: the current box must exist before LayoutHistory can find it, and the
    // forward walk starts from the last entry, which is the current box or the end of its option
    // row.
    LayoutCurrent(item);
    LayoutHistory(item);
    LayoutForward(static_cast<int>(m_entries.size()) - 1, item);
}

// Places options two per row, kRowStep apart; an odd last option is centred, e.g. three options
// land at (left, top), (left + 139, top) and (left + 69, top + 80). Null options are skipped but
// keep their slot. With chosen below 0 all are normal; otherwise one is chosen and the rest are
// not chosen.
std::vector<PreviewEntry> PreviewLayout::OptionRow(const book::BookItem* branch, int left, int top,
                                                   int chosen) const {
    std::vector<PreviewEntry> row;
    const int count = branch->SelectCount();
    for (int i = 0; i < count; ++i) {
        const book::BookItem* option = branch->Select(i);
        if (option == nullptr) {
            continue;
        }
        int x = left + (i % 2) * kColumnStep;
        if (count % 2 == 1 && i == count - 1) {
            x = left + (kBoxWidth - kButtonWidth) / 2; // the odd one out, centred
        }
        const int y = top + (i / 2) * kRowStep;
        int state = PreviewEntry::kNormal;
        if (chosen >= 0) {
            state = option->Index() == chosen ? PreviewEntry::kChosen : PreviewEntry::kNotChosen;
        }
        row.push_back({option->Index(), MakeRect(x, y, kButtonWidth, kButtonHeight), state});
    }
    return row;
}

void PreviewLayout::LayoutCurrent(const book::BookItem* item) {
    // The box is centred on the client centre, with its height taken from the wrapped text.
    const int height = MeasuredHeight(item) + kTextPadding;
    const ui::Rect box =
        MakeRect(CentreX() - kBoxWidth / 2, CentreY() - height / 2, kBoxWidth, height);
    m_entries.push_back({item->Index(), box, PreviewEntry::kNormal});
    if (IsOptionOfBranch(item)) {
        // An option replaces its own box with the whole option row of its branch, placed at the
        // box's top-left, with this option marked as chosen.
        m_entries = OptionRow(item->Parent(), box.left, box.top, item->Index());
    } else if (item->Action() == book::kActionContinue) {
        const int left = box.left + (kBoxWidth - kChapterButtonWidth) / 2;
        // A continue item is shown only as a chapter button, placed where the text box's bottom
        // plus the gap would be.
        m_entries = {{item->Index(),
                      MakeRect(left, box.bottom + kGap, kChapterButtonWidth, kButtonHeight),
                      PreviewEntry::kNormal}};
    }
}

// ---- Option groups ----

int PreviewLayout::GroupEnd(int position) const {
    // For a non-option this returns `position` unchanged; for an option it extends over the
    // following entries that are options of the same branch.
    const book::BookItem* item = Find(m_entries[static_cast<std::size_t>(position)].item);
    if (item == nullptr || !IsOptionOfBranch(item)) {
        return position;
    }
    const book::BookItem* branch = item->Parent();
    while (position + 1 < static_cast<int>(m_entries.size())) {
        const book::BookItem* next = Find(m_entries[static_cast<std::size_t>(position + 1)].item);
        if (next == nullptr || next->Parent() != branch || !IsOptionOfBranch(next)) {
            break;
        }
        ++position;
    }
    return position;
}

int PreviewLayout::GroupStart(int position) const {
    // Mirror of GroupEnd, walking toward the start of the list.
    const book::BookItem* item = Find(m_entries[static_cast<std::size_t>(position)].item);
    if (item == nullptr || !IsOptionOfBranch(item)) {
        return position;
    }
    const book::BookItem* branch = item->Parent();
    while (position > 0) {
        const book::BookItem* previous =
            Find(m_entries[static_cast<std::size_t>(position - 1)].item);
        if (previous == nullptr || previous->Parent() != branch || !IsOptionOfBranch(previous)) {
            break;
        }
        --position;
    }
    return position;
}

// ---- Forward walk ----

void PreviewLayout::LayoutForward(int position, const book::BookItem* from) {
    if (position < 0 || position >= static_cast<int>(m_entries.size())) {
        return;
    }
    // Everything after the group is discarded, so a new walk replaces the old continuation.
    const int end = GroupEnd(position);
    m_entries.erase(m_entries.begin() + end + 1, m_entries.end());
    const ui::Rect screen = Screen();
    // Forward boxes sit at the screen's left inset, not at the client centre.
    const int left = screen.left + kGap;
    ui::Rect previous = m_entries[static_cast<std::size_t>(end)].rect;
    const book::BookItem* current = from;
    // At most kMaxSteps items are appended, plus a final option row.
    for (int steps = 0; steps < kMaxSteps; ++steps) {
        const book::BookItem* next = nullptr;
        switch (current->Action()) {
        case book::kActionSelect: {
            // A select ends the walk: its options are appended with no choice made, and each is
            // recorded as reached.
            const std::vector<PreviewEntry> row =
                OptionRow(current, left, previous.bottom + kGap, -1);
            for (const PreviewEntry& option : row) {
                Record(Find(option.item));
            }
            m_entries.insert(m_entries.end(), row.begin(), row.end());
            return;
        }
        case book::kActionNext:
            next = current->Next();
            break;
        case book::kActionJump:
            next = current->Jump();
            if (next != nullptr) {
                m_jumpPairs.emplace_back(next->Index(), current->Index());
                // When 4097 pairs exist, the oldest 2048 are removed, leaving 2049.
                if (m_jumpPairs.size() > kMaxJumpPairs) {
                    m_jumpPairs.erase(m_jumpPairs.begin(), m_jumpPairs.begin() + kMaxJumpPairs / 2);
                }
            }
            break;
        case book::kActionContinue:
            next = current->Continue();
            break;
        default: // a story-line end, an open end, or an action the book does not know
            return;
        }
        // The next item must belong to the book; otherwise the walk stops.
        if (next == nullptr || !m_book->Contains(next)) {
            return;
        }
        Record(next);
        ui::Rect rect;
        // Continue items become chapter buttons centred within the box width.
        if (next->Action() == book::kActionContinue) {
            rect = MakeRect(left + (kBoxWidth - kChapterButtonWidth) / 2, previous.bottom + kGap,
                            kChapterButtonWidth, kButtonHeight);
        } else {
            rect = MakeRect(left, previous.bottom + kGap, kBoxWidth,
                            MeasuredHeight(next) + kTextPadding);
        }
        m_entries.push_back({next->Index(), rect, PreviewEntry::kNormal});
        previous = rect;
        current = next;
    }
}

// ---- History ----

const book::BookItem* PreviewLayout::RememberedSource(int target) const {
    // Scans from the newest pair and accepts a source only while it still jumps to the target.
    const book::BookItem* targetItem = Find(target);
    for (auto it = m_jumpPairs.rbegin(); it != m_jumpPairs.rend(); ++it) {
        if (it->first != target) {
            continue;
        }
        // The jump may have been changed or deleted since it was walked.
        const book::BookItem* source = Find(it->second);
        if (source != nullptr && source->Action() == book::kActionJump &&
            source->Jump() == targetItem) {
            return source;
        }
    }
    return nullptr;
}

// Every insertion goes in at `reference`, so after each step the reference points at the topmost
// entry just inserted, and the next box is placed above it.
void PreviewLayout::LayoutHistory(const book::BookItem* from) {
    int reference = -1;
    for (int i = 0; i < static_cast<int>(m_entries.size()); ++i) {
        if (m_entries[static_cast<std::size_t>(i)].item == from->Index()) {
            reference = i;
            break;
        }
    }
    // When no entry shows `from`, nothing is added.
    if (reference < 0) {
        return;
    }
    // Everything is inserted before the reference, which is always the top
    // row of an option group so that a group stays together.
    reference = GroupStart(reference);
    const int left = Screen().left + kGap;
    const book::BookItem* current = from;
    for (int steps = 0; steps < kMaxSteps; ++steps) {
        const ui::Rect ref = m_entries[static_cast<std::size_t>(reference)].rect;
        const auto insert = [&](std::vector<PreviewEntry> entries) {
            m_entries.insert(m_entries.begin() + reference, entries.begin(), entries.end());
        };
        // A remembered jump is followed before the parent link; the source box copies the
        // reference's height rather than measuring its own text.
        if (const book::BookItem* source = RememberedSource(current->Index())) {
            insert({{source->Index(),
                     {left, ref.top - kGap - ref.Height(), left + kBoxWidth, ref.top - kGap},
                     PreviewEntry::kNormal}});
            current = source;
            continue;
        }
        const book::BookItem* parent = current->Parent();
        // The walk ends at a missing parent, at a parent outside the book, or after kMaxSteps
        // steps.
        if (parent == nullptr || !m_book->Contains(parent)) {
            return;
        }
        // When the parent is an option, its whole branch row goes above, with the parent chosen:
        // one option starts 80 above the reference top, two start 96 above, and three or more
        // start 160 above.
        if (IsOptionOfBranch(parent)) {
            const book::BookItem* branch = parent->Parent();
            const int count = branch->SelectCount();
            const int top = ref.top - (count == 1   ? kRowStep
                                       : count == 2 ? kHistoryPairRow
                                                    : 2 * kRowStep);
            insert(OptionRow(branch, left, top, parent->Index()));
        } else if (parent->Action() == book::kActionContinue) {
            insert({{parent->Index(),
                     MakeRect(left + (kBoxWidth - kChapterButtonWidth) / 2,
                              ref.top - kGap - kButtonHeight, kChapterButtonWidth, kButtonHeight),
                     PreviewEntry::kNormal}});
        } else {
            // Any other parent becomes a measured text box ending kGap above the reference.
            const int height = MeasuredHeight(parent) + kTextPadding;
            insert({{parent->Index(), MakeRect(left, ref.top - kGap - height, kBoxWidth, height),
                     PreviewEntry::kNormal}});
        }
        current = parent;
    }
}

// ---- Click and wheel ----

PreviewLayout::ClickResult PreviewLayout::Click(int x, int y) {
    ClickResult result;
    const ui::Rect screen = Screen();
    // Points outside the phone screen return item -1.
    if (x < screen.left || x >= screen.right || y < screen.top || y >= screen.bottom) {
        return result;
    }
    int hit = -1;
    for (int i = 0; i < static_cast<int>(m_entries.size()); ++i) {
        const ui::Rect& r = m_entries[static_cast<std::size_t>(i)].rect;
        // Rects are unscrolled, so the scroll is added before testing; the first match wins.
        if (x >= r.left && x < r.right && y >= r.top + m_scroll && y < r.bottom + m_scroll) {
            hit = i;
            break;
        }
    }
    if (hit < 0) {
        return result;
    }
    const book::BookItem* item = Find(m_entries[static_cast<std::size_t>(hit)].item);
    if (item == nullptr) {
        return result;
    }
    result.item = item->Index();
    // A continue item reports its index but is not laid out again, so played stays false.
    if (item->Action() == book::kActionContinue) {
        return result;
    }
    if (IsOptionOfBranch(item)) {
        // Every option of the clicked group is set to chosen or not chosen.
        for (int i = GroupStart(hit), end = GroupEnd(hit); i <= end; ++i) {
            m_entries[static_cast<std::size_t>(i)].state =
                i == hit ? PreviewEntry::kChosen : PreviewEntry::kNotChosen;
        }
        const ui::Rect& r = m_entries[static_cast<std::size_t>(hit)].rect;
        const int centre = (r.top + r.bottom) / 2 + m_scroll;
        const int screenCentre = (screen.top + screen.bottom) / 2;
        // An option whose centre lies below the screen centre is scrolled up to the centre, e.g.
        // centre 500 against 400 lowers the scroll by 100; options above the centre leave the
        // scroll unchanged.
        if (centre > screenCentre) {
            m_scroll -= centre - screenCentre;
        }
    }
    // The continuation is rebuilt from the clicked entry.
    LayoutForward(hit, item);
    result.played = true;
    return result;
}

bool PreviewLayout::Wheel(int delta) {
    if (m_entries.empty() || delta == 0) {
        return false;
    }
    const int before = m_scroll;
    const std::size_t count = m_entries.size();
    // 120 units of delta move the content 20 pixels; -240 moves it -40.
    m_scroll += delta * kWheelStep / 120;
    const ui::Rect screen = Screen();
    if (delta > 0) {
        // Once the top entry is no more than 40 pixels above the client top, the history is
        // extended above it.
        if (m_entries.front().rect.top + m_scroll + 40 >= 0) {
            // From an option group at the top, the walk goes on from the
            // chosen option.
            int position = 0;
            for (int i = 0, end = GroupEnd(0); i <= end; ++i) {
                if (m_entries[static_cast<std::size_t>(i)].state == PreviewEntry::kChosen) {
                    position = i;
                    break;
                }
            }
            if (const book::BookItem* item =
                    Find(m_entries[static_cast<std::size_t>(position)].item)) {
                LayoutHistory(item);
            }
        }
        // Past the story's first box there is nothing to see; the content
        // may always go back to where it was laid out.
        const int limit = screen.top + kGap - m_entries.front().rect.top;
        m_scroll = std::min(m_scroll, std::max({before, limit, 0}));
    } else {
        const PreviewEntry& last = m_entries.back();
        // When the last entry's top has entered the client height, the walk continues below it.
        if (m_height >= last.rect.top + m_scroll) {
            const book::BookItem* item = Find(last.item);
            // Below an option group the reader has to choose first.
            if (item != nullptr && !IsOptionOfBranch(item)) {
                LayoutForward(static_cast<int>(m_entries.size()) - 1, item);
            }
        }
        // The clamp stops the last entry kGap above the screen bottom, but never raises the scroll
        // above its old value or 0.
        const int limit = screen.bottom - kGap - m_entries.back().rect.bottom;
        m_scroll = std::max(m_scroll, std::min({before, limit, 0}));
    }
    // A change is reported when the scroll moved or entries were added.
    return m_scroll != before || m_entries.size() != count;
}

} // namespace preview
