// The 68-byte state of a car that its owner's machine sends to the others
// (and that multiplayer replays keep): the pose, the motion, the controls,
// the engine and the wheels, packed; and what a car that follows such states
// needs to take one.
//
// The record, little-endian:
//   0  u16  network frame (low 16 bits) at which the state was taken
//   2  u8   player id            3  u8  0
//   4  u16  steering channel
//   6  u8   throttle channel's high byte; with the pit limiter on (byte 10
//           bit 3), the engine's effective throttle (0..1) x 255
//   7  u8   brake channel's high byte
//   8  u8   bits 0-3 gear (0 reverse, 1 neutral, 2.. forward); bits 4-5 the
//           indicators; bit 6 the car moves (standstill clear); bit 7 the car
//           is in the pit lane (not just done with its stop)
//   9  u8   bits 0-2 the look channel; bit 7 traction control on
//   10 u8   bit 0 waiting for a reset; bit 1 lights on; bit 2 engine
//           running; bit 3 pit limiter on; bits 4-5 and 6-7 the top bits of
//           the clutch and handbrake channels (v -> v x 65535 / 3)
//   11 u8   0
//   12 3 x i32  position, 16.16 metres
//   24 3 x i16  orientation column 0 (the body's x axis) x 32767
//   30 3 x i16  orientation column 1 (the body's y axis) x 32767
//   36 f32  speed, at least 0.01 m/s
//   40 u32  direction of the velocity, packed
//   44 f32  size of the angular momentum, at least 0.01
//   48 u32  direction of the angular momentum, packed
//   52 u16  engine speed x 65535 / 1000 pi
//   54 u16  turbo speed x 65535 / (150000 rpm in rad/s)
//   56 4 x i16  wheel spin x 32767 / 1000 pi, in wheel order (missing: 0)
//   64 4 x u8   suspension compression / full travel x 255
// A packed direction holds the top ten bits of each component scaled by
// 0x7FC00000 / length: x in bits 22-31, y in 12-21, z in 2-11.
//
// Main thread only.
#pragma once

#include "core/float_math.h"

#include <cstddef>
#include <cstdint>

namespace qv {

class CarObject;

inline constexpr size_t kCarStateRecordSize = 68;
inline constexpr int32_t kMaxCarStateRecords = 3; // in one datagram or TCP frame

// The car's state taken at network frame `frame` for player `playerId`.
void PackCarState(const CarObject& car, uint32_t frame, uint8_t playerId, uint8_t* record);
// Bytes 8..10 alone: a change of any of them sends the next state at the interval.
void PackCarStateFlags(const CarObject& car, uint8_t* flags);

uint32_t PackDirection(const FloatVec3& v, float length);
FloatVec3 UnpackDirection(uint32_t word, float length);

// A record a car may take: a gear it has, finite sizes and two axes that
// are neither zero nor parallel. False for anything else.
bool IsCarStateUsable(const CarObject& car, const uint8_t* record);

// What the state's application reads of the game around the car.
struct CarStateSituation {
    bool replay = false;       // a replay plays the car
    bool windowlessHost = false; // a host without a window: no car is simulated, only dead reckoning
    bool speedUp = true;       // "MP Speedup Opt ": contacts only with local cars close by
    bool freeView = false;
    const CarObject* viewedCar = nullptr;
    bool recentlyReset = false; // the car is among the cars reset lately
};

} // namespace qv
