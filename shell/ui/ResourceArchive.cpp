#include "shell/ui/ResourceArchive.h"

#include "support/core/ZipFileReader.h"

namespace shell {

core::ZipFileReader& ResourceArchive::Reader() {
    static core::ZipFileReader reader;
    return reader;
}

bool ResourceArchive::Open(const QString& path) {
    return Reader().Open(path.toStdString());
}

QImage ResourceArchive::Image(const char* name) {
    core::Buffer bytes;
    if (!Reader().ExtractFile(name, bytes)) {
        return {};
    }
    QImage image;
    image.loadFromData(bytes.Data(), static_cast<int>(bytes.Length()));
    return image;
}

} // namespace shell
