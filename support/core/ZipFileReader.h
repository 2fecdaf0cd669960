#pragma once

#include "support/core/Buffer.h"

#include <memory>
#include <mutex>
#include <string>

struct zip;

namespace core {

// Reads entries of a ZIP archive. One reader may be shared by threads: each
// extraction holds the reader's lock.
class ZipFileReader {
public:
    // Entries that claim to be larger are refused rather than allocated.
    static constexpr unsigned long long kMaxEntrySize = 256ull * 1024 * 1024;

    ZipFileReader();
    ~ZipFileReader();
    ZipFileReader(const ZipFileReader&) = delete;
    ZipFileReader& operator=(const ZipFileReader&) = delete;

    // Opens the archive read-only, closing any archive opened before. False
    // when the file is missing or not a ZIP archive.
    bool Open(const std::string& path);
    bool IsOpen() const;
    void Close();

    // Fills `out` with the uncompressed content of the entry `name`. False when
    // no archive is open, the entry is missing, damaged or larger
    // than `maxSize` (at most kMaxEntrySize); `out` is then unchanged.
    bool ExtractFile(const std::string& name, Buffer& out,
                     unsigned long long maxSize = kMaxEntrySize);

private:
    struct ZipCloser {
        void operator()(zip* archive) const;
    };

    mutable std::mutex m_mutex;
    std::unique_ptr<zip, ZipCloser> m_archive;
};

} // namespace core
