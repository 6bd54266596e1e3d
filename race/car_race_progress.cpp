// A car's race progress inside its 10 ms step: the standstill watch and the
// false starts, the car's place along the driving path (node, distance,
// lateral offset and band, wrong way), the timing lines it crosses (splits
// and laps with their store packets), the layout's route circles and timing
// lines, resets, the driven distance and rest.
//
// Everything that changes the race for every machine leaves as a store packet;
// the car's own bookkeeping changes here. Main thread only.
#include "core/det_math.h"
#include "core/message_lines.h"
#include "core/settings.h"
#include "net/immediate_packets.h"
#include "net/multiplayer_state.h"
#include "net/session_links.h"
#include "net/store_packets.h"
#include "net/store_send.h"
#include "net/replay/lap_data.h"
#include "race/car_race_fields.h"
#include "race/game_session.h"
#include "race/lessons/lesson_state.h"
#include "race/messages.h"
#include "race/race_control.h"
#include "race/race_rules.h"
#include "race/race_state.h"
#include "race/race_step_profile.h"
#include "race/slot_drivers.h"
#include "vehicle/car_object.h"
#include "vehicle/physics_object_list.h"
#include "world/interface_sound_listener.h"
#include "world/world.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace qv {
namespace {

constexpr int32_t kWarmUpSteps = 100;
constexpr float kStoppedBelow = 0.6f; // m/s while moving
constexpr float kMovingAbove = 1.0f;  // m/s while stopped
constexpr int32_t kFalseStartNear = 32768; // 0.5 m, 16.16
constexpr int32_t kFalseStartFar = 393216; // 6 m
constexpr int32_t kResetSpacing = 200;     // steps between reset requests
// A car refused this many places (30 s at the spacing) is put down on the
// next one regardless: a car stopped for good beside it would hold it back
// for ever.
constexpr uint8_t kResetRefusalsBeforeForced = 15;
// Nodes on from its own that a forced reset looks along for a place clear of cars.
constexpr int32_t kForcedResetSearchNodes = 10;
constexpr float kRunOffLimit = 20;         // m beyond the outer limits or an open run's end
constexpr int32_t kRestSteps = 100;
constexpr int32_t kSoundError = 4;
constexpr int32_t kSoundInvalid = 3;

void Send(const void* packet, uint32_t length) {
    AddStorePacket(packet, length);
    SendStoreFrame();
}

uint8_t PlayerIdOf(int32_t slot) {
    return g_raceState->players[slot].join.playerId;
}

int32_t LightState() {
    return g_world != nullptr ? g_world->startLightPhase : kStartLightGreen;
}

bool HasLayoutStart() {
    return LayoutSetsStartPosition();
}

// The signed distance (m) of p past the node along its direction, in 2D.
float DistancePast(const PathNode& node, const FixedVec3& p) {
    const float dx = static_cast<float>(WrapSub(p.x, node.position.x)) * kFixedToMetres;
    const float dy = static_cast<float>(WrapSub(p.y, node.position.y)) * kFixedToMetres;
    return dx * node.direction.x + dy * node.direction.y;
}

// The point `lateral` metres right of the node (z of the node).
FixedVec3 AcrossNode(const PathNode& node, float lateral) {
    return {node.position.x + static_cast<int32_t>(std::lrint(lateral * node.direction.y * 65536)),
            node.position.y - static_cast<int32_t>(std::lrint(lateral * node.direction.x * 65536)),
            node.position.z};
}

// The lateral offset moved inside the road limits by the car's half width.
float WithinRoad(const PathNode& node, float lateral, float halfWidth) {
    const float left = node.leftRoadLimit + halfWidth;
    return std::clamp(lateral, left, std::max(left, node.rightRoadLimit - halfWidth));
}

} // namespace

bool g_falseStartLeniency = false;

int32_t CarObject::FindRacePlayer() {
    raceSlot = -1;
    for (int32_t i = 0; i < kMaxRacePlayers; ++i) {
        if (RaceSlotCar(i) == this) {
            raceSlot = i;
            break;
        }
    }
    return raceSlot;
}

// --- Standstill and false starts ----------------------------------------------------------

