// The driving law of the race, in-lap and pull-over modes: the traffic
// around the car and the lateral offset it chooses, the predicted position
// and its reference point on the racing line, then throttle or brake,
// steering and gears.
#include "race/ai/ai_driver.h"

#include "core/det_math.h"
#include "core/math_constants.h"
#include "race/ai/ai_geometry.h"
#include "race/car_race_fields.h"
#include "race/game_session.h"
#include "race/race_state.h"
#include "vehicle/body_maths.h"
#include "vehicle/car_ai_figures.h"
#include "vehicle/car_object.h"
#include "world/drive_path.h"
#include "world/world.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace qv {

using ai::Between;
using ai::Column;
using ai::Cross2;
using ai::RotateZ;
using ai::SafeAsin;
using ai::Wrap;

namespace {

constexpr int32_t kEveryFewStepsMask = 127; // every 128th race step
constexpr float kClearanceFactor = 1.4f;    // on the two half widths
constexpr float kRoadMargin = 0.9f;         // m kept from a road limit when passing
constexpr int32_t kFarCheckSteps = 100;
constexpr int32_t kNearCheckSteps = 10;
constexpr float kFarDistance = 100; // m: cars farther are not looked at
constexpr float kNearDistance = 10;
constexpr int32_t kPassNodeReach = 20;
constexpr float kFollowBelow = 3;        // m/s under the car it cannot pass
constexpr float kEdgeHorizon = 2;        // s
constexpr float kFastOffsetRate = 0.08f; // m a step
constexpr float kSlowOffsetRate = 0.01f;
constexpr float kPullOverDeceleration = 3; // m/s²
constexpr float kLimitedShare = 0.667f;    // of the target speed, on an in-lap or pulling over
constexpr float kColdEngineSpeed = 5;      // m/s
constexpr float kInLapHeadway = 1;         // m/s
constexpr float kTwoWheelHeadingLimit = 0.05f;
// An in-lap queue: the car ahead within this reach, and not standing longer.
constexpr float kQueueReach = 20;            // m
constexpr int32_t kQueueStandingSteps = 300; // steps
// On the pit-lane line the car is down to the lane's limit before it enters
// the lane's area: it brakes from where this deceleration would end there.
constexpr float kPitLaneBraking = 5;        // m/s²
constexpr float kPitLaneLead = 0.5f;        // s
constexpr float kPitLaneSpeedMargin = 0.6f; // m/s under the lane's limit
// In the pit lane nobody passes: a car ahead within the lane's width sets the
// pace, so the car behind can still stop this far short of it braking at half
// the pit manoeuvre's rate.
constexpr float kPitFollowGap = 6;        // m between reference points
constexpr float kPitFollowReach = 60;     // m ahead
constexpr float kPitFollowWidth = 2.5f;   // m either side of the own heading
constexpr float kPitFollowBraking = 3.5f; // m/s²
constexpr float kPitPathMargin = 0.5f;    // m beside the two cars' half widths

// The share of the car's weight on axle 0 (the rear).
float Axle0WeightShare(const CarObject& car) {
    return car.wheelbase > 0 ? (car.frontAxleY - car.centreOfMass.y) / car.wheelbase : 0.5f;
}

float SteeringLock(const CarObject& car) {
    return (car.setup != nullptr ? car.setup->maxLock : 0) * kPi / 180;
}

// The slip past which a wheel at speed skids: twice its peak slip running
// along the line, less as the car runs across it.
float SkidThreshold(const CarWheel& wheel, const FloatVec3& heading, const FloatVec3& lineDirection) {
    const float peak = WheelPeakSlip(wheel);
    const float x = peak > 0 ? Cross2(heading, lineDirection) / peak : 0;
    return 2 / (x * x + 1) * peak;
}

// Every grounded front wheel skids and one of them spins past its threshold:
// the fronts are locked and do not steer. The car has no anti-lock brakes.
bool FrontWheelsLocked(const CarObject& car, const FloatVec3& heading, const FloatVec3& lineDirection) {
    bool grounded = false, spinning = false;
    for (const CarWheel& wheel : car.wheels) {
        if (!wheel.inContact || wheel.axleIndex == 0) continue;
        if (WheelCurrentSlip(wheel) < SkidThreshold(wheel, heading, lineDirection)) return false;
        grounded = true;
        if (WheelSpinValue(wheel) > 0) spinning = true;
    }
    return grounded && spinning;
}

} // namespace

// --- Clear tests --------------------------------------------------------------------------

