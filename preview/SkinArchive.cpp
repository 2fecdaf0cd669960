/*
 * Reads skin entries from a ZIP archive under a size limit, and falls back to the program's
 * resources when the skin lacks an entry.
 */
#include "preview/SkinArchive.h"

#include "support/ui/ImageSource.h"

namespace preview {

bool SkinArchive::Open(const std::string& path) {
    // Clearing the path first means a failed open leaves no path behind.
    m_path.clear();
    if (!m_zip.Open(path)) {
        m_zip.Close();
        return false;
    }
    m_path = path;
    return true;
}

void SkinArchive::Close() {
    m_zip.Close();
    m_path.clear();
}

bool SkinArchive::Entry(const std::string& name, core::Buffer& out) {
    // style.txt may be at most 64 KiB; any other entry may be at most 8 MiB.
    const unsigned long long limit = name == "style.txt" ? kMaxStyleBytes : kMaxEntryBytes;
    if (m_zip.IsOpen() && m_zip.ExtractFile(name, out, limit)) {
        return true;
    }
    if (m_resources == nullptr) {
        return false;
    }
    // The fallback is read into its own buffer and moved into `out` only when it fits the limit.
    core::Buffer fallback;
    if (!m_resources->ImageBytes((std::string(kFallbackFolder) + name).c_str(), fallback) ||
        fallback.Length() > limit) {
        return false;
    }
    out = std::move(fallback);
    return true;
}

bool SkinArchive::ReadStyles(PreviewStyle& textStyle, PreviewStyle& buttonStyle) {
    core::Buffer text;
    return Entry("style.txt", text) && ReadPreviewStyles(text.View(), textStyle, buttonStyle);
}

} // namespace preview
