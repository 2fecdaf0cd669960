#pragma once

#include <QImage>

namespace ui {
class ImageSource;
}

namespace editor {

// Decodes the picture `name` of `source`; a null image when there is no
// source, no such picture or the bytes are not a picture.
QImage LoadImage(const ui::ImageSource* source, const char* name);

} // namespace editor
