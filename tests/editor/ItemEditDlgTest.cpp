// The node text dialog on the offscreen platform: the limits and their
// messages, Ctrl+Enter as OK, the read-only state and the edit menu.

#include "editor/ScriptedUi.h"
#include "editor/ui/CItemEditDlg.h"
#include "tests/common/GuiTestUtil.h"

#include <QApplication>
#include <QClipboard>
#include <QKeyEvent>
#include <QMenu>
#include <QPushButton>
#include <QTest>
#include <QTextEdit>
#include <QTimer>

#include <gtest/gtest.h>

namespace {

using editor::CItemEditDlg;

// kI is one indent piece and kIndent is two of them. With indentInEffect set, the dialog puts
// kIndent before each paragraph, as the expected texts below show.
const std::string kI = "\xE3\x80\x80";
const std::string kIndent = kI + kI;

std::string Repeat(const std::string& piece, int times) {
    std::string text;
    for (int i = 0; i < times; ++i) {
        text += piece;
    }
    return text;
}

// chapter 2 shows as 第3章 in the titles, one higher than the value given, and sentenceNumber 12
// shows as 第12 句.
ui::ItemEditRequest TextNode(std::string text = {}, bool indent = true) {
    ui::ItemEditRequest request;
    request.text = std::move(text);
    request.sentenceNumber = 12;
    request.chapter = 2;
    request.indentInEffect = indent;
    return request;
}

ui::ItemEditRequest OptionNode(std::string text = {}) {
    ui::ItemEditRequest request = TextNode(std::move(text), true);
    // Option nodes have a limit of 27 characters, where text nodes have 300, and they carry no
    // paragraph indent.
    request.option = true;
    return request;
}

// Types `text` into the widget as key presses that carry the characters
// (QTest's key clicks know ASCII only).
void Type(QWidget* widget, const QString& text) {
    for (QChar c : text) {
        // Key_unknown with a text payload makes the widget insert exactly the given character,
        // whatever key code it would normally map to.
        QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(c));
        QApplication::sendEvent(widget, &press);
        QKeyEvent release(QEvent::KeyRelease, Qt::Key_unknown, Qt::NoModifier, QString(c));
        QApplication::sendEvent(widget, &release);
    }
}

// The messages the dialog showed, from the scripted message box.
std::vector<std::string> Messages(const editor::ScriptedUi& ui) {
    std::vector<std::string> messages;
    for (const std::string& line : ui.Transcript()) {
        // The scripted box's " (no answer…" suffix is cut off so only the shown text is compared.
        // A line without the suffix gets npos from find and is kept whole.
        messages.push_back(line.substr(0, line.find(" (no answer")));
    }
    return messages;
}

class ItemEditDlgTest : public ::testing::Test {
protected:
    // Opens the dialog without a nested loop, puts `typed` into the
    // control as one change and presses OK.
    void TypeAndOk(const ui::ItemEditRequest& request, const std::string& typed) {
        // The text is set in one call rather than typed key by key, so the per-keystroke warning
        // does not fire.
        dialog.Prepare(request);
        dialog.show();
        dialog.Editor()->setPlainText(QString::fromStdString(typed));
        // The transcript is cleared after the text is set, so the expected messages are only those
        // that OK produces.
        ui.ClearTranscript();
        QTest::mouseClick(dialog.OkButton(), Qt::LeftButton);
    }

    editor::ScriptedUi ui;
    // The dialog takes ui at construction, so ui must be declared above it. Its messages land in
    // ui's transcript.
    CItemEditDlg dialog{ui};
};

