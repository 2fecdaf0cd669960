#pragma once

namespace account {

// What the embedded browser needs of the process, before its QApplication
// exists: shared OpenGL contexts, and, only when the process runs as root,
// Chromium without its sandbox (which refuses to start as root).
void PrepareEmbeddedBrowser();

} // namespace account
