#pragma once

#include <filesystem>

namespace library {

// The program's data folder, where books, state files and the download cache
// live: $XDG_DATA_HOME (or ~/.local/share when it is unset or not absolute)
// followed by "/QTN", or "/QTN_inhouse" when a file or folder "inhouse"
// exists in the current working directory (a separate data set for in-house
// test installations). Only computes the path; nothing is created.
std::filesystem::path DefaultDataFolder();

} // namespace library
