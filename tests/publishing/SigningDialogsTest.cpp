// The outline window and the QQ window on their own, offscreen: pages,
// counter, the checks of "确定" with the page they lead to, the apply step,
// and the digits-only number box.

#include "publishing/ui/CApplySignDlg.h"
#include "publishing/ui/CBookOutlineDlg.h"
#include "support/ui/MessageBox.h"
#include "tests/common/GuiTestUtil.h"

#include <QApplication>
#include <QInputMethodEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>

#include <gtest/gtest.h>

namespace {

using publishing::BookOutline;
using publishing::CBookOutlineDlg;

// Chinese text arrives as an input method commits it.
void Commit(QWidget* widget, const QString& text) {
    // A commit-only input method event inserts text the way an IME does, which simulated key
    // presses cannot do for Chinese characters.
    QInputMethodEvent event;
    event.setCommitString(text);
    QApplication::sendEvent(widget, &event);
}

// Keeps what was shown; every box is answered with OK.
class RecordedBoxes final : public ui::MessageBox {
public:
    // One entry per box shown, so a test can check the text, the caption and the icon, and that
    // exactly one box appeared.
    struct Box {
        std::string text;
        std::string caption;
        ui::Icon icon;
    };
    // The buttons and the default answer are ignored and OK is always returned. The dialog
    // therefore never takes a cancel path from a box.
    ui::Answer Show(std::string_view text, std::string_view caption, ui::Icon icon, ui::Buttons,
                    std::optional<ui::Answer>) override {
        boxes.push_back({std::string(text), std::string(caption), icon});
        return ui::Answer::Ok;
    }
    std::vector<Box> boxes;
};

// The three tabs share one text box. Switching tabs keeps the text of the page left behind and
// loads the text of the new page into the box, as Outline() after the round trip shows.
TEST(OutlineWindow, PagesShareTheTextBoxAndTheCounterFollowsIt) {
    RecordedBoxes boxes;
    CBookOutlineDlg dialog(boxes, {"林雾", "", "雾城"}, false, {});
    dialog.show();
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("作品大纲"));
    QTabWidget* tabs = dialog.Tabs();
    ASSERT_EQ(tabs->count(), 3);
    EXPECT_EQ(tabs->tabText(0), QStringLiteral("人物介绍"));
    EXPECT_EQ(tabs->tabText(1), QStringLiteral("时代背景"));
    EXPECT_EQ(tabs->tabText(2), QStringLiteral("故事梗概"));
    EXPECT_EQ(dialog.Page(), 0);
    EXPECT_EQ(dialog.TextBox()->toPlainText(), QStringLiteral("林雾"));
    EXPECT_FALSE(dialog.Counter()->isVisible()) << "the characters page has no limit";

    tabs->setCurrentIndex(1);
    EXPECT_EQ(dialog.Page(), 1);
    EXPECT_EQ(dialog.TextBox()->toPlainText(), QString());
    EXPECT_TRUE(dialog.Counter()->isVisible());
    EXPECT_EQ(dialog.Counter()->text(), QStringLiteral("(0/200)字"));
    Commit(dialog.TextBox(), QStringLiteral("民国"));
    // insertPlainText puts the emoji in without an input method. The counter counts it as two, so
    // "民国" plus the emoji reads 4.
    dialog.TextBox()->insertPlainText(QStringLiteral("\U0001F600"));
    EXPECT_EQ(dialog.Counter()->text(), QStringLiteral("(4/200)字"));
    EXPECT_EQ(dialog.Outline().history, "民国\xF0\x9F\x98\x80");

    tabs->setCurrentIndex(2);
    EXPECT_EQ(dialog.TextBox()->toPlainText(), QStringLiteral("雾城"));
    // The counter follows page switches as well as edits: "雾城" on the synopsis page reads 2 of
    // 2000 without any typing.
    EXPECT_EQ(dialog.Counter()->text(), QStringLiteral("(2/2000)字"));
    tabs->setCurrentIndex(0);
    EXPECT_FALSE(dialog.Counter()->isVisible());
    EXPECT_EQ(dialog.Outline(), (BookOutline{"林雾", "民国\xF0\x9F\x98\x80", "雾城"}))
        << "switching pages keeps every text";
    // Neither paging nor typing raises a message box.
    EXPECT_TRUE(boxes.boxes.empty());
}

