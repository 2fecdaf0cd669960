#include "publishing/CoverFileCheck.h"

namespace publishing {

PictureKind CoverFileCheck::Kind(std::string_view bytes) {
    if (bytes.size() >= 3 && bytes.substr(0, 3) == std::string_view("\xFF\xD8\xFF", 3)) {
        return PictureKind::Jpeg;
    }
    if (bytes.size() >= 8 && bytes.substr(0, 8) == std::string_view("\x89PNG\r\n\x1A\n", 8)) {
        return PictureKind::Png;
    }
    return PictureKind::Other;
}

bool CoverFileCheck::IsComplete(std::string_view bytes, PictureKind kind) {
    switch (kind) {
    case PictureKind::Jpeg: {
        // Inside scan data 0xFF is always followed by 0x00 or a restart
        // marker, so an end-of-image marker after the last start-of-scan is
        // the real end (one inside an embedded thumbnail comes before it).
        const std::size_t scan = bytes.rfind(std::string_view("\xFF\xDA", 2));
        const std::size_t end = bytes.rfind(std::string_view("\xFF\xD9", 2));
        return scan != std::string_view::npos && end != std::string_view::npos && end > scan;
    }
    case PictureKind::Png: {
        // The IEND chunk: zero length, the type, and its CRC.
        const std::string_view iend("\x00\x00\x00\x00IEND\xAE\x42\x60\x82", 12);
        return bytes.find(iend) != std::string_view::npos;
    }
    case PictureKind::Other:
        break;
    }
    return false;
}

} // namespace publishing
