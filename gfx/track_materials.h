// Track materials: the named surface records every panel, curved surface,
// cloth and revolved shape of a world refers to by index. A material gives a
// surface its texture, colour, colour grid, surface kind, texture rectangle,
// texture orientation and bumps.
//
// The world loader reads the table in its "Colours" stage, computes the
// average colours in "Initialising colours" and loads the textures later (a
// graphics matter). The table's record formats and the meaning of its bytes
// are in docs/world-format.md.
//
// Main thread only.
#pragma once

#include "core/colours.h"

#include <array>
#include <cstdint>
#include <vector>

namespace qv {

struct DataFile;
struct Material;
class World;

// Material flags.
inline constexpr uint16_t kMaterialBlended = 0x0001;
inline constexpr uint16_t kMaterialHasColours = 0x0002; // the average colour was computed
inline constexpr uint16_t kMaterialUsed = 0x0004;       // used by the selected configuration
inline constexpr uint16_t kMaterialKeptWithoutColours = 0x0009;

// Alpha flags, set when the texture is loaded.
inline constexpr uint8_t kMaterialAlphaBlended = 0x01;
inline constexpr uint8_t kMaterialAlphaTested = 0x02;
inline constexpr uint8_t kMaterialSkyOrEnvironment = 0x04;

// A palette index of a grid cell that names no colour.
inline constexpr uint8_t kNoPaletteIndex = 255;

// Bump kinds; any other kind reads the world's bump map.
inline constexpr uint8_t kBumpWave = 1;      // a triangle wave along the surface
inline constexpr uint8_t kBumpWaveTable = 2; // the world's bump wave table along the surface
// Bump periods are 2^shift in 16.16 units: at least 1 m, and the shift fits a 32-bit word.
inline constexpr uint8_t kMinBumpShift = 16;
inline constexpr uint8_t kMaxBumpShift = 31;

// Surface kinds 0..16 (their table is the world's).
inline constexpr uint8_t kMaterialSurfaceKinds = 17;

inline constexpr int32_t kMaxTrackMaterials = 32767; // indices are signed 16-bit

struct TrackMaterial {
    uint16_t flags = 0;
    uint8_t kind = 0; // record kind (kind-1 records carry five extra values)
    uint8_t alphaFlags = 0;
    std::array<char, 16> name{};
    std::array<char, 16> texture{};  // "s_sky" and "s_env" name the world's sky and environment; empty = none
    RgbColour averageColour;         // flags byte 1 when any palette colour is unlit
    RgbColour colour;                // base colour from the file
    RgbColour litColour;             // colour x average colour / 256, set when the texture is loaded
    std::array<uint8_t, 4> values{}; // the texture rectangle, see TextureUSize
    uint8_t rows = 0;                // of the colour grid
    uint8_t extra = 0;               // the texture orientation, see TextureOrientation
    uint8_t paletteCount = 0;
    uint8_t columns = 0;             // of the colour grid
    uint8_t surfaceKind = 0;         // 0..16 (world/surface_kind.h)
    std::array<uint8_t, 3> extra2{}; // kept; the second and third only in kind-1 records
    int32_t value = 0;               // the bump word, see BumpKind
    std::array<int32_t, 2> kind1Ints{};
    std::array<float, 3> kind1Floats{0, 2, 2};
    std::vector<RgbColour> palette;   // paletteCount colours; flags bit 0 unlit
    std::vector<int32_t> breakpoints; // columns increasing 16.16 positions across a row
    std::vector<uint32_t> grid;       // rows x columns cells of palette indices
    Material* material = nullptr;     // set when the textures are loaded; not owned

    // The texture rectangle in 1/64 of the texture: size and offset along u and v.
    uint8_t TextureUSize() const { return values[0]; }
    uint8_t TextureVSize() const { return values[1]; }
    uint8_t TextureUOffset() const { return values[2]; }
    uint8_t TextureVOffset() const { return values[3]; }
    // One of the eight texture orientations (0..7).
    uint8_t TextureOrientation() const { return extra; }
    // A point (su, sv) of the texture rectangle turned by the orientation:
    // the four quarter turns and their mirror images.
    void TurnTexturePoint(float su, float sv, float& u, float& v) const;
    // The bump word: kind, amplitude and shift in its low three bytes, a kept
    // byte on top. Surfaces compare whole words to tell materials' bumps apart.
    uint32_t BumpWord() const { return static_cast<uint32_t>(value); }
    uint8_t BumpKind() const { return static_cast<uint8_t>(BumpWord()); }
    uint8_t BumpAmplitude() const { return static_cast<uint8_t>(BumpWord() >> 8); }
    uint8_t BumpShift() const { return static_cast<uint8_t>(BumpWord() >> 16); }

    // Resolves the texture into the engine's material and sets the lit colour.
    // Without graphics the material stays none. An empty name is the plain
    // white material; "s_sky" and "s_env" take the loaded world's sky-mapped
    // sky and environment materials (the default one without them) and set
    // alpha flag bit 2; any other name is a texture of data\pic loaded by its
    // checked name, with the LOD-bias class of the surface kind, whose last
    // five letters (a name longer than five) may mark it alpha blended
    // ("ALPHA", "ALP15", "ALP24") or alpha tested ("ATEST"). A missing
    // texture is reported once and the material draws untextured. Loading
    // textures is the scene's (scene/track_material_textures.cpp).
    void LoadTexture();
};

struct TrackMaterialTable {
    std::vector<TrackMaterial> materials;

    int32_t Count() const { return static_cast<int32_t>(materials.size()); }
    // The material of an index, or null outside the table.
    const TrackMaterial* Find(int32_t index) const;

    // Reads the header (i16 count, u8 record kind, u8 skipped) and the records.
    // False, with the table empty, when a count or size does not fit the bytes
    // left, a palette index names no palette colour, a surface kind lies
    // outside 0..16, the orientation outside 0..7, the bump shift outside
    // 16..31, or the stream ran out. Files of version 251 and below get the
    // repairs of old worlds. With `fourIndicesPerCell` every grid cell holds
    // four palette indices, else one.
    bool Read(DataFile& stream, int32_t fileVersion, bool fourIndicesPerCell);
    // Writes the table with kind-1 records (the form every field fits in).
    void Write(DataFile& stream) const;
    // The average colour of every material's colour grid; with
    // `fourIndicesPerCell` every cell holds four palette indices.
    void ComputeAverageColours(bool fourIndicesPerCell);
    // Every material's texture again (a light-scheme change).
    void LoadTextures();
    // Flag bit 2 on the materials the world's objects use: panels, curved
    // surfaces' sections, cloth and the sections of revolved shapes; cleared on
    // the rest. The world knows its objects (world/track_material_use.cpp).
    void MarkUsed(const World& world);
    void Free() { materials.clear(); }
};

// The advertisement renames of old track files: our tracks carry their own
// pictures, so no name is renamed.
void RenameAdvertTexture(std::array<char, 16>& name);

} // namespace qv
