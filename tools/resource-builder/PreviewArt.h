#pragma once

#include <QByteArray>
#include <QImage>
#include <string>
#include <utility>
#include <vector>

namespace resourcebuilder {

// The phone drawn around the preview's screen: 344 x 720, with the screen
// (302 x 524 at 21, 98) left transparent.
QImage PhoneFrame();

// The program's own preview skin ("paper"): style.txt and every picture a
// skin may hold, as (entry name, bytes). It is both the default skin archive
// and the fallback for entries a book's skin lacks.
std::vector<std::pair<std::string, QByteArray>> DefaultSkinEntries();

} // namespace resourcebuilder
