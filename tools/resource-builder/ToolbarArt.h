#pragma once

#include <QImage>
#include <string>
#include <utility>
#include <vector>

namespace resourcebuilder {

// The toolbar's pictures: for every button's base name
// ("images/toolbar/xinjian") its four states as 32 x 32 pictures named base +
// "_normal.png", "_hover.png", "_disable.png" and "_checked.png". The signing
// button's other two looks ("qianyuechenggong", "daiqianyue") are among them.
std::vector<std::pair<std::string, QImage>> ToolbarPictures();

} // namespace resourcebuilder
