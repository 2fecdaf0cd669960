/*
 * Applies the book-wide centring and indent settings by writing their extendinfo keys and
 * reshaping every item's text to match, and runs the conversions a book gets once on opening.
 * Texts go through book.SetText only when they differ, so each change flag reports real edits.
 */
#include "editor/TextSettings.h"

#include "editor/NodeKey.h"
#include "editor/TextRules.h"
#include "editor/WaitSettings.h"

namespace editor {

namespace {

bool StoreIfChanged(book::CBook& book, book::BookItem* item, const std::string& text) {
    if (text == item->Context()) {
        return false;
    }
    book.SetText(item, text);
    return true;
}

// Every text but a story wait's without indent; then, when wanted, the
// indent on every text node (not options, branch ends or chapter ends).
void Reformat(book::CBook& book, bool indentTextNodes) {
    for (int n = 0; n < book.GetItemCount(); ++n) {
        book::BookItem* item = book.GetItemAt(n);
        // Story waits keep their text, which is built from their settings by WaitDisplayText.
        if (item == nullptr || IsStoryWait(item->Extend())) {
            continue;
        }
        std::string text = StripIndent(item->Context());
        if (indentTextNodes && item->Type() == book::kItemText &&
            item->Action() != book::kActionBranchEnd && item->Action() != book::kActionContinue) {
            text = ApplyIndent(text);
        }
        StoreIfChanged(book, item, text);
    }
}

} // namespace

bool ApplyAlignCenter(book::CBook& book, bool on) {
    if (IsAlignCenter(book) == on) {
        return false;
    }
    // The setting is written before IsTextIndentInEffect reads it, so turning centring on
    // reformats with no indent.
    SetSetting(book, kAlignCenterKey, on);
    Reformat(book, IsTextIndentInEffect(book));
    return true;
}

bool ApplyTextIndent(book::CBook& book, bool on) {
    if (IsAlignCenter(book)) {
        return false;
    }
    // Unlike ApplyAlignCenter, this never compares with the stored value: it rewrites and returns
    // true whenever the book is not centred.
    SetSetting(book, kTextIndentKey, on);
    Reformat(book, on);
    return true;
}

bool RunOneTimeConversions(book::CBook& book, const TreeLayout& layout) {
    bool changed = false;
    if (!IsSettingOn(book, kTrimmedMark)) {
        bool complete = true;
        for (int key : layout.SortedKeys()) {
            // A proxy box stands for its jump node's target.
            book::BookItem* item =
                IsProxyKey(key) ? book.GetJump(book.FindItem(JumperOf(key))) : book.FindItem(key);
            // A missing item stops the walk without the mark, so the trim is tried again on a
            // later opening; texts already trimmed stay trimmed.
            if (item == nullptr) {
                complete = false;
                break;
            }
            changed |= StoreIfChanged(book, item, TrimTail(TrimHead(item->Context())));
        }
        if (complete) {
            SetSetting(book, kTrimmedMark, true);
            changed = true;
        }
    }
    if (!IsSettingOn(book, kWaitTextsMark)) {
        for (int n = 0; n < book.GetItemCount(); ++n) {
            book::BookItem* item = book.GetItemAt(n);
            if (item != nullptr && IsStoryWait(item->Extend())) {
                changed |=
                    StoreIfChanged(book, item, WaitDisplayText(ParseWaitSettings(item->Extend())));
            }
        }
        // Unlike the trim, this mark is set even when no story wait changed, and `changed` then
        // reports the extendinfo edit.
        SetSetting(book, kWaitTextsMark, true);
        changed = true;
    }
    return changed;
}

} // namespace editor