int32_t CarObject::CheckStandstillAndFalseStart() {
    if (standstillWarmUp < kWarmUpSteps) {
        ++standstillWarmUp;
        return 0;
    }
    const bool below = speed < (standstill ? kMovingAbove : kStoppedBelow);
    race.standingSteps = standstill ? race.standingSteps + 1 : 0;
    if (below == (standstill != 0)) return 0;
    const int32_t step = RaceStepCount();
    if (below) {
        standstill = 1;
        race.lastStopStep = step;
        if (race.pitWorkIndex == 0) race.firstStopStep = step;
        race.restCounter = 0;
        race.stopSignature = SumControlInputs();
        return 1;
    }
    standstill = 0;
    if (isRemote || g_world == nullptr || !g_world->IsLoaded()) return 1;
    const int32_t slot = FindRacePlayer();
    if (slot < 0 || race.falseStartState != 0) return 1;
    const bool green = LightState() == kStartLightGreen;
    if (HasLayoutStart()) {
        if (!green || step < race.raceStart) SendFalseStartTimePenalty(slot);
    } else if (!green && IsLengthLimitedRace()) {
        SendFalseStartPenalty(slot);
        g_falseStartFlag = true;
    }
    return 1;
}

void CarObject::SendFalseStartTimePenalty(int32_t slot) {
    GetInterfaceSoundListener().Play(kSoundError);
    const uint8_t packet[4] = {MPS_TIME_PENALTY, PlayerIdOf(slot), 30, 3};
    Send(packet, sizeof packet);
    race.falseStartState = 1;
}

void CarObject::SendFalseStartPenalty(int32_t slot) {
    const int32_t laps = GetRaceLaps();
    const bool before = LightState() == 0;
    const bool shortRace = IsLengthLimitedRace() && laps > 0 && laps <= 3;
    uint8_t kind = 0;
    if (shortRace || g_world == nullptr || g_world->speedLimitAreaCount == 0)
        kind = before ? PENALTY_45_SECONDS : PENALTY_30_SECONDS;
    else
        kind = before ? PENALTY_STOP_GO : PENALTY_DRIVE_THROUGH;
    race.issuedPenaltyKind = kind;
    const uint8_t packet[4] = {MPS_PENALTY, PlayerIdOf(slot), kind, 3};
    Send(packet, sizeof packet);
    race.falseStartState = 1;
}

void CarObject::SendRaceExitEvent(uint8_t reason) {
    const int32_t slot = FindRacePlayer();
    if (slot < 0) return;
    const uint8_t packet[4] = {MPS_RACE_CONTROL, 9, PlayerIdOf(slot), reason};
    Send(packet, sizeof packet);
}

void CarObject::StartLayoutRunTiming() {
    // The race's step stands for the car's own count: the timing reads race steps.
    const int32_t step = RaceStepCount();
    if (!HasLayoutStart() || step != race.raceStart) return;
    race.lapStart = step;
    race.nextLine = 2;
}

void CarObject::SendRetirement() {
    const int32_t slot = FindRacePlayer();
    if (slot < 0) return;
    const uint8_t packet[4] = {MPS_RACE_CONTROL, RACE_CONTROL_RETIRE, PlayerIdOf(slot), 0};
    Send(packet, sizeof packet);
}

// The strategy bytes (a local driver's from cfg.txt, which the pit
// instructions change) and a pit setup that differs from the slot's choice,
// as the new choice: every machine's pit stop then fits the same setup.
void CarObject::SendPitInstructions(int32_t slot) {
    RacePlayer& player = g_raceState->players[slot];
    const uint8_t id = player.join.playerId;
    std::array<uint8_t, 4> strategy = player.join.strategy;
    if (player.join.kind == PLAYER_LOCAL_HUMAN)
        strategy = {g_settings.fuelStart, g_settings.fuelPit, g_settings.tyreLimit, g_settings.strategy};
    const uint8_t packet[8] = {MPS_STRATEGY, id, 0, 0, strategy[0], strategy[1], strategy[2], strategy[3]};
    AddStorePacket(packet, sizeof packet);
    // A slot without a choice races a setup of the car's own: nothing to request.
    if (setup == nullptr || player.hasChoice == 0 ||
        std::memcmp(&pitSetup, &player.carChoice.setup, sizeof pitSetup) == 0)
        return;
    PlayerCarChoice choice = player.carChoice; // the slot's own changes when the packet comes back
    choice.setup = pitSetup;
    uint8_t change[kCarInfoSize];
    player.BuildCarChange(change, choice);
    AddStorePacket(change, sizeof change);
}

