// The real message box: the button a caller names is the one Enter presses.

#include "editor/ui/QtMessageBox.h"

#include "tests/common/GuiTestUtil.h"

#include <QAbstractButton>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <optional>
#include <string>

#include <gtest/gtest.h>

namespace {

// Each case opens the real box through editor::QtMessageBox; a hook on the next modal checks which
// button is the default, then presses Return, so the returned answer is whatever Enter chooses.
TEST(QtMessageBox, EnterPressesTheNamedDefaultButton) {
    struct Case {
        ui::Buttons buttons;
        std::optional<ui::Answer> defaultAnswer;
        QMessageBox::StandardButton expectedDefault; // NoButton: the box's own choice
        ui::Answer expectedAnswer;
    };
    const Case cases[] = {
        {ui::Buttons::YesNo, ui::Answer::No, QMessageBox::No, ui::Answer::No},
        {ui::Buttons::YesNo, ui::Answer::Yes, QMessageBox::Yes, ui::Answer::Yes},
        {ui::Buttons::OkCancel, ui::Answer::Cancel, QMessageBox::Cancel, ui::Answer::Cancel},
        // An answer the box does not offer is ignored: Enter still answers.
        {ui::Buttons::YesNo, ui::Answer::Cancel, QMessageBox::NoButton, ui::Answer::Yes},
    };
    for (const Case& c : cases) {
        // The trace names a case by its enum values, with 0 shown when no default answer is given.
        SCOPED_TRACE(std::to_string(static_cast<int>(c.buttons)) + "/" +
                     std::to_string(c.defaultAnswer ? static_cast<int>(*c.defaultAnswer) : 0));
        bool sawExpectedDefault = false;
        // The hook is registered before Show, so it is in place when the box opens.
        testkit::OnNextModal([&](QWidget& modal) {
            auto* box = qobject_cast<QMessageBox*>(&modal);
            ASSERT_NE(box, nullptr);
            // Both sides are compared as QAbstractButton pointers, since defaultButton() and
            // button() return different pointer types. A NoButton case passes this check whatever
            // the box chose.
            sawExpectedDefault = c.expectedDefault == QMessageBox::NoButton ||
                                 (box->defaultButton() != nullptr &&
                                  static_cast<QAbstractButton*>(box->defaultButton()) ==
                                      box->button(c.expectedDefault));
            // Return presses the default button, which closes the box and lets Show return that
            // button's answer.
            QTest::keyClick(box, Qt::Key_Return);
        });
        editor::QtMessageBox messages;
        const ui::Answer answer =
            messages.Show("是否要删除书籍《雾港》,删除之后，将不可恢复!", "Yarnly编辑器",
                          ui::Icon::Warning, c.buttons, c.defaultAnswer);
        EXPECT_TRUE(sawExpectedDefault);
        EXPECT_EQ(answer, c.expectedAnswer);
    }
}

} // namespace

namespace {

// For each button set, the box's button texts must match the expected captions. The box must also
// be at least as wide as WidthForCaption gives for the editor's caption.
TEST(QtMessageBox, ButtonsSpeakChineseAndTheBoxShowsItsWholeCaption) {
    struct Case {
        ui::Buttons buttons;
        QStringList texts;
    };
    const Case cases[] = {
        {ui::Buttons::Ok, {QStringLiteral("确定")}},
        {ui::Buttons::OkCancel, {QStringLiteral("确定"), QStringLiteral("取消")}},
        {ui::Buttons::YesNo, {QStringLiteral("是"), QStringLiteral("否")}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.buttons));
        QStringList texts;
        int width = 0;
        testkit::OnNextModal([&](QWidget& modal) {
            auto* box = qobject_cast<QMessageBox*>(&modal);
            ASSERT_NE(box, nullptr);
            for (QAbstractButton* button : box->buttons()) {
                texts << button->text();
            }
            // The width is read before reject, while the box is still open.
            width = box->width();
            // reject closes the box without pressing a button, so this test ignores the answer
            // Show returns.
            box->reject();
        });
        // A short text under the editor's caption (the over-limit warning).
        editor::QtMessageBox messages;
        (void)messages.Show("超出字数限制", "Yarnly编辑器", ui::Icon::Warning, c.buttons);
        // Sorting both lists makes the check ignore the order the box lays its buttons out in.
        texts.sort();
        QStringList expected = c.texts;
        expected.sort();
        EXPECT_EQ(texts, expected);
        EXPECT_GE(width, editor::QtMessageBox::WidthForCaption(QStringLiteral("Yarnly编辑器")));
    }
}

} // namespace
