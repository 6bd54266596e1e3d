// The grip factor of every tyre type on every surface kind: 8 rows (the tyre
// types of a setup) by 17 columns (the world's surface kinds), single floats.
//
// The values are part of the multiplayer car check, which hashes each axle's
// row: every build must hold the very same bits. Callers pass tyre types
// 0..7 (setups clamp them) and surface kinds 0..16 (materials are checked
// when read); indices are not checked again.
#pragma once

#include "world/surface_kind.h"

#include <array>
#include <cstddef>
#include <cstdint>

namespace qv {

enum TyreType : int32_t {
    TYRE_SLICK_R1,
    TYRE_SLICK_R2,
    TYRE_SLICK_R3,
    TYRE_SLICK_R4,
    TYRE_ROAD_SUPER,
    TYRE_ROAD_NORMAL,
    TYRE_HYBRID,
    TYRE_KNOBBLY,
};
inline constexpr int32_t kTyreTypeCount = 8;

// Row by row: entry = tyre type x 17 + surface kind.
const std::array<float, kTyreTypeCount * kSurfaceKindCount>& TyreGripTable();

inline float TyreGrip(int32_t tyreType, int32_t surfaceKind) {
    return TyreGripTable()[static_cast<size_t>(tyreType * kSurfaceKindCount + surfaceKind)];
}

} // namespace qv