void CarObject::CheckStartDistanceAndSendDelayed() {
    const int32_t slot = FindRacePlayer();
    if (slot < 0) return;
    const uint8_t id = PlayerIdOf(slot);
    if (race.strategyCountdown > 0 && --race.strategyCountdown == 0) SendPitInstructions(slot);
    if (race.viewCountdown > 0 && --race.viewCountdown == 0) {
        const uint8_t packet[4] = {MPS_VIEW, id, race.viewByte, 0};
        AddStorePacket(packet, sizeof packet);
    }
    if (race.liveSettingsCountdown > 0 && --race.liveSettingsCountdown == 0) {
        uint8_t packet[16] = {MPS_BRAKE_ADJUST, id, 0, 0, static_cast<uint8_t>(liveSettings.brakeBalance)};
        std::memcpy(packet + 8, &liveSettings.rearAntiRoll, 4);
        std::memcpy(packet + 12, &liveSettings.frontAntiRoll, 4);
        AddStorePacket(packet, sizeof packet);
    }

    const int32_t d = IntLength2D(WrapSub(position.x, race.startX), WrapSub(position.y, race.startY));
    const bool green = LightState() == kStartLightGreen;
    if (HasLayoutStart()) {
        if ((green && RaceStepCount() >= race.raceStart) || d < kFalseStartNear || race.falseStartState != 0)
            return;
        SendFalseStartTimePenalty(slot);
        return;
    }
    if (green || !IsLengthLimitedRace() || race.falseStartState >= 2) return;
    if (d >= kFalseStartFar && !g_falseStartLeniency) {
        SendRaceExitEvent(RACE_EXIT_FALSE_START);
        race.falseStartState = 2;
        g_falseStartFlag = true;
    } else if (d >= kFalseStartNear && race.falseStartState == 0) {
        SendFalseStartPenalty(slot);
        g_falseStartFlag = true;
    }
}

// --- Timing lines ---------------------------------------------------------------------------

void CarObject::CrossTimingLine(int32_t line) {
    const int32_t count = g_world != nullptr ? g_world->GetCheckpointCount() : 0;
    if (isRemote) {
        if (line == 1 && race.nextLine == count + 1) ++race.lapsDone;
        return;
    }
    if (RecordTimingLine(line, count) && (race.finished || !HasLayoutStart() || !LessonRuns()))
        race.StartLapTimeDisplay();
}

int32_t CarObject::RecordTimingLine(int32_t line, int32_t count) {
    const bool limited = IsLengthLimitedRace();
    if (race.finished && (HasLayoutStart() || !limited)) return 0;
    const int32_t slot = FindRacePlayer();
    if (slot < 0) return 0;
    RaceState& state = *g_raceState;
    const uint8_t id = PlayerIdOf(slot);
    const int32_t step = RaceStepCount();
    const bool timed = race.lapsDone != 0 || limited || state.hotLapping != 0;
    const auto untimed = [timed](int32_t t) { return timed ? t : std::max(t, kUntimedLap); };

    if (line != 1) {
        if (line != race.nextLine) return 0;
        race.timeSinceRaceStart = step - race.raceStart;
        race.lastTime = untimed(step - race.lapStart);
        if (SlotDriver* driver = state.players[static_cast<size_t>(slot)].ai) driver->OnTimingLine(line);
        uint8_t packet[8] = {MPS_SPLIT, id, static_cast<uint8_t>(line + 1), 0};
        std::memcpy(packet + 4, &race.lastTime, 4);
        Send(packet, sizeof packet);
        race.lapOrSplit = 0;
        if (line == count) state.SetHotLapValidity(IsOnTrack());
        race.splitTimes[static_cast<size_t>(std::clamp(line - 2, 0, 3))] = race.lastTime;
        ++race.nextLine;
        return 1;
    }
    if (race.nextLine != count + 1) {
        // The flying start of practice, qualifying and hot laps.
        if (limited || race.nextLine != 1) return 0;
        race.timeSinceRaceStart = step - race.raceStart;
        state.AdvanceHotLap();
        race.nextLine = 2;
        race.lapStart = race.raceStart = step;
        ArmReplayCheckLapData(*this, 0);
        if (race.lapDataState != LAPDATA_OFF) OpenLapDataFile(*this);
        if (g_sessionKind == SESSION_QUALIFY && state.IsQualifyingOver()) MarkQualifyingOver(*this, step);
        return 0;
    }

    if (race.timingArmed) {
        race.timingArmed = 0;
        race.lapDistance = 0;
        race.fuelReference = fuel;
    }
    if (race.fuelReference != 0 && fuel < race.fuelReference) {
        ++race.fuelLaps;
        race.fuelUsedSum += race.fuelReference - fuel;
    }
    race.fuelReference = fuel;
    race.timeSinceRaceStart = step - race.raceStart;
    const int32_t t = step - race.lapStart;
    race.lapDifference = t - race.lastTime;
    race.lastTime = untimed(t);
    race.lapValidity = state.lapValid;
    const size_t index = static_cast<size_t>(std::clamp(race.nextLine - 2, 0, 3));
    race.splitTimes[index] = race.lastTime;
    ArmReplayCheckLapData(*this, race.lapsDone + 1);
    if (race.lapDataState == LAPDATA_ARMED) {
        OpenLapDataFile(*this);
    } else if (race.lapDataState == LAPDATA_WRITING) {
        CloseLapDataFile(*this);
        EndReplayCheckLap(*this, state.lapValid == 1);
    }
    if (g_sessionKind == SESSION_QUALIFY && state.IsQualifyingOver()) MarkQualifyingOver(*this, step);
    race.lapOrSplit = 1;
    race.previousLapDistance = race.lapDistance;
    race.lapDistance = 0;
    if (state.hotLapping && state.lapValid == 1 &&
        (state.bestLapNumber == 0 || race.lastTime < state.bestTimes[index])) {
        state.bestTimingCount = static_cast<int32_t>(index) + 1;
        state.bestLapNumber = race.lapsDone + 1;
        state.bestTimes = race.splitTimes;
    }
    state.AdvanceHotLap();
    race.nextLine = 2;
    race.lapStart = step;
    if (!race.resultRecorded) race.raceTime = step - race.raceStart;
    ++race.lapsDone;
    if (limited) {
        bool finish = false;
        if (HasLayoutStart()) {
            const int32_t code = state.raceLength;
            const int32_t laps = code > 190 ? 1 : code > 100 ? code * 10 - 900 : code;
            finish = race.lapsDone == laps;
        } else {
            finish = !race.resultRecorded &&
                     (IsFinishingLap(race.lapsDone, race.raceTime, this) || state.resultCount > 0);
        }
        if (finish) MarkFinished(*this, step);
    }
    if (SlotDriver* driver = state.players[static_cast<size_t>(slot)].ai) driver->OnTimingLine(1);
    uint8_t packet[12] = {MPS_LAP, id};
    std::memcpy(packet + 2, &race.lapsDone, 2);
    std::memcpy(packet + 4, &race.lastTime, 4);
    std::memcpy(packet + 8, &race.raceTime, 4);
    Send(packet, sizeof packet);
    return 1;
}

