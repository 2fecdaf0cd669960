#pragma once

#include "preview/PreviewStyle.h"
#include "support/core/Buffer.h"
#include "support/core/ZipFileReader.h"

#include <string>

namespace ui {
class ImageSource;
}

namespace preview {

// One skin of the phone preview: a ZIP archive with style.txt and the
// pictures. An entry the skin lacks comes from the program's resource
// archive under "images/preview/default/". Skins are downloaded, so every
// entry is size-limited and a damaged archive is simply not open.
class SkinArchive {
public:
    // Larger entries are refused; style.txt has a tighter limit.
    static constexpr unsigned long long kMaxEntryBytes = 8ull * 1024 * 1024;
    static constexpr unsigned long long kMaxStyleBytes = 64ull * 1024;
    static constexpr const char* kFallbackFolder = "images/preview/default/";

    // `resources` (may be null) must outlive the archive.
    explicit SkinArchive(const ui::ImageSource* resources = nullptr) : m_resources(resources) {}

    // Opens the skin at `path`, closing the one before. False when it is
    // missing or not a ZIP archive; no skin is open then.
    bool Open(const std::string& path);
    void Close();
    bool IsOpen() const { return m_zip.IsOpen(); }
    const std::string& Path() const { return m_path; }

    // The entry of the skin, else of the resource archive's fallback folder.
    bool Entry(const std::string& name, core::Buffer& out);
    // Reads style.txt (the skin's, else the fallback) into both styles; false,
    // leaving them as they are, when there is none or it does not parse.
    bool ReadStyles(PreviewStyle& textStyle, PreviewStyle& buttonStyle);

private:
    const ui::ImageSource* m_resources;
    core::ZipFileReader m_zip;
    std::string m_path;
};

} // namespace preview
