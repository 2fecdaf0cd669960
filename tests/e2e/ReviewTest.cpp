// The self check and the review submission in the whole program against a
// real yarnly-local: a short book that fails the check and then passes,
// submitted and withdrawn; the demo account's long book, its changed online
// chapters chosen, submitted and passed on the editors' side.

#include "account/ui/CLoginDlg.h"
#include "book/BookXml.h"
#include "book/JsonValues.h"
#include "editor/ui/CTaleloomView.h"
#include "library/ui/CBookListDlg.h"
#include "library/ui/SyncController.h"
#include "publishing/ui/CBookReviewCommitDlg.h"
#include "publishing/ui/CBookReviewResultDlg.h"
#include "publishing/ui/CLicenseDlg.h"
#include "publishing/ui/CReviewDlg.h"
#include "shell/ui/ReviewFeatures.h"
#include "tests/common/GuiTestUtil.h"
#include "tests/e2e/ProgramFixture.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QTreeWidget>

#include <gtest/gtest.h>

namespace publishing {
// gtest finds PrintTo by argument-dependent lookup in namespace publishing, so a failed comparison
// of result rows prints each row's item, chapter and reason instead of raw bytes.
void PrintTo(const ReviewResult& row, std::ostream* out);
void PrintTo(const ReviewResult& row, std::ostream* out) {
    *out << row.item << ' ' << row.chapter << ' ' << row.reason;
}
} // namespace publishing

