// The flat shapes the layout editor marks its layout with: an arrow for a
// start position, a bracket across the road for the finish and the
// checkpoints, a ring for a restricted area or a route check. They lie in
// the ground's plane, untextured, through the main 3D batch; positions are
// 16.16 metres of the world and headings 16-bit angles (0 north, +y).
// Main thread only.
#pragma once

#include "core/colours.h"
#include "core/fixed_point.h"
#include "core/float_math.h"

#include <array>
#include <cstdint>
#include <vector>

namespace qv {

class World;

// The layout editor's colours of its markers.
inline constexpr RgbColour kStartMarkerColour{100, 220, 60, 0};
inline constexpr RgbColour kFinishMarkerColour{230, 110, 90, 0};
inline constexpr std::array<RgbColour, 3> kCheckpointMarkerColours{{{0, 0, 255, 0}, {160, 160, 255, 0}, {0, 255, 255, 0}}};
inline constexpr RgbColour kRestrictedRingColour{255, 0, 0, 0};
inline constexpr RgbColour kRouteCheckRingColour{0, 255, 0, 0};
// Markers lie this high over their point (metres).
inline constexpr float kMarkerRise = 0.125f;
inline constexpr int32_t kRingSegments = 24;

// A shape's corners (metres, the world's axes) and its triangles.
struct MarkerShape {
    std::vector<FloatVec3> corners;
    std::vector<std::array<int32_t, 3>> triangles;
};
// The arrow: the head (tip, base corners, shaft corners) and the shaft, `length` long.
MarkerShape ArrowMarkerShape(const FixedVec3& position, uint16_t heading, float length, float halfWidth);
// The bracket: a bar `thickness` deep across the heading, its legs reaching back.
MarkerShape GateMarkerShape(const FixedVec3& position, uint16_t heading, float thickness, float halfWidth);
// The ring between radius - 1 m and radius.
MarkerShape RingMarkerShape(const FixedVec3& position, float radius);

void DrawArrowMarker(const FixedVec3& position, uint16_t heading, float length, float halfWidth,
                     const RgbColour& colour);
void DrawGateMarker(const FixedVec3& position, uint16_t heading, float thickness, float halfWidth,
                    const RgbColour& colour);
void DrawRingMarker(const FixedVec3& position, float radius, const RgbColour& colour);
// A shape of the world drawn as it would stand at `point` (16.16), turned
// by `orientation`; its mesh is built the first time.
void DrawShapeAt(World& world, int32_t shape, const FixedVec3& point, const FixedMat3& orientation);
// A post of the distance measure: a thin cylinder 2 m up from the point
// (16.16, world) and a black dot where it stands.
void DrawMeasurePost(const FixedVec3& point);

} // namespace qv
