/*
 * Keeps one global wind that wanders round a base strength and direction. InitRaceWind or SetWind
 * lays down the base values, StepWind then moves the current ones, and both SetWind and StepWind
 * end by rebuilding the vector that WindVelocity hands out. The random draws come from a shared
 * sequence, so their number and order must not change.
 */
#include "world/wind.h"

#include "core/det_math.h"
#include "core/math_constants.h"
#include "world/race_random.h"

#include <cmath>
#include <numbers>

namespace qv {

uint16_t g_raceRandom = 0;
WindState g_wind;

namespace {

constexpr float kOrdinaryWind = 6.6665f; // m/s: the span of a picked strength
constexpr float kLowDrift = 0.667f;      // the strength's range round its base
constexpr float kHighDrift = 1.333f;
constexpr float kStrengthDrift = 0.05f;         // of the base strength per draw
constexpr float kDirectionDrift = 0.017453293f; // one degree per draw
constexpr float kDirectionLimit = 0.5235988f;   // 30 degrees
constexpr float kStepSeconds = 0.01f;

void UpdateWindVector() {
    // The half turn makes direction 0 blow towards negative y: the vector works out as strength x
    // (sin direction, -cos direction).
    const float angle = g_wind.direction + kPi;
    g_wind.vectorX = -g_wind.strength * dmath::Sin(angle);
    g_wind.vectorY = g_wind.strength * dmath::Cos(angle);
}

// A draw of the sequence as -1 .. 1.
float CentredDraw() {
    return static_cast<float>(NextRaceRandom()) / 32768.0f - 1.0f;
}

} // namespace

FloatVec3 WindVelocity() {
    return {g_wind.vectorX, g_wind.vectorY, 0};
}

void ClearWind() {
    g_wind = {};
}

void PickRandomWind(int32_t windSetting, float& strength, float& direction) {
    // Strength takes the first draw and direction the second. Only the ordinary setting needs the
    // floor of 1 m/s, as strong wind starts at 6.6665.
    strength = kOrdinaryWind * static_cast<float>(NextRaceRandom()) / 65536.0f;
    if (windSetting == kWindSettingStrong) {
        strength += kOrdinaryWind;
    } else if (strength <= 1.0f) {
        strength = 1.0f;
    }
    direction = static_cast<float>(int32_t{NextRaceRandom()} - 32767) * kPi / 32768.0f;
}

void SetWind(float strength, float direction) {
    g_wind.baseStrength = g_wind.strength = strength;
    g_wind.strengthRate = 0;
    g_wind.rootStrength = std::sqrt(strength);
    g_wind.baseDirection = g_wind.direction = direction;
    g_wind.directionRate = 0;
    UpdateWindVector();
}

void InitRaceWind(int32_t windSetting, bool draw) {
    ClearWind();
    if (!draw || windSetting == kWindSettingNone) return;
    float strength = 0, direction = 0;
    PickRandomWind(windSetting, strength, direction);
    SetWind(strength, direction);
}

void StepWind() {
    WindState& w = g_wind;
    // The draws push the rate, not the strength, so the wind swings smoothly. With a base of 4 m/s
    // a draw changes the rate by at most 0.2 and the strength stays within 2.668 to 5.332. Both
    // draws are taken even in still air.
    w.strengthRate += CentredDraw() * w.baseStrength * kStrengthDrift;
    w.strength += w.strengthRate * kStepSeconds;
    if (w.strength < w.baseStrength * kLowDrift) {
        w.strength = w.baseStrength * kLowDrift;
        w.strengthRate = 0;
    } else if (w.strength > w.baseStrength * kHighDrift) {
        w.strength = w.baseStrength * kHighDrift;
        w.strengthRate = 0;
    }
    w.directionRate += CentredDraw() * kDirectionDrift;
    w.direction += w.directionRate * kStepSeconds;
    if (w.direction < w.baseDirection - kDirectionLimit) {
        w.direction = w.baseDirection - kDirectionLimit;
        w.directionRate = 0;
    } else if (w.direction > w.baseDirection + kDirectionLimit) {
        w.direction = w.baseDirection + kDirectionLimit;
        w.directionRate = 0;
    }
    UpdateWindVector();
}

} // namespace qv