// Walks the nodes after `node` while a car `offset` metres right of the
// racing line keeps clear of both road limits, until `horizon` seconds at
// `speed` are covered. A walk round the whole run ends clear.
static bool OffsetStaysOnRoad(const DrivePath& path, const AiKnowledge& line, int32_t node, float offset,
                              float halfWidth, float speed, float horizon) {
    const int32_t n = line.NodeCount();
    if (n == 0 || path.loopNodeCount != n) return true;
    const float pace = std::max(speed, 0.001f);
    float seconds = 0;
    int32_t previous = Wrap(node, n);
    for (int32_t i = 1; i <= n; ++i) {
        const int32_t k = Wrap(node + i, n);
        const PathNode& p = path.nodes[static_cast<size_t>(k)];
        const float lineOffset = line.points[static_cast<size_t>(k)].offset;
        if (p.leftRoadLimit > offset - halfWidth - kRoadMargin + lineOffset ||
            p.rightRoadLimit < offset + halfWidth + kRoadMargin + lineOffset)
            return false;
        const FloatVec3 d = Between(p.position, path.nodes[static_cast<size_t>(previous)].position);
        seconds += std::sqrt(d.x * d.x + d.y * d.y) / pace;
        if (seconds > horizon) return true;
        previous = k;
    }
    return true;
}

int32_t AiDriver::IsPassLaneClear(int32_t node, float offset, float speed, float horizon) const {
    const DrivePath* path = g_world != nullptr ? g_world->FollowerContext().path : nullptr;
    if (path == nullptr) return 1;
    return OffsetStaysOnRoad(*path, knowledge, node, offset, car->halfWidth, speed, horizon) ? 2 : 1;
}

int32_t AiDriver::IsOffsetClear(int32_t node, float offset, float speed, float horizon) const {
    const DrivePath* path = g_world != nullptr ? g_world->FollowerContext().path : nullptr;
    if (path == nullptr) return 1;
    return OffsetStaysOnRoad(*path, knowledge, node, offset, car->halfWidth, speed, horizon) ? 3 : 1;
}

// --- Traffic ----------------------------------------------------------------------------

// Cars' places across the road are compared from the racing line, each at its
// own node: up to 20 nodes apart the line may sweep across the road, and two
// cars on it one behind the other are in the same lane.
float AiDriver::PlaceFromLine(const CarObject& c) const {
    const bool known = c.pathNode >= 0 && c.pathNode < knowledge.NodeCount();
    const float line = known ? knowledge.points[static_cast<size_t>(c.pathNode)].offset : 0.0f;
    return c.race.lateralOffset - line;
}

float AiDriver::PassClearance(const CarObject& other) const {
    return (car->halfWidth + other.halfWidth) * kClearanceFactor;
}

bool AiDriver::QueuedBehindCar() const {
    const int32_t n = knowledge.NodeCount();
    if (g_raceState == nullptr || n == 0 || car->pathNode < 0 || car->pathNode >= n) return false;
    const FloatVec3& along = knowledge.points[static_cast<size_t>(car->pathNode)].direction;
    const float ownPlace = PlaceFromLine(*car);
    const RaceState& race = *g_raceState;
    for (int32_t i = 0; i < race.playerCount; ++i) {
        const CarObject* other = race.players[static_cast<size_t>(i)].car;
        // One that has stood a while is a wreck or a parked car to go round, not a queue.
        if (other == nullptr || other == car || other->pathNode < 0 ||
            other->race.standingSteps > kQueueStandingSteps)
            continue;
        const int32_t delta = Wrap(other->pathNode - car->pathNode + n / 2, n) - n / 2;
        if (delta < 0 || delta >= kPassNodeReach) continue;
        const FloatVec3 toOther = Between(other->position, car->position);
        if (Dot(toOther, along) <= 0 || Length(toOther) >= kQueueReach) continue;
        if (std::fabs(PlaceFromLine(*other) - ownPlace) <= PassClearance(*other)) return true;
    }
    return false;
}

