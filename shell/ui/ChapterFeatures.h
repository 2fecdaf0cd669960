#pragma once

#include "editor/ChapterOperations.h"
#include "editor/ui/CInputDlg.h"
#include "library/AppServiceChapterServer.h"

namespace editor {
class CChapterListDlg;
class CTaleloomView;
} // namespace editor
namespace publishing {
class CBookStatisticsDlg;
}

namespace shell {

class CMainFrame;

// The chapter and numbers features of the running program: the chapter list
// pane in the frame's left pane, the statistics window (32869) and the
// modified-content list (32974 and the status box's "查看修改内容"). They
// follow the book session (opened, closed) and the view's notifications,
// which the program passes on to SelectChapter and Refresh.
class ChapterFeatures {
public:
    // Everything given must outlive this object; the pane and the window
    // belong to the frame.
    ChapterFeatures(CMainFrame& frame, editor::CTaleloomView& view, library::BookSession& session,
                    services::CAppService& services);
    // Takes its commands off the frame, which may outlive it briefly.
    ~ChapterFeatures();
    ChapterFeatures(const ChapterFeatures&) = delete;
    ChapterFeatures& operator=(const ChapterFeatures&) = delete;

    // The view selected a node of `chapter`.
    void SelectChapter(int chapter);
    // The status texts or the chapters changed: the list and the window
    // follow.
    void Refresh();
    // Opens "修改内容" over the frame for the open book.
    void ShowModifiedList();

    editor::CChapterListDlg& Pane() { return *m_pane; }
    publishing::CBookStatisticsDlg& StatisticsWindow() { return *m_statistics; }
    editor::ChapterOperations& Operations() { return m_operations; }

private:
    CMainFrame& m_frame;
    editor::CTaleloomView& m_view;
    library::AppServiceChapterServer m_server;
    editor::CInputDlg m_input;
    editor::ChapterOperations m_operations;
    editor::CChapterListDlg* m_pane = nullptr;              // owned by the frame's splitter
    publishing::CBookStatisticsDlg* m_statistics = nullptr; // owned by the frame
};

} // namespace shell
