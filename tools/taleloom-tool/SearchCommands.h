#pragma once

#include <string>
#include <vector>

namespace tool {

// find FILE TERM: one line per item holding TERM, in item-list order:
// "INDEX CHAPTER KIND LABEL|- CONTENT" (CONTENT with its breaks, tabs and backslashes
// escaped). Exit 0, also when nothing is found.
int Find(const std::vector<std::string>& args);

// replace FILE FIND REPLACE -o OUT [--published-through L]: replaces FIND by
// REPLACE in every item that holds it, as the replace page's "全部替换" does,
// and prints "INDEX STATUS" per item. Items of chapters up to L count as
// published (locked). OUT receives the changed book's XML when at least one
// item changed. Exit 0 when every item changed, 3 when some did not.
int Replace(const std::vector<std::string>& args);

} // namespace tool
