#include "publishing/ModifiedContent.h"

#include "editor/EditorEngine.h"
#include "editor/TextRules.h"
#include "editor/WaitSettings.h"

namespace publishing {

namespace {

// Whether the book's formatting indents this node: a text node that is no
// story wait, no branch end and no chapter end.
bool Indented(const book::BookItem& item) {
    return item.Type() == book::kItemText && !editor::IsStoryWait(item.Extend()) &&
           item.Action() != book::kActionBranchEnd && item.Action() != book::kActionContinue;
}

// A text in the book's formatting. Story waits keep their text as it is.
std::string Formatted(const book::BookItem& item, bool indentInEffect) {
    if (editor::IsStoryWait(item.Extend())) {
        return item.Context();
    }
    return indentInEffect && Indented(item) ? editor::ApplyIndent(item.Context())
                                            : editor::StripIndent(item.Context());
}

// The form both sides are compared in: the text without any indent and
// with "\n" line breaks (the indent is the formatting's, not the author's).
std::string Normal(const book::BookItem& item) {
    return editor::IsStoryWait(item.Extend()) ? item.Context()
                                              : editor::StripIndent(item.Context());
}

} // namespace

int LastPublishedChapterOf(const std::optional<editor::BookListEntry>& entry) {
    return entry ? entry->lastPublishedChapter : 0;
}

std::vector<ModifiedItem> ModifiedContent(const book::CBook* book, book::CBook* onlineCopy,
                                          int lastPublishedChapter, bool indentInEffect) {
    std::vector<ModifiedItem> changes;
    if (book == nullptr || onlineCopy == nullptr) {
        return changes;
    }
    for (int position = 0; position < onlineCopy->GetItemCount(); ++position) {
        book::BookItem* online = onlineCopy->GetItemAt(position);
        if (online != nullptr) {
            onlineCopy->SetText(online, Formatted(*online, indentInEffect));
        }
    }
    for (int position = 0; position < book->GetItemCount(); ++position) {
        const book::BookItem* local = book->GetItemAt(position);
        if (local == nullptr || local->Chapter() > lastPublishedChapter) {
            continue;
        }
        const book::BookItem* online = onlineCopy->FindItem(local->Index());
        // A text that is empty in the normal form (only an indent or blanks)
        // on either side has nothing to compare.
        if (online == nullptr || editor::CountNonBlank(Normal(*online)) == 0 ||
            editor::CountNonBlank(Normal(*local)) == 0) {
            continue;
        }
        // The local text may not be in the formatting yet (a text set before
        // the settings last changed, a branch end written with "\r\n"): both
        // sides are compared formatted the same way.
        if (online->Context() == local->Context() || Normal(*online) == Normal(*local)) {
            continue;
        }
        changes.push_back({local->Index(), local->Chapter(), online->Context(), local->Context()});
    }
    return changes;
}

std::vector<ModifiedItem> ModifiedContent(const book::CBook* book, book::CBook* onlineCopy,
                                          int lastPublishedChapter) {
    const bool indent = book != nullptr && editor::IsTextIndentInEffect(*book);
    return ModifiedContent(book, onlineCopy, lastPublishedChapter, indent);
}

bool UseModifiedText(editor::EditorEngine& engine, const book::CBook* onlineCopy, int item,
                     const std::string& text) {
    book::CBook* book = engine.Book();
    if (book == nullptr || onlineCopy == nullptr || onlineCopy->FindItem(item) == nullptr) {
        return false;
    }
    book::BookItem* target = book->FindItem(item);
    if (target == nullptr || !book->SetText(target, text)) {
        return false;
    }
    // The box's size follows its text.
    engine.RebuildLayout();
    engine.SaveBookLocally(false);
    engine.Environment().notifications.ShowNode(engine.CurrentNode());
    engine.Environment().notifications.Repaint();
    return true;
}

} // namespace publishing
