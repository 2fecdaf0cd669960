// The single-text dialog on the offscreen platform: Enter as OK, Ctrl+Enter
// breaking the line, Cancel keeping the text out, read-only and digits only.

#include "editor/ui/CInputDlg.h"
#include "tests/common/GuiTestUtil.h"

#include <QDialog>
#include <QPlainTextEdit>
#include <QTest>
#include <functional>

#include <gtest/gtest.h>

namespace {

// Runs the dialog with `request` while `play` acts on its edit box.
ui::InputDlgResult Play(const ui::InputDlgRequest& request,
                        std::function<void(QDialog&, QPlainTextEdit&)> play) {
    // The callback is registered before Run because Run blocks in the dialog's modal loop. The
    // callback acts from inside that loop. ASSERT_NE returns only from this lambda, so a missing
    // edit box fails the test without calling play.
    testkit::OnNextModal([play](QWidget& modal) {
        auto* edit = modal.findChild<QPlainTextEdit*>(editor::CInputDlg::kEditName);
        ASSERT_NE(edit, nullptr);
        play(static_cast<QDialog&>(modal), *edit);
    });
    editor::CInputDlg dialog;
    return dialog.Run(request);
}

TEST(InputDlg, EnterIsOkAndCtrlEnterBreaksTheLine) {
    ui::InputDlgRequest request;
    request.text = "雨夜";
    const ui::InputDlgResult result = Play(request, [](QDialog& dialog, QPlainTextEdit& edit) {
        EXPECT_EQ(dialog.windowTitle(), QStringLiteral("请输入..."));
        edit.selectAll();
        // The text is inserted whole rather than clicked key by key, because the key clicks cannot
        // type these characters.
        edit.insertPlainText(QStringLiteral("来客")); // as an input method commits it
        // Ctrl+Return adds a line break and leaves the dialog open. The plain Return below then
        // accepts.
        QTest::keyClick(&edit, Qt::Key_Return, Qt::ControlModifier);
        edit.insertPlainText(QStringLiteral("天明"));
        QTest::keyClick(&edit, Qt::Key_Return);
    });
    EXPECT_EQ(result.code, ui::InputDlg::kOk);
    EXPECT_EQ(result.text, "来客\n天明");
}

TEST(InputDlg, CancelReadOnlyAndDigits) {
    ui::InputDlgRequest request;
    request.text = "原来的";
    const ui::InputDlgResult cancelled = Play(request, [](QDialog& dialog, QPlainTextEdit& edit) {
        QTest::keyClicks(&edit, QStringLiteral("x"));
        // Rejecting gives result code 2, and the typed x is not handed back.
        dialog.reject();
    });
    EXPECT_EQ(cancelled.code, 2);

    ui::InputDlgRequest shown;
    shown.caption = "重要提醒";
    shown.text = "只读的文字";
    shown.readOnly = true;
    const ui::InputDlgResult read = Play(shown, [](QDialog& dialog, QPlainTextEdit& edit) {
        EXPECT_EQ(dialog.windowTitle(), QStringLiteral("重要提醒"));
        EXPECT_TRUE(edit.isReadOnly());
        QTest::keyClicks(&edit, QStringLiteral("x"));
        // In read-only mode, typing changes nothing, yet Return still accepts. The result
        // therefore carries the original text.
        QTest::keyClick(&edit, Qt::Key_Return);
    });
    EXPECT_EQ(read.code, ui::InputDlg::kOk);
    EXPECT_EQ(read.text, "只读的文字");

    ui::InputDlgRequest digits;
    digits.digitsOnly = true;
    const ui::InputDlgResult number = Play(digits, [](QDialog& dialog, QPlainTextEdit& edit) {
        // Only the digits of the typed keys reach the text, so "1a2b3" comes back as "123".
        QTest::keyClicks(&edit, QStringLiteral("1a2b3"));
        dialog.accept();
    });
    EXPECT_EQ(number.text, "123");
}

} // namespace
