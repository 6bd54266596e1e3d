// A driver for tests, benchmarks and the content kit's measurements (not the
// game's AI): it steers toward a point a look-ahead distance along the
// driving path's centre line, a straight line or a circle, and holds a speed
// (one given, or per node from the path's curvature) with throttle and
// brake, writing the car's control channels directly. The car's own
// automatic gears and clutch change gear.
//
// In a race it drives the car of a local AI slot through the slot-driver
// interface (TestRaceDriver): the program itself never drives a car with it.
#pragma once

#include "core/fixed_point.h"
#include "core/float_math.h"
#include "race/slot_drivers.h"

#include <cstdint>
#include <memory>

namespace qv {

class CarObject;
struct DrivePath;
struct PathNode;

namespace datagen {

// Resets the car at (x, y) of `at` turned by `heading`, standing on the
// surface of the loaded world under it, its controls at rest.
void PutCarDown(CarObject& car, const FixedVec3& at, uint16_t heading);

class TestDriver {
public:
    enum Course : int32_t {
        COURSE_PATH = 0,   // the driving path's centre line
        COURSE_LINE = 1,   // the line through `origin` along `direction`
        COURSE_CIRCLE = 2, // the circle round `origin` of `radius`, anticlockwise
    };

    // Takes the car: automatic gears and clutch, the engine running in first
    // gear; the car joins race slot `slot` (the race rules change its gears).
    void Start(CarObject& car, int32_t slot);
    // Writes the channels for the coming step.
    void Step();

    CarObject* car = nullptr;
    int32_t course = COURSE_LINE;
    const DrivePath* path = nullptr;
    FixedVec3 origin;
    FloatVec3 direction{0, 1, 0};
    float radius = 40;
    float lookAhead = 8;    // m
    float targetSpeed = 10; // m/s; for the path, the most it asks
    float pathGrip = 0.9f;  // the lateral g the path speeds assume
    // The path course follows the racing line of the path info (the middle
    // rubber point, the centre until one is learned) instead of the centre.
    bool racingLine = false;
    float sideOffset = 0;    // m to the right of the line followed
    float speedCap = 1e30f;  // m/s, the most this step asks whatever the course
    float throttleLimit = 1; // the most throttle it gives
    bool brakeOnly = false;  // holds the brake fully, no throttle
    // Eases the throttle while a driven wheel turns faster than the car goes,
    // as a driver does without traction control, and gives it back as the
    // wheels grip again.
    bool limitWheelspin = false;
    // Keeps a gap to the nearest car ahead going the same way among the race
    // slots' cars.
    bool keepGap = false;
    float throttleShare = 1; // what the wheelspin limit leaves of the throttle
    int32_t node = -1;       // the path node the car is at, for the path course
    float wantedSpeed = 0;   // the speed of this step
    float speedIntegral = 0; // m, the speed error summed near the speed

private:
    FloatVec3 Target(const FloatVec3& at);
    FloatVec3 PathPoint(int32_t index) const;
    float PathSpeed() const;
};

// The test driver in a race, for a local AI slot: it holds the brakes until
// green, follows the racing line at the path's speeds, shifts as the
// automatic gears would decide (an AI slot's car has no automatic gears of
// its own), keeps a gap to the car ahead, asks for a reset after standing
// (or crawling, stuck) for 5 s, and after its finish drives on slowly by the
// road's edge.
class TestRaceDriver final : public SlotDriver {
public:
    void Step(RaceState& race, int32_t slot, CarObject& car, bool debug) override;
    void ResetForStart(RaceState& race, int32_t slot, CarObject& car, int32_t startKind) override;

    TestDriver driver;
    int32_t standingSteps = 0; // after green, below the standing speed
    int32_t shiftWait = 0;     // steps before the next gear decision

private:
    void WriteGear(CarObject& car);
};

// The slot-driver maker of the race runner, the tests and the benchmarks.
std::unique_ptr<SlotDriver> MakeTestRaceDriver(const RaceState& race, int32_t slot);

// Cars driven outside a game session are lent to the race slots (a race
// state is made when none exists), so the physics list and the slipstream see
// them; the lender owns them and takes them all back before freeing them.
void LendRaceSlot(int32_t slot, CarObject& car);
void ReturnLentRaceSlots();
// The race state the slots are lent in (made when none exists); its step is
// the race step the cars read.
RaceState& LentRaceState();

} // namespace datagen
} // namespace qv
