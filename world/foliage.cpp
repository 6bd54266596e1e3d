/*
 * Moves a unit sphere of direction particles in the wind as damped springs. ResetFoliageSphere
 * lays out the rest directions and must run before AnimateFoliage, which uses them as the points
 * the tips are pulled back to. The animation integrates velocity and position and then renews the
 * direction that trees read.
 */
#include "world/foliage.h"

#include "core/det_math.h"
#include "core/math_constants.h"
#include "world/wind.h"
#include "world/world_units.h"

#include <algorithm>
#include <cmath>

namespace qv {

std::array<FoliageParticle, kFoliageParticleCount> g_foliage{};

namespace {

constexpr float kRingStep = kPi * 0.06666667f;       // pi / 15
constexpr float kPointStep = 2 * kPi * 0.041666668f; // a 24th of a turn
constexpr float kPull = 2.0f;                        // back toward the rest direction
constexpr float kWindCatch = 0.003f;
constexpr float kDrag = 0.5f;
constexpr float kStep = 0.01f;
constexpr int32_t kMostSteps = 4;

int32_t ToFixed(float v) {
    return RoundToInt(v * 65536.0f);
}

} // namespace

void ResetFoliageSphere() {
    float a = 0;
    for (int32_t ring = 0; ring < kFoliageRingCount; ++ring, a += kRingStep) {
        float b = 0;
        for (int32_t point = 0; point < kFoliagePointCount; ++point, b += kPointStep) {
            FoliageParticle& p = g_foliage[static_cast<size_t>(ring * kFoliagePointCount + point)];
            const float s = dmath::Sin(a);
            p.rest = {ToFixed(s * dmath::Cos(b)), ToFixed(s * dmath::Sin(b)), ToFixed(dmath::Cos(a))};
            p.position = p.direction = p.rest;
            p.velocity = {};
        }
    }
}

void AnimateFoliage(int32_t frameGameMs) {
    // Whole tens of milliseconds, held to 1 to 4: a 7 ms frame gives 1 step, 25 ms gives 2 and 100
    // ms gives 4, so a long frame sways less than its time would ask.
    const int32_t steps = std::clamp(frameGameMs / 10, 1, kMostSteps);
    const FloatVec3 w = WindVelocity();
    constexpr float kUnit = 1.0f / 65536.0f;
    for (int32_t step = 0; step < steps; ++step) {
        for (FoliageParticle& p : g_foliage) {
            FloatVec3 force{kPull * static_cast<float>(p.rest.x - p.position.x) * kUnit,
                            kPull * static_cast<float>(p.rest.y - p.position.y) * kUnit,
                            kPull * static_cast<float>(p.rest.z - p.position.z) * kUnit};
            // The direction is still the previous step's here. With wind (10, 0, 0) and a tip
            // along y, n is 0.03 and the push along x is 0.3.
            const float n =
                std::fabs(static_cast<float>(p.direction.y) * w.x + static_cast<float>(p.direction.x) * w.y) *
                kUnit * kWindCatch;
            force.x += n * w.x - kDrag * p.velocity.x;
            force.y += n * w.y - kDrag * p.velocity.y;
            force.z += n * w.z - kDrag * p.velocity.z;
            p.velocity.x += kStep * force.x;
            p.velocity.y += kStep * force.y;
            p.velocity.z += kStep * force.z;
            // The velocity is stepped first, and its new value moves the position.
            p.position.x += ToFixed(kStep * p.velocity.x);
            p.position.y += ToFixed(kStep * p.velocity.y);
            p.position.z += ToFixed(kStep * p.velocity.z);
            NormalisedFixedVec(p.position, p.direction);
        }
    }
}

} // namespace qv
