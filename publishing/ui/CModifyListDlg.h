#pragma once

#include "publishing/ModifiedContent.h"

#include <QDialog>
#include <functional>
#include <vector>

class QButtonGroup;
class QLabel;
class QPlainTextEdit;
class QRadioButton;
class QTreeWidget;

namespace editor {
class EditorEngine;
}

namespace publishing {

// "修改内容": the nodes of published chapters whose texts differ from the
// online copy, listed once when the window opens ("章节", "节点", "类型"). A
// row shows the online text under "修改前（线上内容）" and the local text
// under "修改后"; each "启用" gives the node that text as a normal edit
// (local save, undo). Modal; Esc and the close box end it.
class CModifyListDlg final : public QDialog {
    Q_OBJECT
public:
    // `engine` holds the open book; `onlineCopy` (may be null) is brought to
    // the book's formatting in place. `scrollToNode` scrolls the editor to a
    // node. Both must outlive the window.
    CModifyListDlg(editor::EditorEngine& engine, book::CBook* onlineCopy, int lastPublishedChapter,
                   std::function<void(int)> scrollToNode, QWidget* parent = nullptr);

    const std::vector<ModifiedItem>& Changes() const { return m_changes; }
    QTreeWidget* List() const { return m_list; }
    QPlainTextEdit* OnlineBox() const { return m_onlineText; }
    QPlainTextEdit* LocalBox() const { return m_localText; }
    QRadioButton* UseOnline() const { return m_useOnline; }
    QRadioButton* UseLocal() const { return m_useLocal; }
    // A click on the list (row -1: none selected).
    void ClickRow(int row);

private:
    void Use(bool online);
    int SelectedRow() const;

    editor::EditorEngine& m_engine;
    book::CBook* m_onlineCopy;
    std::function<void(int)> m_scrollToNode;
    std::vector<ModifiedItem> m_changes;
    QTreeWidget* m_list = nullptr;
    QPlainTextEdit* m_onlineText = nullptr;
    QPlainTextEdit* m_localText = nullptr;
    QRadioButton* m_useOnline = nullptr;
    QRadioButton* m_useLocal = nullptr;
    QButtonGroup* m_group = nullptr;
};

} // namespace publishing
