#pragma once

#include "editor/ChapterOperations.h"

#include <QWidget>

class QCheckBox;
class QGroupBox;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;

namespace editor {

class CTaleloomView;

// The chapter list pane `CChapterListDlg`, left of the story tree: one row per
// chapter ("第k章" and its name, or "整篇" and the book's name), the five
// statistics rows of the selected chapter under its row, the "分章节" check
// box and the "+添加章节" button. A click scrolls the tree to the chapter and
// opens or closes its statistics; a double click or "设置名称" names it. The
// rules live in ChapterOperations; the pane draws and forwards.
class CChapterListDlg : public QWidget {
    Q_OBJECT
public:
    // The view and the operations must outlive the pane.
    CChapterListDlg(CTaleloomView& view, ChapterOperations& operations, QWidget* parent = nullptr);

    // Rebuilds the rows, the check box and the button from the open book and
    // its book-list entry.
    void RefreshChapterList();
    // The view selected a node of `chapter`.
    void SelectChapter(int chapter);

    // The author's input, as the list's signals deliver it.
    void ClickRow(int row);
    void DoubleClickRow(int row);
    // The context menu of `row` ("设置名称"), when the row's chapter may be
    // named; `at` in global coordinates. Returns whether a menu opened.
    bool ContextMenuRow(int row, const QPoint& at);

    QTreeWidget* List() const { return m_list; }
    QCheckBox* ChapterBox() const { return m_chapterBox; }
    QPushButton* AddButton() const { return m_addButton; }
    // The texts of row `row` ("章节", "名称").
    QStringList RowTexts(int row) const;
    int RowCount() const;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void LayOut();
    void OnSwitch();
    int RowOf(QTreeWidgetItem* item) const;

    CTaleloomView& m_view;
    ChapterOperations& m_operations;
    QGroupBox* m_frame = nullptr;
    QCheckBox* m_chapterBox = nullptr;
    QPushButton* m_addButton = nullptr;
    QTreeWidget* m_list = nullptr;
};

} // namespace editor
