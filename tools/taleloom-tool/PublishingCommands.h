#pragma once

#include <string>
#include <vector>

namespace tool {

// stats FILE: the per-chapter and total counts of a book XML file.
int Stats(const std::vector<std::string>& args);
// modified FILE ONLINE_FILE --last-published L [--indent]: the nodes of
// published chapters changed against the online copy.
int Modified(const std::vector<std::string>& args);

} // namespace tool
