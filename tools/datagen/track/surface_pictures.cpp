/*
 * Draws the track's surface textures as raw pictures, 64 texels square, and saves them under
 * data\pic. SurfaceTextureName decides which picture a surface uses, and WriteSurfacePictures
 * takes its file names for the grey pictures from it, so the two stay in step. Fences share one
 * picture and flags another, both drawn once after the loop over the ordinary surfaces.
 */
#include "tools/datagen/track/surface_pictures.h"

#include "platform/files.h"
#include "platform/save_file.h"
#include "tools/datagen/content_set.h"

#include <array>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <vector>

namespace qv::datagen::track {

namespace {

constexpr uint32_t kSide = 64;
constexpr uint8_t kFenceKind = 9;
constexpr char kFenceTexture[] = "fenceATEST";
constexpr char kFlagsTexture[] = "flags";

// A hashed grain: the same bytes on every machine.
uint8_t Grain(uint32_t x, uint32_t y, uint32_t seed) {
    // Unsigned arithmetic wraps, so large products are harmless. The shifts fold high bits down
    // into the byte that is kept.
    uint32_t h = x * 0x8DA6B343u ^ y * 0xD8163841u ^ seed * 0xCB1AB31Fu;
    h ^= h >> 13;
    h *= 0x5BD1E995u;
    h ^= h >> 15;
    return static_cast<uint8_t>(h & 0xFF);
}

bool Save(const std::string& name, const std::vector<uint8_t>& bytes) {
    return platform::SaveWholeFile("data\\pic\\" + name + ".raw", bytes.data(), bytes.size());
}

} // namespace

std::string SurfaceTextureName(Surface surface) {
    const SurfaceLook& look = Look(surface);
    if (IsFlag(surface)) return kFlagsTexture;
    return look.kind == kFenceKind ? kFenceTexture : look.name;
}

void WriteSurfacePictures(ContentSet& content) {
    if (!platform::CreateFolders("data/pic")) return content.Fail("cannot make data/pic");
    // The surface's number also seeds its grain, so reordering the surfaces changes the pictures.
    for (size_t s = 0; s < kSurfaceCount; ++s) {
        const auto surface = static_cast<Surface>(s);
        if (Look(surface).kind == kFenceKind || IsFlag(surface)) continue;
        // Light grey, 216 to 255: the grid's colours show through with a little grain.
        std::vector<uint8_t> rgb(kSide * kSide * 3);
        for (uint32_t y = 0; y < kSide; ++y) {
            for (uint32_t x = 0; x < kSide; ++x) {
                // A grain of 85 leaves 5 after the remainder, giving grey 221.
                const auto grey = static_cast<uint8_t>(216 + Grain(x, y, static_cast<uint32_t>(s)) % 40);
                for (uint32_t c = 0; c < 3; ++c) rgb[(y * kSide + x) * 3 + c] = grey;
            }
        }
        if (!Save(SurfaceTextureName(surface), rgb)) return content.Fail("cannot write a surface picture");
    }
    // The fence: diagonal wires two pixels wide every eight, the gaps cut out.
    std::vector<uint8_t> rgb(kSide * kSide * 3, 200), alpha(kSide * kSide);
    for (uint32_t y = 0; y < kSide; ++y) {
        for (uint32_t x = 0; x < kSide; ++x) {
            // Adding kSide keeps the difference from going below zero. As kSide is a multiple of
            // 8, the remainder is unaffected and the wires meet across the edges of repeated
            // tiles.
            const bool wire = (x + y) % 8 < 2 || (x + kSide - y) % 8 < 2;
            alpha[y * kSide + x] = wire ? 255 : 0;
        }
    }
    if (!Save("fence", rgb) || !Save(kFenceTexture, alpha)) content.Fail("cannot write the fence picture");
    // The flags, side by side: chequers six across and four down a 2.4 by
    // 1.5 m sheet; the program's colours, blue bands round a white one with
    // an orange chevron.
    std::vector<uint8_t> flags(kSide * kSide * 3);
    for (uint32_t y = 0; y < kSide; ++y) {
        for (uint32_t x = 0; x < kSide; ++x) {
            std::array<uint8_t, 3> c{};
            if (x < kSide / 2) {
                // Integer division numbers the chequers: x = 10, y = 20 gives column 1, row 1, an
                // even sum and so a light square.
                const bool dark = (x * 6 / (kSide / 2) + y * 4 / kSide) % 2 == 1;
                c = dark ? std::array<uint8_t, 3>{24, 24, 26} : std::array<uint8_t, 3>{238, 238, 236};
            } else {
                const double u = (x - kSide / 2 + 0.5) / (kSide / 2), v = (y + 0.5) / kSide;
                // The chevron's middle line runs from v = 0.62 at the centre to 0.445 at its ends,
                // which keeps it inside the white band.
                const bool chevron = std::abs(v - 0.62 + std::abs(u - 0.5) * 0.5) < 0.06 && std::abs(u - 0.5) < 0.35;
                if (v < 0.25 || v > 0.75) c = {28, 64, 150};
                else c = chevron ? std::array<uint8_t, 3>{240, 130, 30} : std::array<uint8_t, 3>{236, 236, 232};
            }
            for (uint32_t k = 0; k < 3; ++k) flags[(y * kSide + x) * 3 + k] = c[k];
        }
    }
    if (!Save(kFlagsTexture, flags)) content.Fail("cannot write the flags picture");
}

} // namespace qv::datagen::track
