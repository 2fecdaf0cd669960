#pragma once

#include <string>
#include <vector>

namespace tool {

// Each command takes its arguments (after the command name) and returns the
// process exit status; errors go to stderr as one line.
int Normalize(const std::vector<std::string>& args);
int Decrypt(const std::vector<std::string>& args);
int Encrypt(const std::vector<std::string>& args);

} // namespace tool
