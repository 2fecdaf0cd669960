#pragma once

#include <string>
#include <vector>

namespace tool {

// stats FILE: the per-chapter and total counts of a book XML file.
int Stats(const std::vector<std::string>& args);
// modified FILE ONLINE_FILE --last-published L [--indent]: the nodes of
// published chapters changed against the online copy.
int Modified(const std::vector<std::string>& args);
// check FILE --first A --last B --purpose review|sign [--long] [--review-xml F]
// [--words F]: the self-review checker's rows, "ITEM CHAPTER REASON" each;
// status 0 without rows, 3 with rows, 1 on bad input.
int Check(const std::vector<std::string>& args);

} // namespace tool
