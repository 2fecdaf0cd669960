/*
 * Puts the chapter list pane, the statistics window and the modified-content list into the frame
 * and keeps them in step with the book session. The constructor builds the pane and a hidden
 * statistics window, installs the two command handlers, and chains onto the session's bookOpened
 * and bookClosed hooks so that the listeners already there run first and Refresh follows. The
 * destructor clears both handlers so the frame keeps no lambda that captures this object.
 */
#include "shell/ui/ChapterFeatures.h"

#include "editor/ui/CChapterListDlg.h"
#include "editor/ui/CTaleloomView.h"
#include "publishing/ModifiedContent.h"
#include "publishing/ui/CBookStatisticsDlg.h"
#include "publishing/ui/CModifyListDlg.h"
#include "shell/ui/CMainFrame.h"

namespace shell {

// Member order matters here: m_operations is built from m_input and m_server, which are declared
// before it and so already exist when it is constructed.
ChapterFeatures::ChapterFeatures(CMainFrame& frame, editor::CTaleloomView& view,
                                 library::BookSession& session, services::CAppService& services)
    : m_frame(frame), m_view(view), m_server(session, services), m_input(&frame),
      m_operations(view.Engine(), m_input, m_server) {
    m_pane = new editor::CChapterListDlg(view, m_operations);
    frame.SetChapterListPane(m_pane);
    m_statistics = new publishing::CBookStatisticsDlg(&frame);
    m_statistics->hide();

    // The count is taken only while the window is hidden, just before Toggle opens it; a visible
    // window is simply closed by Toggle.
    frame.SetHandler(Command::Statistics, [this] {
        if (!m_statistics->isVisible()) {
            const editor::EditorEngine& engine = m_view.Engine();
            m_statistics->Refresh(engine.Book(), engine.Entry());
        }
        m_statistics->Toggle();
    });
    frame.SetHandler(Command::ModifyContent, [this] { ShowModifiedList(); });
    QObject::connect(&view, &editor::CTaleloomView::ModifyListRequested, &frame,
                     [&frame] { frame.Execute(Command::ModifyContent); });

    library::BookSession::Hooks& hooks = session.GetHooks();
    // Each hook keeps the callback it replaces and calls it first, so other features chained on
    // the same session still get the event.
    hooks.bookOpened = [this, earlier = std::move(hooks.bookOpened)](bool newBook) {
        if (earlier) {
            earlier(newBook);
        }
        Refresh();
    };
    hooks.bookClosed = [this, earlier = std::move(hooks.bookClosed)] {
        if (earlier) {
            earlier();
        }
        Refresh();
    };
}

ChapterFeatures::~ChapterFeatures() {
    m_frame.SetHandler(Command::Statistics, {});
    m_frame.SetHandler(Command::ModifyContent, {});
}

void ChapterFeatures::SelectChapter(int chapter) {
    m_pane->SelectChapter(chapter);
}

void ChapterFeatures::Refresh() {
    const editor::EditorEngine& engine = m_view.Engine();
    m_pane->RefreshChapterList();
    // The window counts the book again; hidden, it would count for nobody
    // (the pane and the strip read the view's own count), and opening it
    // refreshes it first. Without a book it is emptied either way.
    if (m_statistics->isVisible() || engine.Book() == nullptr) {
        m_statistics->Refresh(engine.Book(), engine.Entry());
    }
}

void ChapterFeatures::ShowModifiedList() {
    editor::EditorEngine& engine = m_view.Engine();
    // With no open book there is nothing to compare, so the command does nothing.
    if (engine.Book() == nullptr) {
        return;
    }
    // Choosing an item in the list scrolls the view to that node; exec blocks until the list is
    // closed.
    publishing::CModifyListDlg dialog(
        engine, engine.OnlineCopy(), publishing::LastPublishedChapterOf(engine.Entry()),
        [this](int item) { m_view.ScrollToNodeAnimated(item); }, &m_frame);
    dialog.exec();
}

} // namespace shell
