// The car-sound mixer: once per 441-frame block it mixes every race car's
// sound sources (sound/car_sound_sources.cpp) into three float blocks, runs
// the near sounds through eight echo lines whose strengths come from the
// listener's place on the driving path, muffles them inside a closed car,
// adds the interface voices and limits the sum softly into 16-bit samples.
// Main thread only.
#pragma once

#include "core/fixed_point.h"
#include "core/float_math.h"
#include "sound/sound_device.h"

#include <array>
#include <cstdint>
#include <span>
#include <vector>

namespace qv {

class CarObject;
struct PathNode;

inline constexpr int32_t kEchoLineCount = 8;
inline constexpr int32_t kEchoRingFrames = 32768; // at least the longest delay (32073 frames)
inline constexpr int32_t kMixedCarsMax = 32;
inline constexpr int32_t kAudibleCars = 5;

// The listener kinds.
enum ListenerKind : int32_t {
    LISTENER_CLOSED_CAR = 0, // inside a closed car: outside sounds muffled
    LISTENER_NORMAL = 1,
    LISTENER_FAR = 2,        // far cameras: larger reference distance
    LISTENER_OWN_OUTSIDE = 3, // the viewed car heard from a camera that follows it
};

// Where the race is heard from: set by the race frame once per drawn frame.
struct SoundListener {
    FixedVec3 position;
    FloatMat3 orientation; // world to listener axes; x is the listener's right
    FloatVec3 velocity;    // m/s
    int32_t inCar = 0;
    int32_t kind = LISTENER_NORMAL;
    CarObject* car = nullptr;
    int32_t valid = 0;
    int32_t mixerReady = 0;
};

extern SoundListener g_soundListener;

struct EchoLine {
    float gainLeft = 0;
    float gainRight = 0;
    float rampLeft = 0;
    float rampRight = 0;
    int32_t position = 0;
    int32_t delay = 0;
    std::vector<float> ring; // kEchoRingFrames stereo frames
};

struct CarSoundMixer {
    // Left/right interleaved, in 16-bit sample units.
    std::array<float, kMixBlockFrames * 2> echoReturn{};
    std::array<float, kMixBlockFrames * 2> nearBlock{}; // echoed, muffled inside a closed car
    std::array<float, kMixBlockFrames * 2> direct{};
    float lowPassLeft = 0;
    float lowPassRight = 0;
    float lowPassCoefficient = 0;
    std::array<CarObject*, kMixedCarsMax> cars{};
    std::array<float, kMixedCarsMax> distances{};
    int32_t carCount = 0;
    int32_t channelCount = 0;
    float levelFactor = 1.0f;
    int32_t clip = 0;
    std::array<EchoLine, kEchoLineCount> echo;
    // What the last block heard: the listener car's engine speed (rpm, -1
    // without one) and gear, the cars mixed unmuted.
    int32_t heardRpm = -1;
    int32_t heardGear = 1;
    int32_t heardCars = 0;
};

extern CarSoundMixer g_carSoundMixer;

// The delay of echo line k (1..8) in frames.
int32_t EchoLineDelay(int32_t k);

// A race scene is prepared: the echo lines cleared at their delays, the
// low-pass state cleared; mixer ready, listener not yet set.
void InitCarSoundEcho();
// The listener back at the origin, no car, the mixer not ready; the car-sound buffer stops.
void ResetCarSoundListener();
// The race frame places the listener (after the camera, before drawing).
void PlaceCarSoundListener(const FixedVec3& position, const FloatMat3& orientation, const FloatVec3& velocity,
                         int32_t inCar, int32_t kind, CarObject* car);

// The race's cars in slot order (none without a race).
int32_t ListRaceSoundCars(std::array<CarObject*, kMixedCarsMax>& cars);

// Mixes one block of the race's cars into `out` (441 stereo frames) at the master gain `gain`.
void MixCarSoundBlock(int16_t* out, float gain);
// The same for the given cars (slot order).
void MixCarSoundBlockOf(std::span<CarObject* const> cars, int16_t* out, float gain);

// The echo targets of a place on a path node: lateral position (m) and the
// side axis's x in listener axes (16.16, -65536..65536), ECHO_B gain g.
void EchoTargets(const PathNode& node, float lateral, int32_t p, float g, std::array<float, kEchoLineCount>& left,
                 std::array<float, kEchoLineCount>& right);

// The output pass: the three blocks summed, clamped (setting the clip flag),
// soft-limited at the gain and stored; the blocks cleared.
void LimitCarSoundBlock(int16_t* out, float gain);

// The voice mixers of a car's sound sources: a sample voice and a
// wave-table voice (1 when finished or silent). Both ramp their gains to the
// targets over the block.
void MixSampleVoice(float* block, int32_t frames, MixVoice& voice, bool pingPong, float loudness, float targetLeft,
                    float targetRight);
int32_t MixWaveTableVoice(float* block, int32_t frames, MixVoice& voice, float muffler,
                          std::span<const float> table, float step, float loudness, float targetLeft,
                          float targetRight, bool oneShot);

} // namespace qv
