#include "editor/TextSettings.h"

#include "book/JsonValues.h"
#include "editor/NodeKey.h"
#include "editor/TextRules.h"
#include "editor/WaitSettings.h"

namespace editor {

namespace {

bool IsOn(const book::CBook& book, const char* key, bool missing) {
    book::JsonValues values;
    book::ParseJsonValues(book.GetExtendInfo(), values);
    const auto it = values.find(key);
    return it == values.end() ? missing : it->second != "0";
}

bool SetMark(book::CBook& book, const char* key, const char* value) {
    std::string info = book.GetExtendInfo();
    if (!book::SetJsonValue(info, key, value)) {
        // An unreadable extendinfo is replaced rather than left without the
        // setting the author just chose.
        info = "{}";
        book::SetJsonValue(info, key, value);
    }
    return book.SetExtendInfo(info);
}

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
    if (IsOn(book, kAlignCenterKey, false) == on) {
        return false;
    }
    SetMark(book, kAlignCenterKey, on ? "1" : "0");
    Reformat(book, !on && IsOn(book, kTextIndentKey, true));
    return true;
}

bool ApplyTextIndent(book::CBook& book, bool on) {
    if (IsOn(book, kAlignCenterKey, false)) {
        return false;
    }
    SetMark(book, kTextIndentKey, on ? "1" : "0");
    Reformat(book, on);
    return true;
}

bool RunOneTimeConversions(book::CBook& book, const TreeLayout& layout) {
    bool changed = false;
    if (!IsOn(book, kTrimmedMark, false)) {
        bool complete = true;
        for (int key : layout.SortedKeys()) {
            // A proxy box stands for its jump node's target.
            book::BookItem* item =
                IsProxyKey(key) ? book.GetJump(book.FindItem(JumperOf(key))) : book.FindItem(key);
            if (item == nullptr) {
                complete = false;
                break;
            }
            changed |= StoreIfChanged(book, item, TrimTail(TrimHead(item->Context())));
        }
        if (complete) {
            changed |= SetMark(book, kTrimmedMark, "1");
        }
    }
    if (!IsOn(book, kWaitTextsMark, false)) {
        for (int n = 0; n < book.GetItemCount(); ++n) {
            book::BookItem* item = book.GetItemAt(n);
            if (item != nullptr && IsStoryWait(item->Extend())) {
                changed |=
                    StoreIfChanged(book, item, WaitDisplayText(ParseWaitSettings(item->Extend())));
            }
        }
        changed |= SetMark(book, kWaitTextsMark, "1");
    }
    return changed;
}

} // namespace editor
