// A car's engine: its design, the running engine and its clutch, and its sound.
//
// An engine is designed by a few values (displacement, cylinders, layout,
// turbocharging and some factors); the car's vehicle class turns them into a
// torque curve, friction, inertia and clutch capacity (`Configure`). The car's
// 10 ms step runs the engine either turning freely or coupled to the drivetrain
// and steps the clutch. The engine also carries the car's engine sound: the
// sound values and eight recorded waves.
//
// Engines are stored inside car definitions and as engine files
// data\engine\<name>.eng (magic "QVRENG"), which hold one stored engine. A car
// takes only the sound from an engine file: the file is read into a temporary
// engine whose sound target is the car's engine. docs/engine-files.md gives
// the stored form.
//
// Speeds are rad/s, torques N m, powers W, angles radians.
#pragma once

#include "core/float_math.h"
#include "vehicle/engine_sound_params.h"
#include "vehicle/engine_wave.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

namespace qv {

struct DataFile;
struct Screen;
struct VehicleClass;

enum EngineFlag : int32_t {
    ENGINE_TURBO = 1,          // turbocharged
    ENGINE_CROSS_PLANE = 2,    // a V8's cross-plane firing order
    ENGINE_SPEEDS_STORED = 4,  // stored engines: width factor and rev limit are present
    ENGINE_VERSION_STORED = 8, // stored engines: the version block is present
    kEngineStoredFlags = 15,
};

// The engine's sound sources, by bit of `soundMask` (the engine sound
// editor switches them; a cleared bit silences that source).
enum EngineSoundSource : int32_t {
    SOUNDSRC_EXHAUST = 0,
    SOUNDSRC_TURBO = 1,
    SOUNDSRC_GEAR_WHINE = 3,
    SOUNDSRC_AIR_INTAKE = 4,
    SOUNDSRC_DUMP_VALVE = 5,
    SOUNDSRC_GEAR_SHIFT = 6,
    SOUNDSRC_STARTER = 7,
    SOUNDSRC_WIND = 8,
    SOUNDSRC_TYRES = 9, // tyres and scrapes
};
inline constexpr uint32_t kEngineSoundAll = 0x3FB;

enum EngineLayout : int32_t {
    ENGINE_INLINE = 0,
    ENGINE_FLAT = 1,
    ENGINE_V = 2,
};

inline constexpr const char* kEngineFileMagic = "QVRENG";
inline constexpr int32_t kEngineFileVersion = 251;
// The layout version of a stored engine, written in its version block.
inline constexpr int32_t kEngineStoredVersion = 14;
inline constexpr int32_t kMaxEngineCylinders = 12;
inline constexpr float kMaxEngineBoost = 3;
// The turbo's full speed, 150000 rpm.
inline constexpr float kTurboFullSpeed = 15707.963f;
// Room for each of the three garage texts.
inline constexpr size_t kEngineTextSize = 64;

// The rev counter's scale, thousands of rpm.
struct TachoScale {
    int32_t step;      // 1 or 2: thousands of rpm between marks
    int32_t markCount; // marks after the zero mark
    int32_t top;       // the highest figure of the scale
};

struct EngineModel {
    // Design (stored) and derived values.
    int32_t engineFlags = 0; // EngineFlag
    float frictionCoeff = 0; // k of the friction torque k w²
    float engineInertia = 0; // kg m²
    float idleSpeed = 0;     // from the class
    float displacement = 0;  // cm³
    int32_t cylinders = 0;   // 1..12
    int32_t layout = 0;      // EngineLayout
    float maxBoost = 0;      // turbo boost at full turbo speed, 0..3
    float turboInertiaFactor = 0;
    float torqueFactor = 0;
    float widthFactor = 0;
    float torqueCap = 0;       // 0 none; else full-load torque plus friction stays at or below it
    float clutchStiffness = 0; // N m per radian
    float hasClutch = 0;       // nonzero: the clutch works
    int32_t clutchSlipping = 0;
    float clutchTorque = 0; // the load the clutch puts on the engine
    float peakTorque = 0;   // peak of the torque curve
    float revLimit = 0;
    float speedFactor = 0;
    float inertiaFactor = 0;
    float peakSpeed = 0;  // speed of the peak torque
    float curveWidth = 0; // width of the torque curve
    float turboScale = 0; // turbo drive per watt of engine power
    float turboInertia = 0;
    float turboDrag = 0;
    float maxPower = 0; // found by Configure
    float maxPowerSpeed = 0;
    float maxTorque = 0;
    float maxTorqueSpeed = 0;
    float clutchCapacity = 0; // the most torque the engaged clutch transmits

