#include "shell/CrashHandler.h"

namespace shell {

// Crash reports are not written yet: these keep the start-up order fixed so
// that the handler drops in without touching the entry point.
void CrashHandler::Install() {}

void CrashHandler::Remove() {}

} // namespace shell
