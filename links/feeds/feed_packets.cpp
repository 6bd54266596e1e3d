/*
 * Turns a car's state into the two fixed-layout feed packets. Both fill functions zero their own
 * packet length and then write fields at fixed offsets, so a skipped field reads as zero and the
 * bytes behind the packet stay untouched. The motion packet takes its angles from
 * FeedAnglesOfAxes.
 */
#include "links/feeds/feed_packets.h"

#include "core/det_math.h"
#include "core/settings.h"
#include "net/wire_bytes.h"
#include "race/driver_profile.h"
#include "scene/dash_gauges.h"
#include "ui/pit_instructions.h"
#include "vehicle/car_object.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace qv {

namespace {

constexpr float kFeedAngleEpsilon = 0.001f;
// The view option that lights the shift light in every car.
constexpr int32_t kShiftLightForAllCars = 0x10000;

void PutFeedFloat(uint8_t* at, float value) {
    uint32_t bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    PutU32(at, bits);
}

void PutFeedVector(uint8_t* at, const FloatVec3& v) {
    PutFeedFloat(at, v.x);
    PutFeedFloat(at + 4, v.y);
    PutFeedFloat(at + 8, v.z);
}

bool Beyond(float a, float b) {
    return std::fabs(a) > kFeedAngleEpsilon || std::fabs(b) > kFeedAngleEpsilon;
}

// A text of at most 16 characters into its field (already zero).
void PutFeedText(uint8_t* at, const char* text) {
    std::memcpy(at, text, strnlen(text, kFeedTextSize));
}

} // namespace

// Heading is taken out before pitch is measured, and both before roll, so the order matters.
// Forward (0, 0, 1) has no ground direction: heading stays 0, level is 0 and pitch becomes π/2.
// Forward (0, 1, 0) with up (0.5, 0, 0.866) gives s = 0.5, v = 0.866 and a roll of about 0.524.
FeedAngles FeedAnglesOfAxes(const FloatVec3& f, const FloatVec3& u) {
    FeedAngles angles;
    if (Beyond(f.x, f.y)) angles.heading = dmath::Atan2(-f.x, f.y);
    float sinH = 0, cosH = 0;
    dmath::SinCos(-angles.heading, sinH, cosH);
    const float level = f.x * sinH + f.y * cosH; // the forward axis's length across the ground
    if (Beyond(f.z, level)) angles.pitch = dmath::Atan2(f.z, level);
    float sinP = 0, cosP = 0;
    dmath::SinCos(-angles.pitch, sinP, cosP);
    // The up axis is split along the heading (a) and to its right (s); v is its height once the
    // pitch is taken out.
    const float a = u.x * sinH + u.y * cosH;
    const float s = u.x * cosH - u.y * sinH;
    const float v = u.z * cosP + a * sinP;
    if (Beyond(s, v)) angles.roll = dmath::Atan2(s, v);
    return angles;
}

void FillMotionFeedPacket(const CarObject& car, uint32_t timeMs, uint8_t* out) {
    std::memset(out, 0, kMotionFeedPacketSize);
    PutU32(out, timeMs);
    PutFeedVector(out + 4, car.AngularVelocity());
    // Columns 1 and 2 of the matrix are the car's forward and up axes in world coordinates.
    const auto& m = car.orientation.m;
    const FeedAngles angles =
        FeedAnglesOfAxes({m[0][1], m[1][1], m[2][1]}, {m[0][2], m[1][2], m[2][2]});
    PutFeedFloat(out + 16, angles.heading);
    PutFeedFloat(out + 20, angles.pitch);
    PutFeedFloat(out + 24, angles.roll);
    PutFeedVector(out + 28, car.filteredAcceleration);
    PutFeedVector(out + 40, car.velocity);
    // The cast keeps the bits of a negative position: -1 metre goes out as 0xFFFF0000.
    PutU32(out + 52, static_cast<uint32_t>(car.position.x));
    PutU32(out + 56, static_cast<uint32_t>(car.position.y));
    PutU32(out + 60, static_cast<uint32_t>(car.position.z));
}

void FillDashFeedPacket(const CarObject& car, uint32_t timeMs, uint8_t* out) {
    std::memset(out, 0, kDashFeedPacketSize);
    PutU32(out, timeMs);
    std::memcpy(out + 4, car.fileCode.data(), strnlen(car.fileCode.data(), 3));
    uint16_t flags = GetDashLights(car, (g_settings.screenFlags & kShiftLightForAllCars) != 0);
    if (g_driverProfile.speedDisplay != 0) flags |= 0x4000;
    if (g_driverProfile.pressureDisplay != 0) flags |= 0x8000;
    PutU16(out + 8, flags);
    out[10] = car.gear;
    const EngineModel& engine = car.engine;
    PutFeedFloat(out + 12, car.speed);
    PutFeedFloat(out + 16, engine.engineSpeed * kFeedRpmPerRadPerSecond);
    PutFeedFloat(out + 20, engine.IsTurbocharged() ? engine.boost : 0.0f);
    PutFeedFloat(out + 48, engine.throttle);
    PutFeedFloat(out + 52, car.brake);
    PutFeedFloat(out + 56, engine.clutchPedal);
    if (car.isRemote != 0) return;
    const float fuel = car.fuelCapacity > 0 ? car.fuel / car.fuelCapacity : 0.0f;
    // The finite test is needed besides the clamp, which would let a NaN through.
    PutFeedFloat(out + 28, std::isfinite(fuel) ? std::clamp(fuel, 0.0f, 1.0f) : 0.0f);
    char text[32] = {};
    FormatFuelText(car, text, sizeof text);
    PutFeedText(out + 60, text);
    // Cleared so that nothing of the fuel text can end up in the second field.
    std::memset(text, 0, sizeof text);
    FormatDashboardSettingLine(car, text, sizeof text);
    PutFeedText(out + 76, text);
}

} // namespace qv
