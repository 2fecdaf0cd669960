/*
 * Builds the archive by writing every stored entry through libzip into an in-memory buffer source,
 * then reads that buffer back into a string; any libzip failure yields an empty string.
 */
#include "platform/ZipWriter.h"

#include <memory>
#include <zip.h>

namespace platform {

namespace {
struct SourceDeleter {
    void operator()(zip_source_t* source) const { zip_source_free(source); }
};
} // namespace

std::string ZipWriter::Finish() const {
    zip_error_t error;
    zip_error_init(&error);
    std::unique_ptr<zip_source_t, SourceDeleter> buffer(
        zip_source_buffer_create(nullptr, 0, 0, &error));
    zip_error_fini(&error);
    if (!buffer) {
        return {};
    }
    // The archive holds a reference; ours stays valid after zip_close.
    zip_source_keep(buffer.get());
    zip_t* archive = zip_open_from_source(buffer.get(), ZIP_TRUNCATE, nullptr);
    if (archive == nullptr) {
        // Two references are held here, one from creation and one from zip_source_keep; this drops
        // one and the unique_ptr drops the other.
        zip_source_free(buffer.get());
        return {};
    }
    for (const auto& [name, bytes] : m_entries) {
        // The entry source refers to the stored bytes without copying them; they are read at
        // zip_close, while m_entries is still alive.
        zip_source_t* data = zip_source_buffer(archive, bytes.data(), bytes.size(), 0);
        if (data == nullptr || zip_file_add(archive, name.c_str(), data, ZIP_FL_ENC_UTF_8) < 0) {
            zip_source_free(data);
            zip_discard(archive);
            return {};
        }
    }
    if (zip_close(archive) != 0) {
        zip_discard(archive);
        return {};
    }
    zip_stat_t stat;
    // zip_close wrote the archive into the buffer; its size sets the string's length, and a short
    // read returns empty.
    if (zip_source_stat(buffer.get(), &stat) != 0 || zip_source_open(buffer.get()) != 0) {
        return {};
    }
    std::string out(static_cast<std::size_t>(stat.size), '\0');
    const zip_int64_t read = zip_source_read(buffer.get(), out.data(), out.size());
    zip_source_close(buffer.get());
    if (read < 0 || static_cast<zip_uint64_t>(read) != stat.size) {
        return {};
    }
    return out;
}

} // namespace platform
