// The wheel model of an axle (CarAxleVisual, vehicle/car_visual.h): the
// cross-section profile the wheel drawer turns about the wheel axis every
// picture (points with normals, colours, texture rows and kinds, and the
// rings between them), the rim barrel (the rim part of the profile turned
// once into a node), the rim model node and each wheel's shadow mesh "WHL<n>".
//
// The profile is device-free; the nodes and meshes are built only with
// graphics. Lengths are metres, lateral x from the wheel's mid-plane
// (positive on the outer side), radius y from the axis. Main thread only.
#pragma once

#include <cstdint>

namespace qv {

// Point kinds.
enum WheelPointKind : uint8_t {
    WHEEL_POINT_RIM = 0,
    WHEEL_POINT_BEAD = 1,
    WHEEL_POINT_SIDEWALL = 2,
    WHEEL_POINT_TREAD = 3,
};

// The first nine rings are the tyre's; the rim's follow.
inline constexpr int32_t kTyreRingCount = 9;

// The rim barrel's and the tyre's segment count of a rim style. Styles
// outside 2..22 have no entry and take 30.
int32_t RimStyleSegments(int32_t rimStyle);

// The car flags the wheel drawing reads.
inline constexpr uint32_t kCarFlagSpareWheel = 0x8;
inline constexpr uint32_t kCarFlagFrontRimUnscaled = 0x10; // the rim model is not scaled for the rear axle
inline constexpr uint32_t kCarFlagEnclosedWheels = 0x20;   // lettering and rim shading on the outer side only
inline constexpr uint32_t kCarFlagMirroredSpinKept = 0x08000000;

// The sub-model of a rim model that carries its 2D outline (docs/car-models.md).
inline constexpr char kRimOutlineName[] = "outline";
// An outline section of this part is not shaded.
inline constexpr char kUnshadedSpokePart[] = "M2spoke";

} // namespace qv
