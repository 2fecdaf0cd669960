/*
 * Carries out the chapter pane's actions through the engine: it keeps the selected chapter,
 * renames a chapter through the input dialog, adds chapters and switches chapter mode. Switching
 * first passes the pending-save gate and a confirmation, then lets SetChapterMode change the book,
 * and finally writes the "type" property and refreshes the book list. Turning chapters off deletes
 * every chapter-end item and hands the merged book to CommitMerge, which saves it to the server
 * before writing the newest local save. Most actions record a click event tagged with the book's
 * id.
 */
#include "editor/ChapterOperations.h"

#include <algorithm>
#include <vector>

namespace editor {

namespace {

// Operation code of the chapter mode switch: outside 1 to 8, so only more
// than three unsent saves make it wait.
constexpr int kSwitchOperation = 9;
// The synchronisation dialog without a way past.
constexpr int kWaitMode = 1;

// Shown read-only in the input dialog, as the confirmation before a long-form book is merged.
constexpr const char* kMergeWarning = "选中不分章节后，全文合并为唯一章节，同时删除所有章节节点，"
                                      "且不可恢复。确定不分章节吗？";

} // namespace

ChapterOperations::ChapterOperations(EditorEngine& engine, ui::InputDlg& input,
                                     ChapterServer& server)
    : m_engine(engine), m_input(input), m_server(server) {}

void ChapterOperations::Record(std::string_view tag) {
    const book::CBook* book = m_engine.Book();
    // Without an open book the event carries "-1" as its id.
    m_engine.Environment().clicks.RecordClick(tag, book ? std::to_string(book->GetId()) : "-1");
}

void ChapterOperations::Show(const std::string& text) {
    m_engine.Environment().messages.Show(text, kEditorCaption, ui::Icon::None, ui::Buttons::Ok);
}

bool ChapterOperations::SelectChapter(int chapter) {
    if (chapter == m_selected) {
        return false;
    }
    m_selected = chapter;
    return true;
}

int ChapterOperations::ClickRow(int row) {
    // Statistics rows map to -1 and leave the selection as it is.
    const int chapter = ChapterOfRow(row, m_selected);
    if (chapter < 0) {
        return -1;
    }
    // Clicking the selected chapter again closes its statistics (-1); clicking any other chapter
    // selects it.
    m_selected = chapter == m_selected ? -1 : chapter;
    return chapter;
}

bool ChapterOperations::Editable(int row) const {
    return ChapterEditable(row, m_selected, m_engine.Book() != nullptr, m_engine.Entry());
}

void ChapterOperations::RenameFromRow(int row) {
    if (Editable(row)) {
        RenameChapter(row);
    }
    // The event is recorded even when the row was not editable.
    Record("btn_modfiy_chapter_name");
}

void ChapterOperations::RenameChapter(int row) {
    book::CBook* book = m_engine.Book();
    const int chapter = ChapterOfRow(row, m_selected);
    if (book == nullptr || chapter < 0) {
        return;
    }
    const std::optional<BookListEntry> entry = m_engine.Entry();
    if (!entry || !m_engine.CheckPendingSaves()) {
        return;
    }
    // While the book is under review, or when it is a single piece that is already published, the
    // dialog only shows the name and its answer is ignored.
    const bool readOnly = entry->reviewState == 1 || (entry->type == 0 && entry->published == 1);
    ui::InputDlgRequest request;
    request.caption = readOnly ? "查看章节名" : "请输入...";
    request.text = book->GetChapterName(chapter);
    request.readOnly = readOnly;
    const ui::InputDlgResult answer = m_input.Run(request);
    if (answer.code != ui::InputDlg::kOk || readOnly) {
        return;
    }
    // A name that is too long shows the warning and leaves the chapter unchanged.
    if (const std::optional<std::string> tooLong = ChapterNameTooLong(answer.text)) {
        Show(*tooLong);
        return;
    }
    book->SetChapterName(chapter, answer.text);
    m_engine.Environment().notifications.ChapterListChanged();
    m_engine.SaveBookLocally(false);
}

void ChapterOperations::AddChapter() {
    if (m_engine.Book() == nullptr || !m_engine.CheckPendingSaves()) {
        return;
    }
    m_engine.AddChapter();
    // The event is recorded only when the gate let the add through.
    Record("btn_add_chapters");
}

void ChapterOperations::SwitchChapterMode() {
    const book::CBook* book = m_engine.Book();
    const std::optional<BookListEntry> entry = m_engine.Entry();
    if (book == nullptr || !entry) {
        return;
    }
    const std::int64_t bookId = book->GetId();
    if (!m_engine.CheckPendingSaves(kSwitchOperation, kWaitMode)) {
        return;
    }
    // Only turning chapters off (type 1) merges the text, so only that direction asks for
    // confirmation; cancelling stops everything.
    if (entry->type == 1) {
        ui::InputDlgRequest request;
        request.caption = "重要提醒";
        request.text = kMergeWarning;
        request.readOnly = true;
        if (m_input.Run(request).code != ui::InputDlg::kOk) {
            return;
        }
    }
    // A single piece (type other than 1) asks for chapters on, and a long-form book asks for them
    // off.
    if (!SetChapterMode(entry->type != 1)) {
        return;
    }
    // The entry is read again, so the value sent follows the entry as SetChapterMode left it, not
    // as it was read before the change.
    const std::optional<BookListEntry> now = m_engine.Entry();
    const std::string value = now && now->type == 1 ? "1" : "0";
    const core::ServiceResult result = m_server.SetBookType(bookId, value);
    // When setting the type fails, the error is shown and the book list and entry type are left
    // untouched.
    if (!result) {
        Show("切换分章节出错，请重试！err=" + result.error);
        return;
    }
    m_server.RefreshBookList();
    m_server.SetEntryType(bookId, value == "1" ? 1 : 0);
    m_engine.Environment().notifications.ChapterListChanged();
    Record(value == "1" ? "btn_chapters" : "btn_no_chapters");
}

bool ChapterOperations::SetChapterMode(bool on) {
    book::CBook* book = m_engine.Book();
    // The gate is repeated here because SetChapterMode is also called directly as a view
    // operation.
    if (book == nullptr || !m_engine.CheckPendingSaves(kSwitchOperation, kWaitMode)) {
        return false;
    }
    if (!m_engine.Entry()) {
        return false;
    }
    const std::int64_t bookId = book->GetId();
    ui::EditorNotifications& notifications = m_engine.Environment().notifications;
    if (on) {
        // Chapters can be turned on only for a book of exactly one chapter; its items stay as they
        // are.
        if (book->GetChapterCount() != 1) {
            return false;
        }
        m_engine.SetLongForm(1);
        m_server.SetEntryType(bookId, 1);
        notifications.SaveStateChanged();
        notifications.Repaint();
        return true;
    }
    std::vector<int> chapterEnds;
    // The indices are collected before any deletion, so the walk over positions never runs over a
    // book that is changing.
    for (int position = 0; position < book->GetItemCount(); ++position) {
        const book::BookItem* item = book->GetItemAt(position);
        if (item != nullptr && item->Action() == book::kActionContinue) {
            chapterEnds.push_back(item->Index());
        }
    }
    // The chapter ends are deleted in ascending index order.
    std::sort(chapterEnds.begin(), chapterEnds.end());
    for (const int index : chapterEnds) {
        if (book->FindItem(index) == nullptr) {
            continue; // went with an earlier deletion
        }
        // When a deletion fails, the view scrolls to that node and what was merged so far is
        // committed, whatever the save gives; the book is left partly merged.
        if (!m_engine.DeleteNode(index, true)) {
            notifications.ScrollToNode(index);
            CommitMerge();
            notifications.SaveStateChanged();
            return false;
        }
    }
    if (!CommitMerge()) {
        // The save was given up and the book is back at its saved text, with
        // its chapters: the mode stays as it was.
        notifications.SaveStateChanged();
        return false;
    }
    // The long form and the entry type are cleared only after the server save has succeeded.
    m_engine.SetLongForm(0);
    m_server.SetEntryType(bookId, 0);
    notifications.SaveStateChanged();
    return true;
}

bool ChapterOperations::CommitMerge() {
    m_engine.RebuildLayout();
    const bool saved = m_server.SaveToServer();
    if (saved) {
        // Older pending local saves still hold the chapter ends; the upload
        // thread sends the newest pending save, so the merged book must be
        // the newest one, or the server would get the chapters back.
        m_engine.SaveBookLocally(true);
    }
    // The open ends are refreshed whether or not the save succeeded.
    m_engine.RefreshOpenEnds();
    return saved;
}

} // namespace editor
