#pragma once

#include "support/core/Buffer.h"

namespace ui {

// Where widgets find their pictures by name ("images/icon.png"). The program
// hands its resource archive to the widgets that draw pictures; a picture
// that is not there is simply not drawn.
class ImageSource {
public:
    virtual ~ImageSource() = default;
    // The stored bytes of the picture; false when there is no such entry.
    virtual bool ImageBytes(const char* name, core::Buffer& out) const = 0;
};

} // namespace ui