// --- Camera filters ---------------------------------------------------------------------------

namespace {

constexpr float kLookFilterSeconds = 0.15f;
constexpr float kLookSide = 0.5235988f; // 30 degrees
constexpr float kLookFarSide = 1.0471976f;

// The look channel's direction as an angle, positive to the left.
float LookChannelAngle(uint16_t channel) {
    switch (channel) {
    case 4:
        return kLookSide;
    case 5:
        return kLookFarSide;
    case 6:
        return -kLookSide;
    case 7:
        return -kLookFarSide;
    default:
        return 0;
    }
}

// How far ahead the filters aim: the follow view's smoothing while the
// follow view is chosen, the cameras' delay in the other views.
float CameraLeadTime() {
    const GameSession* session = g_gameSession;
    return session != nullptr && session->viewMode != VIEW_FOLLOW ? g_settings.cameraDelay : g_settings.fvLag;
}

// Feeds the filters the cameras read; without a full update (or before
// the first) they are set to their targets. Nothing the race reads comes from here.
void UpdateCameraFilters(CarObject& car, float dt, bool fullUpdate) {
    const float lead = CameraLeadTime();
    const FloatVec3& v = car.velocity;
    const float targets[3] = {static_cast<float>(car.position.x) * kFixedToMetres + v.x * lead,
                              static_cast<float>(car.position.y) * kFixedToMetres + v.y * lead,
                              static_cast<float>(car.position.z) * kFixedToMetres + v.z * lead +
                                  car.dry.centreOfMass.z};
    const float rates[3] = {v.x, v.y, v.z};
    const float look = LookChannelAngle(car.controls[CTRL_LOOK]);
    CarRaceFields& race = car.race;
    if (!fullUpdate || !race.filtersReady || lead <= 0) {
        for (size_t i = 0; i < 3; ++i) race.positionFilters[i].Reset(targets[i], rates[i]);
        race.lookFilter.Reset(look, 0);
        race.filtersReady = true;
        return;
    }
    for (size_t i = 0; i < 3; ++i) {
        race.positionFilters[i].PlanMove(targets[i], rates[i], lead);
        race.positionFilters[i].Step(dt);
    }
    race.lookFilter.PlanMove(look, 0, kLookFilterSeconds);
    race.lookFilter.Step(dt);
}

} // namespace

