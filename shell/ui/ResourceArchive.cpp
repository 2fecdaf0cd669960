/*
 * One process-wide zip reader, created on first use, serves every lookup. Images adapts it to an
 * image source, and Image decodes an entry through that source.
 */
#include "shell/ui/ResourceArchive.h"

#include "editor/ui/QtImages.h"
#include "support/core/ZipFileReader.h"
#include "support/ui/ImageSource.h"

namespace shell {

namespace {

class ArchiveImages final : public ui::ImageSource {
public:
    bool ImageBytes(const char* name, core::Buffer& out) const override {
        return ResourceArchive::Reader().ExtractFile(name, out);
    }
};

} // namespace

core::ZipFileReader& ResourceArchive::Reader() {
    // A function-local static is constructed on the first call; Open opens this same reader.
    static core::ZipFileReader reader;
    return reader;
}

bool ResourceArchive::Open(const QString& path) {
    return Reader().Open(path.toStdString());
}

const ui::ImageSource& ResourceArchive::Images() {
    static const ArchiveImages images;
    return images;
}

QImage ResourceArchive::Image(const char* name) {
    return editor::LoadImage(&Images(), name);
}

} // namespace shell
