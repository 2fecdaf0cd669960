// The message window on the offscreen platform: rows, clicks, and the read
// notices it asks for.

#include "publishing/ui/CBookMessageListDlg.h"

#include <QImage>
#include <QPlainTextEdit>
#include <QTest>
#include <QTreeWidget>

#include <gtest/gtest.h>

using publishing::CBookMessageListDlg;

namespace {

// Builds a held message whose content is the JSON object the window takes its title and body from.
// Title and content are pasted into the JSON unescaped, so callers pass only text without quotes
// or backslashes. The read and deleted flags default to zero, which is an unread message that is
// kept.
AuthorMessage Message(std::int64_t id, std::int64_t sendTime, const std::string& title,
                      const std::string& content, std::uint32_t read = 0,
                      std::uint32_t deleted = 0) {
    AuthorMessage message;
    message.id = id;
    message.sendTime = sendTime;
    message.content = R"({"title":")" + title + R"(","content":")" + content + R"("})";
    message.readFlag = read;
    message.deletedFlag = deleted;
    return message;
}

// Reads back the status and title columns of each top-level row, in display order. The time column
// (2) is not read, so these comparisons depend only on status and title.
std::vector<QStringList> Rows(const CBookMessageListDlg& window) {
    std::vector<QStringList> rows;
    QTreeWidget* list = window.List();
    for (int i = 0; i < list->topLevelItemCount(); ++i) {
        const QTreeWidgetItem* item = list->topLevelItem(i);
        rows.push_back({item->text(0), item->text(1)});
    }
    return rows;
}

} // namespace

// Five messages go in and three rows come out. Message 3 is deleted and message 4 has an empty
// title, so neither gets a row. The rest are ordered by send time, newest first (300, 200, 100).
// Row indices passed to ClickRow therefore count rows, not positions in the input.
TEST(MessageListDlg, RowsAfterSkippedMessagesOpenTheirOwn) {
    std::vector<std::int64_t> notices;
    // The read callback records each id it is asked to mark and reports success, which lets the
    // window flip that row to read.
    CBookMessageListDlg window({Message(1, 100, "一", "first"), Message(2, 300, "三", "third", 1),
                                Message(3, 350, "删", "gone", 0, 1),
                                Message(4, 320, "", "untitled"), Message(5, 200, "二", "second")},
                               [&](std::int64_t id) {
                                   notices.push_back(id);
                                   return true;
                               });
    window.show();
    EXPECT_EQ(Rows(window),
              (std::vector<QStringList>{{"已读", "三"}, {"未读", "二"}, {"未读", "一"}}));
    const QTreeWidget* list = window.List();
    EXPECT_EQ(list->headerItem()->text(0), QStringLiteral("状态"));
    EXPECT_EQ(list->headerItem()->text(1), QStringLiteral("消息标题"));
    EXPECT_EQ(list->headerItem()->text(2), QStringLiteral("时间"));
    EXPECT_EQ(list->columnWidth(0), 40);

    // A read one shows without a notice; the unread one below sends one,
    // once.
    window.ClickRow(0);
    // Row 0 is message 2, which is already read. Its content appears in the box, and the callback
    // is never called.
    EXPECT_TRUE(window.TextBox()->toPlainText().endsWith(QStringLiteral("third")));
    EXPECT_TRUE(notices.empty());
    // Row 1 is message 5, which is unread. The box shows the title and content with the same
    // headings and four-space indent that MessageBody builds, read back with single line breaks.
    window.ClickRow(1);
    EXPECT_EQ(window.TextBox()->toPlainText(),
              QStringLiteral("标题：\n    二\n\n内容：\n    second"));
    // A second click on the same row, now marked read, sends no further notice, so id 5 is
    // recorded exactly once.
    window.ClickRow(1);
    EXPECT_EQ(notices, std::vector<std::int64_t>{5});
    // The selected row's text stays readable on its selection colour.
    const QImage painted = list->viewport()->grab().toImage();
    const QRect selected = list->visualItemRect(list->topLevelItem(1));
    int dark = 0;
    for (int y = selected.top(); y <= selected.bottom(); ++y) {
        for (int x = selected.left(); x <= selected.right(); ++x) {
            dark += qGray(painted.pixel(x, y)) < 96 ? 1 : 0;
        }
    }
    EXPECT_GT(dark, 20);
    // The status column reads as read only because the callback returned true.
    EXPECT_EQ(list->topLevelItem(1)->text(0), QStringLiteral("已读"));

    // A click below the last row selects nothing and empties the box.
    const QRect last = list->visualItemRect(list->topLevelItem(2));
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                      QPoint(last.center().x(), last.bottom() + 30));
    EXPECT_TRUE(window.TextBox()->toPlainText().isEmpty());
}

TEST(MessageListDlg, FailedNoticeLeavesTheRowUnreadAndEmptyContentChangesNothing) {
    int asked = 0;
    bool succeed = false;
    // Sorting newest first puts message 2 (time 200, empty content) in row 0 and message 1 (time
    // 100) in row 1.
    CBookMessageListDlg window({Message(1, 100, "有内容", "text"), Message(2, 200, "空", "")},
                               [&](std::int64_t) {
                                   ++asked;
                                   return succeed;
                               });
    window.show();
    // While the callback returns false the row stays unread, so each click asks again: two clicks
    // make two calls.
    window.ClickRow(1);
    window.ClickRow(1);
    EXPECT_EQ(asked, 2) << "a failed notice is sent again on the next click";
    EXPECT_EQ(window.List()->topLevelItem(1)->text(0), QStringLiteral("未读"));
    // From here the notice succeeds, and the third call turns row 1 to read.
    succeed = true;
    window.ClickRow(1);
    EXPECT_EQ(window.List()->topLevelItem(1)->text(0), QStringLiteral("已读"));
    const QString shown = window.TextBox()->toPlainText();

    // Empty content: the box keeps what it showed, and no notice goes out.
    window.ClickRow(0);
    // Row 0 holds message 2, whose content is empty. The click leaves the box as it was, sends no
    // notice (asked stays 3) and keeps the row unread.
    EXPECT_EQ(window.TextBox()->toPlainText(), shown);
    EXPECT_EQ(asked, 3);
    EXPECT_EQ(window.List()->topLevelItem(0)->text(0), QStringLiteral("未读"));
}
