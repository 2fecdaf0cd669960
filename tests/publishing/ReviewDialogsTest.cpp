// The review dialogs on their own, offscreen: the result window's rows and
// clicks, and the agreement's check box.

#include "publishing/ui/CBookReviewResultDlg.h"
#include "publishing/ui/CLicenseDlg.h"

#include <QCheckBox>
#include <QPushButton>
#include <QTextEdit>
#include <QTreeWidget>

#include <gtest/gtest.h>

namespace {

using publishing::ReviewResult;

// The window takes two callbacks, the first handed a node item and the second a chapter, and the
// test records what each one receives so the click loop below can be checked against the rows.
TEST(ReviewResultWindow, RowsAndWhereAClickLeads) {
    std::vector<int> nodes;
    std::vector<int> chapters;
    publishing::CBookReviewResultDlg window(
        {[&](int item) { nodes.push_back(item); }, [&](int c) { chapters.push_back(c); }});
    EXPECT_EQ(window.windowTitle(), QStringLiteral("自动检查结果"));
    // Each result is a node, a chapter and a message. A node of -1 makes the row about a chapter,
    // and -1 in both makes it about the whole book. The first column shows the chapter one-based,
    // so chapter 1 reads "第2章".
    window.SetResults(std::vector<ReviewResult>{
        {4, 1, "第5句,内容为空"}, {-1, 2, "字数不足100字"}, {-1, -1, "选项数目少于2个"}});
    QTreeWidget* list = window.List();
    ASSERT_EQ(list->topLevelItemCount(), 3);
    const std::pair<QString, QString> expected[] = {
        {QStringLiteral("第2章"), QStringLiteral("第5句,内容为空")},
        {QStringLiteral("第3章"), QStringLiteral("字数不足100字")},
        {QStringLiteral("整篇"), QStringLiteral("选项数目少于2个")}};
    for (int row = 0; row < 3; ++row) {
        EXPECT_EQ(list->topLevelItem(row)->text(0), expected[row].first);
        EXPECT_EQ(list->topLevelItem(row)->text(1), expected[row].second);
    }
    // A node row shows its node, a chapter row its chapter, a whole-book row
    // nothing.
    for (int row = 0; row < 3; ++row) {
        // Emitting itemClicked directly needs no mouse events in the offscreen session. The row is
        // also made current, so a handler reading either the current item or the clicked one sees
        // the same row.
        list->setCurrentItem(list->topLevelItem(row));
        emit list->itemClicked(list->topLevelItem(row), 0);
    }
    // One call each: only the first row has a node, and only the second has a chapter without a
    // node. The whole-book row calls neither callback.
    EXPECT_EQ(nodes, std::vector<int>{4});
    EXPECT_EQ(chapters, std::vector<int>{2});

    window.ShowResults();
    EXPECT_TRUE(window.isVisible());
    window.OkButton()->click();
    EXPECT_FALSE(window.isVisible());
    // Passing nullopt empties both the tree and the rows the window keeps.
    window.SetResults(std::nullopt);
    EXPECT_EQ(list->topLevelItemCount(), 0);
    EXPECT_TRUE(window.Rows().empty());
}

TEST(LicenseDialog, TheBoxUnlocksContinueOnlyForTheAgreement) {
    // The first field picks the kind of dialog. With 2 the agreement box is shown, and Continue
    // starts disabled until the box is checked. With 0, further down, there is no box and the
    // single 确定 button is enabled at once.
    publishing::CLicenseDlg agreement({2, "Yarnly互动小说发布许可协议", "条款",
                                       "我已阅读并同意《Yarnly互动小说发布许可协议》", false});
    EXPECT_EQ(agreement.windowTitle(), QStringLiteral("Yarnly互动小说发布许可协议"));
    EXPECT_EQ(agreement.AgreeBox()->text(),
              QStringLiteral("我已阅读并同意《Yarnly互动小说发布许可协议》"));
    EXPECT_EQ(agreement.TextView()->toPlainText(), QStringLiteral("条款"));
    EXPECT_FALSE(agreement.ContinueButton()->isEnabled());
    agreement.AgreeBox()->click();
    EXPECT_TRUE(agreement.ContinueButton()->isEnabled());
    // The second click checks the other direction too: unchecking the box disables Continue again.
    agreement.AgreeBox()->click();
    EXPECT_FALSE(agreement.ContinueButton()->isEnabled());

    publishing::CLicenseDlg information({0, "作品类型说明", "长篇连载", "", false});
    EXPECT_EQ(information.ContinueButton()->text(), QStringLiteral("确定"));
    EXPECT_TRUE(information.ContinueButton()->isEnabled());
    // isVisibleTo is needed because the dialog is not shown yet. It asks whether the box would be
    // visible once the dialog is.
    EXPECT_FALSE(information.AgreeBox()->isVisibleTo(&information));
    information.show();
    information.ContinueButton()->click();
    EXPECT_EQ(information.result(), QDialog::Accepted);
}

} // namespace
