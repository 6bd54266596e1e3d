// Texture coordinates of a model's points: a mapping projects a position onto
// two coordinates (the projection type picks which axes), scales them from
// the mapping's limits into its surface's rectangle of the texture, and the
// surface's orientation turns the result. The node builder gives every vertex
// its coordinates this way; the content kit paints skins by the same rule.
#pragma once

#include "core/fixed_point.h"

#include <cstdint>

namespace qv {

struct ModelMapping;
struct ModelSurface;

struct TexCoord {
    float u = 0;
    float v = 0;
};

// The two projected coordinates (16.16) of a position:
//   type 0: (0, 0)   1: (-x, z)   2: (x, z)   3: (y, z)   4: (-y, z)   5: (x, y)   6: (-x, y)
void ProjectMappingCoords(int32_t projection, const FixedVec3& position, int64_t& c1, int64_t& c2);

// Types 1, 2, 5 and 6 whose u range does not cross zero: points on the other
// side of x = 0 mirror their first coordinate, so both sides of a symmetric
// model show the same half of the picture.
bool MappingMirrorsAcrossCentre(const ModelMapping& mapping);

// The coordinates of a point at `position` (on the side it is drawn, x already
// negated for a mirrored copy) textured through `mapping` and `surface`. The
// trig tables must be built when the mapping has a rotation.
TexCoord MappingTexCoords(const ModelMapping& mapping, const ModelSurface& surface,
                          const FixedVec3& position);

} // namespace qv
