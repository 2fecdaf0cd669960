/*
 * Property checks for downloaded preview skins. The low bit of the first byte sends the rest
 * either to the style-text reader or to the skin archive reader. For the archive reader, the bytes
 * are first written to a file of this process. A refused style text must leave the styles as they
 * were. A read one must give font colours whose top byte is 0xFF.
 */
#include "fuzz/PreviewFuzzEntries.h"

#include "preview/PreviewStyle.h"
#include "preview/SkinArchive.h"
#include "support/core/Buffer.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <unistd.h>

namespace fuzz {

namespace {

void Require(bool property) {
    if (!property) {
        std::abort();
    }
}

void CheckStyles(std::string_view text) {
    preview::PreviewStyle textStyle;
    // A marker: a refused text must leave it as it was, which shows the reader writes nothing into
    // the styles on failure.
    textStyle.font = "before";
    preview::PreviewStyle buttonStyle;
    if (!preview::ReadPreviewStyles(text, textStyle, buttonStyle)) {
        Require(textStyle.font == "before");
        return;
    }
    Require((preview::ParseFontColor(textStyle.fontcolor) >> 24) == 0xFF);
    Require((preview::ParseFontColor(buttonStyle.fontcolor) >> 24) == 0xFF);
}

// The archive reader opens files: each input goes to a file of this process.
std::string ArchivePath() {
    // The process id in the name keeps fuzzing processes running side by side from writing over
    // each other's file. The static builds the name once.
    static const std::string path =
        "/tmp/taleloom-preview-fuzz-" + std::to_string(static_cast<long>(getpid())) + ".zip";
    return path;
}

void CheckArchive(std::string_view bytes) {
    const std::string path = ArchivePath();
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) {
        // A file that cannot be created skips the input rather than failing it.
        return;
    }
    const bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    std::fclose(file);
    if (written) {
        preview::SkinArchive archive;
        if (archive.Open(path)) {
            // The entry names the preview reads. Each one that is found must be within the
            // reader's own size limit.
            static const char* const kEntries[] = {
                "style.txt",        "bg.jpg",           "qianjing@2x.png",    "wenzibg@2x.png",
                "wenzibg.9@2x.png", "btn_nor@3x.png",   "btn_nor.9@3x.png",   "btn_hover@3x.png",
                "btn_dis@3x.png",   "btn_dis.9@3x.png", "btn_hover.9@3x.png",
            };
            for (const char* name : kEntries) {
                core::Buffer out;
                if (archive.Entry(name, out)) {
                    Require(out.Length() <= preview::SkinArchive::kMaxEntryBytes);
                }
            }
            preview::PreviewStyle textStyle;
            preview::PreviewStyle buttonStyle;
            (void)archive.ReadStyles(textStyle, buttonStyle);
        }
    }
    // Removed whether or not the write or the open succeeded, so inputs leave no files behind.
    std::remove(path.c_str());
}

} // namespace

int FuzzPreviewSkin(const std::uint8_t* data, std::size_t size) {
    if (size == 0) {
        return 0;
    }
    const std::string_view rest(reinterpret_cast<const char*>(data + 1), size - 1);
    if ((data[0] & 1) == 0) {
        CheckStyles(rest);
    } else {
        CheckArchive(rest);
    }
    return 0;
}

} // namespace fuzz
