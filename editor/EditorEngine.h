#pragma once

#include "book/CBook.h"
#include "editor/BookListEntry.h"
#include "editor/Command.h"
#include "editor/ContextMenu.h"
#include "editor/EditorEnvironment.h"
#include "editor/OpenEndIndex.h"
#include "editor/TreeLayout.h"
#include "editor/UndoHistory.h"

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace editor {

// Where a tree command came from; it names the usage event.
enum class CommandSource { Menu, QuickAddBar };

// The story editor without a screen: the state and every rule behind the
// editor view `CTaleloomView`. It owns the open book and its online copy,
// lays the tree out, keeps the current node, the highlight of the node just
// added, the open ends and the undo history, and runs every structural
// change with its checks, confirmations and the commit that follows (layout,
// local save, notifications, undo snapshot). The Qt view owns one engine,
// draws its layout and forwards clicks and commands to it.
//
// Everything it shows or asks goes through the interfaces of its
// environment. Used on the user-interface thread only.
class EditorEngine {
public:
    EditorEngine(const EditorEnvironment& environment, const MeasureRects& measures);
    ~EditorEngine();
    EditorEngine(const EditorEngine&) = delete;
    EditorEngine& operator=(const EditorEngine&) = delete;

    // Book lifecycle. `loadedText` is the XML the book was loaded from (the
    // first undo snapshot); empty for a book created in this run.
    void OpenBook(std::unique_ptr<book::CBook> book, std::unique_ptr<book::CBook> onlineCopy,
                  int longForm, std::string loadedText);
    void CloseBook();
    // The logged-in account whose local store folder receives the saves.
    void SetAccount(std::string account) { m_account = std::move(account); }
    const std::string& Account() const { return m_account; }
    // The view's client rectangle changed: lay out again.
    void SetClientRect(const ui::Rect& client);
    const ui::Rect& ClientRect() const { return m_client; }

    // View state.
    book::CBook* Book() { return m_book.get(); }
    const book::CBook* Book() const { return m_book.get(); }
    const book::CBook* OnlineCopy() const { return m_onlineCopy.get(); }
    // The modified-content list brings the online copy to the book's
    // formatting in place.
    book::CBook* OnlineCopy() { return m_onlineCopy.get(); }
    int LongForm() const { return m_longForm; }
    void SetLongForm(int longForm) { m_longForm = longForm; }
    bool IsModified() const { return m_modified; }
    int CurrentNode() const { return m_current; }
    int HoverNode() const { return m_hover; }
    // Makes `key` the current and hover node; repaints when it changed.
    void SetCurrentNode(int key);
    const std::map<int, int>& HighlightMap() const { return m_highlight; }
    const TreeLayout& Layout() const { return m_layout; }
    const OpenEndIndex& OpenEnds() const { return m_openEnds; }
    const UndoHistory& History() const { return m_history; }
    bool IsUndoEnabled() const { return m_undoEnabled; }
    // The open book's book-list entry, if any.
    std::optional<BookListEntry> Entry() const;
    // What the engine shows and asks through (for the chapter list and the
    // modified-content list, which act on the engine's book).
    const EditorEnvironment& Environment() const { return m_env; }
    // After a change made outside the commit sequence: the open ends are
    // built again, the highlight is dropped and the view follows.
    void RefreshOpenEnds();

    // Operations of the view.
    void RebuildLayout();
    // The sequence after a structural change: layout, local save, the
    // current node to the preview, open ends, highlight `newNode` (when 0 or
    // more) with `highlightKind`, and reveal `revealNode` (when 0 or more).
    // False when the save was given up (the change has then been taken back).
    bool CommitTreeChange(int newNode, int highlightKind, int revealNode);
    // The gate before a tree command: more than 3 unsent local saves open the
    // synchronisation dialog, and only its 1142 lets the command go ahead.
    bool CheckPendingSaves();
    // The same check before another operation: the operations 1 to 8 (review,
    // close, new book, open, log out, details, signing) wait for every pending
    // save, any other code only for more than 3. The dialog opens in `mode`.
    bool CheckPendingSaves(int operationCode, int mode);
    // Tells the author, once, of pending saves that were set aside as damaged
    // (they could never be uploaded and would hold up every wait).
    void ReportSetAsideSaves();
    // The text of the book as last saved (locally or to the server), or as
    // loaded; empty for none.
    std::string SavedText() const { return m_history.LastSnapshot(); }
    // The server has stored `xml`, the book's text as it is now: the book is
    // no longer modified, and unless `quiet` the text becomes an undo
    // snapshot as after a local save.
    void MarkSavedToServer(std::string xml, bool quiet);
    // Gives the book up for its last saved text (a server save the author
    // abandoned). False when there is no such text or it does not load.
    bool RevertToSavedText();
    // Forgets the undo history and the saved text, and disables undo.
    void ClearHistory();
    // Saves the book locally, asking to retry once; a save that is finally
    // given up returns the book to its last saved text (exactly what the store
    // holds) and returns false; a book never saved keeps the change in memory,
    // marked modified. Unless `quiet`, a successful save pushes an undo
    // snapshot.
    bool SaveBookLocally(bool quiet);
    bool IsNodeLocked(int key) const;
    bool IsChapterLocked(int chapter) const;
    // The context menu a node offers, or nothing (locks are the caller's).
    std::optional<ContextMenu> ContextMenuFor(int key) const;

    // A command from a menu, the quick-add bar or the keyboard: runs the
    // pending-save gate where the command has one, the operation, and then
    // records the command's usage event.
    void OnCommand(Command command, CommandSource source = CommandSource::Menu);

    // The operations behind the commands, without the gate (callers that
    // have already passed it, like the chapter list, use these).
    void AddBranch(int count);
    void AddText(std::string_view extend);
    void ContinueWriting(); // with its own gate
    void AddJump();
    void AddStoryWait();
    void AddChapterEnd();
    void AddBranchEnd();
    // Closes the last chapter at all its open ends (the chapter list's
    // "+添加章节", which runs the gate first).
    void AddChapter();
    // Edits the node's text or, for a story wait, its wait settings.
    void EditNode(int key);
    // Opens the wait dialog on a story wait and stores what it returns (not
    // saved: the next local save writes it). False when the item is no wait.
    bool EditStoryWait(int index);
    // The text settings: centring on or off, and the first-line indent on or
    // off, re-formatting every text. False when nothing was done (centring
    // already as asked, the pending-save gate said no, the indent while
    // centring is on).
    bool SetAlignCenter(bool on);
    bool SetTextIndent(bool on);
    void DeleteCurrentNode();
    bool DeleteNode(int key, bool silent);
    void PushUndo();
    // Restores the newest undo snapshot (with its own gate).
    void Undo();
    // Makes the open book the one `text` (the newest undo entry) reads as;
    // false, with the book unchanged, when the text does not read.
    bool RewindTo(const std::string& text);

private:
    // Which book, in which shape, something was worked out from.
    struct ShapeStamp {
        std::uint64_t serial = 0; // no book has serial 0
        std::uint64_t revision = 0;
        bool operator==(const ShapeStamp&) const = default;
    };
    static ShapeStamp ShapeOf(const book::CBook& book);
    // The open ends of the book as it is now, built again only when its
    // shape changed since.
    void UpdateOpenEnds();
    // Puts a book restored from a text in place of the open one.
    void ReplaceBook(std::unique_ptr<book::CBook> restored);
    book::BookItem* ResolveItem(int key) const;
    book::BookItem* CurrentItem() const { return ResolveItem(m_current); }
    void PushUndo(std::string_view xml);
    // SaveBookLocally for `xml`, the book's text already made.
    bool SaveText(std::string xml, bool quiet);
    void EditNewNode(int index);
    // True when the book changed.
    bool ConvertOpenedBook();
    bool AddChapterEndAt(book::BookItem* p);
    void Message(std::string_view text, std::string_view caption = kEditorCaption);
    void RecordClick(std::string_view tag);
    std::string BookIdText() const;

    EditorEnvironment m_env;
    MeasureRects m_measures;
    std::string m_account;
    ui::Rect m_client;
    std::unique_ptr<book::CBook> m_book;
    std::unique_ptr<book::CBook> m_onlineCopy;
    int m_longForm = 0;
    bool m_modified = false;
    int m_current = -1;
    int m_hover = -1;
    std::map<int, int> m_highlight;
    TreeLayout m_layout;
    ShapeStamp m_laidOut;
    OpenEndIndex m_openEnds;
    ShapeStamp m_openEndsOf;
    UndoHistory m_history;
    bool m_undoEnabled = false;
};

} // namespace editor
