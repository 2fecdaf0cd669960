#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace preview {

// How a skin draws one kind of box: text boxes or option buttons. Read from
// the skin's style.txt; a member that is missing or of another JSON type
// keeps its value.
struct PreviewStyle {
    std::string font = "宋体";
    int fontsize = 14; // kept as read; the preview draws at its own sizes
    std::string fontcolor = "#323232";
    int stretch = 0; // 1: the ".9" pictures
    int top = 0;     // nine-patch insets in picture pixels; all 0: stretched whole
    int left = 0;
    int bottom = 0;
    int right = 0;

    bool operator==(const PreviewStyle&) const = default;
    bool HasInsets() const { return top != 0 || left != 0 || bottom != 0 || right != 0; }
};

// Reads style.txt: a JSON object with the objects "text" and "button". Both
// styles start from their defaults, take the members present and replace
// `textStyle` and `buttonStyle`. Returns false, changing nothing, when the
// text does not parse or either member is not an object.
bool ReadPreviewStyles(std::string_view json, PreviewStyle& textStyle, PreviewStyle& buttonStyle);

// The opaque colour 0xFFRRGGBB of a "fontcolor": "#RRGGBB", or six hex digits
// without "#". Any other text is opaque black.
std::uint32_t ParseFontColor(std::string_view text);

} // namespace preview
