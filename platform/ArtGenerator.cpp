/*
 * Draws seeded pictures and a short melody entirely in code. Shapes are painted onto an RGBA
 * canvas with alpha blending, and their colours and positions come from a xorshift generator. The
 * canvas is then encoded to PNG with libpng or to JPEG with libjpeg, into an in-memory string.
 * Each public method builds its own canvas and Dice, and adds its own offset to the seed, so the
 * pictures of one seed draw different sequences. Landscape and NightSky are scene painters shared
 * by covers, style pictures and skin backgrounds. Encoder failures come back as an empty string.
 */
#include "platform/ArtGenerator.h"

#include <algorithm>
#include <cmath>
#include <csetjmp>
#include <cstdio>
#include <jpeglib.h>
#include <png.h>
#include <vector>

namespace platform {

namespace {

// Components run from 0 to 1 and are not premultiplied by alpha; Bytes clamps them to that range
// before scaling to 0..255.
struct Rgba {
    double r, g, b, a;
};

// A small RGBA drawing surface with alpha blending.
class Canvas {
public:
    // The pixel vector is value-initialised, so every pixel starts as {0,0,0,0}, fully
    // transparent. Painters draw onto that background, and a PNG keeps it transparent where
    // nothing was drawn.
    Canvas(int width, int height) : m_width(width), m_height(height), m_pixels(width * height) {}

    int Width() const { return m_width; }
    int Height() const { return m_height; }

    // Source-over compositing: the output alpha is a + pa(1-a), and each colour is the
    // alpha-weighted mix divided by that alpha. Example: white at alpha 0.5 over opaque black
    // gives out = 0.5 + 1*0.5 = 1 and r = 0.5. Pixels off the canvas, and fully transparent
    // colours, are ignored, so shapes may overrun the edges.
    void Blend(int x, int y, const Rgba& c) {
        if (x < 0 || y < 0 || x >= m_width || y >= m_height || c.a <= 0) {
            return;
        }
        Rgba& p = m_pixels[y * m_width + x];
        const double a = std::clamp(c.a, 0.0, 1.0);
        const double out = a + p.a * (1 - a);
        if (out <= 0) {
            return;
        }
        p.r = (c.r * a + p.r * p.a * (1 - a)) / out;
        p.g = (c.g * a + p.g * p.a * (1 - a)) / out;
        p.b = (c.b * a + p.b * p.a * (1 - a)) / out;
        p.a = out;
    }

    void VerticalGradient(const Rgba& top, const Rgba& bottom) {
        for (int y = 0; y < m_height; ++y) {
            // t runs from 0 on the top row to 1 on the bottom row. The max(1, …) keeps a one-row
            // canvas from dividing by zero; that row then gets the top colour.
            const double t = static_cast<double>(y) / std::max(1, m_height - 1);
            const Rgba c{top.r + (bottom.r - top.r) * t, top.g + (bottom.g - top.g) * t,
                         top.b + (bottom.b - top.b) * t, top.a + (bottom.a - top.a) * t};
            for (int x = 0; x < m_width; ++x) {
                Blend(x, y, c);
            }
        }
    }

    // A filled ellipse with a soft edge one pixel wide.
    void Ellipse(double cx, double cy, double rx, double ry, const Rgba& c) {
        // Scans the bounding box widened by one pixel. d approximates the distance from the edge
        // in pixels: the normalised distance is scaled by the smaller radius. Coverage 0.5 - d
        // gives a pixel centred on the edge half alpha and one half a pixel inside full alpha.
        // Example: for a circle of radius 10, a pixel centre at distance 10 gets d = 0 and
        // coverage 0.5, and one at 9.5 gets d = -0.5 and coverage 1.
        for (int y = static_cast<int>(cy - ry - 1); y <= cy + ry + 1; ++y) {
            for (int x = static_cast<int>(cx - rx - 1); x <= cx + rx + 1; ++x) {
                const double dx = (x + 0.5 - cx) / rx;
                const double dy = (y + 0.5 - cy) / ry;
                const double d = (std::sqrt(dx * dx + dy * dy) - 1) * std::min(rx, ry);
                const double coverage = std::clamp(0.5 - d, 0.0, 1.0);
                if (coverage > 0) {
                    Blend(x, y, {c.r, c.g, c.b, c.a * coverage});
                }
            }
        }
    }

