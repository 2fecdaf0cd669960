/*
 * Finds the running executable through /proc/self/exe and uses it both to install the dump writer,
 * with the default data folder as its fallback, and to list the folders a later upload searches
 * for dumps.
 */
#include "shell/CrashHandler.h"

#include "library/DataFolder.h"
#include "shell/CMiniDumper.h"

#include <system_error>

namespace shell {

namespace {

std::filesystem::path ExecutablePath() {
    std::error_code error;
    return std::filesystem::read_symlink("/proc/self/exe", error);
}

} // namespace

bool InstallCrashHandler() {
    const std::filesystem::path exe = ExecutablePath();
    if (exe.empty()) {
        return false;
    }
    return CMiniDumper::Install(exe, library::DefaultDataFolder());
}

void RemoveCrashHandler() {
    CMiniDumper::Remove();
}

std::vector<std::filesystem::path> CrashDumpFolders() {
    std::vector<std::filesystem::path> folders;
    const std::filesystem::path exe = ExecutablePath();
    if (!exe.empty()) {
        folders.push_back(exe.parent_path());
    }
    const std::filesystem::path data = library::DefaultDataFolder();
    // The data folder is added only when it differs from the executable's folder, so a shared
    // folder is listed once; with no executable path it is the only folder.
    if (folders.empty() || data != folders.front()) {
        folders.push_back(data);
    }
    return folders;
}

} // namespace shell