    // The running engine.
    float condition = 0;   // 1 new; over-revving wears it toward 0
    float clutchHeat = 0;  // rises while the clutch slips
    float clutchPedal = 0; // 0 engaged .. 1 released
    float clutchAngle = 0; // angle of the clutch's driven side
    float engineSpeed = 0;
    float smoothSpeed = 0; // for gauges and sound
    float throttle = 0;    // 0..1
    float crankAngle = 0;  // kept within ±32π
    int32_t running = 0;
    float turboSpeed = 0;
    float manifold = 0; // (boost + 1) × throttle − 1
    float boost = 0;

    // The sound.
    std::array<uint8_t, kMaxEngineCylinders> firingOrder{}; // 1-based cylinder numbers
    uint32_t soundMask = kEngineSoundAll;                   // EngineSoundSource bits heard
    std::array<float, 8> soundState{};                      // the synthesis's, zeroed on reading a sound
    EngineSoundParams sound;
    std::array<EngineWave, kEngineWaveCount> waves;

    EngineModel();

    void SetDefaults();
    // Zeroes the running state; the throttle rests at 0.05.
    void ResetState();
    // A repaired engine: condition 1, cool clutch.
    void ResetCondition();

    // Returns true when it raised the speed to a quarter of idle.
    bool StartWithStarter();
    void StartAtIdle();
    void Stop();

    bool IsTurbocharged() const { return (engineFlags & ENGINE_TURBO) != 0; }

    // Full-load torque at speed w before boost and throttle (held under the
    // torque cap with the full boost counted), and the (negative) friction torque.
    float TorqueAt(float w) const;
    float FrictionTorqueAt(float w) const;

    // Derives the engine from its design values and the class row: clamps the
    // design into the class's ranges, then the torque curve, friction, inertia,
    // turbo, the maxima, the clutch and the firing order. Refuses (false, the
    // engine unchanged) a design or row that gives no working engine: no
    // cylinders or displacement, a torque curve without width, no torque, no
    // inertia, or a turbo without inertia.
    bool Configure(const VehicleClass& row);

    // One 10 ms step (dt in seconds) turning freely (neutral, or the clutch
    // pressed at least half) and coupled to the drivetrain, which then sets
    // the speed and crank angle. `powerOut` receives the power at this speed
    // and throttle; `cutOut` the rev limiter's torque share, set only while
    // the limiter acts.
    void StepFree(float dt, float& powerOut, float& cutOut);
    void StepCoupled(float dt, float& powerOut, float& cutOut);
    void StepClutch();
    // The clutch heat decay of a parked car.
    void CoolClutch();

    TachoScale GetTachoScale() const;
    float GetMass() const { return displacement * 0.05f; } // kg
    // Half-sizes of the engine's box (x across, y along, z up), metres;
    // `turned` swaps across and along.
    FloatVec3 GetBoxSize(bool turned) const;

    // The garage texts: "Engine : 1.6 litre inline 4", its torque and power.
    void Describe(std::span<char> engineText, std::span<char> torqueText, std::span<char> powerText) const;

    // The stored engine. Write always writes the newest form; when not
    // turbocharged it empties the turbo and dump valve waves first. With
    // `engineOnly` the sound is left out.
    void Write(DataFile& stream, bool engineOnly);
    // Reads a stored engine of any version into this engine and its sound into
    // `soundTarget` (this engine or another). With `engineOnly` a stored
    // engine of version 8 or later stops before its sound. A damaged engine is
    // refused with "Could not read engine" (a damaged wave with the wave's
    // message), the stream fails and neither engine changes.
    bool Read(DataFile& stream, int32_t version, EngineModel& soundTarget, bool engineOnly);

    // The engine file: magic "QVRENG", version 251, the whole engine.
    bool WriteEngineFile(const char* path, Screen* screen);
    bool ReadEngineFile(const char* path, Screen* screen, EngineModel& soundTarget);
};

} // namespace qv
