#pragma once

#include "book/CBook.h"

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

} // namespace editor
