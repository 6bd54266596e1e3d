// The wind at the track: a drifting strength and direction round the race's
// base values, stepped once per 10 ms physics step. Bodies, cars, cloth,
// rotors and the foliage read the world's wind vector.
//
// A race with wind picks its base values from the race's random sequence
// (world/race_random.h) so every machine drifts the same way; the drift draws
// two values of it every step.
//
// Main thread only.
#pragma once

#include "core/float_math.h"

#include <cstdint>

namespace qv {

// The race's wind setting: 0 none, 1 wind, 2 strong wind.
inline constexpr int32_t kWindSettingNone = 0;
inline constexpr int32_t kWindSettingStrong = 2;

struct WindState {
    float baseDirection = 0; // radians
    float direction = 0;
    float directionRate = 0;
    float baseStrength = 0; // m/s
    float rootStrength = 0; // square root of the base strength
    float strength = 0;
    float strengthRate = 0;
    float vectorX = 0; // m/s
    float vectorY = 0;
};

extern WindState g_wind;

// The world's wind vector in m/s; the wind blows level, so z is 0.
FloatVec3 WindVelocity();

// Still air: every value and the vector 0 (before a race's wind is set).
void ClearWind();
// A race's base wind from two draws of the race's sequence: strength 1 to
// 6.6665 m/s (6.6665 to 13.333 for strong wind), direction about -pi to pi.
void PickRandomWind(int32_t windSetting, float& strength, float& direction);
// Base and current values from a strength and direction, drift stopped; the
// vector follows at once.
void SetWind(float strength, float direction);
// The wind part of setting up the start lights and wind: still air, then,
// when this machine draws the race's wind itself (`draw`: a race without a
// multiplayer session) and the setting is not 0, a picked base wind.
void InitRaceWind(int32_t windSetting, bool draw);
// One physics step of drift: strength within base x [0.667, 1.333],
// direction within base +- 30 degrees; a limit stops its rate.
void StepWind();

} // namespace qv