    // Everything below a wavy horizon line.
    void Hills(double base, double amplitude, double frequency, double phase, const Rgba& c) {
        // t is the column's fraction of the width. The horizon height is base plus two sine terms,
        // the second at 40% amplitude and a higher rate so the line is irregular. Every pixel from
        // the horizon down is blended, so layers painted later and lower cover the earlier ones.
        for (int x = 0; x < m_width; ++x) {
            const double t = static_cast<double>(x) / m_width;
            const double h = base + amplitude * std::sin(t * frequency * 6.2832 + phase) +
                             amplitude * 0.4 * std::sin(t * frequency * 15.1 + phase * 2);
            // The max(0, …) starts at the top row when the horizon rises above the canvas.
            for (int y = std::max(0, static_cast<int>(h)); y < m_height; ++y) {
                Blend(x, y, c);
            }
        }
    }

    // qx and qy measure how far the pixel centre lies outside the rectangle shrunk by radius; d is
    // that distance minus radius, so the straight sides get full coverage and the corners round
    // off over one pixel. Example: radius 10 and a corner pixel centred at (left+0.5, top+0.5)
    // give qx = qy = 9.5, a distance of about 13.4 and d of about 3.4, so coverage is 0 and the
    // pixel stays untouched.
    void RoundedRect(double left, double top, double right, double bottom, double radius,
                     const Rgba& c) {
        for (int y = static_cast<int>(top); y < bottom; ++y) {
            for (int x = static_cast<int>(left); x < right; ++x) {
                const double px = x + 0.5;
                const double py = y + 0.5;
                const double qx = std::max({left + radius - px, px - (right - radius), 0.0});
                const double qy = std::max({top + radius - py, py - (bottom - radius), 0.0});
                const double d = std::sqrt(qx * qx + qy * qy) - radius;
                const double coverage = std::clamp(0.5 - d, 0.0, 1.0);
                if (coverage > 0) {
                    Blend(x, y, {c.r, c.g, c.b, c.a * coverage});
                }
            }
        }
    }

