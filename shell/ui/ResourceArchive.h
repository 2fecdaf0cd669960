#pragma once

#include <QImage>
#include <QString>

namespace core {
class ZipFileReader;
}
namespace ui {
class ImageSource;
}

namespace shell {

// The program's resource archive "resource.zip", opened once from the current
// folder at start. Missing archive or entry: pictures are simply not drawn.
class ResourceArchive {
public:
    // Opens `path` (default: "resource.zip" in the current folder). False
    // when it is missing or damaged; lookups then find nothing.
    static bool Open(const QString& path = QStringLiteral("resource.zip"));
    static core::ZipFileReader& Reader();
    // The archive's pictures, for the widgets that draw them.
    static const ui::ImageSource& Images();
    // Decodes the picture stored under `name` ("images/startup.jpg"); a null
    // image when it is missing or not a picture.
    static QImage Image(const char* name);
};

} // namespace shell
