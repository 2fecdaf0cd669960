// Text rules of node texts and story waits.

#include "editor/TextRules.h"

#include "editor/WaitSettings.h"
#include "tests/editor/BookNotation.h"

#include <gtest/gtest.h>

namespace {

// Three UTF-8 bytes but one character and one UTF-16 unit, which the caret and count cases below
// depend on.
const std::string kI = "\xE3\x80\x80"; // ideographic space

// StripIndent removes the leading spaces, tabs and ideographic spaces of each line and turns \r\n
// and lone \r into \n. ApplyIndent puts two kI before every line, including empty and trailing
// ones, and joins lines with \r\n. CentreBreaks only turns breaks into \r\n. Example: "a\rb\n c"
// strips to "a\nb\nc" and centres to "a\r\nb\r\nc".
TEST(TextRules, IndentFunctions) {
    const struct {
        std::string in;
        std::string strip;
        std::string indent;
        std::string centre;
    } cases[] = {
        {"", "", "", ""},
        {"a", "a", kI + kI + "a", "a"},
        {std::string(" \t") + kI + "a b", "a b", kI + kI + "a b", "a b"},
        {"a\r\nb", "a\nb", kI + kI + "a\r\n" + kI + kI + "b", "a\r\nb"},
        {"a\rb\n c", "a\nb\nc", kI + kI + "a\r\n" + kI + kI + "b\r\n" + kI + kI + "c",
         "a\r\nb\r\nc"},
        {kI + kI + "a\r\n" + kI + kI + "b", "a\nb", kI + kI + "a\r\n" + kI + kI + "b", "a\r\nb"},
        {"a\n\n  b", "a\n\nb", kI + kI + "a\r\n" + kI + kI + "\r\n" + kI + kI + "b", "a\r\n\r\nb"},
        {"a \n", "a \n", kI + kI + "a \r\n" + kI + kI, "a \r\n"},
        {"一二\t三", "一二\t三", kI + kI + "一二\t三", "一二\t三"},
    };
    // Each case is also indented twice, to show ApplyIndent does not stack a second indent on an
    // indented line.
    for (const auto& c : cases) {
        EXPECT_EQ(editor::StripIndent(c.in), c.strip) << c.in;
        EXPECT_EQ(editor::ApplyIndent(c.in), c.indent) << c.in;
        EXPECT_EQ(editor::CentreBreaks(c.in), c.centre) << c.in;
        // Indenting twice changes nothing more.
        EXPECT_EQ(editor::ApplyIndent(editor::ApplyIndent(c.in)), c.indent) << c.in;
    }
}

TEST(TextRules, TrimFunctions) {
    // TrimHead removes only leading line breaks and keeps the spaces before "a". TrimTail removes
    // trailing spaces, tabs, breaks and kI, so text made only of kI becomes empty.
    EXPECT_EQ(editor::TrimHead("\r\n\r\n  a\r\n"), "  a\r\n");
    EXPECT_EQ(editor::TrimTail(std::string("a b \t\r\n") + kI + " "), "a b");
    EXPECT_EQ(editor::TrimTail(kI + kI), "");
    EXPECT_EQ(editor::TrimHead(""), "");
    EXPECT_EQ(editor::TrimTail("一二"), "一二");
}

TEST(TextRules, CountsInUtf16Units) {
    // A BMP character is one unit, so "ab一二" is 4. A character outside the BMP, four UTF-8 bytes,
    // counts as 2.
    EXPECT_EQ(editor::Utf16Length("ab一二"), 4U);
    EXPECT_EQ(editor::Utf16Length("\xF0\x9F\x98\x80"), 2U); // outside the BMP
    // Blanks, breaks and kI are skipped. "a" and "一" count 1 each and the last character counts 2,
    // which makes 4.
    EXPECT_EQ(editor::CountNonBlank(std::string(" a\r\n\t") + kI + "一 \xF0\x9F\x98\x80"), 4U);
}

TEST(TextRules, ReadsDecimalsAsEditBoxesDo) {
    // Leading spaces are skipped and reading stops at the first non-digit ("  7x" gives 7). A sign
    // is allowed, text without digits gives 0, and values beyond int are clamped to its limits.
    const std::pair<std::string, int> cases[] = {
        {"", 0},
        {"abc", 0},
        {"12", 12},
        {"  7x", 7},
        {"-3", -3},
        {"+4", 4},
        {"007", 7},
        {"99999999999", 2147483647},
        {"-99999999999", -2147483647 - 1},
    };
    for (const auto& [text, value] : cases) {
        EXPECT_EQ(editor::ReadDecimal(text), value) << text;
    }
}

// Flags are string values in the book's JSON extend info. Indent is on by default, also for empty
// or non-JSON text. "0" turns it off, and "2" counts as on. align_center "1" turns centring on and
// indent off, even without a text_indent key.
TEST(TextRules, BookSettings) {
    const struct {
        const char* extendInfo;
        bool centre;
        bool indent;
    } cases[] = {
        {"", false, true},
        {R"({"text_indent":"0"})", false, false},
        {R"({"text_indent":"1"})", false, true},
        {R"({"align_center":"1"})", true, false},
        {R"({"align_center":"0","text_indent":"2"})", false, true},
        {"not json", false, true},
    };
    for (const auto& c : cases) {
        auto book = editortest::MakeBook("0t");
        book->SetExtendInfo(c.extendInfo);
        EXPECT_EQ(editor::IsAlignCenter(*book), c.centre) << c.extendInfo;
        EXPECT_EQ(editor::IsTextIndentInEffect(*book), c.indent) << c.extendInfo;
    }
}

// Limits are 300 for text and 27 for options, and a refusal names both the limit and the current
// count. Text with indent on, or an option, that is empty after trimming is refused. Two kI with
// indent off is accepted and stored empty. Trailing blank lines are trimmed before counting, so
// text300 followed by them is accepted.
TEST(ItemText, LimitsAndNormalisation) {
    const std::string text300(300, 'x');
    const struct {
        std::string typed;
        bool option;
        bool indent;
        std::string message;
        std::string stored;
    } cases[] = {
        {"", false, false, "不允许为空！", ""},
        {kI + kI, false, true, "不允许为空！", ""},
        {kI, true, true, "不允许为空！", ""},
        {kI + kI, false, false, "", ""},
        {text300 + "\r\n \r\n" + kI, false, false, "", text300},
        {text300 + "y", false, false,
         "字数超过上限，请重新修改，字数上限为不超过300个字，当前字数为301！", ""},
        {std::string(27, 'o'), true, true, "", std::string(27, 'o')},
        {std::string(28, 'o'), true, true,
         "字数超过上限，请重新修改，字数上限为不超过27个字，当前字数为28！", ""},
        {"第一段\r\n  第二段\r\n\r\n", false, true, "",
         kI + kI + "第一段\r\n" + kI + kI + "第二段"},
        // The indent comes before the trimming, so a leading break stays as
        // an indented empty paragraph.
        {"\r\n第一段", false, true, "", kI + kI + "\r\n" + kI + kI + "第一段"},
        {"\r\n第一段 ", false, false, "", "第一段"},
        {"\r\n  选项  ", true, true, "", "  选项"},
    };
    for (const auto& c : cases) {
        const editor::ItemTextCheck check = editor::CheckItemText(c.typed, c.option, c.indent);
        EXPECT_EQ(check.accepted, c.message.empty()) << c.typed;
        EXPECT_EQ(check.message, c.message) << c.typed;
        // The stored text is checked only for accepted input. The message is empty exactly when
        // the input is accepted.
        if (check.accepted) {
            EXPECT_EQ(check.text, c.stored) << c.typed;
        }
    }
}

// Centring defaults to off; all other request fields keep their defaults.
ui::ItemEditRequest Request(std::string text, bool option, bool indent, bool centre = false) {
    ui::ItemEditRequest request;
    request.text = std::move(text);
    request.option = option;
    request.indentInEffect = indent;
    request.alignCenter = centre;
    return request;
}

// Marker texts open empty, which covers "开启剧情" at offsets 0 and 2 but not 3. Other text is shown
// converted by the book's settings: indent on applies ApplyIndent, indent off strips to \n, and
// centring gives \r\n. Options are not indented even with indent on.
TEST(ItemText, WhatTheDialogShowsFirst) {
    const struct {
        ui::ItemEditRequest request;
        std::string shown;
    } cases[] = {
        // Default texts open empty.
        {Request(kI + kI + "未命名", false, true), ""},
        {Request("前文未命名后文", false, false), ""},
        {Request("“双击添加选项文字”3", true, false), ""},
        {Request("“分支”", true, false), ""},
        {Request("“选项”甲", true, false), ""},
        {Request("开启剧情", false, true), ""},
        {Request(kI + kI + "开启剧情", false, true), ""},
        {Request("ab开启剧情", false, true), ""},
        {Request("从前开启剧情", true, false), ""}, // two characters in, as an indent is
        // "开启剧情" elsewhere, or first found elsewhere, is text like any other.
        {Request("从前的开启剧情", true, false), "从前的开启剧情"},
        {Request("a开启剧情", false, false), "a开启剧情"},
        {Request("我说“选项”", true, false), "我说“选项”"},
        // Otherwise the text as the settings show it.
        {Request("a\nb", false, true), kI + kI + "a\r\n" + kI + kI + "b"},
        {Request(kI + kI + "a\r\n" + kI + kI + "b", false, false), "a\nb"},
        {Request(kI + "选项", true, true), "选项"},
        {Request(kI + kI + "a\nb", false, false, true), "a\r\nb"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(editor::EditDialogText(c.request), c.shown) << c.request.text;
    }
}

TEST(ItemText, DialogTitles) {
    auto request = [](bool option, bool single, bool readOnly) {
        // Chapter 2 shows as 第3章. Single-piece books leave the chapter out, and read-only requests
        // get a view title with the bare number.
        ui::ItemEditRequest r = Request("", option, !option);
        r.sentenceNumber = 12;
        r.chapter = 2;
        r.singlePiece = single;
        r.readOnly = readOnly;
        return r;
    };
    // Text counts only non-blank characters: 一, 二, 三 make 3. Options count every UTF-16 unit: four
    // kI, three characters, one space and \r\n make 10.
    const std::string text = kI + kI + "一 二\r\n" + kI + kI + "三";
    const struct {
        ui::ItemEditRequest request;
        std::string title;
    } cases[] = {
        {request(false, false, false), "编辑文字 - 第3章 - 第12 句  已输入文字 : 3/300"},
        {request(false, true, false), "编辑文字 - 第12 句  已输入文字 : 3/300"},
        {request(true, false, false), "编辑选项 - 第3章 - 第12 句  已输入文字 : 10/27"},
        {request(true, true, true), "查看节点 - 12  - 此章节已发布或提审"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(editor::EditDialogTitle(c.request, text), c.title);
    }
}

// The warning appears when the new text is over the limit and did not shrink. 27 to 28 and 28 to
// 28 warn, 29 to 28 does not. For indented text, spaces count but breaks and indents do not. For
// plain text, \r counts and \n does not, and 301 staying at 301 warns only for plain text.
TEST(ItemText, WarningsWhileTyping) {
    const std::string letters300(300, 'a');
    const struct {
        const char* what;
        ui::ItemEditRequest request;
        std::string before;
        std::string after;
        bool warns;
    } cases[] = {
        {"option grows past 27", Request("", true, false), std::string(27, 'a'),
         std::string(28, 'a'), true},
        {"option stays at 28", Request("", true, false), std::string(28, 'b'), std::string(28, 'a'),
         true},
        {"option shrinks to 28", Request("", true, false), std::string(29, 'a'),
         std::string(28, 'a'), false},
        {"option of 27", Request("", true, false), "", std::string(27, 'a'), false},
        {"option of 28 blanks", Request("", true, false), "", std::string(28, ' '), true},
        {"indented text grows past 300", Request("", false, true), letters300, letters300 + "b",
         true},
        {"indented text: spaces count", Request("", false, true), letters300, letters300 + " ",
         true},
        {"indented text: indents and breaks do not", Request("", false, true), letters300,
         letters300 + "\r\n" + kI + kI, false},
        {"indented text that stays the same length", Request("", false, true), letters300 + "a",
         letters300 + "b", false},
        {"plain text of 301 staying the same length", Request("", false, false), letters300 + "a",
         letters300 + "b", true},
        {"plain text: line feeds do not count", Request("", false, false), letters300,
         letters300 + "\n", false},
        {"plain text: carriage returns do", Request("", false, false), letters300,
         letters300 + "\r", true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(editor::WarnsWhileTyping(c.request, c.before, c.after), c.warns) << c.what;
    }
}

// The caret counts characters, with each kI as one, not bytes. "a" at caret 1 becomes kI kI "a" at
// caret 3. A break typed at the end gains two kI, moving the caret from 6 to 8, while typing
// inside indented text leaves both the text and the caret unchanged.
TEST(ItemText, IndentWhileTyping) {
    const struct {
        std::string typed;
        std::size_t caret;
        std::string text;
        std::size_t newCaret;
    } cases[] = {
        // The first letter typed gets its indent in front.
        {"a", 1, kI + kI + "a", 3},
        // A break typed at the end: the new line's indent comes before the caret.
        {kI + kI + "ab\r\n", 6, kI + kI + "ab\r\n" + kI + kI, 8},
        // Typing in the middle of an indented text keeps the caret.
        {kI + kI + "abxc", 5, kI + kI + "abxc", 5},
        {kI + kI + "a\r\n" + kI + kI + "bx", 8, kI + kI + "a\r\n" + kI + kI + "bx", 8},
    };
    for (const auto& c : cases) {
        const editor::TypedText typed = editor::IndentWhileTyping(c.typed, c.caret);
        EXPECT_EQ(typed.text, c.text) << c.typed;
        EXPECT_EQ(typed.caret, c.newCaret) << c.typed;
    }
}

// The display text is the wait text in 【】, a blank line, the time phrase, then the finish text in
// 【】. Seconds appear only when hour and minute are both 0: (1, 0, 30) shows only the hour, (2, 5,
// 9) hours and minutes, and all zero leaves only the suffix.
TEST(WaitSettings, DisplayText) {
    const struct {
        int hour, minute, second;
        const char* time;
    } cases[] = {
        {0, 30, 0, "30分钟过后...\r\n\r\n"},    {1, 0, 30, "1小时过后...\r\n\r\n"},
        {0, 0, 45, "45秒以后\r\n\r\n"},         {0, 0, 0, "以后\r\n\r\n"},
        {2, 5, 9, "2小时5分钟过后...\r\n\r\n"},
    };
    for (const auto& c : cases) {
        const editor::WaitSettings spec{c.hour, c.minute, c.second, 1, "W", "F"};
        std::string expected = "【W】\r\n\r\n";
        expected += c.time;
        expected += "【F】";
        EXPECT_EQ(editor::WaitDisplayText(spec), expected);
    }
}

TEST(WaitSettings, ParseAndBuild) {
    // The JSON has its keys in alphabetical order and every number as a string. Quotes inside
    // texts are escaped, and "time" holds the minutes.
    const std::string built = editor::BuildWaitSettings(1, 2, 3, "等\"一\"等", "好");
    EXPECT_EQ(built, R"({"finishtext":"好","hour":"1","second":"3","text":"等\"一\"等",)"
                     R"("time":"2","type":"wait"})");
    const editor::WaitSettings spec = editor::ParseWaitSettings(built);
    EXPECT_EQ(spec.kind, 1);
    EXPECT_EQ(spec.hour, 1);
    EXPECT_EQ(spec.minute, 2);
    EXPECT_EQ(spec.second, 3);
    EXPECT_EQ(spec.text, "等\"一\"等");
    EXPECT_EQ(spec.finishText, "好");

    // Input that is not a wait, including a missing type, gives kind 0.
    for (const char* notWait : {"", "[]", "{", R"({"type":"other"})", R"({"time":"3"})"}) {
        EXPECT_EQ(editor::ParseWaitSettings(notWait).kind, 0) << notWait;
    }
    // Missing fields read as 0, and minutes above 59 are kept as they are: 90 stays 90 minutes.
    const editor::WaitSettings sparse = editor::ParseWaitSettings(R"({"type":"wait","time":"90"})");
    EXPECT_EQ(sparse.kind, 1);
    EXPECT_EQ(sparse.hour, 0);
    EXPECT_EQ(sparse.minute, 90);
    EXPECT_EQ(sparse.second, 0);
}

// Hours may run from 0 to 24, minutes and seconds from 0 to 59, and a negative value is a format
// error. A total of zero gives its own message, and so do "x", "" and "y". Both texts must be 1 to
// 13 characters: thirteen CJK characters pass, while fourteen CJK or fourteen ASCII characters
// fail, so the count is in characters, not bytes.
TEST(WaitSettings, DialogInputRules) {
    const std::string thirteen = "一二三四五六七八九十一二三";
    const std::string timeFormat = "时间格式错误！\r\n时间范围：0~24小时\r\n"
                                   "               0~59分钟\r\n               0~59秒";
    const struct {
        const char *h, *m, *s;
        std::string text, finish, message;
    } cases[] = {
        {"24", "59", "59", thirteen, thirteen, ""},
        {"25", "0", "0", "a", "b", timeFormat},
        {"0", "60", "0", "a", "b", timeFormat},
        {"0", "0", "60", "a", "b", timeFormat},
        {"-1", "0", "5", "a", "b", timeFormat},
        {"0", "0", "0", "a", "b", "请设置剧情等待时间！"},
        {"x", "", "y", "a", "b", "请设置剧情等待时间！"},
        {"0", "0", "1", "", "b", "等待显示文字请输入1~13个汉字、英文或数字"},
        {"0", "0", "1", thirteen + "四", "b", "等待显示文字请输入1~13个汉字、英文或数字"},
        {"0", "0", "1", "a", "", "等待结束推送文字请输入1~13个汉字、英文或数字"},
        {"0", "0", "1", "a", "1234567890abcd", "等待结束推送文字请输入1~13个汉字、英文或数字"},
    };
    for (const auto& c : cases) {
        ui::WaitTimeValues values;
        EXPECT_EQ(editor::CheckWaitTimeInput(c.h, c.m, c.s, c.text, c.finish, values), c.message)
            << c.h << " " << c.m << " " << c.s << " " << c.text << " " << c.finish;
    }
}

} // namespace