void AiDriver::CheckOvertake(int32_t otherSlot, const CarObject& other) {
    AiTrafficEntry& entry = traffic[static_cast<size_t>(otherSlot)];
    const int32_t n = knowledge.NodeCount();
    // Both cars' own places on the path (the driver's node runs ahead of its car).
    const int32_t own = car->pathNode >= 0 && car->pathNode < n ? car->pathNode : Node();
    int32_t delta = other.pathNode - own;
    if (n > 0) delta = Wrap(delta + n / 2, n) - n / 2;
    if (delta < 0 || Dot(car->velocity, toExamined) <= 0 || delta >= kPassNodeReach) {
        entry.pass = 0;
        entry.checkCountdown = kFarCheckSteps;
        return;
    }
    const float ownSpeed = car->speed, otherSpeed = other.speed;
    const float distance = examinedDistance;
    if (ownSpeed <= otherSpeed + 0.001f) {
        entry.pass = 0;
        if (distance < kNearDistance) {
            speedCap = std::min(speedCap, otherSpeed - kFollowBelow);
            entry.checkCountdown = 0;
        } else {
            entry.checkCountdown = kNearCheckSteps;
        }
        return;
    }
    float closing = ownSpeed - otherSpeed;
    const float clearance = PassClearance(other);
    const float ownLateral = PlaceFromLine(*car), otherLateral = PlaceFromLine(other);
    // Apart: clear of the lane the car holds and of the road it crosses to its target offset.
    const float nearest =
        std::clamp(otherLateral, std::min(ownLateral, targetOffset), std::max(ownLateral, targetOffset));
    if (std::fabs(otherLateral - nearest) > clearance) {
        entry.checkCountdown = kNearCheckSteps;
        return;
    }
    if (distance >= kNearDistance) {
        // Not yet: the gap closes later than the car could still match the other's speed.
        const float deceleration = 0.6f * kGravity + ownSpeed * ownSpeed * knowledge.downforce1;
        float toMatch = closing / deceleration;
        const float changed = closing - CarDecelerationValue(other) * kGravity * toMatch;
        if (std::fabs(changed) > 0.001f) {
            toMatch = changed / deceleration;
            closing = changed;
        }
        const float toReach = (distance - kNearDistance) / closing;
        if (toMatch < toReach) {
            entry.checkCountdown = kNearCheckSteps;
            return;
        }
    }
    // Only a racing car moves out to a pass offset: on an in-lap or pulling
    // over the offset stays where it is, so a pass would run into the other.
    if (mode != AI_MODE_RACE) {
        entry.pass = 0;
        avoiding = 1;
        speedCap = std::min(speedCap, otherSpeed - kFollowBelow);
        entry.checkCountdown = 0;
        return;
    }
    const float horizon = std::max(std::min(distance / (ownSpeed - otherSpeed), 12.0f), 2.0f);
    // The side the car is on first: right of the other when the other is at or left of it.
    const float firstSide = otherLateral <= ownLateral ? 1.0f : -1.0f;
    for (const float side : {firstSide, -firstSide}) {
        const float offset = otherLateral + side * clearance;
        if (IsPassLaneClear(own, offset, ownSpeed, horizon) == 2) {
            entry.pass = 1;
            entry.passOffset = offset;
            entry.checkCountdown = 0;
            return;
        }
    }
    entry.pass = 0;
    avoiding = 1;
    speedCap = std::min(speedCap, otherSpeed - kFollowBelow);
    entry.checkCountdown = 0;
}

bool AiDriver::RaceOverForAll() const {
    if (g_raceState == nullptr) return true;
    const RaceState& race = *g_raceState;
    for (int32_t i = 0; i < race.playerCount; ++i) {
        const CarObject* other = race.players[static_cast<size_t>(i)].car;
        if (other != nullptr && other->race.finished == 0) return false;
    }
    return true;
}

void AiDriver::FollowInPitLane() {
    if (g_raceState == nullptr) return;
    const FloatVec3 forward = Column(car->orientation, 1);
    const float length = std::sqrt(forward.x * forward.x + forward.y * forward.y);
    if (!(length > 0)) return;
    const FloatVec3 heading{forward.x / length, forward.y / length, 0};
    // Leaving its box the car starts along the row of boxes, and a car at
    // work in the next box stands in its way until it has turned out (it
    // drove into that car with its throttle open and burnt its clutch out);
    // it counts while its body lies across the car's path.
    const bool leavingBox = (pitPlan == AI_PIT_STOP || pitPlan == AI_PIT_STOP_GO) && manoeuvreState >= 6;
    // Turning in towards its box the car's nose points across the lane, at
    // the car queued beside or just behind it, which waits for it in turn:
    // the two stood for good and every car behind them stalled. Until it
    // leaves its box, a car ahead is one ahead along the lane.
    FloatVec3 along = heading;
    if (!leavingBox && inPitLane && pitLinePoint < pitKnowledge.NodeCount())
        along = pitKnowledge.points[static_cast<size_t>(pitLinePoint)].direction;
    const RaceState& race = *g_raceState;
    for (int32_t i = 0; i < race.playerCount; ++i) {
        const CarObject* other = race.players[static_cast<size_t>(i)].car;
        // A car standing in its box is beside the lane, not on it: at work,
        // or parked there for good after the race.
        const bool atWork = other != nullptr && other->race.pitWorkIndex != 0;
        if (other == nullptr || other == car || (atWork && !leavingBox) ||
            (other->race.finished != 0 && other->standstill && InPitBox(other->position)))
            continue;
        const FloatVec3 toOther = Between(other->position, car->position);
        const float ahead = Dot(toOther, along);
        const float width = atWork ? car->boxMaxX + other->boxMaxX + kPitPathMargin : kPitFollowWidth;
        if (ahead <= 0 || ahead > kPitFollowReach || std::fabs(Cross2(along, toOther)) > width) continue;
        const float otherSpeed = std::max(Dot(other->velocity, along), 0.0f);
        const float room = std::max(ahead - kPitFollowGap, 0.0f);
        speedCap = std::min(speedCap, std::sqrt(otherSpeed * otherSpeed + 2 * kPitFollowBraking * room));
    }
}

