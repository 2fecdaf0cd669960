#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace services {

// The words of a forbidden-word file ("illegal.txt", "author_illegal.txt"):
// UTF-8 lines ending with LF. The first line is a header whose cell count
// (tabs + 1) every row is read with; it is not a word itself. Every LF of the
// file ends one row after the header, so a file ending with LF gives a last,
// empty row. A row's first cell, less its trailing spaces, tabs, CR and LF,
// is one word; empty words are kept (they never match anything).
std::vector<std::string> ParseIllegalWordList(std::string_view text);

} // namespace services
