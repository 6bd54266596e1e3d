// The AI driver in the pit lane: onto its pit-lane line at the pit entry
// node, along it, into its box (turn in, align, brake), waiting for the work
// or the stop-go, out again, and at the end of a run into its garage.
#include "race/ai/ai_driver.h"

#include "core/det_math.h"
#include "race/ai/ai_geometry.h"
#include "race/car_race_fields.h"
#include "race/game_session.h"
#include "race/race_state.h"
#include "vehicle/body_maths.h"
#include "vehicle/car_object.h"
#include "world/placed_object.h"
#include "world/start_grid_object.h"
#include "world/world.h"

#include <algorithm>
#include <cmath>

namespace qv {

using ai::Between;
using ai::Column;
using ai::Cross2;
using ai::RotateZ;
using ai::SafeAsin;

namespace {

constexpr float kPitDeceleration = 6.936651f; // 9.81 × 0.7071, m/s²
constexpr float kPitCrawl = 3;                // m/s: the speed into a box or garage
constexpr float kPitMoving = 1;               // m/s
constexpr float kBoxMargin = 1.5f;            // m
constexpr float kGridAlignment = 0.7071f;     // cosine of 45°
constexpr float kCloseToLine = 0.1f;          // m
constexpr int32_t kStopGoStanding = 1000;     // hundredths a stop-go stands
constexpr int32_t kMissedBoxSteps = 100;      // at rest out of the box's reach
constexpr float kBoxReachSquared = 6.25f;     // m²: where a car standing starts its stop
constexpr float kNextBoxReach = 30;           // m ahead: the farthest box a car that missed its own tries
constexpr float kBoxRowWidth = 2;             // m across the lane: boxes of one row
constexpr float kPedalChangeSeconds = 0.2f;   // full throttle off and the brake on, at the pedals' rate
constexpr float kGarageTurnRadiusShare = 4;   // of the tightest turning circle, at a crawl
constexpr float kGarageReach = 2;             // m beside the garage's line a car may stop

// The length of an S-bend of two arcs of radius r that moves a car `offset`
// metres sideways (the whole width of the circle's reach beyond 2r).
float SBendLength(float offset, float r) {
    const float o = std::min(offset, 2 * r);
    return std::sqrt(std::max(o * (4 * r - o), 0.0f));
}

// The right-hand perpendicular of a horizontal direction.
FloatVec3 RightOf(const FloatVec3& d) {
    return {d.y, -d.x, 0};
}

// How far past the line through `point` across `direction` p lies.
float PastLine(const FixedVec3& p, const FixedVec3& point, const FloatVec3& direction) {
    return Dot(Between(p, point), direction);
}

FixedVec3 Moved(const FixedVec3& p, const FloatVec3& metres) {
    return {WrapAdd(p.x, static_cast<int32_t>(std::lround(metres.x * 65536))),
            WrapAdd(p.y, static_cast<int32_t>(std::lround(metres.y * 65536))), p.z};
}

// The pit-lane state or, outside the lane's area, a pit line running along the start grid.
bool InPitArea(const CarObject& car, const FloatVec3& lineDirection) {
    if (car.race.pitLaneState != PIT_LANE_OUTSIDE) return true;
    if (g_world == nullptr || g_world->startGrid == nullptr) return false;
    FixedVec3 position;
    float heading = 0;
    g_world->startGrid->GetPlacement(position, heading);
    return -dmath::Sin(heading) * lineDirection.x + dmath::Cos(heading) * lineDirection.y >= kGridAlignment;
}

} // namespace

void AiDriver::EnterPitLaneLine() {
    inPitLane = 1;
    pitLinePoint = 0;
    float wear = 1;
    AssessWear(wear);
    pitKnowledge.PlanTargetSpeeds(AI_PLAN_LIVE, wear * 0.8f * SkillFactor(), pitExitNode, false,
                                  &knowledge.points);
    if (pitPlan != AI_PIT_STOP_GO && pitPlan != AI_PIT_STOP) return;
    manoeuvreState = 1;
    // The box of the car's race place, else of its slot.
    int32_t place = slot;
    if (g_raceState != nullptr)
        for (int32_t i = 0; i < g_raceState->orderLength; ++i)
            if (g_raceState->raceOrder[static_cast<size_t>(i)] == slot) place = i;
    const int32_t boxes = g_world != nullptr ? g_world->pitBoxCount : 0;
    pitBoxIndex = boxes > 0 ? static_cast<uint8_t>(std::max(place, 0) % boxes) : 0;
}

bool AiDriver::FollowPitLine(const FixedVec3& predicted, AiLinePoint& reference) {
    const int32_t count = pitKnowledge.NodeCount();
    const auto past = [&](int32_t j) {
        const AiLinePoint& point = pitKnowledge.points[static_cast<size_t>(j)];
        return PastLine(predicted, point.position, point.direction);
    };
    while (pitLinePoint < count && past(pitLinePoint) > 0) ++pitLinePoint;
    if (pitLinePoint >= count) {
        // Out of the lane: the racing line again.
        if (pitPlan != AI_PIT_GARAGE) pitPlan = AI_PIT_NONE;
        inPitLane = 0;
        pitLinePoint = 0;
        targetOffset = currentOffset = 0;
        return false;
    }
    const int32_t j = pitLinePoint;
    const AiLinePoint& point = pitKnowledge.points[static_cast<size_t>(j)];
    if (j == 0) {
        reference = point;
        return true;
    }
    const float before = past(j - 1), after = past(j);
    const float u = before - after > 0.001f ? std::clamp(before / (before - after), 0.0f, 1.0f) : 0.0f;
    reference = AiLinePoint::Interpolate(pitKnowledge.points[static_cast<size_t>(j - 1)], point, u, true);
    return true;
}

void AiDriver::SteerInPitArea(float& lateralError, const FixedVec3& predicted, const AiLinePoint& reference) {
    const float acrossLine = Cross2(Between(predicted, reference.position), reference.direction);
    lineDirection = reference.direction;
    if (InPitArea(*car, reference.direction)) {
        if (pitPlan == AI_PIT_GARAGE && SteerToGarage(lateralError, reference)) return;
        if ((pitPlan == AI_PIT_STOP_GO || pitPlan == AI_PIT_STOP) &&
            SteerToPitBox(lateralError, predicted, reference))
            return;
    }
    SteerBackToPitLine(lateralError, acrossLine, reference);
}

bool AiDriver::SteerToGarage(float& lateralError, const AiLinePoint& reference) {
    const CarObject& c = *car;
    const float speed = c.speed;
    const float braking = (speed + kPitCrawl) * (speed - kPitCrawl) / kPitDeceleration * 0.5f;
    const FloatVec3 forward = Column(c.orientation, 1);
    const float turning = std::max(1 - Dot(forward, manoeuvreDirection), 0.5f) * minimumTurnRadius;
    // The rear axle's point, how far it lies beside the garage's line and
    // how far it still has to go along it.
    const FixedVec3 rear = Moved(c.position, Scale(forward, -axle0Distance));
    const float across = Cross2(Between(rear, manoeuvrePoint), manoeuvreDirection);
    const float toGo = -PastLine(rear, manoeuvrePoint, manoeuvreDirection) - axle0Distance;
    bool lined;
    float stopReach;
    float stopAt = 0; // the distance still to go at which the car stops
    if (std::fabs(Dot(manoeuvreDirection, reference.direction)) < kGridAlignment) {
        // A garage across the pit line: brake toward its line, turn in
        // within the turning allowance.
        if (std::fabs(across) >= braking + turning) return false;
        lined = std::fabs(across) < turning;
        stopReach = turning;
    } else {
        // A garage along the pit line (a box beside the lane) lies off it by
        // more than the turning allowance: brake to a crawl before it and
        // swing across onto its line on an S-bend of the crawl's turning
        // circle. The brakes are planned at a third of the box's rate: a car
        // that brakes less than its figures say still crawls before the bend.
        const float bend = SBendLength(std::fabs(across), kGarageTurnRadiusShare * minimumTurnRadius);
        if (toGo >= 3 * braking + bend || toGo < -axle0Distance) return false;
        lined = toGo <= bend;
        stopReach = kGarageReach;
        // Stopping takes its distance even at a crawl: the brakes go on before the point.
        stopAt = speed * speed / (2 * kPitDeceleration);
    }
    if (lined) {
        lateralError = across;
        if (toGo < stopAt && std::fabs(across) < stopReach) SetMode(AI_MODE_STOPPED);
    }
    PitSpeedControl();
    if (!lined) return false;
    lineDirection = manoeuvreDirection;
    return true;
}

bool AiDriver::SteerToPitBox(float& lateralError, const FixedVec3& predicted, const AiLinePoint& reference) {
    if (g_world == nullptr || pitBoxIndex >= g_world->pitBoxCount) return false;
    const CarObject& c = *car;
    const PlacedObject& boxObject = *g_world->pitBoxes[pitBoxIndex];
    const FixedVec3 box{boxObject.x, boxObject.y, 0};
    const FloatVec3 dir = reference.direction;
    const FloatVec3 fromBox = Between(predicted, box);
    // Twice the turning reach at the pit speed limit; a 1 km/h limit leaves none.
    const float reach = pitSpeedLimit * pitSpeedLimit / kPitDeceleration;
    if (!(reach > 0)) {
        pitPlan = AI_PIT_DRIVE_THROUGH;
        return false;
    }
    const float toBox = Length(fromBox) - kBoxMargin;
    const float speed = c.speed;
    // Down to a crawl at the box, counting the road covered while the pedals
    // change over: with the throttle still open the brake cannot rise.
    const float braking =
        (speed + kPitCrawl) * (speed - kPitCrawl) / kPitDeceleration * 0.5f + speed * kPedalChangeSeconds;
    const auto brakeHard = [&] {
        throttleTarget = 0;
        brakeTarget =
            knowledge.brakeCapacity > 0 ? std::min(kPitDeceleration / knowledge.brakeCapacity, 1.0f) : 1.0f;
    };
    // Past the line through the manoeuvre point across its direction, with the margin.
    const auto reached = [&] {
        return PastLine(predicted, manoeuvrePoint, manoeuvreDirection) + kBoxMargin > 0;
    };
    const auto errorFromPoint = [&] {
        return Cross2(Between(predicted, manoeuvrePoint), manoeuvreDirection);
    };
    // A stop counts in reach of any box: a car held standing in a queue
    // beside another car's box has its stop there. That is the stop: it waits
    // for the work where it stands, and once the stop is over it leaves. Left
    // to drive on to its own box, it stood there for good braking, its work
    // long done, and the cars behind it queued until their engines stalled.
    if (manoeuvreState >= 1 && manoeuvreState <= 4) {
        if (c.standstill && c.race.pitWorkIndex != 0)
            manoeuvreState = WaitingInBox() ? 5 : 6;
        else if (c.race.pitLaneState == PIT_LANE_STOP_DONE)
            manoeuvreState = 6;
    }
    bool directed = false;
    switch (manoeuvreState) {
    case 1: {
        if (toBox >= 2 * reach) return false;
        const float g = std::fabs(Cross2(fromBox, dir) / 2);
        const float h = g * 2 * reach - g * g;
        if (h < 0) {
            pitPlan = AI_PIT_DRIVE_THROUGH;
            return false;
        }
        if (2 * std::sqrt(h) <= std::fabs(Dot(fromBox, dir))) break; // not yet in reach
        manoeuvrePoint = {static_cast<int32_t>((int64_t{box.x} + predicted.x) / 2),
                          static_cast<int32_t>((int64_t{box.y} + predicted.y) / 2), 0};
        const float angle = std::copysign(SafeAsin(std::sqrt(h) / reach), Cross2(fromBox, dir));
        manoeuvreDirection = RotateZ(dir, angle);
        manoeuvreState = 2;
        lateralError = errorFromPoint();
        directed = true;
        break;
    }
    case 2: {
        const FixedVec3 turnPoint = manoeuvrePoint;
        if (reached()) {
            manoeuvrePoint = box;
            manoeuvreDirection = dir;
            manoeuvreState = 3;
        }
        lateralError = Cross2(Between(predicted, turnPoint), manoeuvreDirection);
        directed = true;
        break;
    }
    case 3:
        if (reached()) manoeuvreState = 4;
        lateralError = errorFromPoint();
        directed = true;
        break;
    case 4:
        brakeHard();
        // Come to rest out of the box's reach (pushed past it by a car
        // behind, or short of it beside the lane), the car makes its stop at
        // the next box along the lane: given up, it drove out, and a lapped
        // car had no later lap to stop on. With no box ahead the stop is
        // given up and planned again at a later lap.
        if (c.standstill && c.race.standingSteps > kMissedBoxSteps &&
            LengthSquared(Between(c.position, box)) > kBoxReachSquared) {
            const int32_t next = NextBoxAlong(c.position, box, dir);
            if (next < 0) {
                manoeuvreState = 6;
            } else {
                pitBoxIndex = static_cast<uint8_t>(next);
                const PlacedObject& nextBox = *g_world->pitBoxes[static_cast<size_t>(next)];
                manoeuvrePoint = {nextBox.x, nextBox.y, 0};
                manoeuvreDirection = dir;
                manoeuvreState = 3;
            }
        }
        lateralError = errorFromPoint();
        lineDirection = manoeuvreDirection;
        return true;
    case 5:
        brakeHard();
        if (!WaitingInBox()) manoeuvreState = 6;
        return false;
    case 6: {
        float wear = 1;
        AssessWear(wear);
        pitKnowledge.PlanTargetSpeeds(AI_PLAN_LIVE, wear * SkillFactor() * 0.8f, pitExitNode, false,
                                      &knowledge.points);
        const float acrossLine = Cross2(Between(predicted, reference.position), dir);
        const float g = std::fabs(acrossLine) / 2;
        const float h = g * 2 * reach - g * g;
        if (h < 0) {
            pitPlan = AI_PIT_DRIVE_THROUGH;
            return false;
        }
        const FloatVec3 ahead = Scale(dir, std::sqrt(h));
        const FloatVec3 back = Scale(RightOf(dir), -acrossLine / 2);
        manoeuvrePoint = Moved(Moved(predicted, ahead), back);
        manoeuvrePoint.z = 0;
        manoeuvreDirection = RotateZ(dir, std::copysign(SafeAsin(std::sqrt(h) / reach), acrossLine));
        manoeuvreState = 7;
        lateralError = acrossLine / 2;
        lineDirection = manoeuvreDirection;
        return true;
    }
    case 7:
        if (!reached()) {
            lateralError = errorFromPoint();
            lineDirection = manoeuvreDirection;
            return true;
        }
        pitPlan = AI_PIT_DRIVE_THROUGH;
        return false;
    default:
        return false;
    }
    if (toBox < braking) PitSpeedControl();
    if (!directed) return false;
    lineDirection = manoeuvreDirection;
    return true;
}

int32_t AiDriver::NextBoxAlong(const FixedVec3& position, const FixedVec3& missed, const FloatVec3& lane) const {
    int32_t found = -1;
    float nearest = kNextBoxReach;
    for (int32_t i = 0; i < g_world->pitBoxCount; ++i) {
        const PlacedObject& other = *g_world->pitBoxes[static_cast<size_t>(i)];
        const FixedVec3 at{other.x, other.y, 0};
        const float ahead = Dot(Between(at, position), lane);
        // In the same row as the missed box, and far enough ahead to brake for.
        if (std::fabs(Cross2(Between(at, missed), lane)) > kBoxRowWidth || ahead < kBoxMargin + kBoxMargin) continue;
        if (ahead < nearest) {
            nearest = ahead;
            found = i;
        }
    }
    return found;
}

bool AiDriver::WaitingInBox() const {
    const CarRaceFields& race = car->race;
    if (race.pitWorkIndex == 0) return false;
    if (pitPlan == AI_PIT_STOP_GO) return RaceStepCount() - race.firstStopStep <= kStopGoStanding;
    return race.pitLaneState != PIT_LANE_STOP_DONE;
}

bool AiDriver::WaitingInPits() const {
    // speedCap holds the last step's cap until the driving law sets it again.
    return WaitingInBox() || (inPitLane && speedCap < kPitMoving);
}

void AiDriver::PitSpeedControl() {
    const float speed = car->speed;
    if (speed > kPitCrawl) {
        throttleTarget = 0;
        brakeTarget =
            knowledge.brakeCapacity > 0 ? std::min(kPitDeceleration / knowledge.brakeCapacity, 1.0f) : 1.0f;
    } else if (speed > kPitMoving) {
        brakeTarget = 0;
        throttleTarget *= std::max(kPitCrawl - speed, 0.0f);
    }
}

void AiDriver::SteerBackToPitLine(float& lateralError, float acrossLine, const AiLinePoint& reference) {
    const float distance = std::fabs(acrossLine);
    const float speed = car->speed;
    const float crawl = std::max(kPitCrawl - speed, 0.0f);
    if (distance >= minimumTurnRadius) {
        // Far off: straight back across the line.
        const FloatVec3 right = RightOf(reference.direction);
        lineDirection = acrossLine <= 0 ? right : Scale(right, -1);
        lateralError = 0;
        if (speed > kPitMoving) throttleTarget *= crawl;
        return;
    }
    lineDirection = reference.direction;
    lateralError = acrossLine;
    if (speed > kPitMoving && distance > kCloseToLine)
        throttleTarget += (throttleTarget * crawl - throttleTarget) * (distance - kCloseToLine) /
                          (minimumTurnRadius - kCloseToLine);
}

} // namespace qv
