#pragma once

#include "support/ui/Rect.h"

namespace editor {

// A point, or an offset, in layout or viewport coordinates.
struct Point {
    int x = 0;
    int y = 0;
    bool operator==(const Point&) const = default;
};

// `r` moved by (dx, dy).
inline ui::Rect Translated(const ui::Rect& r, int dx, int dy) {
    return {r.left + dx, r.top + dy, r.right + dx, r.bottom + dy};
}

// `r` grown by `by` on every side.
inline ui::Rect Grown(const ui::Rect& r, int by) {
    return {r.left - by, r.top - by, r.right + by, r.bottom + by};
}

inline bool IsEmpty(const ui::Rect& r) {
    return r.Width() <= 0 || r.Height() <= 0;
}

// Whether `p` lies in `r`: its left and top edges inside, its right and
// bottom ones outside.
inline bool Contains(const ui::Rect& r, Point p) {
    return p.x >= r.left && p.x < r.right && p.y >= r.top && p.y < r.bottom;
}

// The smallest rectangle holding both; an empty one adds nothing.
inline ui::Rect United(const ui::Rect& a, const ui::Rect& b) {
    if (IsEmpty(a)) {
        return b;
    }
    if (IsEmpty(b)) {
        return a;
    }
    return {a.left < b.left ? a.left : b.left, a.top < b.top ? a.top : b.top,
            a.right > b.right ? a.right : b.right, a.bottom > b.bottom ? a.bottom : b.bottom};
}

} // namespace editor