TEST_F(ItemEditDlgTest, OkAppliesTheLimitsWithTheirMessages) {
    const std::string tooMany = "字数超过上限，请重新修改，字数上限为不超过";
    const struct {
        const char* what;
        ui::ItemEditRequest request;
        std::string typed;
        std::vector<std::string> messages; // shown on OK
        bool accepted;
        std::string stored;
    } cases[] = {
        {"empty text", TextNode(), "", {"message: 不允许为空！"}, false, ""},
        {"only the indent", TextNode(), kIndent, {"message: 不允许为空！"}, false, ""},
        {"one ideographic space without indent", TextNode({}, false), kI, {}, true, ""},
        {"300 characters with breaks and spaces",
         TextNode(),
         Repeat("字", 150) + "\n \n" + Repeat("字", 150) + "  ",
         {},
         true,
         kIndent + Repeat("字", 150) + "\r\n" + kIndent + "\r\n" + kIndent + Repeat("字", 150)},
        {"301 characters",
         TextNode(),
         Repeat("字", 301),
         {"message: " + tooMany + "300个字，当前字数为301！"},
         false,
         ""},
        {"27-character option", OptionNode(), Repeat("选", 27), {}, true, Repeat("选", 27)},
        {"28-character option",
         OptionNode(),
         Repeat("选", 28),
         {"message: " + tooMany + "27个字，当前字数为28！"},
         false,
         ""},
        {"option spaces do not count on OK",
         OptionNode(),
         Repeat("选 ", 27),
         {},
         true,
         Repeat("选 ", 26) + "选"},
        {"paragraphs get their indent",
         TextNode(),
         "a\nb",
         {},
         true,
         kIndent + "a\r\n" + kIndent + "b"},
        {"no indent: breaks and trims only",
         TextNode({}, false),
         "\n\na\nb \n",
         {},
         true,
         "a\r\nb"},
    };
    for (const auto& c : cases) {
        TypeAndOk(c.request, c.typed);
        EXPECT_EQ(Messages(ui), c.messages) << c.what;
        // A refused OK leaves the dialog open with its message; an accepted one hides it.
        EXPECT_EQ(dialog.isVisible(), !c.accepted) << c.what;
        if (c.accepted) {
            EXPECT_EQ(dialog.Result().code, CItemEditDlg::kOk) << c.what;
            EXPECT_EQ(dialog.Result().text, c.stored) << c.what;
        }
        // Each case hides the dialog so the next Prepare starts from a closed window.
        dialog.hide();
    }
}

TEST_F(ItemEditDlgTest, TypingWarnsPastTheLimitAndKeepsTheTitleCount) {
    const struct {
        const char* what;
        ui::ItemEditRequest request;
        std::string start;
        QString typed;
        bool warned;
        QString title;
    } cases[] = {
        {"option at 27", OptionNode(), Repeat("选", 26), QStringLiteral("x"), false,
         QStringLiteral("编辑选项 - 第3章 - 第12 句  已输入文字 : 27/27")},
        {"option at 28", OptionNode(), Repeat("选", 27), QStringLiteral("x"), true,
         QStringLiteral("编辑选项 - 第3章 - 第12 句  已输入文字 : 28/27")},
        {"indented text at 301", TextNode(), Repeat("字", 300), QStringLiteral("x"), true,
         QStringLiteral("编辑文字 - 第3章 - 第12 句  已输入文字 : 301/300")},
        {"plain text at 300", TextNode({}, false), Repeat("字", 299), QStringLiteral("x"), false,
         QStringLiteral("编辑文字 - 第3章 - 第12 句  已输入文字 : 300/300")},
        {"plain text at 301", TextNode({}, false), Repeat("字", 300), QStringLiteral("x"), true,
         QStringLiteral("编辑文字 - 第3章 - 第12 句  已输入文字 : 301/300")},
    };
    for (const auto& c : cases) {
        ui::ItemEditRequest request = c.request;
        request.text = c.start;
        dialog.Prepare(request);
        dialog.show();
        ui.ClearTranscript();
        // The caret is moved to the end so the typed x goes after the prepared text.
        dialog.Editor()->moveCursor(QTextCursor::End);
        Type(dialog.Editor(), c.typed);
        EXPECT_EQ(!ui.Transcript().empty(), c.warned) << c.what;
        if (c.warned) {
            EXPECT_EQ(Messages(ui), std::vector<std::string>{"message: 输入文字超出上限"})
                << c.what;
        }
        EXPECT_EQ(dialog.windowTitle(), c.title) << c.what;
        dialog.hide();
    }
    // A single piece names no chapter.
    ui::ItemEditRequest single = TextNode("一二三");
    single.singlePiece = true;
    dialog.Prepare(single);
    // A single piece drops the chapter from the title, and the count is 3 of the 300 text limit.
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("编辑文字 - 第12 句  已输入文字 : 3/300"));
}

