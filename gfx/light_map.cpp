/*
 * Cuts a long strip of light into overlapping tiles and packs them into 16-bit textures. `Build`
 * checks its sizes, works out the tile layout, then creates, locks and fills one texture after
 * another, converting each pixel with `LightMapTexel`. A texture that fails on the way makes it
 * free those already made.
 */
#include "gfx/light_map.h"

#include "gfx/render_engine.h"
#include "gfx/textures.h"

#include <algorithm>
#include <cstdio>

namespace qv {

uint16_t LightMapTexel(uint32_t rgba, bool overbright) {
    auto channel = [&](int shift) -> uint32_t {
        const uint32_t byte = (rgba >> shift) & 0xFF;
        // A byte of 100 gives 25 in the overbright form and 12 in the plain one; overbright bytes
        // from 124 up all give 31.
        return overbright ? std::min<uint32_t>(byte / 4, 31) : byte >> 3;
    };
    return static_cast<uint16_t>(channel(0) << 10 | channel(8) << 5 | channel(16));
}

void LightMap::Init() {
    Free();
    tilesPerTexture = tileStep = tileCount = side = overlap = stripWidth = stripLength = 0;
}

bool LightMap::Build(bool overbright, int32_t width, int32_t length, const uint32_t* pixels, size_t pixelCount,
                     int32_t newSide, int32_t newOverlap) {
    // The old textures go even when the new arguments are then refused.
    Free();
    const bool powerOfTwo = newSide > 0 && (newSide & (newSide - 1)) == 0;
    if (width <= 0 || length <= 0 || width > newSide || newOverlap < 0 || newOverlap >= newSide || !powerOfTwo ||
        !pixels || pixelCount < static_cast<size_t>(width) * static_cast<size_t>(length)) {
        return false;
    }
    Device* device = ActiveDevice();
    if (!device) return false;
    side = newSide;
    overlap = newOverlap;
    stripWidth = width;
    stripLength = length;
    tilesPerTexture = side / width;
    tileStep = side - overlap;
    // The strip length divided by the step, rounded up: side 256, overlap 16 and length 1000 give
    // a step of 240 and 1239 / 240 = 5 tiles. At width 64, four fit in a texture, so two textures
    // are made.
    tileCount = (side + length - overlap - 1) / tileStep;
    const int32_t textureCount = (tileCount + tilesPerTexture - 1) / tilesPerTexture;

    int32_t row = 0; // the strip row the next tile starts at
    for (int32_t i = 0; i < textureCount; ++i) {
        char name[24];
        std::snprintf(name, sizeof name, "!!LMAP%02d", i);
        TextureObject* texture = nullptr;
        if (CreateNamedTexture(name, static_cast<uint32_t>(side), static_cast<uint32_t>(side), FMT_A1R5G5B5, &texture,
                               false, 1, 1, NextTextureId()) != 0) {
            Free();
            return false;
        }
        // Listed before the lock, so that `Free` destroys this one too if the lock fails.
        textures.push_back(texture);
        LockedRect locked;
        if (device->LockRect(texture->texture, 0, locked, nullptr, 0) != DeviceResult::OK) {
            Free();
            return false;
        }
        for (int32_t column = 0; column < tilesPerTexture; ++column) {
            for (int32_t y = 0; y < side; ++y) {
                // Rows past the end wrap to the start: with length 1000, a tile starting at row
                // 960 takes rows 960 to 999 and then goes on from 0.
                const int32_t from = (row + y) % length;
                auto* out = reinterpret_cast<uint16_t*>(locked.bits + static_cast<size_t>(y) * locked.pitch) +
                            static_cast<size_t>(column) * width;
                const uint32_t* in = pixels + static_cast<size_t>(from) * width;
                for (int32_t x = 0; x < width; ++x) out[x] = LightMapTexel(in[x], overbright);
            }
            // The start row carries on from one texture to the next, and columns left over after
            // the last needed tile are filled with further wrapped ones.
            row = ((row + side - overlap) % length + length) % length;
        }
        device->UnlockRect(texture->texture, 0);
    }
    return true;
}

void LightMap::Free() {
    for (TextureObject* texture : textures) TextureObject::Destroy(texture);
    textures.clear();
}

} // namespace qv
