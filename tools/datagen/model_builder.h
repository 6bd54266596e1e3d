// Assembles an object model from float shapes: the part table, textures,
// surfaces and mappings, and the points and triangles of each level of detail.
//
// Shapes arrive wound counter-clockwise seen from outside; the model stores
// corners the other way round, as the node builder expects (it walks them
// backwards). A mirrored shape is the x >= 0 half of something that also
// stands at -x: its points and triangles carry the mirror flags, and points on
// the centre line share one vertex with their twin so the surface stays smooth
// across it.
#pragma once

#include "core/colours.h"
#include "gfx/object_model.h"
#include "tools/datagen/fixed_metres.h"
#include "tools/datagen/shape_geometry.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace qv::datagen {

enum class Side { Single, Mirrored };

// A rectangle of a texture in 1/64 of its size.
struct TextureRect {
    uint8_t uExtent = 64;
    uint8_t vExtent = 64;
    uint8_t uOffset = 0;
    uint8_t vOffset = 0;
};

class ModelBuilder {
public:
    ModelBuilder(ObjectModel& model, std::string_view name);

    int32_t AddTexture(std::string_view name, uint8_t flags = 0);
    int32_t AddSurface(std::string_view name, int32_t texture, uint8_t flags, TextureRect rect = {});
    // Limits in metres.
    int32_t AddMapping(std::string_view name, uint8_t projection, double uMin, double uMax, double vMin,
                       double vMax, int32_t plainSurface, int32_t mirroredSurface, int8_t rotation = 0);
    // A mapping that gives every point the same texture coordinates (plain colours).
    int32_t AddPlainMapping(std::string_view name, int32_t surface);
    int32_t AddPart(std::string_view name, RgbColour colour, int32_t mapping);

    // Adds the shape's triangles at `lod`; every point is moved by `bone`.
    void Add(const MeshPiece& piece, int32_t lod, Side side, uint8_t bone = 0);

    // Fills in the counts and sorts the lists as the reader keeps them. Empty
    // when the model is sound, else what is wrong with it.
    std::string Finish();

private:
    ObjectModel& model_;
    std::string error_;
};

// Vertices and triangles that building a level of detail makes, counted as
// the node builder counts them: mirrored triangles twice, a point once per side
// and part it is used with (once for both sides when they share a vertex).
struct BuiltCounts {
    int32_t vertices = 0;
    int32_t triangles = 0;
};
BuiltCounts CountBuilt(const ObjectModel& model, int32_t lod);

} // namespace qv::datagen
