#pragma once

#include "publishing/CBookReviewChecker.h"

#include <functional>
#include <optional>
#include <string>

class QDialog;
class QWidget;

namespace editor {
class CTaleloomView;
}
namespace library {
class BookSession;
}
namespace publishing {
class CBookReviewCommitDlg;
class CBookReviewResultDlg;
} // namespace publishing
namespace services {
class CAppService;
}
namespace ui {
class ClickRecorder;
class MessageBox;
} // namespace ui

namespace shell {

class CMainFrame;

// The review features of the running program: the self check (32915) with
// its result window "自动检查结果", which the frame creates hidden and which
// is emptied and hidden whenever the book or the login changes; and the
// submission (32815 "发布"): the agreement, the chapter choice of a long
// book, the check, the submit form and the withdrawal of a pending
// submission ("撤销发布").
class ReviewFeatures {
public:
    // Everything given must outlive this object; the window belongs to the
    // frame.
    ReviewFeatures(CMainFrame& frame, editor::CTaleloomView& view, library::BookSession& session,
                   services::CAppService& services, ui::MessageBox& messages,
                   ui::ClickRecorder& clicks);
    // Takes its commands off the frame, which may outlive it briefly.
    ~ReviewFeatures();
    ReviewFeatures(const ReviewFeatures&) = delete;
    ReviewFeatures& operator=(const ReviewFeatures&) = delete;

    // The rules a check applies now: review.xml of the resource archive, the
    // cloud limits when they are held, the forbidden words.
    publishing::ReviewRules CurrentRules();
    // Runs the checker on chapters [first, last] of the open book with the
    // limits of `purpose` (a review, a signing application); the rows (none
    // without a book).
    std::vector<publishing::ReviewResult> Check(int first, int last,
                                                int purpose = publishing::kPurposeReview);
    // The self-check command: a message without rows, the result window
    // with them.
    void SelfCheck();
    // Passes rows to the result window and shows it.
    void ShowResults(const std::vector<publishing::ReviewResult>& rows);
    // The frame reset its commands (book or login changed): the window is
    // emptied and hidden.
    void Reset();

    // The submission command, from the pending-save check to the submit form.
    void Publish();
    // Withdraws the open book's pending submission, with its messages. True
    // when it was withdrawn.
    bool Withdraw();
    // "发布", or "撤销发布" while the open book's submission is pending.
    void UpdatePublishText();
    // Fills the submit form's genre and template boxes before it opens.
    void SetCatalogues(std::function<void(publishing::CBookReviewCommitDlg&)> fill) {
        m_fillCatalogues = std::move(fill);
    }
    // Runs just before a dialog of the submission opens (tests answer it).
    void SetBeforeDialog(std::function<void(QWidget&)> hook) { m_beforeDialog = std::move(hook); }

    publishing::CBookReviewResultDlg& ResultWindow() { return *m_results; }

private:
    // The text of an entry of the resource archive ("" when it is missing).
    static std::string ResourceText(const char* name);
    void ShowBookTypes(QWidget* parent);
    int Exec(QDialog& dialog);

    CMainFrame& m_frame;
    editor::CTaleloomView& m_view;
    library::BookSession& m_session;
    services::CAppService& m_services;
    ui::MessageBox& m_messages;
    ui::ClickRecorder& m_clicks;
    std::function<void(publishing::CBookReviewCommitDlg&)> m_fillCatalogues;
    std::function<void(QWidget&)> m_beforeDialog;
    publishing::CBookReviewResultDlg* m_results = nullptr; // owned by the frame
};

} // namespace shell
