#pragma once

#include "shell/ui/CMainFrame.h"

namespace shelltest {

// A frame for tests: no splash, and a short grace period on close.
inline shell::FrameOptions FastFrameOptions() {
    shell::FrameOptions options;
    options.showSplash = false;
    options.closeGraceMs = 10;
    return options;
}

} // namespace shelltest
