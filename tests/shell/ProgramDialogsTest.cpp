// The editor's small dialogs in the running program: each keeps to the
// editor's input rules, stays open with the refusal until the input is
// acceptable, and ends with the code its interface names.

#include "shell/ui/ProgramDialogs.h"

#include "tests/common/GuiTestUtil.h"

#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// Matches the exact visible text of any descendant QPushButton and returns the first one found in
// findChildren order, or nullptr. Callers that dereference the result straight away (116, 129)
// rely on the button existing.
QPushButton* ButtonNamed(QWidget& dialog, const QString& text) {
    for (QPushButton* button : dialog.findChildren<QPushButton*>()) {
        if (button->text() == text) {
            return button;
        }
    }
    return nullptr;
}

// ASSERT_NE in a void helper only returns from Press. The failure message carries the wanted
// button text.
void Press(QWidget& dialog, const QString& button) {
    QPushButton* target = ButtonNamed(dialog, button);
    ASSERT_NE(target, nullptr) << button.toStdString();
    target->click();
}

// Presses `button` of the open dialog, which refuses the input with a box:
// its text goes into `refusals` and the box is closed.
void PressRefused(QWidget& dialog, const QString& button, std::vector<QString>& refusals) {
    // Registered before the press because the refusal box is expected to open during the click.
    // Any modal that is not a QMessageBox is not recorded and is not closed.
    testkit::OnNextModal([&refusals](QWidget& modal) {
        if (auto* box = qobject_cast<QMessageBox*>(&modal)) {
            refusals.push_back(box->text());
            // Accepting closes only the refusal box, so the dialog under it is still there for the
            // next step.
            box->accept();
        }
    });
    Press(dialog, button);
}

// The handler runs once WaitTimeDlg's Run opens its dialog. The first press, with no wait time
// entered, must be refused with exactly one box. After the second of the three line edits is set
// to 30, the press is accepted, and that edit's value comes back as values.minutes.
TEST(ProgramDialogs, WaitDialogRefusesUntilTheValuesHoldThenEndsWith1142) {
    shell::ProgramDialogs dialogs;
    std::vector<QString> refusals;
    testkit::OnNextModal([&](QWidget& dialog) {
        auto edits = dialog.findChildren<QLineEdit*>();
        auto texts = dialog.findChildren<QPlainTextEdit*>();
        // The indexes used below (edits[1], texts[0], texts[1]) depend on findChildren order, so
        // these counts guard them.
        ASSERT_EQ(edits.size(), 3);
        ASSERT_EQ(texts.size(), 2);
        // The five lines that explain the dialog, and text boxes that show
        // the longest text allowed (13 characters) whole.
        QStringList labels;
        for (const QLabel* label : dialog.findChildren<QLabel*>()) {
            labels << label->text();
        }
        // Each line must equal the full text of some label. A label that only contains the line
        // does not count.
        for (const char* line :
             {"剧情等待是剧情发展一定阶段后，需要读者等待一段时间后才能继续阅读的设置。",
              "剧情等待时间：", "剧情等待触发后，想要继续往下阅读需要等待的时间",
              "剧情等待触发后展示的文字内容", "等待结束后，Yarnly向读者手机推送的文字"}) {
            EXPECT_TRUE(labels.contains(QString::fromUtf8(line))) << line;
        }
        for (const QPlainTextEdit* text : texts) {
            // Thirteen wide characters plus 8 pixels of slack must fit in the viewport without
            // wrapping.
            EXPECT_GE(text->viewport()->width(),
                      text->fontMetrics().horizontalAdvance(QString(13, QChar(u'字'))) + 8);
        }
        // Taken before anything is typed, so the picture shows the empty dialog.
        testkit::Screenshot(dialog, QStringLiteral("wait-dialog"));
        texts[0]->setPlainText(QStringLiteral("请稍候"));
        texts[1]->setPlainText(QStringLiteral("可以继续了"));
        // All three time edits are still untouched here, which is the case the dialog must refuse.
        PressRefused(dialog, QStringLiteral("确定"), refusals); // all zero
        ASSERT_TRUE(dialog.isVisible());
        edits[1]->setText(QStringLiteral("30"));
        Press(dialog, QStringLiteral("确定"));
    });
    ui::WaitTimeValues values;
    // ProgramDialogs serves several dialog interfaces. The cast selects WaitTimeDlg's Run.
    EXPECT_EQ(static_cast<ui::WaitTimeDlg&>(dialogs).Run(values), ui::WaitTimeDlg::kOk);
    // Only one refusal is recorded, which means the second press closed the dialog without opening
    // a box.
    EXPECT_EQ(refusals, std::vector<QString>{QStringLiteral("请设置剧情等待时间！")});
    EXPECT_EQ(values.minutes, 30);
    EXPECT_EQ(values.text, "请稍候");
    EXPECT_EQ(values.finishText, "可以继续了");

    testkit::OnNextModal([&](QWidget& dialog) { Press(dialog, QStringLiteral("取消")); });
    EXPECT_EQ(static_cast<ui::WaitTimeDlg&>(dialogs).Run(values), ui::WaitTimeDlg::kCancel);
}

