#pragma once

#include "publishing/CBookReviewChecker.h"

#include <optional>
#include <string>

namespace editor {
class CTaleloomView;
}
namespace library {
class BookSession;
}
namespace publishing {
class CBookReviewResultDlg;
}
namespace services {
class CAppService;
}
namespace ui {
class MessageBox;
}

namespace shell {

class CMainFrame;

// The review features of the running program: the self check (32915) with
// its result window "自动检查结果", which the frame creates hidden and which
// is emptied and hidden whenever the book or the login changes.
class ReviewFeatures {
public:
    // Everything given must outlive this object; the window belongs to the
    // frame.
    ReviewFeatures(CMainFrame& frame, editor::CTaleloomView& view, library::BookSession& session,
                   services::CAppService& services, ui::MessageBox& messages);
    // Takes its commands off the frame, which may outlive it briefly.
    ~ReviewFeatures();
    ReviewFeatures(const ReviewFeatures&) = delete;
    ReviewFeatures& operator=(const ReviewFeatures&) = delete;

    // The rules a check applies now: review.xml of the resource archive, the
    // cloud limits when they are held, the forbidden words.
    publishing::ReviewRules CurrentRules();
    // Runs the checker on chapters [first, last] of the open book; the rows
    // (none without a book).
    std::vector<publishing::ReviewResult> Check(int first, int last);
    // The self-check command: a message without rows, the result window
    // with them.
    void SelfCheck();
    // Passes rows to the result window and shows it.
    void ShowResults(const std::vector<publishing::ReviewResult>& rows);
    // The frame reset its commands (book or login changed): the window is
    // emptied and hidden.
    void Reset();

    publishing::CBookReviewResultDlg& ResultWindow() { return *m_results; }

private:
    CMainFrame& m_frame;
    editor::CTaleloomView& m_view;
    services::CAppService& m_services;
    ui::MessageBox& m_messages;
    publishing::CBookReviewResultDlg* m_results = nullptr; // owned by the frame
};

} // namespace shell