void AiDriver::ScanTraffic(float speed) {
    bounds = {};
    passMerged = false;
    if (g_raceState == nullptr || car->pathNode < 0 || knowledge.NodeCount() == 0) return;
    const int32_t n = knowledge.NodeCount();
    const int32_t own = Wrap(car->pathNode, n);
    const FloatVec3 forward = Column(car->orientation, 1);
    const FloatVec3 flatForward{forward.x, forward.y, 0};
    // Box ends along the forward axis: the front positive, the rear negative.
    const float ownFront = car->boxMaxY, ownRear = car->boxMinY;
    const RaceState& race = *g_raceState;
    for (int32_t i = 0; i < race.playerCount && i < kAiTrafficSlots; ++i) {
        const CarObject* other = race.players[static_cast<size_t>(i)].car;
        if (other == nullptr || other == car) continue;
        examinedSlot = i;
        const int32_t otherNode = other->pathNode;
        if (otherNode == own || otherNode == Wrap(own - 1, n) || otherNode == Wrap(own + 1, n)) {
            const float ahead = Dot(Between(other->position, car->position), flatForward);
            const float otherFront = other->boxMaxY, otherRear = other->boxMinY;
            // The boxes overlap along the car: the other's rear short of the own front.
            if (ahead < ownFront - otherRear) {
                const float clearance = (car->boxMaxX + other->boxMaxX) * kClearanceFactor;
                // Both from the racing line at their own nodes.
                const float relative =
                    other->race.lateralOffset - knowledge.points[static_cast<size_t>(otherNode)].offset;
                const bool otherLeft =
                    relative <= car->race.lateralOffset - knowledge.points[static_cast<size_t>(own)].offset;
                const auto narrow = [&](float& lower, float& upper) {
                    if (otherLeft)
                        lower = std::max(lower, relative + clearance);
                    else
                        upper = std::min(upper, relative - clearance);
                };
                if (-ahead < otherFront) narrow(bounds.alongsideLower, bounds.alongsideUpper);
                if (-ahead < otherFront - ownRear) narrow(bounds.closeLower, bounds.closeUpper);
            }
        }
        AiTrafficEntry& entry = traffic[static_cast<size_t>(i)];
        if (--entry.checkCountdown < 1) {
            toExamined = {MetresBetween(other->position.x, car->position.x),
                          MetresBetween(other->position.y, car->position.y),
                          MetresBetween(other->position.z, car->position.z)};
            examinedDistance = Length(toExamined);
            if (examinedDistance >= kFarDistance) {
                entry.pass = 0;
                entry.checkCountdown = kFarCheckSteps;
            } else {
                CheckOvertake(i, *other);
            }
        }
    }

    if (mode == AI_MODE_RACE && !avoiding) MergePasses();
    if (mode != AI_MODE_PULL_OVER && currentOffset != 0 &&
        IsOffsetClear(own, currentOffset, speed, kEdgeHorizon) == 1) {
        edgeBlocked = 1;
        FollowCarsBeingPassed();
        bool anyPass = false;
        for (AiTrafficEntry& entry : traffic) {
            anyPass = anyPass || entry.pass;
            entry.pass = 0;
        }
        if (anyPass) avoiding = 1;
        passMerged = false;
    }
    if (!avoiding) speedCap = kAiFreeSpeedCap;
}

void AiDriver::MergePasses() {
    const RaceState& race = *g_raceState;
    // A pass keeps clear of its car on one side. Passes on one side merge to
    // the one farthest that way, which clears them all; the side is where the
    // offset lies from that car, not from the racing line: in a pack off the
    // line every offset has the same sign, and the one farthest out may lie
    // in the lane of a car that is being passed on its other side.
    float merged = 0, side = 0;
    for (int32_t i = 0; i < race.playerCount && i < kAiTrafficSlots; ++i) {
        const AiTrafficEntry& entry = traffic[static_cast<size_t>(i)];
        const CarObject* other = race.players[static_cast<size_t>(i)].car;
        if (!entry.pass || other == nullptr) continue;
        const float passSide = entry.passOffset >= PlaceFromLine(*other) ? 1.0f : -1.0f;
        if (!passMerged) {
            merged = entry.passOffset;
            side = passSide;
            passMerged = true;
        } else if (passSide != side) {
            avoiding = 1; // cars to pass on both sides: wait
        } else if ((entry.passOffset - merged) * side > 0) {
            merged = entry.passOffset;
        }
    }
    if (!avoiding) {
        if (passMerged) targetOffset = merged;
        return;
    }
    passMerged = false;
    FollowCarsBeingPassed();
}

void AiDriver::FollowCarsBeingPassed() {
    const RaceState& race = *g_raceState;
    for (int32_t i = 0; i < race.playerCount && i < kAiTrafficSlots; ++i) {
        const CarObject* other = race.players[static_cast<size_t>(i)].car;
        if (traffic[static_cast<size_t>(i)].pass && other != nullptr)
            speedCap = std::min(speedCap, other->speed - kFollowBelow);
    }
}