// --- Path progress ----------------------------------------------------------------------------

void CarObject::UpdateRaceProgress(float dt, int32_t fullUpdate) {
    const RaceProfileScope profile(g_raceStepProfile.rulesSeconds);
    UpdateCameraFilters(*this, dt, fullUpdate != 0);
    if (g_sessionKind != SESSION_NONE && LayoutHasCircles() && !isRemote) CheckRouteCircles();
    const World* world = g_world;
    if (world == nullptr || !world->IsLoaded()) return;
    const FollowerWorld context = world->FollowerContext();
    if (!pathFollower || context.path == nullptr || context.path->loopNodeCount < 2) {
        // A layout's lines time a course on ground without a driving path too
        // (an open area's autocross, a lesson on a drag strip).
        if (LayoutTimingLineCount() > 0 && !isRemote) CheckLayoutTimingLine();
        return;
    }
    PathFollower& follower = *pathFollower;
    if (follower.path != context.path) follower.Reset(&context);
    if (follower.EnsureLocated(&context, position)) {
        pathNode = -1;
        return;
    }
    const DrivePath& path = *context.path;
    const int32_t count = path.loopNodeCount;
    const bool closed = path.IsClosedLoop();
    const bool timingPath = path.IsTimingPath() && closed;
    const auto node = [&path](int32_t i) -> const PathNode& { return path.nodes[static_cast<size_t>(i)]; };

    int32_t c = follower.node;
    int32_t l = follower.NextNode();
    if (l < 0) {
        pathNode = c;
        return;
    }
    float dL = DistancePast(node(l), position);
    float dC = DistancePast(node(c), position);
    const FloatVec3& dirL = node(l).direction;
    const FloatVec3& dirC = node(c).direction;
    if (velocity.x * dirL.x + velocity.y * dirL.y + velocity.z * dirL.z > 0) {
        race.ClearWrongWayWarning();
        if (dL > 0) {
            if (race.wrongWaySteps > 0) --race.wrongWaySteps;
            bool advanced = true;
            if (!closed && l + 1 == count) {
                advanced = false;
                if (!isRemote && dL > kRunOffLimit) PlaceBackOnPath(l);
            }
            if (advanced) {
                follower.ApplyNodeMasks(l);
                follower.node = l;
                c = l;
                l = follower.NextNode();
                if (l < 0) l = c;
                dC = DistancePast(node(c), position);
                dL = DistancePast(node(l), position);
                if (timingPath && world->GetCheckpointCount() > 0 && LayoutTimingLineCount() == 0) {
                    const int32_t lines = world->GetCheckpointCount();
                    for (int32_t i = 0; i < lines && i < 4; ++i) {
                        const int32_t lineNode = i == 0 ? path.finishNode : path.checkpointNodes[static_cast<size_t>(i - 1)];
                        if (lineNode == c) CrossTimingLine(i + 1);
                    }
                }
                if (fullUpdate && race.lineLearning != 0 && dL <= 0 && !race.finished && g_world != nullptr &&
                    g_world->configPath == context.path)
                    LearnDrivenLine(*g_world->configPath);
            }
        }
    } else if (velocity.x * dirC.x + velocity.y * dirC.y + velocity.z * dirC.z < 0) {
        const float facing = orientation.m[0][1] * dirC.x + orientation.m[1][1] * dirC.y;
        if (facing < 0 && timingPath && !HasLayoutStart())
            ++race.wrongWayWarningAge;
        else if (speed < 1.0f)
            race.ClearWrongWayWarning();
        if (dC < 0) {
            if (g_raceState != nullptr && g_raceState->hotLapping && ++race.wrongWaySteps == 5)
                InvalidateHotLap(HOTLAP_INVALID_WRONG_WAY);
            bool stepped = true;
            if (c > 0) {
                follower.ApplyNodeMasks(c);
                follower.node = c - 1;
            } else if (closed) {
                follower.ApplyNodeMasks(c);
                follower.node = count - 1;
            } else {
                stepped = false;
                if (!isRemote && dC < -kRunOffLimit) PlaceBackOnPath(c);
            }
            if (stepped) {
                l = c;
                c = follower.node;
                dC = DistancePast(node(c), position);
                dL = DistancePast(node(l), position);
            }
        }
    }
    pathNode = follower.node;
    if (LayoutTimingLineCount() > 0 && !isRemote) CheckLayoutTimingLine();

    if (!(dL <= 0 && dC >= 0)) {
        race.wrongWaySteps = 0;
        return;
    }
    const float span = dC - dL;
    const float k = std::fabs(span) <= 0.001f ? 0.0f : std::clamp(dC / span, 0.0f, 1.0f);
    race.pathDistance = c == path.finishNode ? node(l).distance * k
                                             : node(c).distance + (node(l).distance - node(c).distance) * k;
    PathNode here;
    const float spacing = PathNode::Interpolate(here, node(c), node(l), k, false);
    race.paceThreshold = 0.5f * spacing; // the car's own pace figure comes with the AI
    race.lateralOffset = here.Lateral(position);
    const float width = here.rightOuterLimit - here.leftOuterLimit;
    const float band = width > 0 ? (race.lateralOffset - here.leftOuterLimit) * 8 / width : 0.0f;
    race.laneBand = band >= 7 ? 7 : band > 0 ? static_cast<int32_t>(band) : 0;
    if (race.lapDataState == LAPDATA_WRITING) WriteLapDataFrame(*this);
    if (!isRemote && (race.lateralOffset < here.leftOuterLimit - kRunOffLimit ||
                      race.lateralOffset > here.rightOuterLimit + kRunOffLimit)) {
        HaltForReset();
        race.wrongWaySteps = 0;
    }
}

