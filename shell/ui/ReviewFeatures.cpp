/*
 * Runs the self-review and publish commands and keeps a results window and the publish caption in
 * step with the open book. The constructor creates the hidden results window, whose callbacks
 * scroll the view to a node or a chapter, installs both handlers and chains onto the session
 * hooks. Each check combines the archive's review.xml, the cloud limits when present and the
 * illegal word list. Publish goes through the agreement, then the chapter chooser or a whole
 * check, then the submit form. Withdraw cancels a pending review, and each path that changes the
 * state refreshes the caption from the entry's review state.
 */
#include "shell/ui/ReviewFeatures.h"

#include "book/BookXml.h"
#include "editor/EditorEnvironment.h"
#include "editor/ui/CTaleloomView.h"
#include "library/BookSession.h"
#include "publishing/ModifiedContent.h"
#include "publishing/ReviewChoice.h"
#include "publishing/ui/CBookReviewCommitDlg.h"
#include "publishing/ui/CBookReviewResultDlg.h"
#include "publishing/ui/CLicenseDlg.h"
#include "publishing/ui/CReviewDlg.h"
#include "services/CAppService.h"
#include "shell/ui/CMainFrame.h"
#include "shell/ui/CToolbarDlg.h"
#include "shell/ui/ResourceArchive.h"
#include "support/core/ZipFileReader.h"
#include "support/ui/MessageBox.h"

#include <QAction>

