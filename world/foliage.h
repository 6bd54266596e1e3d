// The foliage sphere every tree shares: 16 rings of 24 directions (ring 0
// straight up, ring 15 straight down) whose tips sway in the wind. Trees pick
// their branch directions from it, so every tree bends with it without
// storing geometry of its own. It moves only the trees' drawing and bounds,
// never anything the physics touches.
//
// Main thread only.
#pragma once

#include "core/fixed_point.h"
#include "core/float_math.h"

#include <array>
#include <cstddef>
#include <cstdint>

namespace qv {

inline constexpr int32_t kFoliageRingCount = 16;
inline constexpr int32_t kFoliagePointCount = 24;
inline constexpr int32_t kFoliageParticleCount = kFoliageRingCount * kFoliagePointCount;

struct FoliageParticle {
    FixedVec3 rest;      // unit direction of its ring and point (16.16)
    FixedVec3 position;  // the swaying tip, pulled back toward the rest direction
    FixedVec3 direction; // the position at length 65536: what trees are built from
    FloatVec3 velocity;

    friend bool operator==(const FoliageParticle& a, const FoliageParticle& b) {
        return a.rest == b.rest && a.position == b.position && a.direction == b.direction &&
               a.velocity.x == b.velocity.x && a.velocity.y == b.velocity.y && a.velocity.z == b.velocity.z;
    }
};

// Index = ring x 24 + point.
extern std::array<FoliageParticle, kFoliageParticleCount> g_foliage;

inline const FoliageParticle& FoliageAt(int32_t ring, int32_t point) {
    return g_foliage[static_cast<size_t>(ring * kFoliagePointCount + point)];
}

// Every particle at rest (program start, race start, game end).
void ResetFoliageSphere();
// One frame of swaying in the world's wind: a step per 10 game milliseconds
// of the frame, 1 to 4 steps.
void AnimateFoliage(int32_t frameGameMs);

} // namespace qv