// --- Path learning ----------------------------------------------------------------------------

namespace {

// Each update moves a learned value this share of the way (times the
// coefficients below) towards what the car drives; 1 learns a line over
// some twenty passes.
constexpr float kPathLearningRate = 1.0f;

} // namespace

void CarObject::LearnDrivenLine(DrivePath& path) {
    if (!pathFollower || pathFollower->node < 0 || pathFollower->node >= path.NodeCount()) return;
    PathNode& node = path.nodes[static_cast<size_t>(pathFollower->node)];
    const float hw = halfWidth;
    const float u = node.Lateral(position);
    if (u < node.leftRoadLimit - 2 * hw || u > node.rightRoadLimit + 2 * hw) return; // off the road

    // The share of the car's weight on each side and how much grip that side uses.
    const float quarterWeight = 9.81f * mass * 0.25f;
    float load[2] = {};
    float grip[2] = {};
    for (const CarWheel& wheel : wheels) {
        const float b = quarterWeight > 0 ? wheel.load * 0.25f / quarterWeight : 0.0f;
        const size_t side = wheel.side == 1.0f ? 1 : 0;
        load[side] += b;
        grip[side] += b * wheel.UsedGrip();
    }
    for (size_t side = 0; side < 2; ++side) {
        load[side] = std::clamp(load[side], 0.0f, 1.0f);
        grip[side] = std::clamp(grip[side], 0.0f, 1.0f);
    }
    const float g0 = grip[0] * grip[0];
    const float g1 = grip[1] * grip[1];

    // The line's middle leans towards the loaded side.
    const float lo = node.leftOuterLimit, hi = std::max(node.leftOuterLimit, node.rightOuterLimit);
    const float m = std::clamp(u + (load[1] - load[0]) * hw, lo, hi);
    const float leftTarget = std::clamp(m - hw, lo, hi);
    const float rightTarget = std::clamp(m + hw, lo, hi);

    // The edges widen four times faster than they narrow.
    constexpr float R = kPathLearningRate;
    RubberPoint& left = node.rubber[0];
    RubberPoint& centre = node.rubber[1];
    RubberPoint& right = node.rubber[2];
    left.shade += 0.05f * R * (g0 - left.shade);
    left.lateral += (leftTarget >= left.lateral ? 0.025f * R : 0.1f * R) * (leftTarget - left.lateral);
    centre.shade += 0.05f * R * (g0 + g1 - centre.shade);
    centre.lateral += 0.05f * R * (m - centre.lateral);
    right.shade += 0.05f * R * (g1 - right.shade);
    right.lateral += (rightTarget > right.lateral ? 0.1f * R : 0.025f * R) * (rightTarget - right.lateral);

    if (g_world != nullptr) g_world->PlaceRubberPoints(node);
}

void CarObject::ReportRouteViolation(uint8_t reason) {
    GetInterfaceSoundListener().Play(kSoundInvalid);
    const int32_t slot = FindRacePlayer();
    if (slot < 0) return;
    // In a lesson the lesson fails instead of a penalty.
    if (LessonRuns()) {
        if (g_raceState->players[static_cast<size_t>(slot)].join.kind == PLAYER_LOCAL_HUMAN)
            GetLessonListener().OnWrongRoute();
        return;
    }
    const uint8_t packet[4] = {MPS_TIME_PENALTY, PlayerIdOf(slot), 45, 2};
    Send(packet, sizeof packet);
    if (g_multiplayer.gameActive) SendRaceExitEvent(reason);
}

