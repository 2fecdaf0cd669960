#pragma once

#include <string>

namespace shell {

// Starts a downloaded upgrade package, a self-contained installer program:
// makes the file executable for its owner and runs it with no arguments in a
// session of its own, detached from this process (it outlives the editor,
// which ends next). No descriptor of this process reaches it, so the
// single-instance lock is free for the new version. True once the program
// runs; false with `error` set when it could not be started.
bool StartPackageDetached(const std::string& path, std::string& error);

} // namespace shell