namespace {

using e2e::kWaitMs;

using Review = shell::ReviewFeatures;

// Each dialog of the submission, in the order they open, gets the next
// action, run from its own event loop.
class Dialogs {
public:
    // The hook captures `this`, so this object must still exist whenever review calls it. `seen`
    // records each dialog's class name in the order the dialogs are shown.
    explicit Dialogs(Review& review) {
        review.SetBeforeDialog([this](QWidget& dialog) {
            // className is the namespace-qualified C++ name, for example
            // "publishing::CLicenseDlg", which is what the tests compare `seen` against.
            seen.push_back(dialog.metaObject()->className());
            // When the queue is empty, the dialog is rejected from its own loop without a failure.
            // A test that queued too few actions therefore ends the submission instead of hanging,
            // and the extra dialog still shows up in `seen`.
            if (actions.empty()) {
                QTimer::singleShot(0, &dialog,
                                   [&dialog] { static_cast<QDialog&>(dialog).reject(); });
                return;
            }
            // Actions are taken first in, first out, one per dialog, whatever the dialog's type.
            // Each action checks the type itself with dynamic_cast, which throws std::bad_cast
            // when the order differs from the expected one.
            auto action = std::move(actions.front());
            actions.pop_front();
            QPointer<QWidget> target(&dialog);
            QTimer::singleShot(0, &dialog, [target, action] {
                if (target) {
                    action(*target);
                }
                // One the action left open is closed, so that the test goes
                // on to report what went wrong instead of waiting in it.
                if (target && target->isVisible()) {
                    ADD_FAILURE() << "left open: " << target->metaObject()->className();
                    static_cast<QDialog*>(target.data())->reject();
                }
            });
        });
    }
    std::deque<std::function<void(QWidget&)>> actions;
    std::vector<std::string> seen;
};

// Checks the agreement's title and text, and that Continue stays disabled until the box is
// checked, then agrees and continues.
void Agree(QWidget& widget) {
    auto& dialog = dynamic_cast<publishing::CLicenseDlg&>(widget);
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Yarnly互动小说发布许可协议"));
    EXPECT_TRUE(
        dialog.TextView()->toPlainText().startsWith(QStringLiteral("Yarnly互动小说发布许可协议")));
    EXPECT_FALSE(dialog.ContinueButton()->isEnabled());
    dialog.AgreeBox()->click();
    dialog.ContinueButton()->click();
}

TEST(Review, AShortBookFailsTheCheckThenIsSubmittedAndWithdrawn) {
    e2e::ProgramFixture fixture;
    std::string error;
    ASSERT_TRUE(fixture.SetUp(&error)) << error;
    // Limits that a few lines meet.
    ASSERT_EQ(fixture.Platform()
                  .AdminPost("/admin/config",
                             {{"name", "review_book_cfg"},
                              {"content", "<review_short charactercount='10' selectcount='2'/>"}})
                  .status,
              200);
    e2e::ModalWatcher watcher;
    // The watcher must live through the whole test, because it answers every message box shown
    // during the submission.
    shell::TaleloomProgram& program = e2e::LogInDemo(fixture, watcher);
    services::CAppService& services = program.Services();
    BookInfo created;
    ASSERT_TRUE(services.RequestMyBookNew(0, "短篇试写", "", "一个雨夜里的短故事，只有两个结局。",
                                          "悬疑", "", &created));
    const std::int64_t id = created.bookId;
    // The unfinished book is saved straight to the platform; opening it through the book list then
    // loads that copy.
    ASSERT_TRUE(services.RequestMyBookSave(
        id, e2e::ShortBookXml(id, "短篇试写", "雨夜里有人敲门。", false), 10000));
    e2e::OpenBookNamed(program, QStringLiteral("短篇试写"));
    ASSERT_NE(program.View().Engine().Book(), nullptr);
    QAction* publish = program.Frame().Action(Command::Publish);
    EXPECT_EQ(publish->text(), QStringLiteral("发布"));

    // The self check lists what falls short.
    Review& review = program.Review();
    // In the expected rows, the first names item 0 of chapter 0, while rows with item -1 carry the
    // reasons about the whole chapter.
    program.Frame().Execute(Command::SelfReview);
    publishing::CBookReviewResultDlg& results = review.ResultWindow();
    ASSERT_TRUE(results.isVisible());
    // The list's first top-level row is the chapter heading, not a reason.
    EXPECT_EQ(results.List()->topLevelItem(0)->text(0), QStringLiteral("第1章"));
    EXPECT_EQ(results.Rows(), (std::vector<publishing::ReviewResult>{
                                  {0, 0, "第1句,后续没有连接 “章节结束”或“支线结束”节点"},
                                  {-1, 0, "字数不足10字"},
                                  {-1, 0, "选项数目少于2个"},
                                  {-1, 0, "当前章节没有设置“支线结束节点”或“章节结束节点”"}}));
    testkit::Screenshot(results, QStringLiteral("review-results"));
    results.OkButton()->click();
    EXPECT_FALSE(results.isVisible());

    // Submitting checks first: the agreement, then the result window again
    // and no submit form.
    Dialogs dialogs(review);
    // Only the agreement is queued: the failing check shows the results after it, so the commit
    // form never opens and `seen` holds one name.
    dialogs.actions.push_back(Agree);
    program.Frame().Execute(Command::Publish);
    EXPECT_EQ(dialogs.seen, (std::vector<std::string>{"publishing::CLicenseDlg"}));
    EXPECT_TRUE(results.isVisible());
    EXPECT_EQ(results.Rows().size(), 4u);

    // The finished book passes; the submit form wants a cover, a pen name
    // that is not taken, then sends.
    ASSERT_TRUE(services.RequestMyBookSave(
        id, e2e::ShortBookXml(id, "短篇试写", "雨夜里有人敲门。", true), 10000));
    // The book is closed and reopened so the engine loads the finished copy just saved to the
    // platform.
    program.Frame().Execute(Command::CloseBook);
    EXPECT_FALSE(results.isVisible()) << "closing the book empties and hides the window";
    EXPECT_TRUE(results.Rows().empty());
    e2e::OpenBookNamed(program, QStringLiteral("短篇试写"));
    ASSERT_NE(program.View().Engine().Book(), nullptr);
    program.Frame().Execute(Command::SelfReview);
    EXPECT_TRUE(watcher.Saw(QStringLiteral("恭喜，符合自动审核需求！")));

    dialogs.seen.clear();
    dialogs.actions.push_back(Agree);
    // Each refused click shows a box whose nested loop the watcher answers inside click(), so Saw
    // can be checked right after the click. The refusals come in order: cover, empty pen name,
    // taken pen name, description.
    dialogs.actions.push_back([&](QWidget& widget) {
        auto& dialog = dynamic_cast<publishing::CBookReviewCommitDlg&>(widget);
        EXPECT_EQ(dialog.windowTitle(), QStringLiteral("提交审核..."));
        EXPECT_EQ(dialog.CreateButton()->text(), QStringLiteral("提交审核"));
        EXPECT_FALSE(dialog.SubmitChapterList()->isVisibleTo(&dialog)) << "a short book";
        EXPECT_EQ(dialog.NameEdit()->text(), QStringLiteral("短篇试写"));
        EXPECT_TRUE(dialog.StatisticsLabel()->text().contains(QStringLiteral("结局数：2")));
        dialog.CreateButton()->click();
        EXPECT_TRUE(watcher.Saw(QStringLiteral("提审失败，请设置封面!")));
        // The cover is set through the service while the form is open, and the next click passes
        // the cover check.
        ASSERT_TRUE(services.SetMyBookCover(id, "cover-of-the-test"));
        dialog.PenNameEdit()->setText(QString());
        dialog.CreateButton()->click();
        EXPECT_TRUE(watcher.Saw(QStringLiteral("“笔名”不得为空，请设置!")));
        dialog.PenNameEdit()->setText(QStringLiteral("管理员"));
        dialog.CreateButton()->click();
        EXPECT_TRUE(watcher.Saw(QStringLiteral("此笔名已被占用，请重新设置")));
        dialog.PenNameEdit()->setText(QStringLiteral("夜行人"));
        // These are exactly 15 characters, and they are refused; the text that follows has 18 and
        // is accepted.
        dialog.DescriptionEdit()->setPlainText(QStringLiteral("一二三四五六七八九十一二三四五"));
        dialog.CreateButton()->click();
        EXPECT_TRUE(watcher.Saw(QStringLiteral("请提交15~500个字符的作品简介")));
        dialog.DescriptionEdit()->setPlainText(
            QStringLiteral("一个雨夜里的短故事，只有两个结局啊。"));
        dialog.RemarkEdit()->setPlainText(QStringLiteral("第一次投稿"));
        testkit::Screenshot(dialog, QStringLiteral("review-submit"));
        dialog.CreateButton()->click();
    });
    // Execute returns only after the whole chain of dialogs has closed.
    program.Frame().Execute(Command::Publish);
    EXPECT_EQ(dialogs.seen, (std::vector<std::string>{"publishing::CLicenseDlg",
                                                      "publishing::CBookReviewCommitDlg"}));
    EXPECT_TRUE(watcher.Saw(QStringLiteral("提交审核成功，请耐心等待审核结果")));
    ASSERT_TRUE(services.FindBook(id).has_value());
    EXPECT_EQ(services.FindBook(id)->reviewState, 1);
    EXPECT_EQ(services.FindBook(id)->description, "一个雨夜里的短故事，只有两个结局啊。");
    EXPECT_EQ(publish->text(), QStringLiteral("撤销发布"));
    book::JsonValues values;
    // The pen name and the remark typed into the form are stored in the book's extend info as JSON
    // under "penname" and "comment".
    ASSERT_TRUE(book::ParseJsonValues(program.View().Engine().Book()->GetExtendInfo(), values));
    EXPECT_EQ(values["penname"], "夜行人");
    EXPECT_EQ(values["comment"], "第一次投稿");
    // The editors see it waiting.
    const auto pending = fixture.Platform().AdminGet("/admin/reviews");
    EXPECT_NE(pending.body.find(std::to_string(id)), std::string::npos) << pending.body;

    // Under review the command only offers the withdrawal; No keeps it.
    dialogs.seen.clear();
    // The queued No is consumed by the withdrawal question box.
    watcher.QueueAnswer(QMessageBox::No);
    program.Frame().Execute(Command::Publish);
    EXPECT_TRUE(dialogs.seen.empty()) << "neither the agreement nor the form";
    EXPECT_TRUE(watcher.Saw(QStringLiteral("当前小说已是处于提审状态，是否要撤销提审？")));
    EXPECT_EQ(services.FindBook(id)->reviewState, 1);
    // Withdrawn: "发布" at once, even when the book list cannot be had
    // afterwards.
    ASSERT_EQ(fixture.Platform()
                  .AdminPost("/admin/fault",
                             {{"service", "main"}, {"result_code", "1"}, {"message_id", "0x2238"}})
                  .status,
              200);
    watcher.QueueAnswer(QMessageBox::Yes);
    program.Frame().Execute(Command::Publish);
    EXPECT_TRUE(watcher.Saw(QStringLiteral("撤消提审成功！")));
    EXPECT_NE(services.FindBook(id)->reviewState, 1);
    EXPECT_EQ(publish->text(), QStringLiteral("发布"));
    ASSERT_EQ(fixture.Platform().AdminPost("/admin/fault/clear").status, 200);
    ASSERT_TRUE(services.RequestMyBookList());
    // After the reload, the state comes from the platform rather than from the change made locally
    // at withdrawal.
    EXPECT_EQ(services.FindBook(id)->reviewState, 4);
    fixture.StopProgram();
}

TEST(Review, TheLongDemoBooksChangedChaptersAreSubmittedAndPassed) {
    e2e::ProgramFixture fixture;
    std::string error;
    ASSERT_TRUE(fixture.SetUp(&error)) << error;
    // Two limits for long books: one for the chosen chapters and one for the whole book.
    ASSERT_EQ(fixture.Platform()
                  .AdminPost("/admin/config",
                             {{"name", "review_book_cfg"},
                              {"content", "<review_long charactercount='10' selectcount='0'/>"
                                          "<review_long_total charactercount='10' "
                                          "selectcount='1'/>"}})
                  .status,
              200);
    e2e::ModalWatcher watcher;
    shell::TaleloomProgram& program = e2e::LogInDemo(fixture, watcher);
    e2e::OpenBookNamed(program, QStringLiteral("雨夜来客"));
    editor::EditorEngine& engine = program.View().Engine();
    ASSERT_NE(engine.Book(), nullptr);
    const std::int64_t id = engine.Book()->GetId();
    // The start node still reads as the placeholder: the check refuses it.
    program.Frame().Execute(Command::SelfReview);
    ASSERT_FALSE(program.Review().ResultWindow().Rows().empty());
    EXPECT_EQ(program.Review().ResultWindow().Rows().front().reason, "第1句,内容为空");
    program.Review().ResultWindow().OkButton()->click();
    // Item 0's text is set directly on the book and saved locally before the check runs again.
    engine.Book()->SetText(engine.Book()->FindItem(0), "那天夜里下着雨。");
    ASSERT_TRUE(engine.SaveBookLocally(false));
    services::CAppService& services = program.Services();
    // The cover and pen name are set beforehand so the commit form passes both checks.
    ASSERT_TRUE(services.SetMyBookCover(id, "cover-of-the-demo"));
    ASSERT_TRUE(services.SetMyBookAuthorPenName(id, "雨夜作者"));
    Review& review = program.Review();
    Dialogs dialogs(review);

    // The chapter choice: statuses, refusals, and the published chapters
    // with their change chosen.
    dialogs.actions.push_back(Agree);
    // Next with nothing chosen shows a box and keeps the dialog open. ClickRow(1) also marks row
    // 0, so choosing the second chapter takes the first with it, while row 2 stays unmarked.
    dialogs.actions.push_back([&](QWidget& widget) {
        auto& dialog = dynamic_cast<publishing::CReviewDlg&>(widget);
        EXPECT_EQ(dialog.windowTitle(), QStringLiteral("请选择章节..."));
        ASSERT_EQ(dialog.List()->topLevelItemCount(), 3);
        EXPECT_EQ(dialog.RowTexts(0),
                  (QStringList{QStringLiteral("   第1章"), QStringLiteral("雨夜"),
                               QStringLiteral("修改线上内容")}));
        EXPECT_EQ(dialog.RowTexts(1)[2], QStringLiteral("修改线上内容"));
        EXPECT_EQ(dialog.RowTexts(2)[2], QStringLiteral("未上线"));
        dialog.NextButton()->click();
        EXPECT_TRUE(watcher.Saw(QStringLiteral("请选择要提审的章节！")));
        dialog.ClickRow(1);
        EXPECT_EQ(dialog.RowTexts(0)[0], QStringLiteral("√ 第1章"));
        EXPECT_EQ(dialog.RowTexts(2)[0], QStringLiteral("   第3章"));
        testkit::Screenshot(dialog, QStringLiteral("review-chapters"));
        dialog.NextButton()->click();
    });
    dialogs.actions.push_back([&](QWidget& widget) {
        auto& dialog = dynamic_cast<publishing::CBookReviewCommitDlg&>(widget);
        QTreeWidget* chapters = dialog.SubmitChapterList();
        ASSERT_TRUE(chapters->isVisibleTo(&dialog));
        // Two chapters are listed, matching rows 0 and 1 chosen in the previous dialog.
        ASSERT_EQ(chapters->topLevelItemCount(), 2);
        EXPECT_EQ(chapters->topLevelItem(1)->text(0), QStringLiteral("第2章"));
        dialog.PenNameEdit()->setText(QStringLiteral("雨夜作者"));
        // A description of 15 characters or fewer is replaced, since the previous test shows that
        // 15 characters are refused.
        if (dialog.DescriptionEdit()->toPlainText().size() <= 15) {
            dialog.DescriptionEdit()->setPlainText(
                QStringLiteral("雨夜里来了一位陌生的客人，故事从敲门声开始。"));
        }
        dialog.CreateButton()->click();
    });
    program.Frame().Execute(Command::Publish);
    EXPECT_FALSE(review.ResultWindow().isVisible())
        << ::testing::PrintToString(review.ResultWindow().Rows());
    ASSERT_EQ(dialogs.seen.size(), 3u);
    EXPECT_TRUE(watcher.Saw(QStringLiteral("提交审核成功，请耐心等待审核结果")));
    ASSERT_EQ(services.FindBook(id)->reviewState, 1);
    // The value 1 matches row 1 chosen above, and the editor then locks the same chapter index.
    EXPECT_EQ(services.FindBook(id)->lastSubmittedChapter, 1u);
    EXPECT_TRUE(engine.IsChapterLocked(1));

    // Pending: the agreement is skipped and the choice offers the withdrawal.
    dialogs.seen.clear();
    // No agreement action is queued because a pending book skips it. Rejecting the choice leaves
    // the review pending.
    dialogs.actions.push_back([&](QWidget& widget) {
        auto& dialog = dynamic_cast<publishing::CReviewDlg&>(widget);
        EXPECT_EQ(dialog.NextButton()->text(), QStringLiteral("撤销提审"));
        EXPECT_EQ(dialog.RowTexts(1)[2], QStringLiteral("修改线上内容"));
        dialog.reject();
    });
    program.Frame().Execute(Command::Publish);
    EXPECT_EQ(dialogs.seen, (std::vector<std::string>{"publishing::CReviewDlg"}));

    // The editors pass it: chapters 1 and 2 are online with the change.
    ASSERT_EQ(
        fixture.Platform().AdminPost("/admin/review/pass", {{"book", std::to_string(id)}}).status,
        200);
    // Closing and reopening the book reloads the states after the pass: chapters 0 and 1 locked,
    // chapter 2 still open.
    program.Frame().Execute(Command::CloseBook);
    e2e::OpenBookNamed(program, QStringLiteral("雨夜来客"));
    ASSERT_NE(engine.Book(), nullptr);
    ASSERT_EQ(services.FindBook(id)->reviewState, 2);
    EXPECT_EQ(program.Frame().Action(Command::Publish)->text(), QStringLiteral("发布"));
    EXPECT_TRUE(engine.IsChapterLocked(0));
    EXPECT_TRUE(engine.IsChapterLocked(1));
    EXPECT_FALSE(engine.IsChapterLocked(2));

    // An edit of a published node shows as a change of the online content.
    book::CBook& book = *engine.Book();
    // Item 1 lies in the published chapter 0, so editing its text makes that chapter's online
    // content differ.
    book::BookItem* node = book.FindItem(1);
    ASSERT_NE(node, nullptr);
    ASSERT_EQ(node->Chapter(), 0);
    book.SetText(node, node->Context() + "雨更大了。");
    ASSERT_TRUE(engine.SaveBookLocally(false));
    dialogs.seen.clear();
    dialogs.actions.push_back(Agree);
    dialogs.actions.push_back([&](QWidget& widget) {
        auto& dialog = dynamic_cast<publishing::CReviewDlg&>(widget);
        EXPECT_EQ(dialog.RowTexts(0)[2], QStringLiteral("修改线上内容"));
        EXPECT_EQ(dialog.RowTexts(1)[2], QStringLiteral("已发布"));
        // A published row now submits the changed online content.
        dialog.ClickRow(1);
        EXPECT_EQ(dialog.RowTexts(0)[0], QStringLiteral("√ 第1章"));
        dialog.NextButton()->click();
    });
    program.Frame().Execute(Command::Publish);
    // The commit form has no queued action, so Dialogs rejects it; its name is still recorded in
    // `seen`.
    EXPECT_EQ(dialogs.seen,
              (std::vector<std::string>{"publishing::CLicenseDlg", "publishing::CReviewDlg",
                                        "publishing::CBookReviewCommitDlg"}));
    // The program is destroyed here, before the local Dialogs and watcher go out of scope.
    fixture.StopProgram();
}

} // namespace
