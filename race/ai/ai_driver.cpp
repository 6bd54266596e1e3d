// The AI driver's life cycle, its grid, pit-start, recovery and stopped
// modes, and how its targets reach the car's control channels.
#include "race/ai/ai_driver.h"

#include "core/det_math.h"
#include "core/game_clock.h"
#include "core/math_constants.h"
#include "net/multiplayer_state.h"
#include "race/car_race_fields.h"
#include "race/game_session.h"
#include "race/lessons/lesson_state.h"
#include "race/race_rules.h"
#include "race/race_state.h"
#include "vehicle/body_maths.h"
#include "vehicle/car_ai_figures.h"
#include "vehicle/car_object.h"
#include "world/drive_path.h"
#include "world/track_table.h"
#include "world/world.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <string>

namespace qv {

namespace {

constexpr int32_t kStuckCheckMask = 127; // every 128th race step
constexpr int32_t kStuckReach = 8191;    // 16.16: just under 1/8 m
constexpr int32_t kStuckSampleSpacing = 8192;
// Racing, a car that comes less than this far along the path over the stuck
// check's three intervals (3.84 s) is stuck too, however it moves about.
constexpr float kStuckProgress = 2; // m
constexpr float kFarBehind = 1e6f;  // m: a refilled progress sample
constexpr float kMostMovedInAStep = 10; // m: a larger change of the car's place is no drive
constexpr float kUprightZ = 0.5f; // the up axis's z below this: on its side or roof
constexpr int32_t kShiftUpHoldSteps = 100;
constexpr int32_t kShiftDownHoldSteps = 20;
constexpr float kPedalRate = 10;       // of full travel per second
constexpr float kStopDeceleration = 5; // m/s² when bringing the car to rest
constexpr int32_t kPitStartBaseSteps = 100;
constexpr float kRecoveryFacing = 0.5f;   // cosine: facing along the line again
constexpr float kRecoveryThrottle = 0.5f; // reversing
constexpr float kRecoveryMinSpeed = 0.5f; // m/s: steering needs motion
constexpr uint8_t kRecoveriesBeforeReset = 2; // reversals in one place before a reset
// A car that comes no farther along the path for this long (60 s) is out of
// the race: longer than a reset waiting for its place (30 s at most) or any
// pit work but repairs, which do not count.
constexpr int32_t kNoProgressSteps = 6000;
constexpr float kProgressStep = 1; // m: what counts as coming farther

// The frame's random sequence (seed × 5 + 1): drawn by the car's own
// machine only, so it never disturbs the race's shared sequence.
uint32_t NextFrameRandom() {
    g_gameClock.seed = NextFrameSeed(g_gameClock.seed);
    return g_gameClock.seed;
}

const DrivePath* TimingPath() {
    return g_world != nullptr ? g_world->FollowerContext().path : nullptr;
}

int32_t StartLightPhase() {
    return g_world != nullptr ? g_world->startLightPhase : kStartLightGreen;
}

// The loaded track and configuration: the track table's row, and the
// configuration + 256 when reversed.
std::array<int32_t, 2> CurrentTrackIdentity() {
    if (g_world == nullptr) return {-1, -1};
    const char code[3] = {g_world->fileCode[0], g_world->fileCode[1], '\0'};
    return {FindTrackByCode(code), g_world->configuration + (g_world->reversed ? 256 : 0)};
}

// The race lets stuck AI cars be put back on the track.
bool AiResetsAllowed() {
    return (g_multiplayer.raceFlags & kRaceFlagResetsAllowed) != 0;
}

float MoveToward(float value, float target, float step) {
    if (value < target) return std::min(value + step, target);
    return std::max(value - step, target);
}

// The length of a closed timing path's lap, metres (0 for an open one).
float LapLength() {
    const DrivePath* path = TimingPath();
    if (path == nullptr || !path->IsClosedLoop() || path->finishNode < 0 ||
        path->finishNode >= path->loopNodeCount)
        return 0;
    return path->nodes[static_cast<size_t>(path->finishNode)].distance;
}

bool WithinStuckReach(const FixedVec3& a, const FixedVec3& b) {
    return std::abs(static_cast<int64_t>(WrapSub(a.x, b.x))) <= kStuckReach &&
           std::abs(static_cast<int64_t>(WrapSub(a.y, b.y))) <= kStuckReach;
}

} // namespace

AiDriver::AiDriver(int32_t skill)
    : follower(std::make_unique<PathFollower>()), skillIndex(std::clamp(skill, 0, kAiSkillCount - 1)) {}

AiDriver::~AiDriver() {
    knowledge.Clear();
    pitKnowledge.Clear();
}

// --- Slot driver ------------------------------------------------------------------------

void AiDriver::Step(RaceState&, int32_t raceSlot, CarObject& driven, bool) {
    if (car != &driven) {
        // A car the driver was never reset for (a slot loaded mid-session) starts from the pits.
        car = &driven;
        slot = raceSlot;
        Reset(AI_START_RETURNED);
    }
    slot = raceSlot;
    Step(0.01f);
}

void AiDriver::ResetForStart(RaceState&, int32_t raceSlot, CarObject& driven, int32_t startKind) {
    car = &driven;
    slot = raceSlot;
    Reset(startKind);
}

void AiDriver::OnTimingLine(int32_t line) {
    if (line != 1 && DecidePitStop(line)) PlanMainSpeeds();
    OnSplit();
}

// --- Life cycle -------------------------------------------------------------------------

void AiDriver::Reset(int32_t startKind) {
    if (startKind == AI_START_GRID) {
        SetMode(AI_MODE_GRID);
        countdown = 0;
    } else if (startKind == AI_START_SESSION_PITS) {
        SetMode(AI_MODE_PIT_START);
        countdown = kPitStartBaseSteps + static_cast<int32_t>(NextFrameRandom() / 20);
    } else {
        SetMode(AI_MODE_PIT_START);
        countdown = kPitStartBaseSteps;
    }
    const FollowerWorld context = g_world != nullptr ? g_world->FollowerContext() : FollowerWorld{};
    follower->Reset(&context);
    inPitLane = 0;
    pitPlan = AI_PIT_NONE;
    manoeuvreState = 0;
    recoveriesInPlace = 0;
    modeBeforeRecovery = AI_MODE_RACE;
    resetAwaited = 0;
    retirementSent = 0;
    progress = bestProgress = 0;
    lastPathDistance = car != nullptr ? car->race.pathDistance : 0;
    progressStep = RaceStepCount();
    stopLap = 0;
    throttleTarget = steerTarget = brakeTarget = 0;
    lineDirection = {};
    pitLinePoint = 0;
    targetGear = shiftFromGear = 0;
    liftOff = 0;
    shiftHold = 0;
    section = 0;
    lookAheadTime = 0.1f;
    targetOffset = currentOffset = 0;
    traffic = {};
    if (car == nullptr) return;
    car->controls[CTRL_SHIFT_UP] = 0;
    car->controls[CTRL_SHIFT_DOWN] = 0;
    ResetStuckSamples();
    steeringRate = car->bodyMass > 0 ? 0.8f * kPi * std::sqrt(1500 / car->bodyMass) : 0.8f * kPi;
}

void AiDriver::SetMode(int32_t newMode) {
    mode = newMode;
    subState = 0;
    roadsideChosen = 0;
    roadside = 0;
}

void AiDriver::Disable() {
    knowledge.Clear();
    pitKnowledge.Clear();
    pitKnowledgeValid = 0;
    SetMode(AI_MODE_STOPPED);
}

bool AiDriver::LoadKnowledge() {
    knowledge.Clear();
    pitKnowledge.Clear();
    const DrivePath* path = TimingPath();
    if (car == nullptr || path == nullptr || path->loopNodeCount == 0) return false;
    trackIdentity = CurrentTrackIdentity();
    pitKnowledgeValid = 0;

    std::string fileName, carCode;
    const char* carName = g_raceState != nullptr && slot >= 0 && slot < g_raceState->playerCount
                              ? g_raceState->players[static_cast<size_t>(slot)].carChoice.carName.data()
                              : "";
    if (!AiKnowledgeFileNameForCar(carName, fileName, carCode)) return false;
    if (!knowledge.Load(fileName.c_str(), path->loopNodeCount)) {
        ShowAiKnowledgeLoadFailure(fileName.c_str());
        return false;
    }
    // A line off the road needs a new file; the file stays for the content kit to replace.
    if (!knowledge.BuildRacingLine(*path, CarHalfTrack(*car))) {
        knowledge.Clear();
        ShowAiKnowledgeMustBeRegenerated();
        return false;
    }
    if (path->PitNodeCount() > 0) {
        pitKnowledgeValid = BuildPitLaneKnowledge() ? 1 : 0;
        if (!pitKnowledgeValid) pitKnowledge.Clear();
    }
    knowledge.car = car;
    knowledge.MeasureCar();
    knowledge.PlanTargetSpeeds(AI_PLAN_LIVE, SkillFactor(), -1, path->IsClosedLoop(), nullptr);
    if (pitKnowledgeValid) {
        pitKnowledge.car = car;
        pitKnowledge.MeasureCar();
        pitKnowledge.PlanTargetSpeeds(AI_PLAN_LIVE, SkillFactor() * 0.8f, pitExitNode, false, &knowledge.points);
    }
    const float lock = (car->setup != nullptr ? car->setup->maxLock : 0) * kPi / 180;
    const float lockSine = dmath::Sin(lock);
    minimumTurnRadius = lockSine > 0 ? car->wheelbase / lockSine : 0;
    axle0Distance = std::fabs(car->rearAxleY);
    const int32_t lowest = g_world != nullptr ? g_world->GetLowestSpeedLimit() : 255;
    pitSpeedLimit = static_cast<float>(lowest - 1) / 3.6f;
    return true;
}

// --- The step ---------------------------------------------------------------------------

void AiDriver::Step(float dt) {
    if (car == nullptr) return;
    TrackProgress();
    CheckRetirement();
    // A reset travels through the store and reaches the car some steps later:
    // till then the car is not stuck again, and after it the driver finds its place anew.
    if (car->resetPending)
        resetAwaited = 1;
    else if (resetAwaited)
        FollowReset();
    if (car->resetWaiting) return;
    if (mode != AI_MODE_STOPPED && Node() < 0) {
        const DrivePath* path = TimingPath();
        if (path == nullptr || path->loopNodeCount == 0) {
            follower->lost = true;
            Disable();
            return;
        }
        bool reloaded = false;
        if (CurrentTrackIdentity() != trackIdentity || path->loopNodeCount != knowledge.NodeCount()) {
            if (!LoadKnowledge()) {
                Disable();
                return;
            }
            reloaded = true;
        }
        const FollowerWorld context = g_world->FollowerContext();
        if (!follower->lost) follower->Locate(&context, car->position, false);
        if (follower->lost || follower->node < 0) {
            Disable();
            return;
        }
        const int32_t node = follower->node;
        const int32_t n = path->loopNodeCount;
        for (int32_t i = 0; i < knowledge.SectionCount(); ++i) {
            const PathSpline& s = knowledge.sections[static_cast<size_t>(i)];
            const int32_t span = ((s.endNode - s.startNode) % n + n) % n;
            const int32_t into = ((node - s.startNode) % n + n) % n;
            if (into < (span == 0 ? n : span)) section = static_cast<uint8_t>(i);
        }
        if (!reloaded) PlanMainSpeeds();
        const AiLinePoint& point = knowledge.points[static_cast<size_t>(node)];
        const float across = MetresBetween(car->position.x, point.position.x) * point.direction.y -
                             MetresBetween(car->position.y, point.position.y) * point.direction.x;
        targetOffset = currentOffset = across;
    }
    if (shiftHold != 0 && --shiftHold == 0) {
        car->controls[CTRL_SHIFT_UP] = 0;
        car->controls[CTRL_SHIFT_DOWN] = 0;
        liftOff = 0;
    }
    switch (mode) {
    case AI_MODE_GRID: StepOnGrid(); break;
    case AI_MODE_PIT_START: StepPitStart(); break;
    case AI_MODE_RACE:
    case AI_MODE_IN_LAP:
    case AI_MODE_PULL_OVER: DriveLine(dt); break;
    case AI_MODE_RECOVER: StepRecovery(); break;
    default: StepStopped(true); break;
    }
    ApplyControls(dt);
}

float AiDriver::PlanGripFactor() const {
    float wear = 1;
    AssessWear(wear);
    return SkillFactor() * wear;
}

void AiDriver::PlanMainSpeeds() {
    const DrivePath* path = TimingPath();
    if (path == nullptr || !knowledge.IsLoaded()) return;
    knowledge.PlanTargetSpeeds(AI_PLAN_LIVE, PlanGripFactor(), -1, path->IsClosedLoop(), nullptr);
    SlowForPitEntry();
}

void AiDriver::SlowForPitEntry() {
    const DrivePath* path = TimingPath();
    if (path == nullptr || !pitKnowledgeValid || inPitLane || pitPlan == AI_PIT_NONE ||
        (pitPlan == AI_PIT_GARAGE && !RaceOverForAll()))
        return;
    // The pit-lane line's speeds from its entry on; the racing line brakes to
    // the first of them by the entry node, as a driver brakes on the racing
    // line before turning into the lane.
    float wear = 1;
    AssessWear(wear);
    pitKnowledge.PlanTargetSpeeds(AI_PLAN_LIVE, wear * 0.8f * SkillFactor(), pitExitNode, false, &knowledge.points);
    knowledge.CapTargetSpeed(AI_PLAN_LIVE, PlanGripFactor(), pitEntryNode, pitKnowledge.points.front().targetSpeed,
                             path->IsClosedLoop());
}

void AiDriver::ApplyControls(float dt) {
    std::array<uint16_t, kCarControlCount>& channel = car->controls;
    if (shiftHold != 0 && channel[CTRL_SHIFT_UP] != 0) {
        if (car->gearboxType == GEARBOX_H_PATTERN && liftOff) {
            // Lift until the engine has come down to the speed of the next gear.
            if (car->EngineSpeedFromRoadSpeed() < car->engine.engineSpeed)
                throttleTarget = 0;
            else
                liftOff = 0;
        } else if ((car->gearboxType == GEARBOX_MOTORBIKE || car->gearboxType == GEARBOX_SEQUENTIAL) &&
                   car->gear != targetGear) {
            throttleTarget = 0;
        }
    }
    // A sequential box changes only while the clutch carries under 0.3 of the
    // engine's peak torque, and these boxes have no blip to unload it: lift
    // until the lower gear is in, or a down-shift asked for under power never comes.
    if (shiftHold != 0 && channel[CTRL_SHIFT_DOWN] != 0 && car->gear == shiftFromGear &&
        (car->gearboxType == GEARBOX_MOTORBIKE || car->gearboxType == GEARBOX_SEQUENTIAL ||
         car->gearboxType == GEARBOX_SEQUENTIAL_CUT))
        throttleTarget = 0;
    const bool throttleWasOff = channel[CTRL_THROTTLE] == 0;
    const float step = kPedalRate * dt;
    if (channel[CTRL_BRAKE] == 0) {
        const float throttle = MoveToward(channel[CTRL_THROTTLE] / 65536.0f, throttleTarget, step);
        channel[CTRL_THROTTLE] = static_cast<uint16_t>(std::lround(std::clamp(throttle, 0.0f, 1.0f) * 65535));
    }
    if (throttleWasOff) {
        const float brake = MoveToward(channel[CTRL_BRAKE] / 65536.0f, brakeTarget, step);
        channel[CTRL_BRAKE] = static_cast<uint16_t>(std::lround(std::clamp(brake, 0.0f, 1.0f) * 65535));
    }
    const float steer =
        MoveToward((channel[CTRL_STEER] - 32768.0f) / 32767.0f, steerTarget, dt * steeringRate);
    channel[CTRL_STEER] = static_cast<uint16_t>(std::lround(std::clamp(steer, -1.0f, 1.0f) * 32767) + 32768);
}

// --- Grid and pit start -------------------------------------------------------------------

void AiDriver::StepOnGrid() {
    car->controls[CTRL_HANDBRAKE] = 65535;
    const int32_t phase = StartLightPhase();
    const float hold = phase >= 3 ? EngineFirstGridSpeed(*car) : phase >= 1 ? EngineSecondGridSpeed(*car) : 0.0f;
    throttleTarget = 0;
    if (hold > 0) {
        const float full = car->engine.TorqueAt(hold);
        if (full > 1) throttleTarget = std::fabs(car->engine.FrictionTorqueAt(hold) / full);
    }
    if (countdown != 0) {
        if (--countdown == 0) SetMode(AI_MODE_RACE);
    } else if ((IsLengthLimitedRace() || HotLapCheckRunning()) && phase == kStartLightGreen) {
        // 10 to 35 steps of reaction.
        countdown = static_cast<int32_t>(((NextFrameRandom() >> 8) & 255) + 100) / 10;
    }
}

void AiDriver::StepPitStart() {
    if (countdown == 0 || --countdown != 0) return;
    SetMode(AI_MODE_RACE);
    if (!pitKnowledgeValid) return;
    inPitLane = 1;
    int64_t best = INT64_MAX;
    for (int32_t i = 0; i < pitKnowledge.NodeCount(); ++i) {
        const FixedVec3& p = pitKnowledge.points[static_cast<size_t>(i)].position;
        const int64_t dx = WrapSub(p.x, car->position.x), dy = WrapSub(p.y, car->position.y);
        const int64_t squared = dx * dx + dy * dy;
        if (squared < best) {
            best = squared;
            pitLinePoint = i;
        }
    }
}

// --- Stuck, recovery and stopping ---------------------------------------------------------------

void AiDriver::ResetStuckSamples() {
    for (size_t i = 0; i < stuckSamples.size(); ++i) {
        stuckSamples[i] = {WrapAdd(car->position.x, static_cast<int32_t>(i) * kStuckSampleSpacing), car->position.y,
                           car->position.z};
        // Far behind: a new report needs three new samples.
        stuckProgress[i] = i == 0 ? progress : progress - kFarBehind;
    }
}

bool AiDriver::CheckStuck(bool racing) {
    for (size_t i = stuckSamples.size() - 1; i > 0; --i) {
        stuckSamples[i] = stuckSamples[i - 1];
        stuckProgress[i] = stuckProgress[i - 1];
    }
    stuckSamples[0] = car->position;
    stuckProgress[0] = progress;
    bool stuck = true;
    for (size_t i = 1; i < stuckSamples.size(); ++i)
        if (!WithinStuckReach(stuckSamples[i], car->position)) stuck = false;
    // A car scraping along a wall, or turned the wrong way, moves but gets nowhere.
    if (racing && progress - stuckProgress.back() < kStuckProgress) stuck = true;
    if (stuck) ResetStuckSamples();
    return stuck;
}

void AiDriver::HandleStuck() {
    const bool resetsAllowed = AiResetsAllowed();
    if (!CarUpright() || car->gearboxType == GEARBOX_MOTORBIKE) {
        if (resetsAllowed)
            car->RequestReset(false);
        else
            SetMode(AI_MODE_STOPPED);
    } else if (car->engine.running && recoveriesInPlace >= kRecoveriesBeforeReset &&
               car->race.pitLaneState == PIT_LANE_OUTSIDE && resetsAllowed) {
        // Reversing out did not free it (wedged facing along the line): a
        // reset, also on the stretches into and out of the pit lane, which
        // lie on the track (a car wedged there held up every car behind it).
        recoveriesInPlace = 0;
        car->RequestReset(false);
    } else if (car->engine.running) {
        StartRecovery();
    }
}

void AiDriver::TrackProgress() {
    // Along the path, the distance from the finish line wrapping round at it.
    float moved = car->race.pathDistance - lastPathDistance;
    lastPathDistance = car->race.pathDistance;
    const float lap = LapLength();
    if (lap > 0) moved -= lap * std::round(moved / lap);
    // A car put down elsewhere (a reset, its first place on the path) has not driven there.
    if (std::fabs(moved) <= kMostMovedInAStep) progress += moved;
}

void AiDriver::CheckRetirement() {
    if (retirementSent || car->race.finished != 0 || g_sessionKind != SESSION_RACE || !IsLengthLimitedRace())
        return;
    const int32_t now = RaceStepCount();
    if (mode == AI_MODE_GRID || mode == AI_MODE_PIT_START || WaitingInPits() ||
        progress > bestProgress + kProgressStep) {
        bestProgress = progress;
        progressStep = now;
    }
    if (mode != AI_MODE_STOPPED && now - progressStep <= kNoProgressSteps) return;
    // Stopped for good, or getting nowhere: the car stays where it is, out of
    // the race, and the race no longer waits for it.
    retirementSent = 1;
    SetMode(AI_MODE_STOPPED);
    car->SendRetirement();
}

void AiDriver::FollowReset() {
    resetAwaited = 0;
    ResetStuckSamples();
    // Its node is found again from where the car now stands.
    follower->node = -1;
}

bool AiDriver::CarUpright() const {
    return car->orientation.m[2][2] >= kUprightZ;
}

void AiDriver::StartRecovery() {
    if (recoveriesInPlace < 255) ++recoveriesInPlace;
    if (mode != AI_MODE_RECOVER) modeBeforeRecovery = static_cast<uint8_t>(mode);
    SetMode(AI_MODE_RECOVER);
    throttleTarget = steerTarget = brakeTarget = 0;
    if (car->gear > 0) ShiftDown();
}

void AiDriver::EndRecovery() {
    // Back to what it was doing: a car on its in-lap stays on it, its limit
    // running and its garage ahead, instead of racing on.
    SetMode(modeBeforeRecovery);
    throttleTarget = steerTarget = brakeTarget = 0;
    if (car->gear < 2) ShiftUp();
}

void AiDriver::StepRecovery() {
    if (Node() < 0) {
        EndRecovery();
        return;
    }
    if (car->gear > 0) {
        ShiftDown();
        return;
    }
    if ((RaceStepCount() & kStuckCheckMask) == 0) {
        if (CheckStuck(false)) {
            EndRecovery();
            return;
        }
        const FloatVec3 forward{car->orientation.m[0][1], car->orientation.m[1][1], 0};
        const float along = Dot(forward, lineDirection);
        const float lengths = Length(forward) * Length(lineDirection);
        if (along > 0.01f && lengths > 0 && along / lengths > kRecoveryFacing) subState = 1;
    }
    if (subState == 1) {
        brakeTarget = 1;
        throttleTarget = 0;
    } else {
        brakeTarget = 0;
        throttleTarget = kRecoveryThrottle;
    }
    const float speed = car->speed;
    if (speed >= kRecoveryMinSpeed) {
        const float lock = (car->setup != nullptr ? car->setup->maxLock : 0) * kPi / 180;
        const float across =
            (lineDirection.y * car->velocity.x - lineDirection.x * car->velocity.y) / speed;
        steerTarget = lock > 0 ? std::clamp(across / -lock, -1.0f, 1.0f) : 0.0f;
    } else {
        steerTarget = 0;
        if (subState == 1) EndRecovery();
    }
}

void AiDriver::StepStopped(bool stop) {
    const float speed = car->speed;
    if (car->gearboxType == GEARBOX_MOTORBIKE) {
        if (speed < 2) {
            if (car->gear == 2)
                ShiftUp();
            else if (car->gear > 2)
                ShiftDown();
        }
    } else if (speed < 5) {
        if (car->gear == 0)
            ShiftUp();
        else if (car->gear > 1)
            ShiftDown();
    }
    throttleTarget = 0;
    if (stop && speed < 0.1f) {
        brakeTarget = 0;
        car->controls[CTRL_HANDBRAKE] = 65535;
        if (car->engine.running) car->controls[CTRL_IGNITION] = 1;
    } else {
        brakeTarget = knowledge.IsLoaded() && knowledge.brakeCapacity > 0
                          ? std::min(kStopDeceleration / knowledge.brakeCapacity, 1.0f)
                          : 1.0f;
    }
}

void AiDriver::ShiftUp() {
    if (shiftHold != 0 || ShiftUpBlocked(*car)) return;
    car->controls[CTRL_SHIFT_UP] = 1;
    shiftHold = kShiftUpHoldSteps;
    liftOff = car->gear > 1 ? 1 : 0;
    targetGear = static_cast<uint8_t>(car->gear + 1);
}

void AiDriver::ShiftDown() {
    if (shiftHold != 0 || ShiftDownBlocked(*car)) return;
    car->controls[CTRL_SHIFT_DOWN] = 1;
    shiftHold = kShiftDownHoldSteps;
    shiftFromGear = car->gear;
}

// --- The end of a run ---------------------------------------------------------------------------

void AiDriver::OnSplit() {
    if (mode == AI_MODE_IN_LAP) {
        // The in-lap ends where the car does not reach its next split in time.
        countdown = 100 + static_cast<int32_t>(NextFrameRandom() / 40);
        return;
    }
    if (mode != AI_MODE_RACE || car == nullptr) return;
    const DrivePath* path = TimingPath();
    const bool closed = path != nullptr && path->IsClosedLoop();
    const bool over = car->race.finished != 0 ||
                      (g_sessionKind == SESSION_QUALIFY && car->race.lapsDone - stopLap >= (closed ? 3 : 1));
    if (!over) return;
    if (!closed) {
        SetMode(AI_MODE_PULL_OVER);
        return;
    }
    SetMode(AI_MODE_IN_LAP);
    if (!pitKnowledgeValid || g_world == nullptr || g_world->pitPlaceCount == 0 || g_raceState == nullptr ||
        slot < 0 || slot >= g_raceState->playerCount)
        return;
    // The garage is the pit place of the slot's grid index, facing the other
    // way: the car drives in along the place's own heading.
    FixedVec3 place;
    float heading = 0;
    g_world->GetPitPlace(place, heading, g_raceState->players[static_cast<size_t>(slot)].join.gridIndex);
    const float garage = heading + kPi;
    manoeuvrePoint = {place.x, place.y, 0};
    manoeuvreDirection = {-dmath::Sin(garage + kPi), dmath::Cos(garage + kPi), 0};
    pitPlan = AI_PIT_GARAGE;
}

// --- Making drivers ----------------------------------------------------------------------------

std::unique_ptr<SlotDriver> MakeAiDriver(const RaceState& race, int32_t slot) {
    return std::make_unique<AiDriver>(InTrainingLesson() ? LessonAiSkill(slot) : race.aiSkill);
}

} // namespace qv
