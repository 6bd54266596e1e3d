// The AI driver's pit and fuel strategy: the start fuel it announces, when
// it plans a pit visit (penalty, wear and damage, fuel, the required stop),
// and the pit-lane line it drives there, built from the path's pit-lane nodes.
#include "race/ai/ai_driver.h"

#include "core/colours.h"
#include "core/math_constants.h"
#include "core/message_lines.h"
#include "core/string_helpers.h"
#include "net/store_packets.h"
#include "net/store_send.h"
#include "race/ai/ai_geometry.h"
#include "race/car_race_fields.h"
#include "race/messages.h"
#include "race/race_rules.h"
#include "race/race_state.h"
#include "vehicle/body_maths.h"
#include "vehicle/car_ai_figures.h"
#include "vehicle/car_object.h"
#include "world/drive_path.h"
#include "world/path_follower.h"
#include "world/path_spline.h"
#include "world/probe_record.h"
#include "world/world.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <numbers>

namespace qv {

using ai::kLineLift;
using ai::LineKind;
using ai::Wrap;

namespace {

constexpr int32_t kRequiredStopLaps = 3; // laps left for the leader when a required stop is made
constexpr float kFuelLapMargin = 1.1f;   // on the share of a lap to the next chance to stop
constexpr float kAlignmentFree = 0.005f * kPi;
constexpr float kAlignmentScale = kPi / 8;
constexpr int32_t kWearRepairLevel = 70; // a wheel worn past this level forces a stop
constexpr float kBrokenWheelWear = 2;
constexpr float kArmBreakShare = 0.333f; // of the arm's length
// The shortest and the first stretch tried into and out of the pit lane, in nodes.
constexpr int32_t kFirstStretchNodes = 6;
constexpr int32_t kFallbackStretchNodes = 5;
// The pit line's ground probe: from 60 m above to 20 m below the point.
constexpr int32_t kGroundProbeStart = -20 * kFixedOne;
constexpr int32_t kGroundProbeExtent = -80 * kFixedOne;

float Cubed(float x) {
    return x * x * x;
}

// The length of the horizontal part of v.
float FlatLength(const FloatVec3& v) {
    return std::sqrt(v.x * v.x + v.y * v.y);
}

// A main-line point as a pit-line point: its normal turned back into the
// lateral vector the pit line is placed with.
AiLinePoint PitLineEnd(const AiLinePoint& main) {
    AiLinePoint point = main;
    point.normal = Cross(main.direction, main.normal);
    return point;
}

// The longest stretch of k nodes (from 6 up) whose spline is clear, a clean
// one (not over the finish surface) preferred; 5 when none is.
template <typename MakeSpline>
int32_t LongestClearStretch(const DrivePath& path, const AiKnowledge& line, float halfWidth,
                            MakeSpline makeSpline) {
    const PathProbe probe = [](const FixedVec3& point, const FixedVec3& vector, ProbeRecord& record) {
        return ProbeWorldObjects(point, vector, record);
    };
    int32_t best = kFallbackStretchNodes;
    bool cleanFound = false;
    // A stretch round the whole run would leave and rejoin the line at one node.
    for (int32_t k = kFirstStretchNodes; k < path.loopNodeCount; ++k) {
        bool overFinish = false;
        if (makeSpline(k).IsBlocked(path, line, &probe, overFinish, halfWidth, -1)) break;
        if (!overFinish) {
            best = k;
            cleanFound = true;
        } else if (!cleanFound) {
            best = k;
        }
    }
    return best;
}

} // namespace

// --- The start fuel ---------------------------------------------------------------------

void AiDriver::ReportStartFuel(int32_t raceSlot, bool qualifying) {
    if (g_raceState == nullptr || raceSlot < 0 || raceSlot >= g_raceState->playerCount) return;
    slot = raceSlot;
    if (!knowledge.IsLoaded() && !LoadKnowledge()) return;
    int32_t stints = 1;
    const int32_t percent = knowledge.EstimateStartFuel(qualifying, stints);
    RacePlayer& player = g_raceState->players[static_cast<size_t>(raceSlot)];
    const auto fuel = static_cast<uint8_t>(std::clamp(percent, 0, 100));
    const std::array<uint8_t, 4> strategy{fuel, fuel, kAiTyreLimit, kAiStrategyFlags};
    if (player.join.strategy != strategy) {
        const uint8_t packet[8] = {MPS_STRATEGY, player.join.playerId, 0, 0, fuel, fuel,
                                   kAiTyreLimit, kAiStrategyFlags};
        AddRecordedStorePacket(packet, sizeof packet); // playback runs no AI
    }
    char line[96];
    const double lapShare =
        knowledge.tankCapacity > 0 ? knowledge.fuelPerLap * 100.0 / knowledge.tankCapacity : 0;
    std::snprintf(line, sizeof line, msg::AiStartFuel, player.carChoice.carName.data(), lapShare, percent,
                  stints, PluralSuffix(stints));
    AddSystemLine(line, kColourInfo);
}

bool AiJoinStrategy(const char* carName, std::array<uint8_t, 4>& strategy) {
    const DrivePath* path = g_world != nullptr ? g_world->FollowerContext().path : nullptr;
    if (carName == nullptr || path == nullptr || path->loopNodeCount == 0) return false;
    std::string fileName, carCode;
    AiKnowledge read;
    if (!AiKnowledgeFileNameForCar(carName, fileName, carCode) ||
        !read.Load(fileName.c_str(), path->loopNodeCount))
        return false;
    int32_t stints = 1;
    const auto fuel = static_cast<uint8_t>(std::clamp(read.EstimateStartFuel(false, stints), 0, 100));
    strategy = {fuel, fuel, kAiTyreLimit, kAiStrategyFlags};
    return true;
}

// --- The pit decision ----------------------------------------------------------------------

bool AiDriver::DecidePitStop(int32_t splitLine) {
    if (car == nullptr || g_world == nullptr || mode != AI_MODE_RACE || !pitKnowledgeValid ||
        pitPlan != AI_PIT_NONE || splitLine < 1 || splitLine != g_world->GetCheckpointCount())
        return false;
    const CarRaceFields& race = car->race;
    pitBoxIndex = 0;
    if (race.penaltyKind == PENALTY_DRIVE_THROUGH || race.penaltyKind == PENALTY_DRIVE_THROUGH_VALID) {
        pitPlan = AI_PIT_DRIVE_THROUGH;
        return true;
    }
    const int32_t laps = GetRaceLaps();
    const bool lastLap = laps > 0 && race.lapsDone >= laps - 1;
    if (g_world->pitBoxCount == 0 || lastLap) return false;
    if (race.penaltyKind == PENALTY_STOP_GO || race.penaltyKind == PENALTY_STOP_GO_VALID) {
        pitPlan = AI_PIT_STOP_GO;
        return true;
    }
    // The laps the leader has done: a lapped car takes the flag with it.
    int32_t reached = race.lapsDone;
    if (g_raceState != nullptr && g_raceState->orderLength > 0) {
        const int32_t leader = g_raceState->raceOrder[0];
        if (const CarObject* first = g_raceState->players[static_cast<size_t>(leader)].car)
            reached = std::max<int32_t>(reached, first->race.lapsDone);
    }
    // The share of a lap from this split to the finish, and the fuel a lap
    // (the knowledge's, or the car's measured use when that is higher).
    const DrivePath* path = g_world->FollowerContext().path;
    const int32_t split = splitLine - 2;
    const int32_t splitNode =
        split >= 0 && split < static_cast<int32_t>(path != nullptr ? path->checkpointNodes.size() : 0)
            ? path->checkpointNodes[static_cast<size_t>(split)]
            : -1;
    const bool restKnown = path != nullptr && path->loopNodeCount > 0 && path->finishNode >= 0 && splitNode >= 0;
    const float restOfLap = restKnown ? static_cast<float>(Wrap(path->finishNode - splitNode, path->loopNodeCount)) /
                                            static_cast<float>(path->loopNodeCount)
                                      : 0;
    float perLap = knowledge.fuelPerLap;
    if (race.fuelLaps > 0) perLap = std::max(perLap, race.fuelUsedSum / static_cast<float>(race.fuelLaps));

    float grip = 1;
    const auto planStop = [&] {
        pitPlan = AI_PIT_STOP;
        stopLap = race.lapsDone + 1;
        if (restKnown && laps > 0)
            AnnouncePitFuel(PitFuelPercent(perLap, car->fuel - restOfLap * perLap, car->fuelCapacity,
                                           laps - stopLap));
        return true;
    };
    if (AssessWear(grip)) return planStop();

    // Fuel for the rest of this lap and the next, with a margin, against the
    // tank; when the next lap may be the car's last (for a lapped car too),
    // also for the laps after the flag, at the knowledge's use: there is no
    // chance to stop after it.
    if (restKnown) {
        const float toNextChance = restOfLap * kFuelLapMargin + 1;
        const bool nextMayBeLast = laps > 0 && reached + 2 >= laps;
        const float afterFlag = nextMayBeLast ? kAiFuelLapsAfterFlag * knowledge.fuelPerLap : 0;
        if (toNextChance * perLap + afterFlag > car->fuel) return planStop();
    }

    if (laps > 0 && IsPitStopRequired() && race.pitStops == 0 && laps - reached <= kRequiredStopLaps)
        return planStop();
    return false;
}

void AiDriver::AnnouncePitFuel(int32_t percent) {
    if (g_raceState == nullptr || slot < 0 || slot >= g_raceState->playerCount) return;
    const RacePlayer& player = g_raceState->players[static_cast<size_t>(slot)];
    const std::array<uint8_t, 4>& strategy = player.join.strategy;
    const auto pitFuel = static_cast<uint8_t>(percent);
    if (strategy[1] == pitFuel) return;
    const uint8_t packet[8] = {MPS_STRATEGY, player.join.playerId, 0, 0, strategy[0], pitFuel,
                               strategy[2], strategy[3]};
    AddRecordedStorePacket(packet, sizeof packet); // playback runs no AI
}

bool AiDriver::AssessWear(float& gripFactor) const {
    gripFactor = 1;
    if (car == nullptr) return false;
    float wear = 0;
    bool forced = false;
    for (const CarWheel& wheel : car->wheels) {
        const float radius = wheel.tyreRadius;
        if (const float tread = WheelTreadWorn(wheel); tread != 0 && radius > 0)
            wear += Cubed(tread / (kNewTreadShare * radius));
        // Each arm's damage against where it breaks, a third of its length
        // (an axle without that arm has no length); a spring counts once broken.
        const CarAxle& axle = car->axles[static_cast<size_t>(wheel.axleIndex == 0 ? 0 : 1)];
        if (axle.upperArmLength > 0) wear += wheel.upperArmDamage / (kArmBreakShare * axle.upperArmLength);
        if (axle.lowerArmLength > 0) wear += wheel.lowerArmDamage / (kArmBreakShare * axle.lowerArmLength);
        wear += std::max(std::fabs(WheelMisalignment(*car, wheel)) - kAlignmentFree, 0.0f) / kAlignmentScale;
        if (std::find(wheel.condition.begin(), wheel.condition.end(), CONDITION_BROKEN) !=
            wheel.condition.end()) {
            wear += kBrokenWheelWear;
            forced = true;
        }
        if (wheel.NeedsRepair(kWearRepairLevel)) forced = true;
    }
    if (!(wear >= 0)) wear = 0; // a non-finite figure asks for nothing
    gripFactor = 1 - std::min(wear / 4, 0.5f);
    return forced || wear >= 1;
}

// --- The pit-lane line ------------------------------------------------------------------

bool AiDriver::BuildPitLaneKnowledge() {
    pitKnowledge.Clear();
    const DrivePath* path = g_world != nullptr ? g_world->FollowerContext().path : nullptr;
    if (car == nullptr || path == nullptr || !knowledge.IsLoaded() ||
        path->loopNodeCount != knowledge.NodeCount())
        return false;
    const int32_t n = path->loopNodeCount;
    int32_t firstPit = -1;
    for (int32_t i = 0; i < path->NodeCount() && firstPit < 0; ++i)
        if (path->nodes[static_cast<size_t>(i)].IsPitLane()) firstPit = i;
    if (firstPit < 0) return false;
    std::vector<PathNode> pit(path->nodes.begin() + firstPit, path->nodes.end());

    // Where the lane's two ends lie beside the racing line.
    const FollowerWorld context = g_world->FollowerContext();
    const auto locate = [&](const FixedVec3& p) {
        const auto follower = std::make_unique<PathFollower>();
        follower->Reset(&context);
        return follower->Locate(&context, p, false);
    };
    const int32_t entryBeside = locate(pit.front().position);
    const int32_t exitBeside = locate(pit.back().position);
    if (entryBeside < 0 || entryBeside >= n || exitBeside < 0 || exitBeside >= n) return false;
    // The first pit node slides along its own direction onto the perpendicular of the node beside it.
    {
        PathNode& first = pit.front();
        const PathNode& beside = path->nodes[static_cast<size_t>(entryBeside)];
        const float along = Dot(ai::Between(beside.position, first.position), beside.direction);
        first.position = {WrapAdd(first.position.x, RoundPathFloat(along * first.direction.x * 65536.0f)),
                          WrapAdd(first.position.y, RoundPathFloat(along * first.direction.y * 65536.0f)),
                          first.position.z};
    }

    const float halfWidth = car->halfWidth;
    const auto toLane = [&](int32_t k) {
        const int32_t start = Wrap(entryBeside - k, n);
        const AiLinePoint& from = knowledge.points[static_cast<size_t>(start)];
        const PathNode& to = pit.front();
        const float toLength =
            pit.size() > 1 ? FlatLength(ai::Between(pit[1].position, to.position)) : from.distance;
        PathSpline spline;
        spline.BuildFromPoints(*path, start, entryBeside, from.position, to.position,
                               {from.direction.x, from.direction.y}, {to.direction.x, to.direction.y},
                               from.distance, toLength);
        return spline;
    };
    const int32_t exitFrom = Wrap(exitBeside + 1, n);
    const auto fromLane = [&](int32_t k) {
        const int32_t end = Wrap(exitFrom + k, n);
        const PathNode& from = pit.back();
        const AiLinePoint& to = knowledge.points[static_cast<size_t>(end)];
        const float fromLength = pit.size() > 1
                                     ? FlatLength(ai::Between(from.position, pit[pit.size() - 2].position))
                                     : to.distance;
        PathSpline spline;
        spline.BuildFromPoints(*path, exitFrom, end, from.position, to.position,
                               {from.direction.x, from.direction.y}, {to.direction.x, to.direction.y},
                               fromLength, to.distance);
        return spline;
    };
    const int32_t entryNodes = LongestClearStretch(*path, knowledge, halfWidth, toLane);
    const int32_t exitNodes = LongestClearStretch(*path, knowledge, halfWidth, fromLane);
    const PathSpline entry = toLane(entryNodes), exit = fromLane(exitNodes);
    pitEntryNode = Wrap(entryBeside - entryNodes, n);
    pitExitNode = Wrap(exitFrom + exitNodes, n);

    // The points: the main line's at the entry node, the entry stretch, the
    // lane's nodes, the exit stretch and the main line's at the exit node.
    const auto pitCount = static_cast<int32_t>(pit.size());
    pitKnowledge.Allocate(entryNodes + exitNodes + pitCount);
    const int32_t count = pitKnowledge.NodeCount();
    auto& points = pitKnowledge.points;
    points.front() = PitLineEnd(knowledge.points[static_cast<size_t>(pitEntryNode)]);
    int32_t at = 1;
    for (int32_t step = 1; step < entryNodes; ++step, ++at)
        entry.PointAtStep(*path, step, points[static_cast<size_t>(at)].position.x,
                          points[static_cast<size_t>(at)].position.y);
    for (const PathNode& node : pit) points[static_cast<size_t>(at++)].position = node.position;
    for (int32_t step = 1; step < exitNodes; ++step, ++at)
        exit.PointAtStep(*path, step, points[static_cast<size_t>(at)].position.x,
                         points[static_cast<size_t>(at)].position.y);
    points.back() = PitLineEnd(knowledge.points[static_cast<size_t>(pitExitNode)]);

    // The ground under every point between the ends.
    for (int32_t i = 1; i < count - 1; ++i) {
        AiLinePoint& point = points[static_cast<size_t>(i)];
        const AiLinePoint& previous = points[static_cast<size_t>(i - 1)];
        const AiLinePoint& next = points[static_cast<size_t>(i + 1)];
        ProbeRecord hit;
        if (!ProbeWorldObjects({point.position.x, point.position.y, kGroundProbeStart},
                               {0, 0, kGroundProbeExtent}, hit)) {
            point.leftKind = previous.leftKind;
            point.rightKind = previous.rightKind;
            point.position.z = previous.position.z;
            point.normal = previous.normal;
            continue;
        }
        point.leftKind = point.rightKind = LineKind(hit);
        point.position.z = WrapAdd(hit.hitPoint.z, kLineLift);
        FloatVec3 along = ai::Between(next.position, previous.position);
        point.normal = Cross(along, hit.hitNormal);
    }
    pitKnowledge.ComputeCurvature(false, 0, count - 1);
    return true;
}

} // namespace qv
