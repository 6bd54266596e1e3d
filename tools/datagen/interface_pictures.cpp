// The interface pictures in data\pic: alpha masks for buttons, flags, lights,
// the race line, dust and discs, the leaves, the tyre and the title logo. All
// are drawn here from simple shapes, the title's lettering from the game font
// (the font step runs first). Each file is read back through the engine's own
// .raw reader.
#include "core/math_constants.h"
#include "gfx/raw_texture.h"
#include "gfx/software_raster.h"
#include "gfx/text/font.h"
#include "gfx/text/font_pages.h"
#include "platform/files.h"
#include "platform/save_file.h"
#include "tools/datagen/content_set.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace qv::datagen {

namespace {

// A square plane of one byte per pixel, rows from the top.
struct Plane {
    uint32_t side = 0;
    std::vector<uint8_t> bytes;
};

// Coverage of a shape given as "inside" at (u, v), u and v 0..1 across and
// down the picture, sampled 4 x 4 times a pixel.
using Shape = std::function<bool(double u, double v)>;

Plane DrawMask(uint32_t side, const Shape& inside) {
    Plane plane{side, std::vector<uint8_t>(static_cast<size_t>(side) * side)};
    for (uint32_t y = 0; y < side; ++y) {
        for (uint32_t x = 0; x < side; ++x) {
            int32_t hits = 0;
            for (int32_t sy = 0; sy < 4; ++sy)
                for (int32_t sx = 0; sx < 4; ++sx)
                    hits += inside((x + (sx + 0.5) / 4) / side, (y + (sy + 0.5) / 4) / side) ? 1 : 0;
            plane.bytes[static_cast<size_t>(y) * side + x] = static_cast<uint8_t>(hits * 255 / 16);
        }
    }
    return plane;
}

// A soft round spot: 255 in the middle falling to 0 at `radius` (fraction of the side).
Plane DrawGlow(uint32_t side, double radius, double power) {
    Plane plane{side, std::vector<uint8_t>(static_cast<size_t>(side) * side)};
    for (uint32_t y = 0; y < side; ++y) {
        for (uint32_t x = 0; x < side; ++x) {
            const double d = std::hypot((x + 0.5) / side - 0.5, (y + 0.5) / side - 0.5) / radius;
            const double a = d >= 1 ? 0 : std::pow(1 - d, power);
            plane.bytes[static_cast<size_t>(y) * side + x] = static_cast<uint8_t>(std::lround(a * 255));
        }
    }
    return plane;
}

// A colour plane of side x side pixels from a function of (u, v).
std::vector<uint8_t> DrawColour(uint32_t side, const std::function<std::array<uint8_t, 3>(double, double)>& colour) {
    std::vector<uint8_t> rgb(static_cast<size_t>(side) * side * 3);
    for (uint32_t y = 0; y < side; ++y) {
        for (uint32_t x = 0; x < side; ++x) {
            const auto c = colour((x + 0.5) / side, (y + 0.5) / side);
            std::copy(c.begin(), c.end(), rgb.begin() + (static_cast<size_t>(y) * side + x) * 3);
        }
    }
    return rgb;
}

bool InDisc(double u, double v, double cu, double cv, double radius) {
    return (u - cu) * (u - cu) + (v - cv) * (v - cv) <= radius * radius;
}

// A rectangle with rounded corners of `radius`, all in picture fractions.
bool InRoundedBox(double u, double v, double u0, double v0, double u1, double v1, double radius) {
    if (u < u0 || u > u1 || v < v0 || v > v1) return false;
    const double cu = std::clamp(u, u0 + radius, u1 - radius);
    const double cv = std::clamp(v, v0 + radius, v1 - radius);
    return InDisc(u, v, cu, cv, radius);
}

// A nine-slice button mask: a rounded plate whose corners lie wholly in the
// outer slices (u, v below 0.49 or above 0.51), a thin opaque rim and a
// slightly clearer face; the centre slice is one solid value.
Plane DrawButton(uint32_t side, double radius, double rim) {
    const Plane outer = DrawMask(side, [radius](double u, double v) { return InRoundedBox(u, v, 0, 0, 1, 1, radius); });
    const Plane inner = DrawMask(side, [radius, rim](double u, double v) {
        return InRoundedBox(u, v, rim, rim, 1 - rim, 1 - rim, radius - rim);
    });
    Plane plane = outer;
    for (size_t i = 0; i < plane.bytes.size(); ++i)
        plane.bytes[i] = static_cast<uint8_t>(outer.bytes[i] - inner.bytes[i] * 40 / 255);
    return plane;
}

// One 48 x 32 icon of the flag sheet: a frame around one of eight patterns
// in one of five variants.
bool InFlagIcon(int32_t icon, double x, double y) {
    // x 0..48, y 0..32 within the icon; a one-pixel clear margin.
    if (x < 1 || x > 47 || y < 1 || y > 31) return false;
    const double u = (x - 1) / 46, v = (y - 1) / 30;
    const bool frame = u < 0.05 || u > 0.95 || v < 0.07 || v > 0.93;
    const int32_t pattern = icon % 8;
    const int32_t variant = icon / 8;
    bool ink = false;
    switch (pattern) {
    case 0: ink = static_cast<int32_t>(v * (2 + variant)) % 2 == 0; break;            // bands across
    case 1: ink = static_cast<int32_t>(u * (2 + variant)) % 2 == 0; break;            // bands down
    case 2: ink = std::abs(u - 0.5) < 0.06 + 0.02 * variant || std::abs(v - 0.5) < 0.09; break; // cross
    case 3: ink = InDisc(u * 1.5, v, 0.75 - 0.1 * (variant % 2), 0.5, 0.2 + 0.03 * variant); break; // disc
    case 4: ink = u < 0.2 + 0.15 * variant * 0.5 || v > 0.5; break;                   // corner block
    case 5: ink = std::abs((u - v) * (1 + variant * 0.3)) < 0.15; break;             // diagonal
    case 6: ink = (static_cast<int32_t>(u * (4 + variant)) + static_cast<int32_t>(v * 3)) % 2 == 0; break; // chequer
    default: ink = u < 1 - v * (0.5 + 0.1 * variant); break;                            // wedge
    }
    return frame || ink;
}

Plane DrawFlagSheet() {
    constexpr uint32_t kSide = 256;
    constexpr int32_t kPerRow = 5, kIconWidth = 48, kIconHeight = 32;
    return DrawMask(kSide, [](double u, double v) {
        const double x = u * kSide, y = v * kSide;
        const int32_t column = static_cast<int32_t>(x) / kIconWidth, row = static_cast<int32_t>(y) / kIconHeight;
        if (column >= kPerRow) return false;
        return InFlagIcon(row * kPerRow + column, x - column * kIconWidth, y - row * kIconHeight);
    });
}

// A brake disc seen face on: the hub, and a ring with (drilled) holes.
Plane DrawDisc(uint32_t side, bool drilled) {
    return DrawMask(side, [drilled](double u, double v) {
        const double r = std::hypot(u - 0.5, v - 0.5);
        if (r > 0.49) return false;
        if (r < 0.16) return !InDisc(u, v, 0.5, 0.5, 0.05); // hub with its centre bore
        if (r < 0.22) return false;                            // the gap between hub and ring
        if (drilled) {
            for (int32_t ring = 0; ring < 2; ++ring) {
                const double hr = 0.3 + 0.1 * ring;
                for (int32_t k = 0; k < 18; ++k) {
                    const double a = 2 * kPiDouble * (k + 0.5 * ring) / 18;
                    if (InDisc(u, v, 0.5 + hr * std::cos(a), 0.5 + hr * std::sin(a), 0.02)) return false;
                }
            }
        }
        return true;
    });
}

// The title: "QUIVRA" in the game font across the top 0.32 of a 512-pixel
// picture, with a bar beneath; nothing below.
bool DrawTitleLettering(Plane& plane, std::string& error) {
    constexpr uint32_t kSide = 512;
    constexpr int32_t kSamples = 4;
    constexpr const char* kTitle = "QUIVRA";
    if (!LoadFontFile("data\\abc\\qvr.abc")) {
        error = "the font does not load";
        return false;
    }
    const Font& font = *GameFont();
    const CodePageRecord& page = font.codePages[0];
    double units = 0; // the title's advance in font units
    for (const char* c = kTitle; *c; ++c) units += font.glyphs[page.Entry(static_cast<uint8_t>(*c)).glyph].advance + 0.65;
    // The cell (9 units) 0.3 of the picture high; letters across 0.92 of it.
    const float scaleY = 0.6f;
    const float scaleX = static_cast<float>(1.84 / units * 7);
    RasterImage image = MakeRasterImage(kSide * kSamples, kSide * kSamples);
    // Bold strokes: each letter drawn again moved up to 2 pixels every way.
    constexpr float kPixel = 2.0f / kSide;
    for (int32_t dy = -2; dy <= 2; ++dy) {
        for (int32_t dx = -2; dx <= 2; ++dx) {
            float x = -0.92f + dx * kPixel;
            for (const char* c = kTitle; *c; ++c) {
                const FontGlyph& glyph = font.glyphs[page.Entry(static_cast<uint8_t>(*c)).glyph];
                RasteriseFontGlyph(image, glyph, x, -0.985f + dy * kPixel, scaleX, scaleY, 1);
                x += static_cast<float>((glyph.advance + 0.65) * scaleX / 7);
            }
        }
    }
    UnloadFontFile();
    // The bar under the letters, ending in points.
    const int32_t barTop = static_cast<int32_t>(0.262 * kSide * kSamples);
    const int32_t barBottom = static_cast<int32_t>(0.29 * kSide * kSamples);
    for (int32_t row = barTop; row < barBottom; ++row) {
        const int32_t taper = (row - barTop) * 2;
        FillRasterSpan(image, row, static_cast<int32_t>(0.06 * kSide * kSamples) + taper,
                       static_cast<int32_t>(0.94 * kSide * kSamples) - taper, 1);
    }
    plane = {kSide, std::vector<uint8_t>(static_cast<size_t>(kSide) * kSide)};
    for (uint32_t y = 0; y < kSide; ++y) {
        for (uint32_t xx = 0; xx < kSide; ++xx) {
            int32_t hits = 0;
            for (int32_t sy = 0; sy < kSamples; ++sy)
                for (int32_t sx = 0; sx < kSamples; ++sx)
                    hits += image.At(xx * kSamples + sx, y * kSamples + sy) != 0 ? 1 : 0;
            plane.bytes[static_cast<size_t>(y) * kSide + xx] = static_cast<uint8_t>(hits * 255 / (kSamples * kSamples));
        }
    }
    return true;
}

// Writes a picture's planes under data\pic and reads it back as the program
// would; `alphaName` ends in its alpha suffix, or is the colour plane itself.
void SavePicture(ContentSet& content, const std::string& alphaName, const Plane* alpha,
                 const std::vector<uint8_t>* colour) {
    const std::string path = "data\\pic\\" + alphaName;
    const std::string colourPath = alpha ? RawColourPlanePath(path) : path;
    if ((alpha && !platform::SaveWholeFile(path, alpha->bytes.data(), alpha->bytes.size())) ||
        (colour && !platform::SaveWholeFile(colourPath, colour->data(), colour->size()))) {
        content.Fail("cannot write " + path);
        return;
    }
    std::vector<uint8_t> pixels;
    uint32_t side = 0;
    int32_t kind = 0;
    bool alphaTest = false;
    std::array<uint8_t, 3> average{};
    const uint32_t expected = alpha ? alpha->side : static_cast<uint32_t>(std::lround(std::sqrt(colour->size() / 3)));
    if (ReadRawFile(pixels, path, side, kind, alphaTest, 0, false, average) != 0 || side != expected ||
        (alpha && pixels[3] != alpha->bytes[0]))
        content.Fail(path + " does not read back");
}

void GenerateInterfacePictures(ContentSet& content) {
    if (!platform::CreateFolders("data/pic")) {
        content.Fail("cannot create data/pic");
        return;
    }
    // Leaves: four clumps of foliage on the alpha-test reference, each its own
    // green; a tree's crown is a few dozen of them. Clump 3 is of needles.
    for (int32_t n = 0; n < 4; ++n) {
        struct Blade {
            double u, v, s, c, length, width;
        };
        std::vector<Blade> blades;
        const int32_t count = n == 3 ? 46 : 18 + 4 * n;
        for (int32_t k = 0; k < count; ++k) {
            // A hashed scatter, denser towards the middle, every blade turned its own way.
            const uint32_t h = (static_cast<uint32_t>(n * 977 + k) * 2654435761u) ^ 0x5bd1e995u;
            const double r = 0.36 * std::sqrt(((h >> 4) & 1023) / 1023.0), a = ((h >> 14) & 1023) / 1023.0 * 6.2832;
            const double turn = ((h >> 24) & 255) / 255.0 * 6.2832;
            const double length = n == 3 ? 0.2 : 0.12 + 0.02 * n, width = n == 3 ? 0.018 : 0.045 + 0.008 * n;
            blades.push_back({0.5 + r * std::cos(a), 0.5 + r * std::sin(a), std::sin(turn), std::cos(turn), length, width});
        }
        const Plane leaf = DrawMask(64, [&blades](double u, double v) {
            for (const Blade& b : blades) {
                const double along = ((u - b.u) * b.s + (v - b.v) * b.c) / b.length; // -1 .. 1 tip to tip
                const double across = (u - b.u) * b.c - (v - b.v) * b.s;
                if (std::abs(along) <= 1 && std::abs(across) < b.width * (1 - along * along)) return true;
            }
            return false;
        });
        Plane atest = leaf;
        for (uint8_t& a : atest.bytes) a = a >= 128 ? 255 : 0;
        const auto green = DrawColour(64, [n](double u, double v) {
            const double shade = 0.75 + 0.25 * std::sin(u * 9 + v * 5 + n);
            return std::array<uint8_t, 3>{static_cast<uint8_t>(50 + 15 * n), static_cast<uint8_t>(110 * shade + 30),
                                          static_cast<uint8_t>(30 + 5 * n)};
        });
        SavePicture(content, "LEAF" + std::to_string(n) + "ATEST.raw", &atest, &green);
    }
    // The race line: a strip along v, soft at its sides.
    Plane raceLine{64, std::vector<uint8_t>(64 * 64)};
    for (uint32_t y = 0; y < 64; ++y)
        for (uint32_t x = 0; x < 64; ++x)
            raceLine.bytes[y * 64 + x] =
                static_cast<uint8_t>(std::lround(255 * std::pow(std::sin(kPiDouble * (x + 0.5) / 64), 2)));
    SavePicture(content, "RACELINEALPHA.raw", &raceLine, nullptr);
    const auto metal = DrawColour(256, [](double u, double v) {
        const uint8_t grey = static_cast<uint8_t>(150 + 40 * std::cos(std::atan2(v - 0.5, u - 0.5) * 2));
        return std::array<uint8_t, 3>{grey, grey, static_cast<uint8_t>(grey + 8)};
    });
    const Plane solid = DrawDisc(256, false), drilled = DrawDisc(256, true);
    SavePicture(content, "DISCSOLIDALP24.raw", &solid, &metal);
    SavePicture(content, "DISCDRILLALP24.raw", &drilled, &metal);
    // The tyre's tread: dark rubber with blocks across and a groove down the middle.
    const auto tread = DrawColour(256, [](double u, double v) {
        const double side = std::abs(u - 0.5);
        const bool block = side > 0.3 && side < 0.35 && static_cast<int32_t>(v * 16 + (u < 0.5 ? 0 : 0.5)) % 2 == 0;
        const uint8_t grey = side < 0.03 || block ? 18 : 42;
        return std::array<uint8_t, 3>{grey, grey, grey};
    });
    SavePicture(content, "TYRE.raw", nullptr, &tread);
    // The emblem: a ring with a chevron through it.
    const Plane emblem = DrawMask(256, [](double u, double v) {
        const double r = std::hypot(u - 0.5, v - 0.5);
        const bool ring = r < 0.46 && r > 0.38;
        const bool chevron = std::abs(v - 0.62 + std::abs(u - 0.5) * 0.8) < 0.07 && std::abs(u - 0.5) < 0.3;
        return ring || chevron;
    });
    SavePicture(content, "LOGOALPHA.raw", &emblem, nullptr);
    const Plane dust = DrawGlow(64, 0.5, 1.6), light = DrawGlow(64, 0.5, 2.2);
    SavePicture(content, "DUSTALPHA.raw", &dust, nullptr);
    // The needle centre: a cap with a clear ring inside its edge.
    const Plane needleCentre = DrawMask(64, [](double u, double v) {
        const double r = std::hypot(u - 0.5, v - 0.5);
        return r < 0.45 && (r > 0.36 || r < 0.3);
    });
    SavePicture(content, "NDLCTRALPHA.raw", &needleCentre, nullptr);
    SavePicture(content, "LIGHTALPHA.raw", &light, nullptr);
    // A start light: a solid lamp with a soft halo.
    Plane start = DrawGlow(64, 0.5, 1.0);
    const Plane lamp = DrawMask(64, [](double u, double v) { return InDisc(u, v, 0.5, 0.5, 0.3); });
    for (size_t i = 0; i < start.bytes.size(); ++i) start.bytes[i] = std::max(start.bytes[i], lamp.bytes[i]);
    SavePicture(content, "STARTALPHA.raw", &start, nullptr);
    const Plane flags = DrawFlagSheet();
    SavePicture(content, "QVRFLAGSALPHA.raw", &flags, nullptr);
    const Plane button = DrawButton(128, 0.2, 0.03), small = DrawButton(64, 0.25, 0.05);
    SavePicture(content, "BUTTALPHA.raw", &button, nullptr);
    SavePicture(content, "SMLBALPHA.raw", &small, nullptr);
    // The title logo: light lettering, a touch cooler towards the bottom.
    Plane title;
    std::string error;
    if (!DrawTitleLettering(title, error)) {
        content.Fail("title logo: " + error);
        return;
    }
    const auto lettering = DrawColour(512, [](double, double v) {
        const double t = std::min(v / 0.32, 1.0);
        return std::array<uint8_t, 3>{static_cast<uint8_t>(255 - 40 * t), static_cast<uint8_t>(255 - 25 * t), 255};
    });
    SavePicture(content, "TovrakALP24.raw", &title, &lettering);
}

} // namespace

QV_DATAGEN_STEP(130, "interface pictures", GenerateInterfacePictures);

} // namespace qv::datagen
