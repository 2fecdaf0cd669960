#pragma once

#include <string_view>

namespace publishing {

// What a picture file from disk is, judged by its bytes and not its name.
enum class PictureKind { Jpeg, Png, Other };

// The checks a cover picture from disk passes before anything decodes it.
class CoverFileCheck {
public:
    static PictureKind Kind(std::string_view bytes);
    // Whether the file reaches its end marker: a JPEG's end of image after
    // its last scan, a PNG's IEND chunk. Decoders show a cut-off file with
    // its missing part painted grey instead of failing, so this is checked
    // first.
    static bool IsComplete(std::string_view bytes, PictureKind kind);
};

} // namespace publishing