// An option's text that is too long is refused. The accepted text is stored trimmed.
TEST(ProgramDialogs, TextDialogRefusesAnOverlongOptionThenStoresTheNormalisedText) {
    shell::ProgramDialogs dialogs;
    std::vector<QString> refusals;
    testkit::OnNextModal([&](QWidget& dialog) {
        auto* edit = dialog.findChild<QPlainTextEdit*>();
        ASSERT_NE(edit, nullptr);
        // Twenty-eight characters is refused because request.option is set at 107.
        edit->setPlainText(QString(28, QChar(u'字')));
        PressRefused(dialog, QStringLiteral("确定(Ctrl+Enter)"), refusals);
        ASSERT_TRUE(dialog.isVisible());
        // The leading newline and the two trailing spaces are dropped, giving the stored text
        // checked at 110.
        edit->setPlainText(QStringLiteral("\n向左走  "));
        Press(dialog, QStringLiteral("确定(Ctrl+Enter)"));
    });
    ui::ItemEditRequest request;
    request.option = true;
    const ui::ItemEditResult result = static_cast<ui::ItemEditDlg&>(dialogs).Run(request);
    EXPECT_EQ(result.code, ui::ItemEditDlg::kOk);
    EXPECT_EQ(result.text, "向左走");
    EXPECT_EQ(refusals.size(), 1u);

    // Read-only: nothing can be stored.
    request.readOnly = true;
    testkit::OnNextModal([&](QWidget& dialog) {
        EXPECT_FALSE(ButtonNamed(dialog, QStringLiteral("确定(Ctrl+Enter)"))->isEnabled());
        Press(dialog, QStringLiteral("取消"));
    });
    // With readOnly set, the OK button is disabled, and cancelling yields code 2.
    EXPECT_EQ(static_cast<ui::ItemEditDlg&>(dialogs).Run(request).code, 2);
}

// For both buttons, the check box state comes back in result.checked. The code is 1 for OK and 2
// for Cancel.
TEST(ProgramDialogs, ConfirmationAndJumpDialogsReportTheirInput) {
    shell::ProgramDialogs dialogs;
    for (const bool ok : {true, false}) {
        testkit::OnNextModal([&](QWidget& modal) {
            auto* box = qobject_cast<QMessageBox*>(&modal);
            ASSERT_NE(box, nullptr);
            // Run's third argument supplies the box's check box. Without it,
            // QMessageBox::checkBox() would return null.
            box->checkBox()->setChecked(true);
            ButtonNamed(*box, ok ? QStringLiteral("确定") : QStringLiteral("取消"))->click();
        });
        const ui::MessageDlgResult result = static_cast<ui::MessageDlg&>(dialogs).Run(
            "Yarnly编辑器", "请确认是否要删除节点，索引：3", "删除全部后续节点");
        EXPECT_EQ(result.code, ok ? 1 : 2);
        EXPECT_TRUE(result.checked);
    }

    // Only digits go into a digits-only jump target.
    testkit::OnNextModal([&](QWidget& dialog) {
        auto* edit = dialog.findChild<QLineEdit*>();
        ASSERT_NE(edit, nullptr);
        // Three keys are typed, and the digits-only rule drops the letter, leaving "12".
        QTest::keyClicks(edit, QStringLiteral("1a2"));
        Press(dialog, QStringLiteral("确定"));
    });
    ui::JumpDlgRequest request;
    request.caption = "请输入...";
    request.digitsOnly = true;
    const ui::JumpDlgResult jump = static_cast<ui::JumpDlg&>(dialogs).Run(request);
    EXPECT_EQ(jump.code, 1);
    EXPECT_EQ(jump.text, "12");
}

} // namespace
