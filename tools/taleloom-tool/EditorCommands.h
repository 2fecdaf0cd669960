#pragma once

#include <string>
#include <vector>

namespace tool {

// `layout FILE --client W,H --wide L,T,R,B --narrow L,T,R,B [--long]`: lays
// the book out and prints its boxes, chapter bands and open ends.
int Layout(const std::vector<std::string>& args);

// `edit FILE SCRIPT [--long]`: runs the editor on the book with the script's
// commands and answers, prints what the author would have seen, "---" and
// the book's final XML text.
int Edit(const std::vector<std::string>& args);

} // namespace tool
