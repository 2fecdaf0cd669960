/*
 * Loads a book from a file by reading its bytes as book XML first. Failing that, it deciphers them
 * as a local save and reads the result as XML again. The error names the file and the first
 * reader's reason.
 */
#include "book/BookFile.h"

#include "book/BookXml.h"
#include "book/FileAccess.h"
#include "book/LocalCipher.h"

#include <cerrno>
#include <cstring>

namespace book {

std::unique_ptr<CBook> LoadBookFile(const std::filesystem::path& path, std::string& error) {
    core::Buffer bytes;
    if (!ReadWholeFile(path, bytes)) {
        error = "cannot read " + path.string() + ": " + std::strerror(errno);
        return nullptr;
    }
    std::string reason;
    if (auto loaded = BookFromXml(bytes.View(), &reason)) {
        return loaded;
    }
    // Not XML: perhaps a save file, whose length is a whole number of cipher
    // blocks.
    if (!bytes.Empty() && bytes.Length() % 8 == 0 && DecryptLocalData(bytes)) {
        std::string saveReason;
        // The save reader's own reason is dropped; the message below keeps the XML reader's.
        if (auto loaded = BookFromXml(PlainText(bytes), &saveReason)) {
            return loaded;
        }
    }
    error = path.string() + " is neither a book nor a local save file: " + reason;
    return nullptr;
}

} // namespace book