void AiDriver::ChooseOffset() {
    float rate = kSlowOffsetRate;
    if (edgeBlocked) {
        rate = kFastOffsetRate;
        targetOffset = bounds.alongsideLower > 0   ? bounds.alongsideLower
                       : bounds.alongsideUpper < 0 ? bounds.alongsideUpper
                                                   : 0.0f;
        if (targetOffset != 0) {
            // Brake and let the car beside go by.
            avoiding = 1;
            speedCap = 0;
        }
    } else if (passMerged) {
        rate = kFastOffsetRate;
    } else if (mode == AI_MODE_RACE) {
        targetOffset = 0;
        if (bounds.closeLower > 0) {
            targetOffset = bounds.closeLower;
            rate = kFastOffsetRate;
        } else if (bounds.closeUpper < 0) {
            targetOffset = bounds.closeUpper;
            rate = kFastOffsetRate;
        }
    }
    if (currentOffset < targetOffset)
        currentOffset = std::min(currentOffset + rate, targetOffset);
    else
        currentOffset = std::max(currentOffset - rate, targetOffset);
}

// --- The law ------------------------------------------------------------------------------

bool AiDriver::StepStaysWithItsCar(const RaceState&, const CarObject& driven) const {
    // The stuck check may ask for a reset; a car without its node, or one a
    // reset moves, is placed again and may load its knowledge; the grid's and
    // the pit start's countdowns draw from the frame's random sequence.
    return car == &driven && !driven.resetPending && !driven.resetWaiting && !resetAwaited && Node() >= 0 &&
           (mode == AI_MODE_RACE || mode == AI_MODE_IN_LAP || mode == AI_MODE_PULL_OVER) &&
           (RaceStepCount() & kEveryFewStepsMask) != 0;
}

