#include "launcher/Launcher.h"

#include <cstring>
#include <spawn.h>
#include <string>
#include <system_error>

extern char** environ;

namespace launcher {

std::filesystem::path OwnFolder() {
    std::error_code error;
    return std::filesystem::read_symlink("/proc/self/exe", error).parent_path();
}

bool StartEditor(const std::filesystem::path& program, std::string& reason) {
    // We exit right away; the editor is then adopted and reaped by init.
    // The program's own path comes first, as a desktop takes the window's
    // and the process's name from it; "runfromlaunch" is the one argument.
    std::string path = program.string();
    char argument[] = "runfromlaunch";
    char* argv[] = {path.data(), argument, nullptr};
    pid_t pid = 0;
    const int error = ::posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv, environ);
    if (error != 0) {
        reason = std::strerror(error);
        return false;
    }
    return true;
}

} // namespace launcher
