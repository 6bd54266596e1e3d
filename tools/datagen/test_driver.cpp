#include "tools/datagen/test_driver.h"

#include "core/det_math.h"
#include "core/math_constants.h"
#include "race/race_state.h"
#include "vehicle/body_maths.h"
#include "vehicle/car_object.h"
#include "world/drive_path.h"
#include "world/world.h"

#include <algorithm>
#include <cmath>

namespace qv::datagen {
namespace {

// The fuel a car with an empty tank is given at the start, percent of the tank.
constexpr int32_t kStartFuelPercent = 30;
// The look-ahead grows to the distance of this many seconds at speed.
constexpr float kLookAheadTime = 0.6f;

// Racing.
constexpr float kRaceTopSpeed = 90; // m/s: the path's speeds decide
constexpr float kRaceGrip = 0.8f;   // g the path's corner speeds assume
// Below this a car stands, or is stuck spinning its wheels in the gravel.
constexpr float kStandingSpeed = 3;          // m/s
constexpr int32_t kStandingResetSteps = 500; // 5 s standing after green asks for a reset
constexpr int32_t kResetWaitSteps = 100;     // steps on the brakes waiting for the reset
constexpr float kFinishedSpeed = 12;         // m/s after the finish
constexpr float kFinishedEdgeMargin = 2;     // m inside the right road limit after the finish
// The car ahead: looked for this far ahead and across; followed at a gap of
// a few metres plus this many seconds at speed.
constexpr float kAheadReach = 40;
constexpr float kAheadHalfWidth = 2.5f;
constexpr float kGapMinimum = 6;
constexpr float kGapTime = 0.5f;
constexpr float kSameWay = 0.7f; // the cosine of the largest angle between the two headings
// Steps before the next gear decision after a shift up or down (the
// automatic gears' waits).
constexpr int32_t kShiftUpWait = 100;
constexpr int32_t kShiftDownWait = 20;

// Wheelspin: a driven wheel's rim faster than the car by more than this
// share of the speed and this many m/s; the throttle share lost each step
// it spins, the least share, and the share given back each step it grips.
constexpr float kSpinShare = 0.1f;
constexpr float kSpinMargin = 1.0f;
constexpr float kSpinEase = 0.8f;
constexpr float kLeastThrottleShare = 0.2f;
constexpr float kGripRecovery = 0.02f;
// The yaw rate beyond the one the aim asks that counts as sliding, rad/s.
constexpr float kSlideYawRate = 0.3f;

FloatVec3 Metres(const FixedVec3& p) {
    return {static_cast<float>(p.x) / 65536, static_cast<float>(p.y) / 65536,
            static_cast<float>(p.z) / 65536};
}

// The speed that keeps the gap to the nearest car ahead in the car's lane.
float GapSpeed(const RaceState& race, const CarObject& car) {
    const FloatVec3 right{car.orientation.m[0][0], car.orientation.m[1][0], car.orientation.m[2][0]};
    const FloatVec3 forward{car.orientation.m[0][1], car.orientation.m[1][1], car.orientation.m[2][1]};
    float limit = 1e30f;
    for (int32_t i = 0; i < race.playerCount; ++i) {
        const CarObject* other = race.players[static_cast<size_t>(i)].car;
        if (other == nullptr || other == &car) continue;
        const FloatVec3 d{static_cast<float>(other->position.x - car.position.x) / 65536,
                          static_cast<float>(other->position.y - car.position.y) / 65536,
                          static_cast<float>(other->position.z - car.position.z) / 65536};
        const float ahead = Dot(d, forward);
        if (ahead <= 0 || ahead > kAheadReach || std::fabs(Dot(d, right)) > kAheadHalfWidth) continue;
        // Not a car facing us: two cars facing each other would wait for ever.
        // One turned across the lane (spun) is in the way all the same.
        const FloatVec3 otherForward{other->orientation.m[0][1], other->orientation.m[1][1],
                                     other->orientation.m[2][1]};
        if (Dot(otherForward, forward) < -kSameWay) continue;
        const float gap = kGapMinimum + car.speed * kGapTime;
        // At the gap the other's speed; nearer, slower; farther, closing.
        limit = std::min(limit, other->speed + (ahead - gap) * 0.5f);
    }
    return std::max(limit, 0.0f);
}

// The driven wheels on the ground turning faster than the car goes, on the
// mean: an unloaded inside wheel spinning alone in a corner does not count.
bool DrivenWheelsSpin(const CarObject& car) {
    float rims = 0;
    int32_t count = 0;
    for (const CarWheel& wheel : car.wheels) {
        if (!wheel.driven || !wheel.inContact) continue;
        rims += wheel.spin * car.axles[wheel.axleIndex].tyreRadius;
        ++count;
    }
    return count > 0 && rims / static_cast<float>(count) - car.speed > car.speed * kSpinShare + kSpinMargin;
}

} // namespace

void PutCarDown(CarObject& car, const FixedVec3& at, uint16_t heading) {
    // Reset stands the car on the level of z = 0 outside a game; lifted onto the surface under it.
    car.position = {at.x, at.y, 0};
    car.Reset(heading, false, true);
    ProbeRecord probe;
    if (ProbeWorldObjects({at.x, at.y, -20 * 65536}, {0, 0, -80 * 65536}, probe))
        car.position.z = WrapAdd(car.position.z, probe.hitPoint.z);
    car.predictedPosition = car.position;
    car.controls = {};
    car.controls[CTRL_STEER] = 0x8000;
    car.controls[CTRL_GEAR] = 255;
}

void LendRaceSlot(int32_t slot, CarObject& car) {
    if (slot < 0 || slot >= kMaxRacePlayers) return;
    RaceState& race = LentRaceState();
    race.players[static_cast<size_t>(slot)].car = &car;
    race.playerCount = std::max(race.playerCount, slot + 1);
}

RaceState& LentRaceState() {
    return g_raceState != nullptr ? *g_raceState : CreateRaceState();
}

void ReturnLentRaceSlots() {
    if (g_raceState == nullptr) return;
    for (RacePlayer& player : g_raceState->players) player.car = nullptr;
    DeleteRaceState();
}

void TestDriver::Start(CarObject& driven, int32_t slot) {
    car = &driven;
    LendRaceSlot(slot, driven);
    car->ApplyPlayerFlags(0x8 | 0x200);
    car->aidFlags = static_cast<uint8_t>(car->aidFlags | (car->hasTractionControl ? 1 : 0));
    car->tractionControlOn = car->DefaultTractionControl() ? 1 : 0;
    car->absOn = (car->flags2 & CARFLAG2_ABS) ? 1 : 0;
    if (car->fuelCapacity > 0 && car->fuel <= 0) car->SetFuelPercent(kStartFuelPercent);
    car->engine.StartAtIdle();
    car->controls[CTRL_GEAR] = 2; // first gear, then the automatic gears
    node = -1;
    throttleShare = 1;
}

FloatVec3 TestDriver::Target(const FloatVec3& at) {
    if (course == COURSE_LINE) {
        const FloatVec3 o = Metres(origin);
        const FloatVec3 d = Sub(at, o);
        const float along = Dot(d, direction) + lookAhead;
        return Add(o, Scale(direction, along));
    }
    if (course == COURSE_CIRCLE) {
        const FloatVec3 o = Metres(origin);
        const float angle = dmath::Atan2(at.y - o.y, at.x - o.x) + lookAhead / radius;
        return {o.x + radius * dmath::Cos(angle), o.y + radius * dmath::Sin(angle), at.z};
    }
    // The path: the node the car is at, then along the centre line.
    const int32_t count = path ? path->loopNodeCount : 0;
    if (count < 2) return at;
    if (node < 0) {
        float best = 1e30f;
        for (int32_t i = 0; i < count; ++i) {
            const FloatVec3 d = Sub(Metres(path->nodes[static_cast<size_t>(i)].position), at);
            const float squared = d.x * d.x + d.y * d.y;
            if (squared < best) {
                best = squared;
                node = i;
            }
        }
    }
    // Move on while the car is past the next node.
    for (int32_t guard = 0; guard < count; ++guard) {
        const PathNode& next = path->nodes[static_cast<size_t>((node + 1) % count)];
        const FloatVec3 d = Sub(at, Metres(next.position));
        if (d.x * next.direction.x + d.y * next.direction.y < 0) break;
        node = (node + 1) % count;
    }
    float left = lookAhead;
    int32_t i = node;
    FloatVec3 point = at;
    for (int32_t guard = 0; guard < count; ++guard) {
        const FloatVec3 a = PathPoint(i);
        const FloatVec3 b = PathPoint((i + 1) % count);
        const FloatVec3 from = guard == 0 ? at : a;
        const FloatVec3 span = Sub(b, from);
        const float length = std::sqrt(span.x * span.x + span.y * span.y);
        if (length >= left) {
            point = Add(from, Scale(span, left / std::max(length, 0.001f)));
            break;
        }
        left -= length;
        point = b;
        i = (i + 1) % count;
    }
    return point;
}

FloatVec3 TestDriver::PathPoint(int32_t index) const {
    const PathNode& n = path->nodes[static_cast<size_t>(index)];
    const FloatVec3 centre = Metres(n.position);
    if (!racingLine && sideOffset == 0) return centre;
    const float lateral = (racingLine ? n.rubber[1].lateral : 0) + sideOffset;
    return {centre.x + n.direction.y * lateral, centre.y - n.direction.x * lateral, centre.z};
}

float TestDriver::PathSpeed() const {
    const int32_t count = path ? path->loopNodeCount : 0;
    if (count < 3 || node < 0) return targetSpeed;
    // The tightest turn over the nodes ahead within the braking reach.
    float speed = targetSpeed;
    float distance = 0;
    for (int32_t k = 0; k < count && distance < 150; ++k) {
        const PathNode& a = path->nodes[static_cast<size_t>((node + k) % count)];
        const PathNode& b = path->nodes[static_cast<size_t>((node + k + 1) % count)];
        const FloatVec3 span = Sub(Metres(b.position), Metres(a.position));
        const float length = std::sqrt(span.x * span.x + span.y * span.y);
        const float cross = a.direction.x * b.direction.y - a.direction.y * b.direction.x;
        const float dot = a.direction.x * b.direction.x + a.direction.y * b.direction.y;
        const float turn = std::fabs(dmath::Atan2(cross, dot));
        if (turn > 1e-4f && length > 0.01f) {
            const float r = length / turn;
            const float corner = std::sqrt(pathGrip * 9.81f * r);
            // What the car can still reach before the corner at 0.6 g of braking.
            speed = std::min(speed, std::sqrt(corner * corner + 2 * 0.6f * 9.81f * distance));
        }
        distance += length;
    }
    return std::max(speed, 5.0f);
}

void TestDriver::Step() {
    if (!car) return;
    CarObject& c = *car;
    if (c.gear != 1) c.controls[CTRL_GEAR] = 255;
    const FloatVec3 at = Metres(c.position);
    // Farther ahead the faster: a steady aim at speed.
    const float given = lookAhead;
    if (course != COURSE_CIRCLE) lookAhead = std::max(given, c.speed * kLookAheadTime);
    const FloatVec3 target = Target(at);
    lookAhead = given;
    // Pure pursuit on the rear axle.
    const FloatVec3 right{c.orientation.m[0][0], c.orientation.m[1][0], c.orientation.m[2][0]};
    const FloatVec3 forward{c.orientation.m[0][1], c.orientation.m[1][1], c.orientation.m[2][1]};
    const FloatVec3 d = Sub(target, at);
    const float x = Dot(d, right);
    const float y = Dot(d, forward);
    const float distance2 = std::max(x * x + y * y, 1.0f);
    const float curvature = -2 * x / distance2; // positive: turn left
    const float lock = (c.setup ? c.setup->maxLock : 20) * (kPi / 180);
    const float angle = std::clamp(dmath::Atan(c.wheelbase * curvature), -lock, lock);
    const float channel = 32768 - angle / lock * 32767;
    c.controls[CTRL_STEER] = static_cast<uint16_t>(std::clamp(std::lrint(channel), 1L, 65535L));

    wantedSpeed = std::min(course == COURSE_PATH ? PathSpeed() : targetSpeed, speedCap);
    if (keepGap && g_raceState != nullptr) wantedSpeed = std::min(wantedSpeed, GapSpeed(*g_raceState, c));
    float throttle = 0, brake = 0;
    // Proportional and, near the speed, integral: the throttle that holds a speed.
    const float error = wantedSpeed - c.speed;
    if (std::fabs(error) < 3)
        speedIntegral = std::clamp(speedIntegral + error * 0.01f, -5.0f, 5.0f);
    else
        speedIntegral = 0;
    const float demand = error * 0.5f + speedIntegral * 0.3f;
    if (brakeOnly) {
        brake = 1;
    } else if (demand > 0) {
        throttle = std::clamp(demand, 0.0f, throttleLimit);
        // A gear waiting to engage: the driver lifts, as the gearbox needs the drive off.
        if (c.targetGear > c.gear && c.gear > 1) throttle = 0;
        if (limitWheelspin) {
            // Turning faster than the aim asks is the tail sliding out: lift as for wheelspin.
            const bool sliding = std::fabs(c.GetYawRate() - c.speed * curvature) > kSlideYawRate;
            throttleShare = DrivenWheelsSpin(c) || sliding
                                ? std::max(kLeastThrottleShare, throttleShare * kSpinEase)
                                : std::min(1.0f, throttleShare + kGripRecovery);
            throttle *= throttleShare;
        }
    } else {
        brake = std::clamp(-demand * 0.3f, 0.0f, 1.0f);
    }
    c.controls[CTRL_THROTTLE] = static_cast<uint16_t>(std::lrint(throttle * 65535));
    c.controls[CTRL_BRAKE] = static_cast<uint16_t>(std::lrint(brake * 65535));
}

void TestRaceDriver::ResetForStart(RaceState&, int32_t, CarObject&, int32_t startKind) {
    if (startKind != 0) return; // from the pits it drives on as it was
    driver.node = -1;
    driver.speedIntegral = 0;
    standingSteps = 0;
    shiftWait = 0;
}

void TestRaceDriver::Step(RaceState& race, int32_t, CarObject& car, bool) {
    driver.car = &car;
    driver.course = TestDriver::COURSE_PATH;
    if (driver.path == nullptr && g_world != nullptr)
        driver.path = g_world->pathInfoPath ? g_world->pathInfoPath : g_world->configPath;
    const int32_t count = driver.path ? driver.path->loopNodeCount : 0;
    // The car step's own place on the path holds after a reset moved the car.
    if (car.pathNode >= 0 && car.pathNode < count) driver.node = car.pathNode;

    const bool green = g_world != nullptr ? g_world->startLightPhase == kStartLightGreen
                                          : race.step >= race.startLightSeconds * 100;
    // Without a driving path there is no line to race on: the car stands on
    // the grid (it drove straight ahead till a fence stopped it, or a car).
    if (!green || (g_world != nullptr && count == 0)) {
        car.controls[CTRL_STEER] = 0x8000;
        car.controls[CTRL_THROTTLE] = 0;
        car.controls[CTRL_BRAKE] = 65535;
        car.controls[CTRL_GEAR] = 2; // first, the clutch held by the slot's automatic clutch
        return;
    }
    standingSteps = car.speed < kStandingSpeed ? standingSteps + 1 : 0;
    if (standingSteps >= kStandingResetSteps) {
        // Stopped on the brakes until the reset is taken (it needs a car below 2 m/s).
        car.controls[CTRL_STEER] = 0x8000;
        car.controls[CTRL_THROTTLE] = 0;
        car.controls[CTRL_BRAKE] = 65535;
        // Given up after a second: it drives on and asks again 5 s later.
        if (car.RequestReset(false) != 0 || standingSteps >= kStandingResetSteps + kResetWaitSteps)
            standingSteps = 0;
        return;
    }

    const bool finished = car.race.finished != 0;
    driver.targetSpeed = kRaceTopSpeed;
    driver.pathGrip = kRaceGrip;
    driver.racingLine = !finished;
    driver.sideOffset = 0;
    if (finished && driver.node >= 0 && driver.node < count)
        driver.sideOffset = std::max(
            driver.path->nodes[static_cast<size_t>(driver.node)].rightRoadLimit - kFinishedEdgeMargin, 0.0f);
    driver.speedCap = finished ? kFinishedSpeed : GapSpeed(race, car);
    driver.Step();
    WriteGear(car);
}

// The automatic gears' decision, asked for on the gear channel.
void TestRaceDriver::WriteGear(CarObject& car) {
    car.controls[CTRL_GEAR] = 255;
    if (car.gear <= 1) { // reverse or neutral: first
        car.controls[CTRL_GEAR] = 2;
        return;
    }
    if (shiftWait > 0) {
        --shiftWait;
        return;
    }
    const int32_t answer =
        car.DecideAutoShift(std::max(car.EngineSpeedFromRoadSpeed(), car.engine.engineSpeed));
    if (answer == 1) {
        car.controls[CTRL_GEAR] = static_cast<uint16_t>(car.gear - 1);
        shiftWait = kShiftDownWait;
    } else if (answer == 2) {
        car.controls[CTRL_GEAR] = static_cast<uint16_t>(car.gear + 1);
        shiftWait = kShiftUpWait;
    }
}

std::unique_ptr<SlotDriver> MakeTestRaceDriver(const RaceState&, int32_t) {
    return std::make_unique<TestRaceDriver>();
}

} // namespace qv::datagen
