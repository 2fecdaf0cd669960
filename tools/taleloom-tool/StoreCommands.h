#pragma once

#include <string>
#include <vector>

namespace tool {

// "store list|pending ...": reads an account's book folder in the local
// store without changing anything. Returns the process exit status.
int Store(const std::vector<std::string>& args);

} // namespace tool
