#include "shell/ui/ReviewFeatures.h"

#include "editor/ui/CTaleloomView.h"
#include "library/BookSession.h"
#include "publishing/ui/CBookReviewResultDlg.h"
#include "services/CAppService.h"
#include "shell/ui/CMainFrame.h"
#include "shell/ui/ResourceArchive.h"
#include "support/core/ZipFileReader.h"
#include "support/ui/MessageBox.h"

namespace shell {

ReviewFeatures::ReviewFeatures(CMainFrame& frame, editor::CTaleloomView& view,
                               library::BookSession& session, services::CAppService& services,
                               ui::MessageBox& messages)
    : m_frame(frame), m_view(view), m_services(services), m_messages(messages) {
    m_results = new publishing::CBookReviewResultDlg(
        {[this](int item) { m_view.ScrollToNodeAnimated(item); },
         [this](int chapter) { m_view.ScrollToChapter(chapter); }},
        &frame);
    m_results->hide();
    frame.SetHandler(Command::SelfReview, [this] { SelfCheck(); });

    library::BookSession::Hooks& hooks = session.GetHooks();
    hooks.bookOpened = [this, earlier = std::move(hooks.bookOpened)](bool newBook) {
        if (earlier) {
            earlier(newBook);
        }
        // The cloud's review limits, when it has them, for this book's checks.
        (void)m_services.GetReviewConfig();
        Reset();
    };
    hooks.bookClosed = [this, earlier = std::move(hooks.bookClosed)] {
        if (earlier) {
            earlier();
        }
        Reset();
    };
}

ReviewFeatures::~ReviewFeatures() {
    m_frame.SetHandler(Command::SelfReview, {});
}

publishing::ReviewRules ReviewFeatures::CurrentRules() {
    publishing::ReviewRules rules;
    core::Buffer bytes;
    if (ResourceArchive::Reader().ExtractFile("review.xml", bytes)) {
        rules.reviewXml = std::string(bytes.View());
    }
    if (m_services.HasCloudReviewLimits()) {
        rules.cloudLimits = m_services.CloudReviewLimits();
    }
    rules.words = m_services.GetIllegalWords();
    return rules;
}

std::vector<publishing::ReviewResult> ReviewFeatures::Check(int first, int last) {
    const editor::EditorEngine& engine = m_view.Engine();
    const std::optional<editor::BookListEntry> entry = engine.Entry();
    publishing::CBookReviewChecker checker(CurrentRules());
    checker.Check(engine.Book(), entry && entry->type == 1, first, last,
                  publishing::kPurposeReview);
    return checker.Rows();
}

void ReviewFeatures::SelfCheck() {
    const book::CBook* book = m_view.Engine().Book();
    if (book == nullptr) {
        return;
    }
    const std::vector<publishing::ReviewResult> rows = Check(0, book->GetChapterCount() - 1);
    if (rows.empty()) {
        m_messages.Show("恭喜，符合自动审核需求！", "Yarnly编辑器", ui::Icon::None,
                        ui::Buttons::Ok);
        return;
    }
    ShowResults(rows);
}

void ReviewFeatures::ShowResults(const std::vector<publishing::ReviewResult>& rows) {
    m_results->SetResults(rows);
    m_results->ShowResults();
}

void ReviewFeatures::Reset() {
    m_results->SetResults(std::nullopt);
    m_results->hide();
}

} // namespace shell
