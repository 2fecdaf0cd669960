#pragma once

#include "book/CBook.h"
#include "editor/TreeLayout.h"

namespace editor {

// The book-wide text settings and the conversions that older books get once.
// These change the book only; saving, repainting and the commands' enabled
// states are the caller's.

// The extendinfo keys of the settings ("1" on, "0" off) and of the
// one-time conversion marks.
inline constexpr const char* kAlignCenterKey = "align_center";
inline constexpr const char* kTextIndentKey = "text_indent";
inline constexpr const char* kTrimmedMark = "is_remove_prefixandsuffix";
inline constexpr const char* kWaitTextsMark = "is_format_allitemcontentwait";

// Centres (on) or left-aligns (off) the book's text nodes: the setting is
// written, every text but a story wait's loses its indent, and when
// left-aligning with the indent setting on every text node gets its indent
// back. False, with nothing changed, when the setting already had that value.
bool ApplyAlignCenter(book::CBook& book, bool on);

// Turns the first-line indent of text nodes on or off: the setting is
// written, every text but a story wait's loses its indent and, when turning
// it on, every text node gets it. False, with nothing changed, while the book
// is centred (the indent does not apply then).
bool ApplyTextIndent(book::CBook& book, bool on);

// The one-time conversions of a book being opened, after its first layout:
// unless already marked, the texts of all placed boxes lose their leading
// breaks and trailing blanks, and the display texts of story waits are
// rebuilt from their settings; each finished conversion is marked in the
// extendinfo so that it never runs again. A walk that meets a box whose item
// is gone stops without its mark. True when the book changed (the caller
// saves it with its next local save).
bool RunOneTimeConversions(book::CBook& book, const TreeLayout& layout);

} // namespace editor
