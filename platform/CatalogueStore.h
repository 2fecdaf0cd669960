#pragma once

#include "platform/PlatformStorage.h"

#include <cstdint>
#include <string>
#include <vector>

namespace platform {

// The catalogues an author picks from: genre labels, style templates (with
// their skin archives), background music and the cover maker's pictures.
class CatalogueStore {
public:
    struct Label {
        std::int32_t id = 0;
        std::string label;
    };
    struct Style {
        std::int32_t id = 0;
        std::string name;
        std::string fid;
        std::string desc; // JSON text; its "pc" names the skin archive
    };
    struct Music {
        std::int32_t id = 0;
        std::string name;
        std::string fid;
        std::string group;
        std::int64_t version = 0;
    };
    struct Image {
        std::int32_t type = 0; // 0 portrait, 1 background
        std::string fid;
    };

    explicit CatalogueStore(PlatformStorage& storage) : m_storage(storage) {}

    std::vector<Label> Labels();
    std::vector<Style> Styles();
    std::vector<Music> MusicList();
    // Pictures of one type, or of every type for a negative `type`.
    std::vector<Image> Images(int type);

    bool AddLabel(const Label& label);
    bool AddStyle(const Style& style);
    bool AddMusic(const Music& music);
    bool AddImage(const Image& image);
    // Empties one catalogue: "labels", "styles", "music" or "images". False
    // for another name.
    bool Clear(const std::string& catalogue);

private:
    PlatformStorage& m_storage;
};

} // namespace platform
