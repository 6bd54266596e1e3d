// Surface kinds: how the ground under a wheel, a body or a probe behaves.
//
// Every world material carries a kind number (0 to 16) that indexes the fixed
// table below. The whole table enters the race-setup checksum that hosts and
// guests compare, so its values never change.
#pragma once

#include <array>
#include <cstdint>

namespace qv {

struct SurfaceKind {
    float tyreValueA = 0; // used by the tyre force model
    float tyreValueB = 0; // the tyre force model; copied by the AI line planner
    uint8_t loose = 0;    // 1 on loose ground
    uint8_t level = 0;    // kept with the table (enters the checksum)
    uint8_t paved = 0;    // 1 on paved ground
    uint8_t looseDepth = 0;
};
static_assert(sizeof(SurfaceKind) == 12);

inline constexpr int32_t kSurfaceKindCount = 17;
// The kind a wheel reports when its probe hit nothing.
inline constexpr int32_t kSurfaceKindNone = 13;
// The kind a finish line's surface carries (the path splines look for it).
inline constexpr int32_t kSurfaceKindFinish = 1;

const std::array<SurfaceKind, kSurfaceKindCount>& SurfaceKinds();

// Kinds come from checked world materials; anything outside the table is
// treated as no surface.
bool IsPavedSurfaceKind(int32_t kind);
bool IsLooseSurfaceKind(int32_t kind);

} // namespace qv