    // Row-major bytes, taking the first `channels` of r, g, b, a per pixel. With 3 channels alpha
    // is simply dropped, so transparent pixels flatten to their stored colour. Example: 0.5
    // becomes lround(127.5) = 128.
    std::vector<unsigned char> Bytes(int channels) const {
        std::vector<unsigned char> out;
        out.reserve(m_pixels.size() * channels);
        for (const Rgba& p : m_pixels) {
            const double values[] = {p.r, p.g, p.b, p.a};
            for (int i = 0; i < channels; ++i) {
                out.push_back(
                    static_cast<unsigned char>(std::lround(std::clamp(values[i], 0.0, 1.0) * 255)));
            }
        }
        return out;
    }

private:
    int m_width;
    int m_height;
    std::vector<Rgba> m_pixels;
};

// A small deterministic generator (xorshift) for the seed's choices.
class Dice {
public:
    // Mixes the seed into the starting state by multiply-add. Callers add their own offsets to the
    // seed before this, so each picture of one seed draws a different sequence.
    explicit Dice(std::uint32_t seed) : m_state(seed * 2654435761u + 0x9e3779b9u) {}
    // Three xorshift steps, then the low 24 bits divided by 2^24, giving values in [0, 1) that
    // never reach 1. Example: low bits 0x800000 give 0.5.
    double Next() {
        m_state ^= m_state << 13;
        m_state ^= m_state >> 17;
        m_state ^= m_state << 5;
        return (m_state & 0xffffff) / static_cast<double>(0x1000000);
    }

private:
    std::uint32_t m_state;
};

// Hue wraps through fmod, so callers can add offsets such as hue + 0.55 past 1. i picks one of six
// sectors and f the position within it. Example: h = 0.25, s = 1, v = 1 gives h = 1.5, i = 1 and f
// = 0.5, so q = 0.5 and p = 0, and the result is (0.5, 1, 0).
Rgba Hsv(double h, double s, double v, double a = 1) {
    h = std::fmod(h, 1.0) * 6;
    const int i = static_cast<int>(h);
    const double f = h - i;
    const double p = v * (1 - s), q = v * (1 - s * f), t = v * (1 - s * (1 - f));
    switch (i % 6) {
    case 0:
        return {v, t, p, a};
    case 1:
        return {q, v, p, a};
    case 2:
        return {p, v, t, a};
    case 3:
        return {p, q, v, a};
    case 4:
        return {t, p, v, a};
    default:
        return {v, p, q, a};
    }
}

// libpng write callback: appends each chunk to the std::string that EncodePng registered as the
// I/O pointer. The flush callback has nothing to do, because every byte is already in the string.
void PngWrite(png_structp png, png_bytep data, png_size_t length) {
    auto* out = static_cast<std::string*>(png_get_io_ptr(png));
    out->append(reinterpret_cast<const char*>(data), length);
}
void PngFlush(png_structp) {}

// libpng reports errors by longjmp back to the setjmp point, which frees both structs and returns
// an empty string. Rows are 8-bit RGBA, Width*4 bytes each, taken from Bytes(4).
std::string EncodePng(const Canvas& canvas) {
    std::string out;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png != nullptr ? png_create_info_struct(png) : nullptr;
    if (png == nullptr || info == nullptr) {
        png_destroy_write_struct(&png, &info);
        return {};
    }
    const std::vector<unsigned char> pixels = canvas.Bytes(4);
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return {};
    }
    png_set_write_fn(png, &out, PngWrite, PngFlush);
    png_set_IHDR(png, info, canvas.Width(), canvas.Height(), 8, PNG_COLOR_TYPE_RGBA,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (int y = 0; y < canvas.Height(); ++y) {
        png_write_row(png, pixels.data() + static_cast<std::size_t>(y) * canvas.Width() * 4);
    }
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return out;
}

// The error manager is the first member, so JpegFail can cast info->err back to the whole
// JpegError and reach the jump buffer.
struct JpegError {
    jpeg_error_mgr manager;
    std::jmp_buf jump;
};

// Replaces libjpeg's error_exit so that a compression error jumps back into EncodeJpeg instead of
// ending the program.
void JpegFail(j_common_ptr info) {
    std::longjmp(reinterpret_cast<JpegError*>(info->err)->jump, 1);
}

// jpeg_mem_dest lets libjpeg allocate the output buffer and sets size once compression finishes;
// the buffer is copied into a string and then released with free. Input is RGB rows of Width*3
// bytes, at quality 88.
std::string EncodeJpeg(const Canvas& canvas) {
    const std::vector<unsigned char> pixels = canvas.Bytes(3);
    jpeg_compress_struct info{};
    JpegError error{};
    info.err = jpeg_std_error(&error.manager);
    error.manager.error_exit = JpegFail;
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    // setjmp comes before jpeg_create_compress, so a failure at any later step destroys the
    // compressor, frees the buffer and returns an empty string.
    if (setjmp(error.jump)) {
        jpeg_destroy_compress(&info);
        std::free(buffer);
        return {};
    }
    jpeg_create_compress(&info);
    jpeg_mem_dest(&info, &buffer, &size);
    info.image_width = static_cast<JDIMENSION>(canvas.Width());
    info.image_height = static_cast<JDIMENSION>(canvas.Height());
    info.input_components = 3;
    info.in_color_space = JCS_RGB;
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, 88, TRUE);
    jpeg_start_compress(&info, TRUE);
    while (info.next_scanline < info.image_height) {
        JSAMPROW row = const_cast<unsigned char*>(pixels.data()) +
                       static_cast<std::size_t>(info.next_scanline) * canvas.Width() * 3;
        jpeg_write_scanlines(&info, &row, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    std::string out(reinterpret_cast<const char*>(buffer), size);
    std::free(buffer);
    return out;
}

// The order of the dice draws fixes the picture: the first draw sets the hue, then the sun's x and
// y, then two draws per hill layer. Reordering the draws changes every landscape for a given seed.
// The sun has radius 9% of the width, with x between 20% and 80% of the width and y between 15%
// and 30% of the height. The four hill layers get lower, more saturated and darker, e.g. layer 3
// starts at 0.84h with value 0.35.
void Landscape(Canvas& canvas, std::uint32_t seed) {
    Dice dice(seed);
    const double hue = dice.Next();
    canvas.VerticalGradient(Hsv(hue, 0.45, 0.95), Hsv(hue + 0.08, 0.25, 0.98));
    const double w = canvas.Width(), h = canvas.Height();
    canvas.Ellipse(w * (0.2 + 0.6 * dice.Next()), h * (0.15 + 0.15 * dice.Next()), w * 0.09,
                   w * 0.09, Hsv(hue + 0.55, 0.3, 1.0, 0.85));
    for (int layer = 0; layer < 4; ++layer) {
        canvas.Hills(h * (0.45 + 0.13 * layer), h * 0.05, 1 + dice.Next() * 2, dice.Next() * 6,
                     Hsv(hue + 0.5 + 0.03 * layer, 0.35 + 0.1 * layer, 0.8 - 0.15 * layer));
    }
}

// A dark sky with stars and a moon over black hills.
void NightSky(Canvas& canvas, std::uint32_t seed) {
    // The hue stays between 0.6 and 0.7. There are 70 stars of radius 0.6 to 1.7 pixels, all in
    // the upper 60% of the height. Three hill layers start at 62%, 74% and 86% of the height, with
    // values 0.14, 0.10 and 0.06.
    Dice dice(seed + 577);
    const double hue = 0.6 + 0.1 * dice.Next();
    canvas.VerticalGradient(Hsv(hue, 0.7, 0.12), Hsv(hue + 0.03, 0.5, 0.32));
    const double w = canvas.Width(), h = canvas.Height();
    for (int i = 0; i < 70; ++i) {
        const double r = 0.6 + dice.Next() * 1.1;
        canvas.Ellipse(w * dice.Next(), h * 0.6 * dice.Next(), r, r,
                       {1, 1, 0.9, 0.5 + 0.5 * dice.Next()});
    }
    const double moon = w * 0.073; // 22 pixels on a phone-wide picture
    canvas.Ellipse(w * 0.75, h * 0.14, moon, moon, {1, 0.97, 0.85, 0.95});
    for (int layer = 0; layer < 3; ++layer) {
        canvas.Hills(h * (0.62 + 0.12 * layer), h * 0.04, 1 + dice.Next() * 2, dice.Next() * 6,
                     Hsv(hue, 0.5, 0.14 - 0.04 * layer));
    }
}

} // namespace

std::string ArtGenerator::CoverBackground(std::uint32_t seed, int width, int height, bool night) {
    // Clamping keeps the canvas at least one pixel for zero or negative sizes.
    Canvas canvas(std::max(1, width), std::max(1, height));
    if (night) {
        NightSky(canvas, seed);
    } else {
        Landscape(canvas, seed);
    }
    return EncodeJpeg(canvas);
}

std::string ArtGenerator::Portrait(std::uint32_t seed, int side) {
    // Shapes are painted back to front, and the background stays transparent. The shoulders are
    // centred on the bottom edge, so Blend clips their lower half; the hair ellipse sits higher
    // and covers the top of the head. Example: side 150 gives k = 0.5, so the head is centred at
    // (75, 62.5).
    Dice dice(seed + 7919);
    side = std::max(1, side);
    Canvas canvas(side, side);
    // Drawn on a 300-pixel square, scaled to the side asked for.
    const double k = side / 300.0;
    const double hue = dice.Next();
    const Rgba shade = Hsv(hue, 0.35 + 0.3 * dice.Next(), 0.35 + 0.3 * dice.Next());
    canvas.Ellipse(150 * k, 300 * k, (105 + 20 * dice.Next()) * k, 95 * k, shade); // shoulders
    canvas.Ellipse(150 * k, 205 * k, 30 * k, 40 * k, shade);                       // neck
    canvas.Ellipse(150 * k, 125 * k, (55 + 8 * dice.Next()) * k, 68 * k, shade);   // head
    const Rgba hair = Hsv(hue + 0.5, 0.4, 0.2 + 0.2 * dice.Next());
    canvas.Ellipse(150 * k, 95 * k, 60 * k, (42 + 12 * dice.Next()) * k, hair); // hair
    return EncodePng(canvas);
}

std::string ArtGenerator::StylePicture(std::uint32_t seed) {
    // The three translucent panels start at y = 90, 185 and 280, each 70 pixels tall. The two
    // buttons share the row from 372 to 392. A separate Dice (seed + 31) picks the button hues, so
    // they do not shift the landscape's draws.
    Canvas canvas(240, 400);
    Landscape(canvas, seed);
    Dice dice(seed + 31);
    for (int i = 0; i < 3; ++i) {
        const double top = 90 + i * 95;
        canvas.RoundedRect(18, top, 222, top + 70, 10, {1, 1, 1, 0.78});
    }
    canvas.RoundedRect(18, 372, 116, 392, 8, Hsv(dice.Next(), 0.5, 0.9, 0.9));
    canvas.RoundedRect(124, 372, 222, 392, 8, Hsv(dice.Next(), 0.5, 0.9, 0.9));
    return EncodeJpeg(canvas);
}

// The hue is drawn before any branch, so every entry of one seed shares it. Any name that matches
// none of the exact names is drawn as a button: a 64 x 56 nine-patch when it contains ".9@",
// otherwise 393 x 192.
std::string ArtGenerator::SkinPicture(std::uint32_t seed, const std::string& entry, bool night) {
    Dice dice(seed + 101);
    const double hue = dice.Next();
    if (entry == "bg.jpg") {
        Canvas canvas(302, 524);
        if (night) {
            NightSky(canvas, seed);
        } else {
            Landscape(canvas, seed);
        }
        return EncodeJpeg(canvas);
    }
    if (entry == "qianjing@2x.png") {
        Canvas canvas(302, 524);
        // Dark shading that fades from top to transparent at the bottom, at 0.35 alpha at night
        // and 0.18 by day.
        canvas.VerticalGradient({0, 0, 0, night ? 0.35 : 0.18}, {0, 0, 0, 0});
        return EncodePng(canvas);
    }
    const Rgba panel = night ? Hsv(hue + 0.6, 0.35, 0.16, 0.82) : Rgba{1, 1, 1, 0.86};
    if (entry == "wenzibg@2x.png") {
        Canvas canvas(270, 120);
        canvas.RoundedRect(0, 0, 270, 120, 14, panel);
        return EncodePng(canvas);
    }
    const bool ninePatch = entry.find(".9@") != std::string::npos;
    // ring = 20 * 0.6 = 12, so corner curves stay inside the nine-patch inset. The inner rectangle
    // is 2 pixels smaller with radius 10, which leaves a 2-pixel border in the outer colour.
    const double ring = kSkinNinePatchInset * 0.6;
    if (entry == "wenzibg.9@2x.png") {
        Canvas canvas(64, 64);
        canvas.RoundedRect(0, 0, 64, 64, ring, Hsv(hue, 0.4, night ? 0.55 : 0.8, 0.9));
        canvas.RoundedRect(2, 2, 62, 62, ring - 2, panel);
        return EncodePng(canvas);
    }
    double saturation = 0.55;
    double value = night ? 0.6 : 0.9;
    // rfind(prefix, 0) == 0 is a starts-with test, so the bare and ".9" forms of the hover and
    // disabled buttons both match.
    if (entry.rfind("btn_hover", 0) == 0) {
        saturation = 0.75;
        value = night ? 0.8 : 0.75;
    } else if (entry.rfind("btn_dis", 0) == 0) {
        saturation = 0.08;
        value = night ? 0.4 : 0.75;
    }
    const Rgba fill = Hsv(hue, saturation, value, 0.95);
    if (ninePatch) {
        Canvas canvas(64, 56);
        // The border uses 70% of the fill's value, so the ring is darker than the inside.
        canvas.RoundedRect(0, 0, 64, 56, ring, Hsv(hue, saturation, value * 0.7, 1));
        canvas.RoundedRect(2, 2, 62, 52, ring - 2, fill);
        return EncodePng(canvas);
    }
    Canvas canvas(393, 192);
    canvas.RoundedRect(0, 0, 393, 192, 40, fill);
    return EncodePng(canvas);
}

// 16 notes of kNoteSamples = 22050 / 4 = 5512 samples each, about four seconds in all. Each note
// is a fundamental plus its octave at a third of its weight. The envelope ramps up linearly over
// the first 200 samples and then decays exponentially. Peaks stay below 0.8 * 12000 = 9600, inside
// the int16 range.
std::string ArtGenerator::Music(std::uint32_t seed) {
    constexpr int kRate = 22050;
    constexpr int kNotes = 16;
    constexpr int kNoteSamples = kRate / 4;
    // A pentatonic scale never sounds wrong, whatever the dice say.
    static const double kScale[] = {261.63, 293.66, 329.63, 392.00, 440.00, 523.25};
    Dice dice(seed + 4049);
    std::vector<std::int16_t> samples;
    samples.reserve(kNotes * kNoteSamples);
    for (int n = 0; n < kNotes; ++n) {
        // Next() is below 1, so the index is 0 to 5; the % 6 keeps it in the table.
        const double frequency = kScale[static_cast<int>(dice.Next() * 6) % 6];
        for (int i = 0; i < kNoteSamples; ++i) {
            const double t = static_cast<double>(i) / kRate;
            const double envelope = std::exp(-4.0 * t) * std::min(1.0, i / 200.0);
            const double v =
                std::sin(6.2832 * frequency * t) * 0.6 + std::sin(6.2832 * frequency * 2 * t) * 0.2;
            samples.push_back(static_cast<std::int16_t>(v * envelope * 12000));
        }
    }
    std::string out;
    // WAV fields are little-endian, so these helpers emit the low byte first.
    auto put32 = [&out](std::uint32_t v) {
        for (int i = 0; i < 4; ++i) {
            out += static_cast<char>((v >> (8 * i)) & 0xff);
        }
    };
    auto put16 = [&out](std::uint16_t v) {
        out += static_cast<char>(v & 0xff);
        out += static_cast<char>(v >> 8);
    };
    // Example: 16 * 5512 samples * 2 bytes = 176384 data bytes. The RIFF size adds 36: "WAVE" (4
    // bytes), the 24-byte fmt chunk and the 8-byte data header. The fmt chunk holds PCM tag 1,
    // mono, the sample rate, a byte rate of rate * 2, block align 2 and 16 bits per sample.
    const auto dataBytes = static_cast<std::uint32_t>(samples.size() * 2);
    out += "RIFF";
    put32(36 + dataBytes);
    out += "WAVEfmt ";
    put32(16);
    put16(1);
    put16(1);
    put32(kRate);
    put32(kRate * 2);
    put16(2);
    put16(16);
    out += "data";
    put32(dataBytes);
    for (std::int16_t s : samples) {
        put16(static_cast<std::uint16_t>(s));
    }
    return out;
}

} // namespace platform