void AiDriver::DriveLine(float dt) {
    const DrivePath* path = g_world != nullptr ? g_world->FollowerContext().path : nullptr;
    if (path == nullptr || path->loopNodeCount == 0 || !knowledge.IsLoaded()) {
        SetMode(AI_MODE_STOPPED);
        return;
    }
    CarObject& c = *car;
    // Out of the pit lane's zone the limiter goes off: a car placed in the
    // pits (practice, a join, a reset) starts with it on.
    if (c.pitLimiterSpeed != 0 && c.race.pitLaneState == PIT_LANE_OUTSIDE && c.race.speedLimitArea == nullptr)
        c.controls[CTRL_PIT_LIMITER] = 1;
    if ((RaceStepCount() & kEveryFewStepsMask) == 0) {
        // Into the pit lane's zone: the limiter on (once; pressing again would turn it off).
        if (c.race.pitLaneState == PIT_LANE_OUTSIDE && c.race.speedLimitArea != nullptr &&
            c.pitLimiterSpeed == 0)
            c.controls[CTRL_PIT_LIMITER] = 1;
        // Standing in its box for the work, or in the lane behind a car, is no
        // being stuck; once the work is done a car that cannot leave (pushed
        // against the pit wall) with the lane free is.
        if (!WaitingInPits() && !c.resetPending && CheckStuck(mode == AI_MODE_RACE && !inPitLane)) {
            if (c.pathNode >= 0 && c.pathNode < path->loopNodeCount) follower->node = c.pathNode;
            HandleStuck();
            return;
        }
    }
    if (c.targetGear < 2) {
        if (c.gearboxType == GEARBOX_MOTORBIKE)
            ShiftDown();
        else
            ShiftUp();
        return;
    }
    if (c.gear < 2) return;

    avoiding = 0;
    edgeBlocked = 0;
    speedCap = kAiFreeSpeedCap;
    const float speed = c.speed;
    bounds = {};
    passMerged = false;
    if (inPitLane)
        FollowInPitLane();
    else if ((path->flags & PATH_AI_NO_TRAFFIC_SCAN) == 0)
        ScanTraffic(speed);
    ChooseOffset();
    c.controls[CTRL_HANDBRAKE] = 0;
    throttleTarget = 0;

    // Where the car will be after the look-ahead time, and its node there.
    const int32_t n = path->loopNodeCount;
    const bool closed = path->IsClosedLoop();
    const FixedVec3 predicted{
        WrapAdd(c.position.x, static_cast<int32_t>(std::lround(c.velocity.x * lookAheadTime * 65536))),
        WrapAdd(c.position.y, static_cast<int32_t>(std::lround(c.velocity.y * lookAheadTime * 65536))),
        c.position.z};
    const auto passed = [&](int32_t k) {
        const PathNode& node = path->nodes[static_cast<size_t>(k)];
        return Dot(Between(predicted, node.position), node.direction);
    };
    int32_t node = follower->node;
    if (node < 0) return;
    const int32_t next = closed ? Wrap(node + 1, n) : node + 1;
    if (next < n && passed(next) > 0) {
        if (!closed && next == n - 1) {
            SetMode(AI_MODE_STOPPED); // the end of an open path
            return;
        }
        node = follower->node = next;
        recoveriesInPlace = 0;
        if (!inPitLane && pitPlan != AI_PIT_NONE && pitKnowledgeValid && node == pitEntryNode &&
            (pitPlan != AI_PIT_GARAGE || RaceOverForAll()))
            EnterPitLaneLine();
        const int32_t sections = knowledge.SectionCount();
        if (sections > 1) {
            const int32_t following = (section + 1) % sections;
            const PathSpline& s = knowledge.sections[static_cast<size_t>(following)];
            const int32_t span = Wrap(s.endNode - s.startNode, n);
            if (Wrap(node - s.startNode, n) < (span == 0 ? n : span)) {
                section = static_cast<uint8_t>(following);
                PlanMainSpeeds();
            }
        }
        const int32_t after = closed ? Wrap(node + 1, n) : node + 1;
        if (after < n && passed(after) > 0) return;
    } else if (passed(node) < 0) {
        if (!closed && node == 0) {
            SetMode(AI_MODE_STOPPED);
            return;
        }
        node = follower->node = Wrap(node - 1, n);
    }
    const int32_t second = Wrap(node + 1, n);

    // The reference point: the racing line where the predicted position lies between two nodes.
    const float d0 = passed(node), d1 = passed(second);
    const float u = std::fabs(d0 - d1) <= 0.001f ? 0.0f : std::clamp(d0 / (d0 - d1), 0.0f, 1.0f);
    AiLinePoint reference = AiLinePoint::Interpolate(knowledge.points[static_cast<size_t>(node)],
                                                     knowledge.points[static_cast<size_t>(second)], u, true);
    // In the pit lane its own line is the reference.
    const bool onPitLine = inPitLane && FollowPitLine(predicted, reference);

    FloatVec3 heading;
    if (speed > 0.001f) {
        heading = Scale(c.velocity, 1 / speed);
    } else {
        const FloatVec3 f = Column(c.orientation, 1);
        const float length = std::sqrt(f.x * f.x + f.y * f.y);
        heading = length > 0 ? FloatVec3{f.x / length, f.y / length, 0} : FloatVec3{0, 1, 0};
    }

    float targetSpeed = std::min(reference.targetSpeed, speedCap);
    bool limited = false;
    if (mode == AI_MODE_RACE || mode == AI_MODE_IN_LAP) {
        if (!c.engine.running) {
            SetMode(AI_MODE_PULL_OVER);
        } else if (c.race.pitLaneState != PIT_LANE_OUTSIDE) {
            limited = true;
        } else if (mode == AI_MODE_IN_LAP) {
            limited = inPitLane || g_sessionKind != SESSION_QUALIFY;
            // The limit counts while the car makes no headway: a long sector
            // at in-lap pace still reaches its split and the garage. A car
            // knocked over, or waiting to be put back, is not holding up, nor
            // is one standing in a queue behind a slow car that still moves.
            if (speed < kInLapHeadway && countdown != 0 && !c.resetPending && CarUpright() &&
                !QueuedBehindCar() && --countdown == 0)
                SetMode(AI_MODE_PULL_OVER);
        }
    }
    if (mode == AI_MODE_PULL_OVER) {
        if (speed < 0.1f) SetMode(AI_MODE_STOPPED);
        limited = true;
    }
    // In the lane, and on the way into its area, a little under its limit:
    // the speed control overshoots its target by a few tenths.
    const float laneSpeed = std::max(pitSpeedLimit - kPitLaneSpeedMargin, 0.0f);
    // Down to it at the rate the braking point was found for, not at full
    // braking: the cars close behind, not yet on the pit line, brake later.
    if (onPitLine && targetSpeed > laneSpeed && PitLaneAreaAhead(predicted, heading))
        targetSpeed = std::max(laneSpeed, std::min(targetSpeed, speed - kPitLaneBraking * lookAheadTime));
    if (c.race.pitLaneState != PIT_LANE_OUTSIDE) targetSpeed = std::min(targetSpeed, laneSpeed);
    if (targetSpeed > pitSpeedLimit) {
        if (c.race.pitLaneState != PIT_LANE_OUTSIDE)
            targetSpeed = pitSpeedLimit;
        else if (limited)
            targetSpeed = std::max(kLimitedShare * targetSpeed, pitSpeedLimit);
    }
    if (mode == AI_MODE_STOPPED) {
        throttleTarget = steerTarget = brakeTarget = 0;
        return;
    }
    lineDirection = reference.direction;
    ControlSpeed(reference, targetSpeed, heading, dt);
    float lateralError = Cross2(Between(predicted, reference.position), reference.direction) - currentOffset;
    if (onPitLine) {
        SteerInPitArea(lateralError, predicted, reference);
        if (mode == AI_MODE_STOPPED) return; // in its garage
    }
    Steer(reference, lateralError, heading);

    // A slipping clutch lets the engine run ahead of the road: shifting up on
    // its speed put a crawling car in top gear, where the clutch slipped all
    // the more and burnt out. The gear is chosen for the road's speed then.
    const float roadEngineSpeed = c.EngineSpeedFromRoadSpeed();
    float engineSpeed = c.engine.clutchSlipping ? roadEngineSpeed : std::max(c.engine.engineSpeed, roadEngineSpeed);
    if (limited) engineSpeed *= 1.5f;
    const int32_t shift = c.DecideAutoShift(engineSpeed);
    if (shift == 1)
        ShiftDown();
    else if (shift == 2)
        ShiftUp();
}