namespace shell {

ReviewFeatures::ReviewFeatures(CMainFrame& frame, editor::CTaleloomView& view,
                               library::BookSession& session, services::CAppService& services,
                               ui::MessageBox& messages, ui::ClickRecorder& clicks)
    : m_frame(frame), m_view(view), m_session(session), m_services(services), m_messages(messages),
      m_clicks(clicks) {
    m_results = new publishing::CBookReviewResultDlg(
        {[this](int item) { m_view.ScrollToNodeAnimated(item); },
         [this](int chapter) { m_view.ScrollToChapter(chapter); }},
        &frame);
    m_results->hide();
    frame.SetHandler(Command::SelfReview, [this] { SelfCheck(); });
    frame.SetHandler(Command::Publish, [this] { Publish(); });

    library::BookSession::Hooks& hooks = session.GetHooks();
    // Earlier listeners run first. On open the old results are dropped and the caption follows the
    // new book; on close no book is found, so the caption falls back to 发布.
    hooks.bookOpened = [this, earlier = std::move(hooks.bookOpened)](bool newBook) {
        if (earlier) {
            earlier(newBook);
        }
        // The cloud's review limits, when it has them, for this book's checks.
        (void)m_services.GetReviewConfig();
        Reset();
        UpdatePublishText();
    };
    hooks.bookClosed = [this, earlier = std::move(hooks.bookClosed)] {
        if (earlier) {
            earlier();
        }
        Reset();
        UpdatePublishText();
    };
}

ReviewFeatures::~ReviewFeatures() {
    m_frame.SetHandler(Command::SelfReview, {});
    m_frame.SetHandler(Command::Publish, {});
}

// The rules are rebuilt for every check, so the current archive, cloud limits and word list are
// used; a missing review.xml leaves reviewXml empty.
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

std::vector<publishing::ReviewResult> ReviewFeatures::Check(int first, int last, int purpose) {
    const editor::EditorEngine& engine = m_view.Engine();
    const std::optional<editor::BookListEntry> entry = engine.Entry();
    publishing::CBookReviewChecker checker(CurrentRules());
    // The flag is true only when the book's list entry exists and has type 1.
    checker.Check(engine.Book(), entry && entry->type == 1, first, last, purpose);
    return checker.Rows();
}

void ReviewFeatures::SelfCheck() {
    const book::CBook* book = m_view.Engine().Book();
    if (book == nullptr) {
        return;
    }
    // Checks every chapter, from 0 to the last index.
    const std::vector<publishing::ReviewResult> rows = Check(0, book->GetChapterCount() - 1);
    // No rows means the book passes, so a message is shown instead of the window.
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
    // The rows are cleared before hiding, so results from another book cannot show again.
    m_results->SetResults(std::nullopt);
    m_results->hide();
}

std::string ReviewFeatures::ResourceText(const char* name) {
    core::Buffer bytes;
    // A missing entry yields an empty string.
    if (!ResourceArchive::Reader().ExtractFile(name, bytes)) {
        return {};
    }
    return std::string(bytes.View());
}

// m_beforeDialog lets the caller see each modal dialog of this class just before it runs.
int ReviewFeatures::Exec(QDialog& dialog) {
    if (m_beforeDialog) {
        m_beforeDialog(dialog);
    }
    return dialog.exec();
}

void ReviewFeatures::ShowBookTypes(QWidget* parent) {
    publishing::CLicenseDlg dialog({0, "作品类型说明", ResourceText("booktype.txt"), "", false},
                                   parent);
    (void)Exec(dialog);
}

void ReviewFeatures::UpdatePublishText() {
    const book::CBook* book = m_view.Engine().Book();
    // With no open book or no catalogue entry, the caption is the plain 发布.
    const std::optional<BookInfo> info =
        book != nullptr ? m_services.FindBook(book->GetId()) : std::nullopt;
    const QString text =
        info && info->reviewState == 1 ? QStringLiteral("撤销发布") : QStringLiteral("发布");
    m_frame.Toolbar().SetButtonCaption(ToInt(Command::Publish), text);
    // The menu action may be absent; then only the toolbar caption changes.
    if (QAction* action = m_frame.Action(Command::Publish)) {
        action->setText(text);
    }
}

bool ReviewFeatures::Withdraw() {
    const book::CBook* book = m_view.Engine().Book();
    const std::optional<BookInfo> info =
        book != nullptr ? m_services.FindBook(book->GetId()) : std::nullopt;
    if (!info) {
        return false;
    }
    // The request uses the entry's book id and review value.
    const core::ServiceResult result =
        m_services.RequestMyBookReviewRemove(info->bookId, info->reviewValue);
    if (!result) {
        m_messages.Show("撤消提审失败,err=" + result.error, editor::kEditorCaption, ui::Icon::None,
                        ui::Buttons::Ok);
        return false;
    }
    (void)m_services.RequestMyBookList();
    m_messages.Show("撤消提审成功！", editor::kEditorCaption, ui::Icon::None, ui::Buttons::Ok);
    // The book list was fetched again just before this, so the caption reflects the withdrawn
    // state.
    UpdatePublishText();
    m_view.viewport()->update();
    return true;
}

void ReviewFeatures::Publish() {
    editor::EditorEngine& engine = m_view.Engine();
    book::CBook* book = engine.Book();
    if (book == nullptr) {
        return;
    }
    const std::int64_t id = book->GetId();
    // A false result from the pending-save check stops publishing.
    if (!engine.CheckPendingSaves(1, 1)) {
        return;
    }
    std::optional<BookInfo> info = m_services.FindBook(id);
    if (!info) {
        return;
    }
    const bool pending = info->reviewState == 1;
    // The agreement is shown only when no review is pending.
    if (!pending) {
        publishing::CLicenseDlg agreement({2, "Yarnly互动小说发布许可协议",
                                           ResourceText("license.txt"),
                                           "我已阅读并同意《Yarnly互动小说发布许可协议》", false},
                                          &m_frame);
        if (Exec(agreement) != QDialog::Accepted) {
            return;
        }
    }
    // -1 stands for nothing published yet; otherwise it is the entry's last published chapter.
    const int lastPublished =
        info->published == 1 ? static_cast<int>(info->lastPublishedChapter) : -1;
    std::vector<publishing::ModifiedItem> modified =
        publishing::ModifiedContent(book, engine.OnlineCopy(), lastPublished);
    int lastChapter = 0;
    // Books of type 1 pick their chapters in CReviewDlg; other books are checked on chapter 0
    // only.
    if (info->type == 1) {
        std::vector<std::string> names;
        for (int e = 0; e < book->GetChapterCount(); ++e) {
            names.push_back(book->GetChapterName(e));
        }
        publishing::CReviewDlg::Hooks hooks;
        // Each query fetches the book list again, so the chooser sees any state its own withdraw
        // changed.
        hooks.position = [this, id] {
            (void)m_services.RequestMyBookList();
            publishing::ReviewPosition position;
            if (const std::optional<BookInfo> entry = m_services.FindBook(id)) {
                position.lastPublishedChapter =
                    entry->published == 1 ? static_cast<int>(entry->lastPublishedChapter) : -1;
                position.pending = entry->reviewState == 1;
                position.lastSubmittedChapter = static_cast<int>(entry->lastSubmittedChapter);
            }
            return position;
        };
        hooks.withdraw = [this] { return Withdraw(); };
        hooks.check = [this](int first, int last) { return Check(first, last); };
        hooks.showResults = [this](const std::vector<publishing::ReviewResult>& rows) {
            ShowResults(rows);
        };
        publishing::CReviewDlg choice(std::move(names), modified, m_messages, std::move(hooks),
                                      &m_frame);
        if (Exec(choice) != QDialog::Accepted) {
            return;
        }
        lastChapter = choice.LastChapter();
    } else {
        // For other types a pending review can only be withdrawn here, and either answer ends the
        // command.
        if (pending) {
            if (m_messages.Show("当前小说已是处于提审状态，是否要撤销提审？",
                                editor::kEditorCaption, ui::Icon::Question, ui::Buttons::YesNo,
                                ui::Answer::No) == ui::Answer::Yes) {
                (void)Withdraw();
            }
            return;
        }
        const std::vector<publishing::ReviewResult> rows = Check(0, 0);
        if (!rows.empty()) {
            ShowResults(rows);
            return;
        }
    }
    // The entry is looked up again, because the chooser's hooks may have fetched the book list
    // anew.
    info = m_services.FindBook(id);
    if (!info) {
        return;
    }
    publishing::CBookReviewCommitDlg dialog(m_messages, m_clicks, &m_frame);
    if (m_fillCatalogues) {
        m_fillCatalogues(dialog);
    }
    publishing::CBookReviewCommitDlg::SubmitSetup setup;
    setup.entry = *info;
    setup.book = book;
    // The first chapter depends on the last published chapter and on whether anything was
    // modified.
    setup.firstChapter = publishing::FirstChapterToSubmit(lastPublished, modified.empty());
    setup.lastChapter = lastChapter;
    setup.takenPenNames = m_services.GetIllegalPenNames();
    // The form can save the book to the server before it submits.
    setup.saveToServer = [this] { return m_session.SaveToServer(false); };
    setup.showBookTypes = [this, &dialog] { ShowBookTypes(&dialog); };
    dialog.PrepareSubmit(std::move(setup), m_services);
    (void)Exec(dialog);
    // The caption changes only after a real submission; the view is repainted in either case.
    if (dialog.Submitted()) {
        UpdatePublishText();
    }
    m_view.viewport()->update();
}

} // namespace shell
