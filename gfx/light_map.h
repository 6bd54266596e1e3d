// Light maps: the static light of a track, a long strip of RGBA rows along
// the track (width W texels, length T rows) cut into overlapping tiles of L
// rows, packed side by side into square A1R5G5B5 textures "!!LMAPnn" of side
// L. Tile k starts D = L - V rows after tile k - 1 (V rows of overlap), the
// strip wrapping from its last row to its first.
//
// Texels are in the overbright form by default (each channel byte / 4,
// at most 31), so the shaders' fourfold read-back reaches twice full light.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace qv {

struct TextureObject;

class LightMap {
public:
    LightMap() = default;
    ~LightMap() { Free(); }
    LightMap(const LightMap&) = delete;
    LightMap& operator=(const LightMap&) = delete;

    void Init();
    // `pixels`: width x length RGBA texels (red in the low byte), row by row.
    // False, with nothing built, for a width or length not above 0, a width
    // above the side, an overlap not below the side, a side that is not a
    // power of two, too few pixels, no device or a texture that cannot be made.
    bool Build(bool overbright, int32_t width, int32_t length, const uint32_t* pixels, size_t pixelCount, int32_t side,
               int32_t overlap);
    void Free();

    int32_t tilesPerTexture = 0; // C = side / width
    int32_t tileStep = 0;        // D = side - overlap
    int32_t tileCount = 0;       // N = (side + length - overlap - 1) / D
    int32_t side = 0;
    int32_t overlap = 0;
    int32_t stripWidth = 0;
    int32_t stripLength = 0;
    std::vector<TextureObject*> textures;
};

// One texel of a light map (A1R5G5B5, alpha 0).
uint16_t LightMapTexel(uint32_t rgba, bool overbright);

} // namespace qv