bool AiDriver::PitLaneAreaAhead(const FixedVec3& predicted, const FloatVec3& heading) const {
    // Where braking at the pit manoeuvre's rate from this speed would end, and a margin.
    const float speed = car->speed;
    const float reach = speed * speed / (2 * kPitLaneBraking) + speed * kPitLaneLead;
    const FixedVec3 ahead{WrapAdd(predicted.x, static_cast<int32_t>(std::lround(heading.x * reach * 65536))),
                          WrapAdd(predicted.y, static_cast<int32_t>(std::lround(heading.y * reach * 65536))),
                          predicted.z};
    return g_world->FindSpeedLimitArea(ahead.x, ahead.y) != nullptr;
}

void AiDriver::ControlSpeed(const AiLinePoint& reference, float targetSpeed, const FloatVec3& heading,
                            float dt) {
    CarObject& c = *car;
    const DrivePath* path = g_world->FollowerContext().path;
    const float t = lookAheadTime;
    const float v = c.speed, v2 = v * v;
    const float mass = knowledge.EffectiveMass();
    const float w0 = Axle0WeightShare(c);
    const float skill = SkillFactor();
    float excess = (targetSpeed - v) + t * knowledge.CorneringDrag(AI_PLAN_LIVE, reference, v2, w0) +
                   t * kGravity * reference.slopeTerm +
                   (mass > 0 ? t * CarDragCoefficient(c) * v2 / mass : 0);
    throttleTarget = brakeTarget = 0;

    if (excess <= 0 || mode == AI_MODE_PULL_OVER) {
        const float braking = std::min(v, reference.targetSpeed);
        float deceleration;
        bool pullOver = false;
        if (mode == AI_MODE_PULL_OVER && ((path->flags & PATH_AI_NO_TRAFFIC_SCAN) != 0 || v < 0.1f)) {
            excess = -v;
        } else if (mode == AI_MODE_PULL_OVER && excess < 0) {
            roadsideChosen = 0;
        } else if (mode == AI_MODE_PULL_OVER) {
            pullOver = true;
        }
        if (pullOver) {
            // To the road limit farther from the line, where a stop at 3 m/s² ends.
            const int32_t n = knowledge.NodeCount();
            const float reach = (v / kPullOverDeceleration) * v * 0.5f;
            int32_t k = Node();
            float covered = 0;
            for (int32_t i = 0; i < n && covered < reach; ++i) {
                covered += knowledge.points[static_cast<size_t>(k)].distance;
                k = Wrap(k + 1, n);
            }
            const PathNode& node = path->nodes[static_cast<size_t>(k)];
            const float lineOffset = knowledge.points[static_cast<size_t>(k)].offset;
            if (!roadsideChosen) {
                roadsideChosen = 1;
                roadside = lineOffset - node.leftRoadLimit < node.rightRoadLimit - lineOffset ? 1 : 0;
            }
            targetOffset = (roadside ? node.rightRoadLimit : node.leftRoadLimit) - lineOffset;
            currentOffset += (targetOffset - currentOffset) * dt / (v / kPullOverDeceleration);
            deceleration = kPullOverDeceleration;
        } else {
            deceleration = std::min(knowledge.BrakingDecel(reference, skill, braking * braking), -excess / t);
        }
        if (knowledge.brakeCapacity > 0)
            brakeTarget = std::clamp(deceleration / knowledge.brakeCapacity, 0.0f, 1.0f);
        // Locked fronts take the brake off for the step, so the wheels turn
        // and steer again. Only the fronts: easing locked rears lets the car
        // run on into a spin.
        if (v >= kColdEngineSpeed && FrontWheelsLocked(c, heading, lineDirection)) brakeTarget = 0;
        return;
    }

    const EngineModel& engine = c.engine;
    const float w = engine.engineSpeed;
    if (v < kColdEngineSpeed && w < EngineSecondGridSpeed(c)) {
        throttleTarget = 1;
        return;
    }
    const float torque = engine.TorqueAt(w), friction = engine.FrictionTorqueAt(w);
    const float force =
        (friction + (EngineTorqueFactor(c) + 1) * torque) * CarDriveFactor(c) * w / std::max(v, 1.0f);
    const float most = mass > 0 ? force / mass : 0;
    const float grip = knowledge.TractionAccel(reference, skill, v2, w0, 1 - w0, most);
    if (grip <= 0) return;
    if (force < 1) {
        throttleTarget = 1;
    } else {
        const float wanted = std::min(grip, excess / t);
        const float base = torque > 1 ? std::fabs(friction / torque) : 0;
        throttleTarget = std::min(base + (1 - base) * wanted / most, 1.0f);
    }

    // Wheelspin: an axle whose grounded wheels all slip past their threshold gets no throttle.
    std::array<bool, 2> slipping{true, true};
    std::array<bool, 2> spinning{false, false};
    bool checked = true;
    const float first = EngineFirstGridSpeed(c), second = EngineSecondGridSpeed(c);
    for (const CarWheel& wheel : c.wheels) {
        if (!wheel.inContact) continue;
        const size_t axle = wheel.axleIndex == 0 ? 0 : 1;
        const float peak = WheelPeakSlip(wheel);
        float threshold;
        if (v >= kColdEngineSpeed) {
            threshold = SkidThreshold(wheel, heading, lineDirection);
            if (WheelSpinValue(wheel) > 0) spinning[axle] = true;
        } else if (w <= first && w >= 0.5f * second) {
            const float q = 1 - std::max(Dot(heading, lineDirection), 0.0f);
            if (q <= 0.001f) {
                checked = false;
                continue;
            }
            const FloatVec3 omega = c.AngularVelocity();
            threshold = (0.001f / ((4 * LengthSquared(omega) + 1) * q * q) + 1) * peak;
        } else if (w > first) {
            threshold = peak;
        } else {
            checked = false;
            continue;
        }
        if (WheelCurrentSlip(wheel) < threshold) slipping[axle] = false;
    }
    if (!checked) return;
    for (size_t axle = 0; axle < 2; ++axle) {
        const bool driven = (c.driveAxles & (1u << axle)) != 0;
        if (slipping[axle] && driven && (v < kColdEngineSpeed || spinning[axle])) throttleTarget = 0;
    }
}

