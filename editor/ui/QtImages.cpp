/*
 * Reads a named picture's bytes from an image source and decodes them with Qt, else gives a null
 * image.
 */
#include "editor/ui/QtImages.h"

#include "support/ui/ImageSource.h"

namespace editor {

QImage LoadImage(const ui::ImageSource* source, const char* name) {
    core::Buffer bytes;
    QImage image;
    if (source != nullptr && source->ImageBytes(name, bytes)) {
        image.loadFromData(bytes.Data(), static_cast<int>(bytes.Length()));
    }
    return image;
}

} // namespace editor
