#pragma once

#include "editor/ChapterRows.h"
#include "editor/ChapterServer.h"
#include "editor/EditorEngine.h"
#include "support/ui/InputDlg.h"

namespace editor {

// The chapter list pane without a screen: the selected chapter whose
// statistics rows are open, what a click, a double click, "设置名称",
// "+添加章节" and the "分章节" check box do, and the two view operations
// behind them, RenameChapter and SetChapterMode. The Qt pane draws the rows
// (BuildChapterRows) and forwards its input here; everything that changes
// the book goes through the engine. User-interface thread only.
class ChapterOperations {
public:
    // All three must outlive this object.
    ChapterOperations(EditorEngine& engine, ui::InputDlg& input, ChapterServer& server);

    // The chapter whose statistics are shown under its row; -1 for none.
    int Selected() const { return m_selected; }
    // A refresh without a book forgets the selection.
    void BookClosed() { m_selected = -1; }
    // The view selected a node of `chapter`: true when the selection changed
    // (the list must then be refreshed).
    bool SelectChapter(int chapter);
    // A click on `row`: the chapter the view should scroll to, or -1 when
    // the row is a statistics row (nothing happens). Clicking the selected
    // chapter's row closes its statistics.
    int ClickRow(int row);
    // Whether the chapter of `row` may be named (double click, context menu).
    bool Editable(int row) const;
    // The double click and "设置名称": RenameChapter when the row is editable
    // (always for the menu, which only editable rows offer), then the event.
    void RenameFromRow(int row);
    // "+添加章节": the gate, AddChapter, the event.
    void AddChapter();
    // The check box was clicked: the gate, the warning for one piece,
    // SetChapterMode, the "type" property and the book list. Afterwards the
    // pane shows the entry's mode again, whatever happened.
    void SwitchChapterMode();

    // View operations. RenameChapter names the chapter of `row` (the pane's
    // selected row, -1 none) through the input dialog.
    void RenameChapter(int row);
    // Chapters on (only a book of one chapter; the book itself is unchanged)
    // or off (every chapter end deleted, the whole book saved to the server).
    // False when nothing or only part was done.
    bool SetChapterMode(bool on);

private:
    void Record(std::string_view tag);
    void Show(const std::string& text);
    bool CommitMerge();

    EditorEngine& m_engine;
    ui::InputDlg& m_input;
    ChapterServer& m_server;
    int m_selected = -1;
};

} // namespace editor
