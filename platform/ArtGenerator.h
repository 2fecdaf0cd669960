#pragma once

#include <cstdint>
#include <string>

namespace platform {

// The platform's own seed art, drawn by code: cover backgrounds, portraits,
// style template pictures, the pictures of a preview skin and short pieces of
// background music. The same seed gives the same bytes.
class ArtGenerator {
public:
    // A 3:4 JPEG (360 x 480 unless asked smaller, for a thumbnail): layered
    // hills under a sky of the seed's colours, or under a starry night sky.
    static std::string CoverBackground(std::uint32_t seed, int width = 360, int height = 480,
                                       bool night = false);
    // A square PNG with transparency (300 pixels a side unless asked
    // smaller): a head-and-shoulders silhouette.
    static std::string Portrait(std::uint32_t seed, int side = 300);
    // 240 x 400 JPEG: a phone-screen view of the template's colours.
    static std::string StylePicture(std::uint32_t seed);
    // The pictures of a preview skin; `entry` is one of "bg.jpg",
    // "qianjing@2x.png", "wenzibg@2x.png", "btn_nor@3x.png",
    // "btn_hover@3x.png", "btn_dis@3x.png", or the nine-patch forms
    // "wenzibg.9@2x.png", "btn_nor.9@3x.png", "btn_hover.9@3x.png" and
    // "btn_dis.9@3x.png": small pictures with a ring, whose corners stay
    // within kSkinNinePatchInset pixels. A night skin has a dark starry sky
    // and dark text panels, for light text.
    static constexpr int kSkinNinePatchInset = 20;
    static std::string SkinPicture(std::uint32_t seed, const std::string& entry,
                                   bool night = false);
    // A few seconds of a mono 16-bit WAV melody.
    static std::string Music(std::uint32_t seed);
};

} // namespace platform