TEST_F(ItemEditDlgTest, OpensWithThePreparedText) {
    ui::ItemEditRequest centred = TextNode("a\r\n  b");
    centred.alignCenter = true;
    centred.indentInEffect = false;
    const struct {
        const char* what;
        ui::ItemEditRequest request;
        QString shown;
    } cases[] = {
        {"unnamed", TextNode("未命名"), QString()},
        {"new option", OptionNode("“双击添加选项文字”"), QString()},
        {"start node", TextNode(kIndent + "开启剧情"), QString()},
        {"start node later in the text", TextNode("前面的话开启剧情"),
         QString::fromStdString(kIndent + "前面的话开启剧情")},
        {"text gets its indent", TextNode("a\r\nb"),
         QString::fromStdString(kIndent + "a\n" + kIndent + "b")},
        {"option loses it", OptionNode(kIndent + "走"), QStringLiteral("走")},
        {"centred text", centred, QStringLiteral("a\nb")},
    };
    for (const auto& c : cases) {
        dialog.Prepare(c.request);
        EXPECT_EQ(dialog.Editor()->toPlainText(), c.shown) << c.what;
    }
    // The last case prepared is the centred one, so the editor is still centre-aligned.
    EXPECT_EQ(dialog.Editor()->alignment(), Qt::AlignHCenter);
}

TEST_F(ItemEditDlgTest, EnterAtTheEndMovesTheCaretPastTheNewIndent) {
    dialog.Prepare(TextNode("开头"));
    dialog.show();
    QTextEdit* edit = dialog.Editor();
    edit->moveCursor(QTextCursor::End);
    QTest::keyClick(edit, Qt::Key_Return);
    // Return at the end starts a new paragraph that already has its indent, and the caret sits
    // after it.
    EXPECT_EQ(edit->toPlainText().toStdString(), kIndent + "开头\n" + kIndent);
    EXPECT_EQ(edit->textCursor().position(), edit->toPlainText().size());
    Type(edit, QStringLiteral("接着"));
    EXPECT_EQ(edit->toPlainText().toStdString(), kIndent + "开头\n" + kIndent + "接着");
    // Typing at the very start keeps the caret after the typed character.
    edit->moveCursor(QTextCursor::Start);
    Type(edit, QStringLiteral("前"));
    EXPECT_EQ(edit->toPlainText().toStdString(),
              kIndent + "前" + kIndent + "开头\n" + kIndent + "接着");
    // The caret sits at 3: the two positions of the re-added indent plus the one typed character.
    EXPECT_EQ(edit->textCursor().position(), 3);
}