// --- Resets -----------------------------------------------------------------------------------

bool CarObject::FindForcedResetPlace(CarResetRequest& request, int32_t slot) const {
    const DrivePath* path = pathFollower ? pathFollower->path : nullptr;
    const int32_t count = path ? path->loopNodeCount : 0;
    for (int32_t k = 0; k < kForcedResetSearchNodes && count > 0; ++k) {
        CarResetRequest place = request;
        place.node = (request.node + k) % count;
        if (CheckResetPlace(place, slot) == RESET_BAD_NODE || !ResetPlaceClearOfCars(place, slot)) continue;
        request = place;
        return true;
    }
    return false;
}

int32_t CarObject::RequestReset(bool byDriver) {
    // One reset at a time: the store brings it some steps later.
    if (race.pitWorkIndex != 0 || speed >= 2.0f || resetPending) return 0;
    const int32_t step = RaceStepCount();
    if (step - race.lastResetStep < kResetSpacing) return 0;
    const int32_t slot = FindRacePlayer();
    if (slot < 0 || !pathFollower || pathFollower->node < 0 || g_world == nullptr) return 0;
    const DrivePath* path = g_world->FollowerContext().path;
    if (path == nullptr || pathFollower->node >= path->loopNodeCount) return 0;
    race.lastResetStep = step;
    if (byDriver && (g_multiplayer.raceFlags & kRaceFlagResetsAllowed) == 0) {
        ShowInfoMessage(msg::ResetNotAllowed);
        return 0;
    }
    // The reset place: across the car's node, inside the road limits when a
    // wheel stands on a reset surface.
    const PathNode& node = path->nodes[static_cast<size_t>(pathFollower->node)];
    float lateral = node.Lateral(position);
    const bool surface = HasWheelOnSurfaceKind4Or8();
    if (surface || lateral < node.leftRoadLimit + halfWidth || lateral > node.rightRoadLimit - halfWidth)
        lateral = WithinRoad(node, lateral, halfWidth);
    const FixedVec3 place = AcrossNode(node, lateral);
    CarResetRequest request{MPS_CAR_RESET, PlayerIdOf(slot), static_cast<uint8_t>(surface ? 1 : 0), 0,
                            pathFollower->node, lateral, place};
    // Single player checks the place before asking, and the car is put down
    // where the check looked: a car put down on another one, or in front of
    // one racing up to it, is thrown straight into it. A car refused its
    // automatic reset waits halted, and its step asks again every 200 steps
    // until the place is free (a wreck left to its driver would stall there
    // and be given up, or slide into its box and start a stop it can never
    // leave), or till it has waited long enough.
    if (!g_multiplayer.gameActive) {
        const ResetRefusal refusal = CheckResetPlace(request, slot);
        if (refusal == RESET_BAD_NODE) return 0;
        if (refusal != RESET_FREE && (byDriver || race.resetRefusals < kResetRefusalsBeforeForced)) {
            if (byDriver) {
                ShowResetRefusal(refusal);
            } else {
                ++race.resetRefusals;
                HaltForReset();
            }
            return 0;
        }
        // Put down regardless of the traffic, but never onto a car: two
        // wrecks side by side came down on each other. The first place clear
        // of cars from its node on, else it waits again.
        if (refusal != RESET_FREE && !FindForcedResetPlace(request, slot)) {
            HaltForReset();
            return 0;
        }
    }
    race.resetRefusals = 0;
    resetPending = 1;
    resetPosition = request.position;
    // Multiplayer resets go to the host as an immediate packet: the host
    // checks the place and sends the reset (or its refusal) to everyone.
    if (g_multiplayer.gameActive) {
        request.type = MPI_CAR_RESET;
        SendImmediateToHost(reinterpret_cast<const uint8_t*>(&request), sizeof request);
    } else {
        Send(&request, sizeof request);
    }
    return 1;
}

void CarObject::CheckAutoReset() {
    if (isRemote || resetWaiting != 1) return;
    if (g_multiplayer.gameActive && (g_multiplayer.raceFlags & kRaceFlagResetsAllowed) == 0) {
        SendRaceExitEvent(RACE_EXIT_WRONG_ROUTE);
        resetWaiting = 2;
        return;
    }
    RequestReset(false);
}

