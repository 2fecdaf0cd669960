#pragma once

#include "support/core/Buffer.h"

#include <cstddef>
#include <filesystem>
#include <sys/types.h>

namespace book {

// Reads the whole file into `buffer`. False when it cannot be opened or read
// completely; `buffer` is then unchanged. An empty file gives true and an
// empty buffer.
bool ReadWholeFile(const std::filesystem::path& path, core::Buffer& buffer);

// Replaces the file with exactly these bytes, atomically: the bytes go to a
// fresh temporary file in the same folder, which is flushed to disk and then
// renamed over `path`, and the folder is synced. A crash or a full disk never
// leaves a partial file under `path`; on failure the old file, if any, is
// untouched and the temporary file is removed. New files get `mode` (less the
// umask); pass 0600 for files that hold secrets.
bool WriteWholeFile(const std::filesystem::path& path, const void* bytes, std::size_t count,
                    mode_t mode = 0666);

// Flushes a folder's entries (renames, creations) to disk.
bool SyncDirectory(const std::filesystem::path& folder);

} // namespace book