TEST_F(ItemEditDlgTest, CtrlEnterIsOk) {
    QWidget parent;
    CItemEditDlg modal(ui, &parent);
    // The key works in the dialog's own window, as when the author types
    // into it; a dialog that stays open fails the test rather than hang it.
    testkit::OnNextModal([&](QWidget& open) {
        EXPECT_EQ(&open, &modal);
        modal.activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(&modal));
        Type(modal.Editor(), QStringLiteral("灯灭了。"));
        testkit::Screenshot(modal, QStringLiteral("edit-dialog"));
        QTest::keyClick(modal.Editor(), Qt::Key_Return, Qt::ControlModifier);
        if (modal.isVisible()) {
            ADD_FAILURE() << "Ctrl+Enter did not end the dialog";
            modal.done(2);
        }
    });
    const ui::ItemEditResult result = modal.Run(TextNode("未命名"));
    EXPECT_EQ(result.code, CItemEditDlg::kOk);
    // The dialog adds the indent to the typed sentence before handing it back.
    EXPECT_EQ(result.text, kIndent + "灯灭了。");
    // Cancel hands nothing back.
    testkit::OnNextModal(
        [&](QWidget&) { QTest::mouseClick(modal.CancelButton(), Qt::LeftButton); });
    // Cancel returns code 2, the same code the read-only OK gives below.
    EXPECT_EQ(modal.Run(TextNode("x")).code, 2);
}

TEST_F(ItemEditDlgTest, ReadOnlyShowsTheTextAndChangesNothing) {
    ui::ItemEditRequest request = TextNode("已发布的句子 ");
    request.readOnly = true;
    dialog.Prepare(request);
    dialog.show();
    QTextEdit* edit = dialog.Editor();
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("查看节点 - 12  - 此章节已发布或提审"));
    EXPECT_TRUE(edit->isReadOnly());
    EXPECT_EQ(edit->textInteractionFlags(), Qt::NoTextInteraction);
    // The grey base colour marks the editor as locked, and typing leaves the text unchanged.
    EXPECT_EQ(edit->palette().color(QPalette::Base), QColor(240, 240, 240));
    const QString before = edit->toPlainText();
    Type(edit, QStringLiteral("改"));
    EXPECT_EQ(edit->toPlainText(), before);
    // Ctrl+Enter does nothing; OK closes without handing a text back.
    dialog.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&dialog));
    QTest::keyClick(edit, Qt::Key_Return, Qt::ControlModifier);
    EXPECT_TRUE(dialog.isVisible());
    QTest::mouseClick(dialog.OkButton(), Qt::LeftButton);
    EXPECT_FALSE(dialog.isVisible());
    // OK on a read-only dialog closes it but returns 2 rather than kOk, so the caller stores
    // nothing.
    EXPECT_EQ(dialog.Result().code, 2);
}

TEST_F(ItemEditDlgTest, EditMenuFollowsSelectionAndReadOnly) {
    // The enabled state of 剪切, 复制, 粘贴, 删除, 全选 in the next popup.
    auto menuStates = [&] {
        std::vector<bool> states;
        // The timer is set before the signal so it can fire while the popup is open, read its
        // action states and close it, which lets the emit return. If no popup is active when it
        // fires, the vector stays empty and the comparison fails.
        QTimer::singleShot(50, [&] {
            if (auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget())) {
                for (QAction* action : menu->actions()) {
                    states.push_back(action->isEnabled());
                }
                menu->close();
            }
        });
        emit dialog.Editor()->customContextMenuRequested(QPoint(10, 10));
        return states;
    };
    // A non-empty clipboard is what enables paste when nothing is selected.
    QApplication::clipboard()->setText(QStringLiteral("剪贴板"));
    dialog.Prepare(TextNode("一段文字"));
    dialog.show();
    // With no selection, cut, copy and delete are off while paste and select all stay on. A full
    // selection turns all five on.
    EXPECT_EQ(menuStates(), (std::vector<bool>{false, false, true, false, true}));
    dialog.Editor()->selectAll();
    EXPECT_EQ(menuStates(), (std::vector<bool>{true, true, true, true, true}));
    ui::ItemEditRequest locked = TextNode("一段文字");
    locked.readOnly = true;
    dialog.Prepare(locked);
    dialog.Editor()->selectAll();
    // Read-only disables every entry, even with a selection and a full clipboard.
    EXPECT_EQ(menuStates(), (std::vector<bool>{false, false, false, false, false}));
}

} // namespace
