#pragma once

#include <QRect>
#include <QString>
#include <string>

namespace publishing {

// A window's layout in dialog units of its 9-point font, 1.5 pixels each.
inline QRect Units(int x, int y, int w, int h) {
    return QRect(x * 3 / 2, y * 3 / 2, w * 3 / 2, h * 3 / 2);
}

inline QString Q(const std::string& text) {
    return QString::fromStdString(text);
}

} // namespace publishing