void AiDriver::Steer(const AiLinePoint& reference, float lateralError, const FloatVec3& heading) {
    CarObject& c = *car;
    const FloatVec3 dir = lineDirection;
    const float headingTerm = Cross2(heading, dir);

    const FloatVec3 right = Column(c.orientation, 0);
    const FloatVec3 forward = Column(c.orientation, 1);
    FloatVec3 axleVelocity =
        Sub(c.velocity, Scale(right, c.GetYawRate() * (c.frontAxleY - c.centreOfMass.y)));
    const float axleSpeed2 = LengthSquared(axleVelocity);
    if (axleSpeed2 < 0.01f) {
        steerTarget = 0;
        return;
    }
    axleVelocity = Scale(axleVelocity, 1 / std::sqrt(axleSpeed2));
    const float slip = SafeAsin(Cross2(forward, axleVelocity));
    float peak0 = 0, peak1 = 0;
    for (const CarWheel& wheel : c.wheels)
        (wheel.axleIndex == 0 ? peak0 : peak1) =
            std::max(wheel.axleIndex == 0 ? peak0 : peak1, WheelPeakSlip(wheel));
    const float lower = slip - dmath::Atan(peak1), upper = slip + dmath::Atan(peak1);

    // The heading the car will have after the look-ahead time.
    const FloatVec3 omega = c.AngularVelocity();
    const float rate = Length(omega);
    FloatVec3 turned = forward;
    if (rate > 0) {
        FloatMat3 rotation;
        rotation.SetAxisAngle(omega.x / rate, omega.y / rate, omega.z / rate, rate * lookAheadTime);
        turned = Mul(rotation, forward);
    }
    const float predictedHeading = SafeAsin(Cross2(turned, heading));
    const float lateralTerm = Dot(heading, dir) * lateralError * 0.1f;

    const float v2 = c.speed * c.speed;
    const float grip = knowledge.CorneringGrip(reference, 1, v2);
    const float demand = grip > 0 ? v2 * reference.curvature / grip : 0;
    const FloatVec3 desired = RotateZ(dir, demand * peak0);
    const float lock = SteeringLock(c);
    if (lock <= 0) {
        steerTarget = 0;
        return;
    }
    if (c.wheels.size() == 2) {
        const float x = std::clamp(headingTerm + lateralTerm, -kTwoWheelHeadingLimit, kTwoWheelHeadingLimit);
        steerTarget = std::clamp(-x / lock, -1.0f, 1.0f);
        return;
    }
    float x = -Dot(desired, right) * std::fabs(demand) + headingTerm + lateralTerm + predictedHeading;
    if (x > upper) {
        if (x > 1.5f * upper && c.speed > 5) throttleTarget = 0;
        x = upper;
    }
    if (x < lower) {
        if (x < 1.5f * lower && c.speed > 5) throttleTarget = 0;
        x = lower;
    }
    steerTarget = std::clamp(-x / lock, -1.0f, 1.0f);
}

} // namespace qv
