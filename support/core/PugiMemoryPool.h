#pragma once

namespace core {

// Routes pugixml's allocations through a pool that keeps freed pages for
// reuse. Building and dropping a large document (a book's XML text, on every
// edit) otherwise hands its pages back to the system each time and pays for
// fresh page faults on the next one, which costs several times the work
// itself. Installs once; later calls do nothing. Must run before the first
// pugixml document exists: every file that uses pugixml calls it from a
// static initializer.
bool InstallPugiMemoryPool();

} // namespace core
