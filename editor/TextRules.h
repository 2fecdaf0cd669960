#pragma once

#include "book/CBook.h"
#include "support/ui/ItemEditDlg.h"

#include <cstddef>
#include <string>
#include <string_view>

namespace editor {

// Text rules of node texts. Texts are UTF-8; the rules only look at ASCII
// blanks and the ideographic space U+3000, so they never split a character.
// Every function leaves an empty text alone.

// The ideographic space that indents a paragraph (two of them).
inline constexpr std::string_view kIdeographicSpace = "\xE3\x80\x80";
inline constexpr std::string_view kParagraphIndent = "\xE3\x80\x80\xE3\x80\x80";

// Removes tabs, spaces and ideographic spaces at the start, turns "\r\n" and
// lone "\r" into "\n", and removes the tabs, spaces and ideographic spaces
// that follow each "\n".
std::string StripIndent(std::string_view text);
// StripIndent, then every "\n" becomes "\r\n" plus the paragraph indent and
// the indent is put in front of the whole text.
std::string ApplyIndent(std::string_view text);
// StripIndent, then every "\n" becomes "\r\n".
std::string CentreBreaks(std::string_view text);
// Removes carriage returns and line feeds at the start.
std::string TrimHead(std::string_view text);
// Removes tabs, line feeds, carriage returns, spaces and ideographic spaces at
// the end.
std::string TrimTail(std::string_view text);

// The length of a UTF-8 text in UTF-16 code units, the unit of every length
// limit the author sees.
std::size_t Utf16Length(std::string_view text);
// The UTF-16 code units that are not blank (carriage return, line feed, tab,
// ideographic space or space).
std::size_t CountNonBlank(std::string_view text);

// Reads a decimal number the way the platform's edit boxes are read: leading
// blanks, an optional sign, then digits up to the first other character.
// Anything unreadable is 0; values beyond the int range are clamped.
int ReadDecimal(std::string_view text);

// The book's formatting settings, from its extendinfo: "align_center" (off
// when missing) and "text_indent" (on when missing, and never in effect while
// centring is on). Any value other than "0" is on.
bool IsAlignCenter(const book::CBook& book);
// Whether the extendinfo's `key` is on (present and other than "0").
bool IsSettingOn(const book::CBook& book, std::string_view key);
// Sets the extendinfo's `key` to "1" or "0".
void SetSetting(book::CBook& book, std::string_view key, bool on);
bool IsTextIndentInEffect(const book::CBook& book);

// The OK rules of the node text dialog: a text that is empty (or, with the
// indent in effect, only one or two ideographic spaces) or has more than 300
// (text) or 27 (option) non-blank characters is refused with its message;
// otherwise the text is normalised (indent for text nodes when in effect,
// then TrimHead and TrimTail).
struct ItemTextCheck {
    bool accepted = false;
    std::string message; // the refusal, when not accepted
    std::string text;    // the text to store, when accepted
};
ItemTextCheck CheckItemText(std::string_view typed, bool option, bool indentInEffect);

// What the node text dialog shows when it opens on `request.text`: empty for
// the default texts (any text holding "未命名", texts starting with
// "“双击添加选项文字”", "“分支”" or "“选项”", and texts where "开启剧情"
// first occurs at character 0 or 2); otherwise the text with CentreBreaks
// when centring is on, ApplyIndent for a text node with the indent in
// effect, StripIndent for the rest.
std::string EditDialogText(const ui::ItemEditRequest& request);

// The node text dialog's title for the text it holds now: "查看节点 - N  -
// 此章节已发布或提审" when read-only, else "编辑文字" / "编辑选项", the chapter
// in a long-form book, the sentence number and "已输入文字 : count/limit"
// (non-blank characters of 300 for text, all characters of 27 for options).
std::string EditDialogTitle(const ui::ItemEditRequest& request, std::string_view text);

// Whether a change of the dialog's text from `before` to `after` warns
// "输入文字超出上限" (the text is never cut): an option that did not get
// shorter and has more than 27 characters; a text node with the indent in
// effect that got longer and has more than 300 characters other than
// carriage returns, line feeds, tabs and ideographic spaces; any other text
// node that did not get shorter and has more than 300 characters other than
// line feeds.
bool WarnsWhileTyping(const ui::ItemEditRequest& request, std::string_view before,
                      std::string_view after);

// A text node with the indent in effect is indented again as it is typed:
// the text becomes ApplyIndent(text), and the caret (in UTF-16 units) stays
// where it was, or moves two characters on when the typed text ends with
// "\r\n" or the caret is within its first four characters.
struct TypedText {
    std::string text;
    std::size_t caret = 0;
};
TypedText IndentWhileTyping(std::string_view text, std::size_t caret);

} // namespace editor
