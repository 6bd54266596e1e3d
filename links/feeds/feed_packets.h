// The packets of the two UDP outputs that let outside hardware follow the
// viewed car: MotionFeed (its motion, for motion platforms) and DashFeed
// (its dashboard, for outside gauges). Both little-endian; an output with a
// nonzero ID setting appends it as four more bytes.
//
// MotionFeed, 64 bytes: 0 time (race step x 10 ms, u32), 4 angular velocity
// x y z (rad/s), 16 heading, 20 pitch, 24 roll (rad), 28 acceleration x y z
// (m/s²), 40 velocity x y z (m/s), 52 position x y z (i32, 16.16 metres).
//
// DashFeed, 92 bytes: 0 time, 4 car code (three letters and a zero), 8 the
// warning-light word (+0x4000 speeds in km/h, +0x8000 pressures in bar),
// 10 gear (0 reverse, 1 neutral, 2 first ...), 12 speed (m/s), 16 engine rpm,
// 20 turbo pressure (bar, 0 without a turbo), 28 fuel (0..1 of the tank),
// 48 throttle, 52 brake, 56 clutch (0..1), 60 the fuel text, 76 the second
// dashboard line (16 characters each, not terminated when full). Fuel and
// the texts stay zero for another machine's car.
#pragma once

#include "core/float_math.h"

#include <cstddef>
#include <cstdint>

namespace qv {

class CarObject;

inline constexpr size_t kMotionFeedPacketSize = 64;
inline constexpr size_t kDashFeedPacketSize = 92;
inline constexpr size_t kFeedIdSize = 4;
inline constexpr size_t kFeedTextSize = 16;
// The engine's rad/s to the rpm the outputs send (slightly above 60 / 2π:
// the receivers were made for this factor).
inline constexpr float kFeedRpmPerRadPerSecond = 9.55414f;

struct FeedAngles {
    float heading = 0;
    float pitch = 0;
    float roll = 0;
};
// Heading, pitch and roll from the car's forward and up axes (world
// coordinates); an angle whose arguments are both within 0.001 stays 0.
FeedAngles FeedAnglesOfAxes(const FloatVec3& forward, const FloatVec3& up);

// Fill the first 64 (MotionFeed) or 92 (DashFeed) bytes of `out`.
void FillMotionFeedPacket(const CarObject& car, uint32_t timeMs, uint8_t* out);
void FillDashFeedPacket(const CarObject& car, uint32_t timeMs, uint8_t* out);

} // namespace qv
