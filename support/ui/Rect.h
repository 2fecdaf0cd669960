#pragma once

namespace ui {

// An integer rectangle in layout or screen coordinates: left and top are
// inside, right and bottom one past the last column and row.
struct Rect {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;

    int Width() const { return right - left; }
    int Height() const { return bottom - top; }
    bool operator==(const Rect&) const = default;
};

} // namespace ui