bool CarObject::MayBePutBackOnPath() const {
    if (isRemote || g_world == nullptr || !g_world->IsLoaded() || !pathFollower) return false;
    const DrivePath* path = g_world->FollowerContext().path;
    return path != nullptr && !path->IsClosedLoop();
}

void CarObject::PlaceBackOnPath(int32_t nodeIndex) {
    const DrivePath* path = g_world != nullptr ? g_world->FollowerContext().path : nullptr;
    if (path == nullptr || nodeIndex < 0 || nodeIndex >= path->NodeCount()) return;
    const PathNode& node = path->nodes[static_cast<size_t>(nodeIndex)];
    const float hw = halfWidth;
    float lateral = node.Lateral(position);
    if (HasWheelOnSurfaceKind4Or8() || lateral < node.leftOuterLimit + hw || lateral > node.rightOuterLimit - hw) {
        lateral = WithinRoad(node, lateral, hw);
        PlaceAt(AcrossNode(node, lateral));
    }
    const float heading = node.ReturnHeadingAt(lateral);
    Reset(static_cast<uint16_t>(static_cast<int32_t>(std::lrint(heading * (32768.0f / 3.14159265f)))), true, true);
    engine.StartAtIdle();
}

void CarObject::PlaceAt(const FixedVec3& point) {
    position = point;
    predictedPosition = point;
}

// --- Small per-step bookkeeping -------------------------------------------------------------

bool CarObject::IsOnTrack() const {
    int32_t offRoad = 0;
    for (const CarWheel& wheel : wheels)
        if (wheel.contactSurface == 3 || wheel.contactSurface == 4) ++offRoad;
    return offRoad < 3;
}

bool CarObject::HasWheelOnSurfaceKind4Or8() const {
    for (const CarWheel& wheel : wheels)
        if (wheel.contactSurface == 4 || wheel.contactSurface == 8) return true;
    return false;
}

void CarObject::UpdateDrivenDistance(float dt) {
    float v = 0;
    if ((flags & 0x4000) != 0) {
        for (const CarWheel& wheel : wheels)
            if (wheel.axleIndex == 1) v = std::max(0.0f, wheel.tyreRadius * wheel.spin);
    } else {
        int32_t driven = 0;
        for (const CarWheel& wheel : wheels) {
            if (!wheel.driven) continue;
            v += wheel.tyreRadius * wheel.spin;
            ++driven;
        }
        v = driven > 0 ? std::fabs(v / static_cast<float>(driven)) : 0.0f;
    }
    race.drivenDistance += std::llrint(v * dt * 65536);
    race.dashboardSpeed = 0.95f * race.dashboardSpeed + 0.05f * v;
    const float idle = engine.idleSpeed, e = engine.engineSpeed;
    if (e <= idle)
        race.revFigure = idle > 0 ? e * 2 / idle : 0.0f;
    else
        race.revFigure = engine.maxPowerSpeed > 0 ? (e - idle) * 5 / engine.maxPowerSpeed + 2 : 2.0f;
}

bool CarObject::StillEnoughToRest() const {
    return speed < 0.05f && engine.engineSpeed < 1.0f && std::fabs(gForce.x) < 0.2f &&
           std::fabs(gForce.y) < 0.2f && std::fabs(gForce.z) < 0.2f;
}

int32_t CarObject::CheckRestState() {
    const bool resting = !engine.running && StillEnoughToRest() &&
                         (race.pitWorkIndex == 0 || race.pitLaneState == PIT_LANE_STOP_DONE) &&
                         !HasBodyWithinReach();
    if (!resting) {
        race.restCounter = 0;
        return 0;
    }
    if (++race.restCounter < kRestSteps) return 0;
    race.restCounter = 0;
    return 1;
}

bool CarObject::HasBodyWithinReach() const {
    if (g_currentPhysicsList == nullptr) return false;
    for (const RigidBody* body : g_currentPhysicsList->Bodies()) {
        if (body == this) continue;
        const float dx = static_cast<float>(WrapSub(body->position.x, position.x)) * kFixedToMetres;
        const float dy = static_cast<float>(WrapSub(body->position.y, position.y)) * kFixedToMetres;
        const float dz = static_cast<float>(WrapSub(body->position.z, position.z)) * kFixedToMetres;
        const float reach = radius + body->radius;
        if (dx * dx + dy * dy + dz * dz < reach * reach) return true;
    }
    return false;
}

void CarObject::PutToRest() {
    awake = 0;
    speed = 0;
    engine.engineSpeed = 0;
    velocity = angularMomentum = impulse = angularImpulse = {};
    race.dashboardSpeed = 0;
    race.revFigure = 0;
}

} // namespace qv
