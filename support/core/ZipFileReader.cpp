/*
 * Wraps a libzip archive handle that Open replaces, Close drops and ExtractFile reads. Each call
 * holds the reader's mutex, so a shared reader serves one call at a time. ExtractFile checks the
 * entry's recorded size against the limit before allocating, reads exactly that many bytes and
 * then demands end of data.
 */
#include "support/core/ZipFileReader.h"

#include <algorithm>
#include <zip.h>

namespace core {

namespace {

struct ZipFileCloser {
    void operator()(zip_file_t* file) const { zip_fclose(file); }
};

} // namespace

void ZipFileReader::ZipCloser::operator()(zip* archive) const {
    // zip_discard closes without writing anything back, as the archive is opened read-only.
    zip_discard(archive);
}

ZipFileReader::ZipFileReader() = default;
ZipFileReader::~ZipFileReader() = default;

bool ZipFileReader::Open(const std::string& path) {
    std::lock_guard lock(m_mutex);
    // The old archive is dropped first, so a failed Open leaves the reader closed.
    m_archive.reset();
    int error = 0;
    zip_t* archive = zip_open(path.c_str(), ZIP_RDONLY | ZIP_CHECKCONS, &error);
    if (archive == nullptr) {
        return false;
    }
    m_archive.reset(archive);
    return true;
}

bool ZipFileReader::IsOpen() const {
    std::lock_guard lock(m_mutex);
    return m_archive != nullptr;
}

void ZipFileReader::Close() {
    std::lock_guard lock(m_mutex);
    m_archive.reset();
}

bool ZipFileReader::ExtractFile(const std::string& name, Buffer& out, unsigned long long maxSize) {
    std::lock_guard lock(m_mutex);
    if (!m_archive) {
        return false;
    }
    zip_stat_t stat;
    zip_stat_init(&stat);
    if (zip_stat(m_archive.get(), name.c_str(), 0, &stat) != 0 ||
        (stat.valid & ZIP_STAT_SIZE) == 0 || stat.size > std::min(maxSize, kMaxEntrySize)) {
        return false;
    }
    std::unique_ptr<zip_file_t, ZipFileCloser> file(
        zip_fopen_index(m_archive.get(), stat.index, 0));
    if (!file) {
        return false;
    }
    Buffer content;
    content.Resize(stat.size);
    zip_uint64_t done = 0;
    while (done < stat.size) {
        const zip_int64_t got = zip_fread(file.get(), content.Data() + done, stat.size - done);
        // A read of 0 means the data ended before the stored size.
        if (got <= 0) {
            return false;
        }
        done += static_cast<zip_uint64_t>(got);
    }
    // A stored size that lies about the data shows as bytes left over.
    unsigned char extra = 0;
    if (zip_fread(file.get(), &extra, 1) != 0) {
        return false;
    }
    out = std::move(content);
    return true;
}

} // namespace core