// Confirming runs the outline checks. On a problem it shows one error box, saves nothing and stays
// open. Over-long history or synopsis switches to page 1 or 2, while an empty field leaves page 0
// shown, because that check names no page.
TEST(OutlineWindow, ConfirmChecksThenSavesAndAppliesOrStaysOpen) {
    const struct {
        const char* name;
        BookOutline outline;
        std::string message; // empty: accepted
        int page;            // the page shown afterwards
    } cases[] = {
        {"no characters", {"", "民国", "雾城"}, "必须填写人物介绍", 0},
        {"no history", {"林雾", "", "雾城"}, "必须填写时代背景", 0},
        {"no synopsis", {"林雾", "民国", ""}, "必须填写故事梗概", 0},
        {"history over",
         {"林雾", std::string(201, 'h'), "雾城"},
         "保存“时代背景”失败,描述超长!\r\n超长1个字符",
         1},
        {"synopsis over",
         {"林雾", "民国", std::string(2003, 's')},
         "保存“故事梗概”失败,描述超长!\r\n超长3个字符",
         2},
        {"complete", {"林雾", std::string(200, 'h'), std::string(2000, 's')}, "", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RecordedBoxes boxes;
        std::vector<BookOutline> saved;
        int applied = 0;
        // save receives the outline that passed the checks. apply returns whether the window may
        // close. With the third constructor argument false, apply is never called.
        CBookOutlineDlg::Hooks hooks;
        hooks.save = [&](const BookOutline& outline) { saved.push_back(outline); };
        hooks.apply = [&] {
            ++applied;
            return true;
        };
        CBookOutlineDlg dialog(boxes, c.outline, false, hooks);
        dialog.show();
        dialog.OkButton()->click();
        EXPECT_EQ(dialog.Page(), c.page);
        EXPECT_EQ(dialog.Tabs()->currentIndex(), c.page);
        EXPECT_EQ(applied, 0) << "not in apply mode";
        if (c.message.empty()) {
            EXPECT_TRUE(boxes.boxes.empty());
            EXPECT_EQ(saved, std::vector<BookOutline>{c.outline});
            EXPECT_FALSE(dialog.isVisible());
            EXPECT_EQ(dialog.result(), QDialog::Accepted);
            continue;
        }
        ASSERT_EQ(boxes.boxes.size(), 1u);
        EXPECT_EQ(boxes.boxes[0].text, c.message);
        EXPECT_EQ(boxes.boxes[0].caption, "Yarnly编辑器");
        EXPECT_EQ(boxes.boxes[0].icon, ui::Icon::Error);
        EXPECT_TRUE(saved.empty());
        EXPECT_TRUE(dialog.isVisible()) << "the window stays open";
    }
}

// In apply mode a valid confirm saves first and then calls apply. If apply returns false the
// window stays open, and each further confirm repeats both steps.
TEST(OutlineWindow, ApplyModeGoesOnOrKeepsTheWindowOpen) {
    const BookOutline outline{"林雾", "民国", "雾城"};
    for (const bool goOn : {false, true}) {
        RecordedBoxes boxes;
        int saves = 0;
        int applied = 0;
        CBookOutlineDlg::Hooks hooks;
        hooks.save = [&](const BookOutline&) { ++saves; };
        hooks.apply = [&] {
            ++applied;
            return goOn;
        };
        CBookOutlineDlg dialog(boxes, outline, true, hooks);
        dialog.show();
        dialog.OkButton()->click();
        EXPECT_EQ(saves, 1) << "the outline is saved before the QQ window";
        EXPECT_EQ(applied, 1);
        EXPECT_EQ(dialog.isVisible(), !goOn);
        if (!goOn) {
            // Confirming again repeats everything.
            dialog.OkButton()->click();
            EXPECT_EQ(saves, 2);
            EXPECT_EQ(applied, 2);
        }
    }

    // These hooks have no apply, and the window is closed with Cancel instead of 确定.
    int saves = 0;
    CBookOutlineDlg::Hooks hooks;
    hooks.save = [&](const BookOutline&) { ++saves; };
    RecordedBoxes boxes;
    CBookOutlineDlg dialog(boxes, outline, true, hooks);
    dialog.show();
    // The committed text changes the characters page, so a save on cancel would be detectable
    // here.
    Commit(dialog.TextBox(), QStringLiteral("，失忆"));
    dialog.CancelButton()->click();
    EXPECT_EQ(saves, 0) << "cancel stores nothing";
    EXPECT_EQ(dialog.result(), QDialog::Rejected);
}

TEST(ApplyWindow, DigitsOnlyAndSend) {
    publishing::CApplySignDlg dialog;
    dialog.show();
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("申请签约"));
    // keyClicks types each character. The box drops everything but digits, so "12a3 4-5" leaves
    // 12345.
    QTest::keyClicks(dialog.QqBox(), QStringLiteral("12a3 4-5"));
    EXPECT_EQ(dialog.QqBox()->text(), QStringLiteral("12345"));
    EXPECT_EQ(dialog.Qq(), "") << "nothing is kept before 发送";
    EXPECT_EQ(dialog.SendButton()->text(), QStringLiteral("发送"));
    dialog.SendButton()->click();
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(dialog.Qq(), "12345");

    publishing::CApplySignDlg escaped;
    escaped.show();
    QTest::keyClicks(escaped.QqBox(), QStringLiteral("777"));
    // Escape rejects the dialog, and the typed number never reaches Qq().
    QTest::keyClick(&escaped, Qt::Key_Escape);
    EXPECT_EQ(escaped.result(), QDialog::Rejected);
    EXPECT_EQ(escaped.Qq(), "");
}

TEST(SigningWindows, Screenshots) {
    RecordedBoxes boxes;
    CBookOutlineDlg outline(boxes,
                            {"林雾：失忆的侦探，在雾城醒来。\n沈青：药铺老板娘，知道的比说的多。",
                             "民国初年，江南一座终年起雾的小城。", "一座雾城里的连环失踪案。"},
                            true, {});
    outline.show();
    // ShowPage(1) selects the history page. Its 17 characters, punctuation included, give the
    // counter checked at the end.
    outline.ShowPage(1);
    testkit::Screenshot(outline, QStringLiteral("outline-window"));
    publishing::CApplySignDlg apply;
    apply.show();
    QTest::keyClicks(apply.QqBox(), QStringLiteral("123456789"));
    testkit::Screenshot(apply, QStringLiteral("apply-window"));
    EXPECT_EQ(outline.Counter()->text(), QStringLiteral("(17/200)字"));
}

} // namespace
