#include "editor/EditorEngine.h"

#include "book/BookRewind.h"
#include "book/BookXml.h"
#include "editor/NodeAddition.h"
#include "editor/NodeDeletion.h"
#include "editor/NodeKey.h"
#include "editor/TextRules.h"
#include "editor/TextSettings.h"
#include "editor/TreeShape.h"
#include "editor/WaitSettings.h"

#include <vector>

namespace editor {

using book::BookItem;

namespace {

// More unsent local saves than this make a tree command wait for the server.
constexpr int kPendingSavesBeforeSync = 3;

} // namespace

EditorEngine::EditorEngine(const EditorEnvironment& environment, const MeasureRects& measures)
    : m_env(environment), m_measures(measures) {
    m_env.notifications.UndoEnabled(false);
}

EditorEngine::~EditorEngine() = default;

// ---------------------------------------------------------------------------
// Book lifecycle and state

void EditorEngine::OpenBook(std::unique_ptr<book::CBook> book,
                            std::unique_ptr<book::CBook> onlineCopy, int longForm,
                            std::string loadedText) {
    CloseBook();
    m_book = std::move(book);
    m_onlineCopy = std::move(onlineCopy);
    m_longForm = longForm;
    m_history.Reset(loadedText);
    if (!m_book) {
        return;
    }
    RebuildLayout();
    // What the conversions change is what the author sees from the start, so
    // undoing every edit comes back to it (a book new in this run has no
    // state before its first save to come back to).
    if (ConvertOpenedBook()) {
        if (!m_history.LastSnapshotEmpty()) {
            m_history.Reset(book::BookToXml(m_book.get()));
        }
        // The texts changed after the first layout was announced: whatever
        // was counted from them then is out of date.
        m_env.notifications.SaveStateChanged();
    }
    UpdateOpenEnds();
    m_env.notifications.LayoutChanged();
    m_env.notifications.ScrollToEnd();
}

// Books written by older versions get two conversions once, each remembered
// by a mark in the extendinfo; the next local save writes them.
bool EditorEngine::ConvertOpenedBook() {
    return RunOneTimeConversions(*m_book, m_layout);
}

void EditorEngine::CloseBook() {
    m_book.reset();
    m_onlineCopy.reset();
    m_modified = false;
    m_layout.Clear();
    m_laidOut = {};
    m_openEnds.Clear();
    m_openEndsOf = {};
    m_highlight.clear();
    m_history.Reset();
    m_hover = kNoNode;
    m_current = kNoNode;
    m_undoEnabled = false;
    m_env.notifications.UndoEnabled(false);
    m_env.notifications.ShowNode(kNoNode);
    m_env.notifications.LayoutChanged();
}

void EditorEngine::SetClientRect(const ui::Rect& client) {
    // The layout reads the left, top and right of the client rectangle (the
    // title is centred, the extent covers the width); a new height alone,
    // as when a scroll bar comes or goes, changes nothing in it.
    const bool sameLayout = m_client.left == client.left && m_client.top == client.top &&
                            m_client.right == client.right && m_layout.BoxCount() > 0;
    m_client = client;
    if (sameLayout) {
        return;
    }
    m_layout.Clear();
    m_laidOut = {};
    RebuildLayout();
}

void EditorEngine::SetCurrentNode(int key) {
    m_hover = key;
    if (m_current != key) {
        m_current = key;
        m_env.notifications.Repaint();
    }
}

std::optional<BookListEntry> EditorEngine::Entry() const {
    if (!m_book) {
        return std::nullopt;
    }
    return m_env.bookList.FindEntry(m_book->GetId());
}

void EditorEngine::RefreshOpenEnds() {
    if (!m_book) {
        return;
    }
    m_openEnds.Rebuild(*m_book);
    m_openEndsOf = ShapeOf(*m_book);
    m_highlight.clear();
    m_env.notifications.LayoutChanged();
    m_env.notifications.Repaint();
}

BookItem* EditorEngine::ResolveItem(int key) const {
    if (!m_book || key < 0) {
        return nullptr;
    }
    if (IsProxyKey(key)) {
        // A proxy box stands for its jump node's target.
        return m_book->GetJump(m_book->FindItem(JumperOf(key)));
    }
    return m_book->FindItem(key);
}

void EditorEngine::Message(std::string_view text, std::string_view caption) {
    m_env.messages.Show(text, caption, ui::Icon::None, ui::Buttons::Ok);
}

std::string EditorEngine::BookIdText() const {
    return m_book ? std::to_string(m_book->GetId()) : std::string("-1");
}

void EditorEngine::RecordClick(std::string_view tag) {
    if (m_book) {
        m_env.clicks.RecordClick(tag, BookIdText());
    }
}

// ---------------------------------------------------------------------------
// Layout, commit, saves and locks

EditorEngine::ShapeStamp EditorEngine::ShapeOf(const book::CBook& book) {
    return {book.GetSerial(), book.GetStructureRevision()};
}

void EditorEngine::RebuildLayout() {
    if (!m_book) {
        return;
    }
    // Chapters and boxes follow from the tree's shape alone: after an edit
    // of texts only (the usual one) they are what they were, and a big book
    // need not be walked and laid out again on every save.
    if (m_laidOut != ShapeOf(*m_book)) {
        m_book->RenumberChapters();
        m_layout.Rebuild(*m_book, m_client, m_measures);
        m_laidOut = ShapeOf(*m_book);
    }
    m_env.notifications.ChapterListChanged();
    m_env.notifications.LayoutChanged();
}

void EditorEngine::ReplaceBook(std::unique_ptr<book::CBook> restored) {
    // Numbered as the layout would; then a book of the same tree as the one
    // it replaces (an undone text edit) keeps its layout and open ends.
    restored->RenumberChapters();
    const ShapeStamp old = m_book ? ShapeOf(*m_book) : ShapeStamp{};
    const bool layoutCurrent = m_book && m_laidOut == old;
    const bool openEndsCurrent = m_book && m_openEndsOf == old;
    const bool same = (layoutCurrent || openEndsCurrent) && SameTreeShape(*m_book, *restored);
    m_book = std::move(restored);
    if (same && layoutCurrent) {
        m_laidOut = ShapeOf(*m_book);
    }
    if (same && openEndsCurrent) {
        m_openEndsOf = ShapeOf(*m_book);
    }
}

void EditorEngine::UpdateOpenEnds() {
    if (m_openEndsOf != ShapeOf(*m_book)) {
        m_openEnds.Rebuild(*m_book);
        m_openEndsOf = ShapeOf(*m_book);
    }
}

bool EditorEngine::CommitTreeChange(int newNode, int highlightKind, int revealNode) {
    RebuildLayout();
    const bool saved = SaveBookLocally(false);
    m_env.notifications.ShowNode(m_current);
    // A successful save has rebuilt the open ends already. One given up was
    // undone, or could not be (nothing to go back to): either way they are
    // built from the book as it is now.
    if (!saved && m_book) {
        UpdateOpenEnds();
    }
    m_env.notifications.LayoutChanged();
    m_highlight.clear();
    // A save given up has taken the change back, so the new node is gone.
    if (saved && newNode >= 0) {
        m_highlight[newNode] = highlightKind;
    }
    if (saved && revealNode >= 0) {
        m_env.notifications.RevealNode(revealNode);
    }
    return saved;
}

bool EditorEngine::CheckPendingSaves() {
    return CheckPendingSaves(0, 0);
}

bool EditorEngine::CheckPendingSaves(int operationCode, int mode) {
    const std::int64_t bookId = m_book ? m_book->GetId() : -1;
    const bool waitsForAll = operationCode >= 1 && operationCode <= 8;
    const int threshold = waitsForAll ? 0 : kPendingSavesBeforeSync;
    bool goAhead = true;
    if (m_env.store.CountPendingSaves(m_account, bookId) > threshold) {
        goAhead = m_env.syncDialog.Run(mode, bookId) == ui::SyncDialog::kGoAhead;
        // The book may close while the dialog waits (the session ended): an
        // edit or undo of it then has nothing to go on with.
        const std::int64_t after = m_book ? m_book->GetId() : -1;
        if (operationCode == 0 && after != bookId) {
            goAhead = false;
        }
    }
    // The upload thread may have set a damaged save aside before or during
    // the wait.
    ReportSetAsideSaves();
    return goAhead;
}

void EditorEngine::ReportSetAsideSaves() {
    const std::vector<std::string> aside = m_env.store.TakeSetAsideSaves();
    if (aside.empty()) {
        return;
    }
    std::string text = "有本地保存的文件已损坏，无法上传到云端，已改名保留：";
    for (const std::string& path : aside) {
        text += "\n" + path;
    }
    m_env.messages.Show(text, kEditorCaption, ui::Icon::Warning, ui::Buttons::Ok);
}

void EditorEngine::MarkSavedToServer(std::string xml, bool quiet) {
    m_modified = false;
    m_env.notifications.SaveStateChanged();
    if (!quiet) {
        PushUndo(std::move(xml));
    }
}

bool EditorEngine::RevertToSavedText() {
    if (m_history.LastSnapshot().empty()) {
        return false;
    }
    std::unique_ptr<book::CBook> restored = book::BookFromXml(m_history.LastSnapshot());
    if (!restored) {
        return false;
    }
    ReplaceBook(std::move(restored));
    m_modified = false;
    m_highlight.clear();
    RebuildLayout();
    UpdateOpenEnds();
    m_env.notifications.SaveStateChanged();
    m_env.notifications.ShowNode(ResolveItem(m_current) != nullptr ? m_current : kNoNode);
    m_env.notifications.LayoutChanged();
    m_env.notifications.Repaint();
    return true;
}

void EditorEngine::ClearHistory() {
    m_history.Reset();
    m_undoEnabled = false;
    m_env.notifications.UndoEnabled(false);
}

bool EditorEngine::SaveBookLocally(bool quiet) {
    if (!m_book) {
        return false;
    }
    return SaveText(book::BookToXml(m_book.get()), quiet);
}

bool EditorEngine::SaveText(std::string xml, bool quiet) {
    for (int attempt = 0;; ++attempt) {
        if (m_env.store.SaveLocal(m_account, m_book->GetId(), *m_book, xml)) {
            m_modified = false;
            m_env.notifications.SaveStateChanged();
            UpdateOpenEnds();
            m_env.notifications.LayoutChanged();
            if (!quiet) {
                PushUndo(xml);
            }
            return true;
        }
        if (attempt == 0) {
            if (m_env.messages.Show("保存书籍失败，是否重试?", kEditorCaption, ui::Icon::Question,
                                    ui::Buttons::YesNo) == ui::Answer::Yes) {
                continue;
            }
        } else {
            m_env.messages.Show("再次保存书籍失败", kEditorCaption, ui::Icon::Error,
                                ui::Buttons::Ok);
        }
        break;
    }
    // Only the change that failed to save is taken back: the book returns to
    // its last saved text, which is what the store holds. No gate and no
    // save here, so nothing can leave the unsaved change on screen.
    if (!RevertToSavedText()) {
        // A book that was never saved has no text to return to: the change
        // stays in memory, marked unsaved, and closing asks before dropping it.
        m_modified = true;
        m_env.notifications.SaveStateChanged();
    }
    return false;
}

bool EditorEngine::IsChapterLocked(int chapter) const {
    const std::optional<BookListEntry> entry = Entry();
    if (!m_book || chapter < 0 || !entry) {
        return true;
    }
    return chapter <= entry->lastPublishedChapter ||
           (entry->reviewState == 1 && chapter <= entry->lastSubmittedChapter);
}

bool EditorEngine::IsNodeLocked(int key) const {
    const std::optional<BookListEntry> entry = Entry();
    const BookItem* item = ResolveItem(key);
    if (!m_book || !entry || item == nullptr) {
        return true;
    }
    const int chapter = item->Chapter();
    if (entry->reviewState == 1) {
        const int submitted = entry->lastSubmittedChapter;
        if (chapter != submitted) {
            return chapter < submitted;
        }
        // In the submitted chapter the author may still continue after its end.
        return item->Action() != book::kActionContinue;
    }
    if (entry->published == 1) {
        return chapter <= entry->lastPublishedChapter;
    }
    return false;
}

std::optional<ContextMenu> EditorEngine::ContextMenuFor(int key) const {
    if (!m_book) {
        return std::nullopt;
    }
    const BookItem* item = IsProxyKey(key) ? nullptr : m_book->FindItem(key);
    const bool chapterLocked = item != nullptr && IsChapterLocked(item->Chapter());
    return ChooseContextMenu(*m_book, key, Entry(), chapterLocked);
}

// ---------------------------------------------------------------------------
// Commands

void EditorEngine::OnCommand(Command command, CommandSource source) {
    const bool fromBar = source == CommandSource::QuickAddBar;
    // A tree command: the pending-save gate, the operation, the usage event.
    auto tree = [&](std::string_view menuTag, std::string_view barTag, auto&& operation) {
        if (!m_book || !CheckPendingSaves()) {
            return;
        }
        operation();
        RecordClick(fromBar && !barTag.empty() ? barTag : menuTag);
    };
    switch (command) {
    case Command::AddBranch1:
    case Command::AddBranch2:
    case Command::AddBranch3:
    case Command::AddBranch4: {
        const int count = static_cast<int>(command) - static_cast<int>(Command::AddBranch1) + 1;
        const std::string suffix = std::to_string(count);
        tree("btn_menu_select" + suffix, "btn_shortcut_select" + suffix, [&] { AddBranch(count); });
        break;
    }
    case Command::AddText:
        tree("btn_menu_text", "btn_shortcut_text", [&] { AddText({}); });
        break;
    case Command::AddJump:
        tree("btn_menu_jump", "btn_shortcut_jump", [&] { AddJump(); });
        break;
    case Command::AddStoryWait:
        tree("btn_menu_wait", "btn_shortcut_wait", [&] { AddStoryWait(); });
        break;
    case Command::AddChapterEnd:
        tree("btn_menu_continue", "btn_shortcut_continue", [&] { AddChapterEnd(); });
        break;
    case Command::AddBranchEnd:
        tree("btn_menu_break", "btn_shortcut_break", [&] { AddBranchEnd(); });
        break;
    case Command::EditNode:
        if (m_current != kNoNode) {
            tree("btn_menu_edit", "", [&] { EditNode(m_current); });
        }
        break;
    case Command::DeleteNode:
        tree("btn_menu_delete", "", [&] { DeleteCurrentNode(); });
        break;
    case Command::ConfirmKey:
        ContinueWriting();
        break;
    case Command::AlignCenter:
    case Command::AlignLeft:
        SetAlignCenter(command == Command::AlignCenter);
        break;
    case Command::TextIndent:
    case Command::NoTextIndent:
        SetTextIndent(command == Command::TextIndent);
        break;
    case Command::Undo:
        Undo();
        m_env.clicks.RecordClick("btn_undo", "-1");
        break;
    default:
        break; // redo and the rest do nothing here
    }
}

void EditorEngine::AddBranch(int count) {
    BookItem* p = CurrentItem();
    if (p == nullptr || count < 1 || count > book::kMaxSelects) {
        return;
    }
    m_highlight.clear();
    NodeAddition addition(*m_book, m_env.messages);
    const std::vector<int> options = addition.AddBranch(p, count);
    if (options.empty()) {
        return;
    }
    m_modified = true;
    CommitTreeChange(options[0], 2, count <= 2 ? options[0] : options[1]);
}

void EditorEngine::AddText(std::string_view extend) {
    BookItem* p = CurrentItem();
    if (p == nullptr) {
        return;
    }
    m_highlight.clear();
    const bool wait = IsStoryWait(extend);
    NodeAddition addition(*m_book, m_env.messages);
    const int added = addition.AddText(p, extend, !wait && IsTextIndentInEffect(*m_book));
    m_modified = true;
    if (!CommitTreeChange(added, 1, added)) {
        return;
    }
    SetCurrentNode(added);
    if (!wait) {
        EditNewNode(added);
    }
}

void EditorEngine::EditNewNode(int index) {
    const BookItem* item = m_book ? m_book->FindItem(index) : nullptr;
    if (item == nullptr) {
        return;
    }
    const std::optional<BookListEntry> entry = Entry();
    ui::ItemEditRequest request;
    request.text = item->Context();
    request.sentenceNumber = index + 1;
    request.readOnly = IsNodeLocked(index);
    request.singlePiece = entry && entry->type == 0;
    request.chapter = item->Chapter();
    request.option = item->Type() == book::kItemOption;
    request.indentInEffect = IsTextIndentInEffect(*m_book);
    request.alignCenter = IsAlignCenter(*m_book);
    const ui::ItemEditResult result = m_env.itemEditDialog.Run(request);
    if (result.code != ui::ItemEditDlg::kOk || result.text == item->Context()) {
        return;
    }
    m_book->SetText(m_book->FindItem(index), result.text);
    m_modified = true;
    if (SaveBookLocally(false)) {
        m_env.notifications.ShowNode(index);
        m_env.notifications.Repaint();
    }
}

void EditorEngine::ContinueWriting() {
    if (!m_book || !CheckPendingSaves()) {
        return;
    }
    for (const auto& [node, kind] : m_highlight) {
        if (kind > 0) {
            SetCurrentNode(node);
            AddText({});
            return;
        }
    }
}

void EditorEngine::AddJump() {
    BookItem* p = CurrentItem();
    if (p == nullptr) {
        return;
    }
    m_highlight.clear();
    NodeAddition addition(*m_book, m_env.messages);
    if (!addition.MayJump(p)) {
        return;
    }
    ui::JumpDlgRequest request;
    request.caption = "请输入...";
    request.digitsOnly = true;
    const ui::JumpDlgResult answer = m_env.jumpDialog.Run(request);
    if (answer.code != 1) {
        RecordClick("btn_jump_cancel");
        return;
    }
    BookItem* target = addition.JumpTarget(p, answer.text);
    if (target == nullptr) {
        return;
    }
    // An open next link, or a story wait after p, is released by the jump.
    m_book->SetJump(p, target);
    m_modified = true;
    CommitTreeChange(kNoNode, 0, kNoNode);
    RecordClick("btn_jump_ok");
}

void EditorEngine::AddStoryWait() {
    if (!m_book) {
        return;
    }
    // The dialog opens even without a current node; the insertion then does
    // nothing.
    ui::WaitTimeValues values;
    if (m_env.waitDialog.Run(values) != ui::WaitTimeDlg::kOk) {
        return;
    }
    AddText(BuildWaitSettings(values));
}

bool EditorEngine::EditStoryWait(int index) {
    BookItem* item = m_book ? m_book->FindItem(index) : nullptr;
    const WaitSettings spec =
        ParseWaitSettings(item != nullptr ? item->Extend() : std::string_view());
    if (spec.kind != 1) {
        return false;
    }
    ui::WaitTimeValues values;
    if (spec.minute >= 60) {
        // An older form kept the whole wait in minutes.
        values.hours = spec.minute / 60;
        values.minutes = spec.minute % 60;
    } else {
        values.hours = spec.hour;
        values.minutes = spec.minute;
        values.seconds = spec.second;
    }
    values.text = spec.text;
    values.finishText = spec.finishText;
    if (m_env.waitDialog.Run(values) == ui::WaitTimeDlg::kOk) {
        const std::string extend = BuildWaitSettings(values);
        m_book->SetExtend(item, extend);
        m_book->SetText(item, WaitDisplayText(ParseWaitSettings(extend)));
        m_modified = true; // written by the next local save
    }
    return true;
}

void EditorEngine::EditNode(int key) {
    const BookItem* item = ResolveItem(key);
    if (item == nullptr || item->Action() == book::kActionBranchEnd ||
        item->Action() == book::kActionContinue || !Entry()) {
        return;
    }
    const int index = item->Index();
    if (IsStoryWait(item->Extend())) {
        EditStoryWait(index);
    } else {
        const std::optional<BookListEntry> entry = Entry();
        ui::ItemEditRequest request;
        request.text = item->Context();
        request.sentenceNumber = index + 1;
        request.singlePiece = entry && entry->type == 0;
        request.chapter = item->Chapter();
        request.option = item->Type() == book::kItemOption;
        request.indentInEffect = IsTextIndentInEffect(*m_book);
        request.alignCenter = IsAlignCenter(*m_book);
        const ui::ItemEditResult result = m_env.itemEditDialog.Run(request);
        if (result.code == ui::ItemEditDlg::kOk && result.text != item->Context()) {
            m_book->SetText(m_book->FindItem(index), result.text);
            m_modified = true;
            SaveBookLocally(false);
        }
    }
    RebuildLayout();
    m_env.notifications.ShowNode(index);
    m_env.notifications.Repaint();
    m_highlight.clear();
    if (m_book && m_book->FindItem(index) != nullptr) {
        m_highlight[index] = 1;
    }
}

bool EditorEngine::AddChapterEndAt(BookItem* p) {
    NodeAddition addition(*m_book, m_env.messages);
    const int added = addition.AddChapterEnd(p);
    if (added < 0) {
        return false;
    }
    m_modified = true;
    SetCurrentNode(added);
    return CommitTreeChange(added, 3, added);
}

void EditorEngine::AddChapterEnd() {
    BookItem* p = CurrentItem();
    if (p == nullptr) {
        return;
    }
    m_highlight.clear();
    AddChapterEndAt(p);
}

void EditorEngine::AddBranchEnd() {
    BookItem* p = CurrentItem();
    if (p == nullptr) {
        return;
    }
    m_highlight.clear();
    NodeAddition addition(*m_book, m_env.messages);
    const int added = addition.AddBranchEnd(p);
    if (added < 0) {
        return;
    }
    m_modified = true;
    SetCurrentNode(added);
    CommitTreeChange(added, 0, added);
}

void EditorEngine::AddChapter() {
    const std::optional<BookListEntry> entry = Entry();
    if (!m_book || !entry || entry->type == 0 || entry->published == 1 || entry->reviewState == 1) {
        return;
    }
    UpdateOpenEnds();
    // Open ends per chapter, ascending index. Only placed items count: an
    // item no link reaches cannot be shown to the author, nor closed.
    std::map<int, std::vector<std::pair<int, int>>> perChapter;
    for (const auto& [index, kind] : m_openEnds.Entries()) {
        if (m_layout.FindBox(index) != nullptr) {
            perChapter[m_book->FindItem(index)->Chapter()].emplace_back(index, kind);
        }
    }
    const int chapters = m_book->GetChapterCount();
    for (int chapter = chapters - 2; chapter >= 0; --chapter) {
        const auto found = perChapter.find(chapter);
        if (found != perChapter.end() && !found->second.empty()) {
            Message("无法创建第" + std::to_string(chapters + 1) +
                        "章，请先添加完之前章节的结束点！",
                    "");
            m_env.notifications.ScrollToNode(found->second.front().first);
            return;
        }
    }
    const std::vector<std::pair<int, int>> last = perChapter[chapters - 1];
    for (const auto& [index, kind] : last) {
        if (kind == kBarOption) {
            Message("无法创建新章节，不能把选项当做章节的结束点！", "");
            m_env.notifications.ScrollToNode(index);
            return;
        }
    }
    for (const auto& [index, kind] : last) {
        if (kind != kBarFull && kind != kBarFullAfter) {
            continue;
        }
        BookItem* item = m_book->FindItem(index);
        if (item == nullptr) {
            break;
        }
        SetCurrentNode(index);
        if (!AddChapterEndAt(item)) {
            break; // a save given up has taken the book back
        }
        m_env.notifications.SaveStateChanged();
    }
    m_env.notifications.ChapterListChanged();
}

bool EditorEngine::SetAlignCenter(bool on) {
    if (!m_book || IsAlignCenter(*m_book) == on || !CheckPendingSaves()) {
        return false;
    }
    ApplyAlignCenter(*m_book, on);
    // Text widths change with the indent, and with them the boxes.
    RebuildLayout();
    m_modified = true;
    m_env.notifications.ShowNode(m_current);
    m_env.notifications.TextSettingsChanged();
    SaveBookLocally(false);
    m_env.notifications.Repaint();
    return true;
}

bool EditorEngine::SetTextIndent(bool on) {
    if (!m_book || !CheckPendingSaves() || IsAlignCenter(*m_book)) {
        return false;
    }
    ApplyTextIndent(*m_book, on);
    RebuildLayout();
    m_modified = true;
    m_env.notifications.TextSettingsChanged();
    m_env.notifications.ShowNode(m_current);
    SaveBookLocally(false);
    m_env.notifications.Repaint();
    return true;
}

void EditorEngine::DeleteCurrentNode() {
    if (!m_book || m_current == kNoNode) {
        return;
    }
    int shown = kNoNode;
    if (IsProxyKey(m_current)) {
        shown = JumperOf(m_current);
    } else if (const BookItem* parent = m_book->GetParent(m_book->FindItem(m_current))) {
        shown = parent->Index();
    }
    if (!DeleteNode(m_current, false)) {
        return;
    }
    const bool saved = SaveBookLocally(false);
    // A save given up is undone; but with an empty history nothing can be
    // undone and the deletion stays in memory, so the layout must show it.
    RebuildLayout();
    if (!saved) {
        UpdateOpenEnds();
        m_env.notifications.LayoutChanged();
        return;
    }
    m_env.notifications.ShowNode(shown);
    UpdateOpenEnds();
    m_env.notifications.LayoutChanged();
    m_highlight.clear();
    m_env.notifications.Repaint();
}

bool EditorEngine::DeleteNode(int key, bool silent) {
    if (!m_book) {
        return false;
    }
    NodeDeletion deletion(*m_book, m_env.messages, m_env.confirmDialog);
    const bool deleted = deletion.DeleteNode(key, silent);
    if (deleted) {
        m_modified = true;
    }
    return deleted;
}

// ---------------------------------------------------------------------------
// Undo

void EditorEngine::PushUndo() {
    if (m_book) {
        PushUndo(book::BookToXml(m_book.get()));
    }
}

void EditorEngine::PushUndo(std::string_view xml) {
    m_history.Push(xml);
    m_undoEnabled = true;
    m_env.notifications.UndoEnabled(true);
}

bool EditorEngine::RewindTo(const std::string& text) {
    // An edit changes a few lines of the text: the book goes back by reading
    // those alone. That needs the book to be what the last snapshot says,
    // which an unsaved change would break.
    std::vector<std::string_view> earlierLines;
    std::vector<std::string_view> currentLines;
    bool partChanged = false;
    if (!m_modified && m_history.NewestDifference(earlierLines, currentLines)) {
        const auto result = book::BookRewind::Apply(*m_book, earlierLines, currentLines, text);
        if (result == book::BookRewind::Result::Applied) {
            return true;
        }
        partChanged = result == book::BookRewind::Result::PartChanged;
    }
    std::unique_ptr<book::CBook> restored = book::BookFromXml(text);
    if (!restored) {
        // A rewind that failed part-way left the book half changed: the last
        // saved text brings back what was there.
        if (partChanged) {
            RevertToSavedText();
        }
        return false;
    }
    ReplaceBook(std::move(restored));
    return true;
}

void EditorEngine::Undo() {
    if (!m_book || m_history.Empty()) {
        return;
    }
    if (!CheckPendingSaves()) {
        return;
    }
    std::string text = m_history.Newest();
    if (!RewindTo(text)) {
        // The entry stays and the book is unchanged. Nothing is saved either:
        // a failing save would come straight back here.
        m_env.messages.Show("操作失败！", kEditorCaption, ui::Icon::None, ui::Buttons::Ok);
        return;
    }
    m_modified = true;
    RebuildLayout();
    // No snapshot for the restored state. The entry leaves the history only
    // once the restored state is on disk: a save given up returns the book to
    // the last saved text, with the entry still there to undo later.
    // The text it was restored from is the text to save: no need to write
    // the book out again. A successful save has rebuilt the open ends.
    if (!SaveText(std::move(text), true)) {
        return;
    }
    m_history.PopNewest();
    if (m_history.Empty()) {
        m_undoEnabled = false;
        m_env.notifications.UndoEnabled(false);
    }
    m_env.notifications.ShowNode(ResolveItem(m_current) != nullptr ? m_current : kNoNode);
    m_env.notifications.Repaint();
}

} // namespace editor
