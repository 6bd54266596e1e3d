/*
 * Carries a point through a fixed chain of steps: axis choice, mirroring, rotation about the
 * mapping's middle, scaling into the surface's rectangle, orientation. Mirroring has to come
 * before the rotation, which would otherwise turn a point still on the wrong side. Coordinates
 * stay 64-bit 16.16 integers until the scaling makes them floats. Nothing is clamped, so a point
 * beyond the limits lands beyond the rectangle.
 */
#include "gfx/model_mapping.h"

#include "core/trig_tables.h"
#include "gfx/object_model.h"

namespace qv {

namespace {

struct Orientation {
    float a, b, c, d, e, f; // (u, v) becomes (a u + b v + e, c u + d v + f)
};

// Four quarter turns, then four reflections; e and f bring the unit square back onto itself. Entry
// 1 takes (0.25, 0) to (0, 0.75).
constexpr Orientation kOrientations[kTextureOrientationCount] = {
    {1, 0, 0, 1, 0, 0},  {0, 1, -1, 0, 0, 1}, {-1, 0, 0, -1, 1, 1}, {0, -1, 1, 0, 1, 0},
    {-1, 0, 0, 1, 1, 0}, {0, 1, 1, 0, 0, 0},  {1, 0, 0, -1, 0, 1},  {0, -1, -1, 0, 1, 1},
};

int64_t FixedProduct(int64_t a, int64_t b) {
    return (a * b) >> 16;
}

// Where `c` lies between `low` and `high`, scaled into `extent` 64ths from `offset` 64ths; 0 for an empty
// range.
float RectangleCoordinate(int64_t c, int32_t low, int32_t high, uint8_t extent, uint8_t offset) {
    if (high == low) return 0;
    // Halfway through the range with extent 32 and offset 16 gives 0.5 * 0.5 + 0.25 = 0.5. `high`
    // is widened first so that the difference cannot overflow.
    return static_cast<float>(
        static_cast<double>(c - low) * (extent / 64.0) / (static_cast<double>(high) - low) + offset / 64.0);
}

} // namespace

void ProjectMappingCoords(int32_t projection, const FixedVec3& p, int64_t& c1, int64_t& c2) {
    const int64_t x = p.x;
    const int64_t y = p.y;
    const int64_t z = p.z;
    switch (projection) {
    case 1:
        c1 = -x, c2 = z;
        break;
    case 2:
        c1 = x, c2 = z;
        break;
    case 3:
        c1 = y, c2 = z;
        break;
    case 4:
        c1 = -y, c2 = z;
        break;
    case 5:
        c1 = x, c2 = y;
        break;
    case 6:
        c1 = -x, c2 = y;
        break;
    default:
        c1 = 0, c2 = 0;
        break;
    }
}

bool MappingMirrorsAcrossCentre(const ModelMapping& mapping) {
    const uint8_t type = mapping.projection;
    if (type != 1 && type != 2 && type != 5 && type != 6) return false;
    // A limit of exactly 0 counts as not crossing: 0 to 2 m mirrors, -1 to 2 m does not.
    return mapping.uMin == 0 || mapping.uMax == 0 || (mapping.uMin < 0) == (mapping.uMax < 0);
}

TexCoord MappingTexCoords(const ModelMapping& mapping, const ModelSurface& surface,
                          const FixedVec3& position) {
    int64_t first = 0;
    int64_t second = 0;
    ProjectMappingCoords(mapping.projection, position, first, second);
    // With the middle at 1 m (65536), a point at -0.5 m (-32768) differs from it in bit 27 and
    // becomes 0.5 m.
    const int64_t centre1 = (static_cast<int64_t>(mapping.uMin) + mapping.uMax) / 2;
    const int64_t centre2 = (static_cast<int64_t>(mapping.vMin) + mapping.vMax) / 2;
    // Within 2048 m, bit 27 tells whether the point lies across zero from the mapping's middle.
    if (MappingMirrorsAcrossCentre(mapping) && ((first ^ centre1) & (int64_t{1} << 27))) first = -first;
    if (mapping.rotation != 0) {
        // Whole degrees to 65536 steps a turn: 90 becomes 16384.
        const int32_t angle = mapping.rotation * 65536 / 360;
        const int64_t cosine = FixedCos(angle);
        const int64_t sine = FixedSin(angle);
        const int64_t d1 = first - centre1;
        const int64_t d2 = second - centre2;
        // Both results need the old offsets, hence d1 and d2 are taken before either coordinate
        // changes.
        second = centre2 + FixedProduct(d2, cosine) + FixedProduct(d1, sine);
        first = centre1 + FixedProduct(d1, cosine) - FixedProduct(d2, sine);
    }
    const float u = RectangleCoordinate(first, mapping.uMin, mapping.uMax, surface.uExtent, surface.uOffset);
    float v = 0;
    if (mapping.vMax != mapping.vMin) {
        // v runs against the second coordinate; an empty range leaves 0, not 1.
        v = 1 - RectangleCoordinate(second, mapping.vMin, mapping.vMax, surface.vExtent, surface.vOffset);
    }
    const Orientation& o = kOrientations[surface.orientation % kTextureOrientationCount];
    return {o.a * u + o.b * v + o.e, o.c * u + o.d * v + o.f};
}

} // namespace qv
