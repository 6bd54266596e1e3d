// The AI driver of one car (docs/ai-driver.md). A local AI slot owns one; it
// is made when the slot's car is loaded and reset at every start. Once a
// 10 ms step it reads its car, the racing line of its knowledge and the other
// cars, and writes only the car's control channels, as a human's input would:
// steering, throttle, brake, shift up and down, ignition, handbrake and the
// pit limiter.
//
// The driver runs in one of seven modes (AiMode). The grid, pit-start,
// recovery and stopped modes are here (ai_driver.cpp); the driving law of
// the race, in-lap and pull-over modes is ai_driving.cpp; the pit and fuel
// strategy ai_pit_strategy.cpp, and driving in the pit lane ai_pit_lane.cpp.
//
// Main thread only, inside the physics step; everything here feeds the
// simulation, so it is deterministic.
#pragma once

#include "core/fixed_point.h"
#include "core/float_math.h"
#include "race/ai/ai_knowledge.h"
#include "race/slot_drivers.h"
#include "world/path_follower.h"

#include <array>
#include <cstdint>
#include <memory>

namespace qv {

class CarObject;
struct RaceState;

enum AiMode : int32_t {
    AI_MODE_GRID = 1,      // handbrake on, revs held, waits for green and a reaction delay
    AI_MODE_PIT_START = 2, // waits a start delay, then leaves the pit lane
    AI_MODE_RACE = 3,      // races on the racing line
    AI_MODE_IN_LAP = 4,    // the run is over: on to its garage
    AI_MODE_PULL_OVER = 5, // pulls over to a road limit and stops
    AI_MODE_RECOVER = 6,   // reverses until it faces along the line again
    AI_MODE_STOPPED = 7,   // brings the car to rest and keeps it there; final until a reset
};

// Why the driver is reset: what it does next.
enum AiStartKind : int32_t {
    AI_START_GRID = 0,         // on a grid place, waits for green
    AI_START_SESSION_PITS = 1, // a session starting in the pits: a random delay
    AI_START_RETURNED = 2,     // returned to the pits, or joined mid-race there
};

enum AiPitPlan : uint8_t {
    AI_PIT_NONE = 0,
    AI_PIT_DRIVE_THROUGH = 1,
    AI_PIT_STOP_GO = 2,
    AI_PIT_STOP = 3,
    AI_PIT_GARAGE = 4,
};

// The grip share the target-speed plan may use, by skill index 0..4.
inline constexpr std::array<float, 5> kAiSkillFactors{0.6f, 0.7f, 0.8f, 0.9f, 1.0f};
inline constexpr int32_t kAiSkillCount = static_cast<int32_t>(kAiSkillFactors.size());
inline constexpr int32_t kAiTrafficSlots = 32;
inline constexpr float kAiFreeSpeedCap = 200; // m/s: no car in the way
// An AI car's strategy bytes after its start and pit fuel: tyre limit %, strategy flags.
inline constexpr uint8_t kAiTyreLimit = 30;
inline constexpr uint8_t kAiStrategyFlags = 1;

// What the driver keeps of each other race slot.
struct AiTrafficEntry {
    int32_t checkCountdown = 0; // steps to the next pass decision
    int32_t pass = 0;           // passing at passOffset
    float passOffset = 0;       // metres right of the racing line
};

class AiDriver final : public SlotDriver {
public:
    explicit AiDriver(int32_t skillIndex);
    ~AiDriver() override;
    AiDriver(const AiDriver&) = delete;
    AiDriver& operator=(const AiDriver&) = delete;

    // SlotDriver: the race's step and starts.
    void Step(RaceState& race, int32_t slot, CarObject& car, bool debug) override;
    void ResetForStart(RaceState& race, int32_t slot, CarObject& car, int32_t startKind) override;
    // Driving its line (racing, in-lap, pulling over) on a known node, with no
    // reset under way, and not on a step of the stuck check.
    bool StepStaysWithItsCar(const RaceState& race, const CarObject& car) const override;
    // At a split the pit decision, at every line the run's end.
    void OnTimingLine(int32_t line) override;

    // Takes the car and starts afresh (AiStartKind).
    void Reset(int32_t startKind);
    // One step: reads the car and writes its channels. `dt` in seconds.
    void Step(float dt);
    void SetMode(int32_t newMode);
    // Stops for good (until the next reset): both knowledge records cleared, mode 7.
    void Disable();
    // The knowledge of the car on the loaded world's timing path: file,
    // line, pit-lane line, speeds. False (with its message) when it fails.
    bool LoadKnowledge();

    // --- Pit and fuel strategy (ai_pit_strategy.cpp) -------------------------------
    // At the last split of a lap (`splitLine` = the world's checkpoint count):
    // plans a drive-through, stop-go or work stop. True when a visit was planned.
    bool DecidePitStop(int32_t splitLine);
    // The pit fuel a planned stop needs, announced with MPS_STRATEGY when the
    // slot's pit fuel differs: the start fuel of several stints covers the
    // first only.
    void AnnouncePitFuel(int32_t percent);
    // True when wear or damage asks for a stop; `gripFactor` (0.5..1) scales
    // the target speeds of a worn car.
    bool AssessWear(float& gripFactor) const;
    // The pit-lane line from the path's pit-lane nodes: entry stretch, lane, exit stretch.
    bool BuildPitLaneKnowledge();
    // The start fuel of the coming session, announced with MPS_STRATEGY when
    // the slot's strategy differs, and the info line.
    void ReportStartFuel(int32_t slot, bool qualifying) override;
    // At every timing line: the in-lap's limit, or the end of the run.
    void OnSplit();

    // --- In the pit lane (ai_pit_lane.cpp) --------------------------------------------
    // Into the pit lane when the driver's node reaches the pit entry node with a visit planned.
    void EnterPitLaneLine();
    // Advances along the pit line from the predicted position `predicted`;
    // false once the line is left (the main line is the reference again).
    bool FollowPitLine(const FixedVec3& predicted, AiLinePoint& reference);
    // The steering reference and speed control in the pit area: `lateralError`
    // receives the error to steer out (metres, right of the line) and
    // `lineDirection` the direction to steer along. A car at its garage stops
    // for good (mode 7).
    void SteerInPitArea(float& lateralError, const FixedVec3& predicted, const AiLinePoint& reference);
    // The pit box manoeuvre of plans 2 and 3 (true when it set the direction
    // and the routine ends), and the garage's of plan 4.
    bool SteerToPitBox(float& lateralError, const FixedVec3& predicted, const AiLinePoint& reference);
    bool SteerToGarage(float& lateralError, const AiLinePoint& reference);
    // The nearest box of the missed box's row ahead of `position` along
    // `lane` (within reach of braking), or -1.
    int32_t NextBoxAlong(const FixedVec3& position, const FixedVec3& missed, const FloatVec3& lane) const;
    // In the box until the work is done, or a stop-go has stood its time.
    bool WaitingInBox() const;
    // In the box so, or in the pit lane held back by a car ahead in it: no
    // being stuck, and no want of progress.
    bool WaitingInPits() const;
    // Below 3 m/s at most, braking above it.
    void PitSpeedControl();
    // Back toward the pit line: across it when far off, along it when close.
    void SteerBackToPitLine(float& lateralError, float acrossLine, const AiLinePoint& reference);

    float SkillFactor() const { return kAiSkillFactors[static_cast<size_t>(skillIndex)]; }
    int32_t Node() const { return follower ? follower->node : -1; }

    // --- State (fields in the order the driver keeps them) -----------------------
    CarObject* car = nullptr;
    int32_t slot = -1; // the race slot of the car, -1 outside a race
    int32_t mode = AI_MODE_STOPPED;
    int32_t subState = 0; // mode 6: 1 once the car faces along the line
    std::array<int32_t, 2> trackIdentity{-1, -1};
    std::unique_ptr<PathFollower> follower; // the driver's own place on the timing path
    AiKnowledge knowledge;
    AiKnowledge pitKnowledge;
    float throttleTarget = 0; // 0..1
    float steerTarget = 0;    // -1..1, positive to the left
    float brakeTarget = 0;    // 0..1
    FloatVec3 lineDirection;  // unit, of the last step's reference point
    std::array<FixedVec3, 4> stuckSamples{};
    std::array<float, 4> stuckProgress{}; // the car's progress at each stuck sample, m
    float lookAheadTime = 0.1f; // s
    int32_t skillIndex = 0;
    uint8_t pitKnowledgeValid = 0;
    uint8_t inPitLane = 0;
    uint8_t pitPlan = AI_PIT_NONE;
    uint8_t shiftHold = 0; // steps a shift channel stays pressed
    uint8_t targetGear = 0;
    uint8_t shiftFromGear = 0; // the gear a down-shift was asked in
    uint8_t liftOff = 0;
    uint8_t pitBoxIndex = 0;
    uint8_t section = 0; // the racing-line section holding the driver's node
    uint8_t roadsideChosen = 0;
    uint8_t roadside = 0; // 0 the left road limit, 1 the right
    uint8_t manoeuvreState = 0;
    int32_t stopLap = 0;
    FixedVec3 manoeuvrePoint;
    FloatVec3 manoeuvreDirection;
    int32_t pitLinePoint = 0;
    int32_t pitEntryNode = -1;
    int32_t pitExitNode = -1;
    int32_t countdown = 0;         // steps: the start delay, or the in-lap's limit
    uint8_t recoveriesInPlace = 0; // reversals since the driver's node last moved on
    uint8_t modeBeforeRecovery = AI_MODE_RACE; // the mode a reversal returns to
    uint8_t resetAwaited = 0;      // the car's reset is on its way (asked by the driver or the race)
    uint8_t retirementSent = 0;    // the car is retired from the race, or about to be
    float progress = 0;            // metres along the path since the start, back and forth
    float bestProgress = 0;        // the farthest it has come, metres
    float lastPathDistance = 0;    // the car's distance from the finish line at the last step
    int32_t progressStep = 0;      // the race step at which it last came farther
    float steeringRate = 0;        // of full lock per second
    float minimumTurnRadius = 0;
    float axle0Distance = 0;
    float pitSpeedLimit = 0; // m/s
    float targetOffset = 0;  // metres right of the racing line
    float currentOffset = 0;
    int32_t avoiding = 0;
    int32_t edgeBlocked = 0;
    float speedCap = kAiFreeSpeedCap;
    int32_t examinedSlot = 0;
    FloatVec3 toExamined; // metres
    float examinedDistance = 0;
    std::array<AiTrafficEntry, kAiTrafficSlots> traffic{};

    // --- The modes and the controls (ai_driver.cpp) -------------------------------
    void StepOnGrid();
    void StepPitStart();
    void StepRecovery();
    void StepStopped(bool stop);
    void StartRecovery();
    void EndRecovery();
    // Moves the channels toward the targets; throttle and brake never together.
    void ApplyControls(float dt);
    void ShiftUp();
    void ShiftDown();
    void ResetStuckSamples();
    // Every 128th step: true when the car has stood within 1/8 m for three
    // samples, or, `racing` (on the racing line), has come less than 2 m
    // along the path over them.
    bool CheckStuck(bool racing);
    // What a stuck car does (reset, recovery or stop).
    void HandleStuck();
    // Picks the car up again after a reset put it back on the path.
    void FollowReset();
    // The car's progress along the path since the last step.
    void TrackProgress();
    // A driver stopped for good, or one whose car has come no farther along
    // the path for kNoProgressSteps, retires its car from a race.
    void CheckRetirement();
    bool CarUpright() const;

    // --- The driving law (ai_driving.cpp) ------------------------------------------
    void DriveLine(float dt);
    void CheckOvertake(int32_t otherSlot, const CarObject& other);
    int32_t IsPassLaneClear(int32_t node, float offset, float speed, float horizon) const;
    int32_t IsOffsetClear(int32_t node, float offset, float speed, float horizon) const;

private:
    // How far right (upper) and left (lower) of the racing line the cars
    // beside leave room, m; alongside, and close enough to touch.
    struct TrafficBounds {
        float alongsideLower = -256;
        float alongsideUpper = 256;
        float closeLower = -256;
        float closeUpper = 256;
    };
    TrafficBounds bounds;    // of the step under way
    bool passMerged = false; // this step passes at the merged offset

    // The grip the speeds are planned with: skill, and wear.
    float PlanGripFactor() const;
    void PlanMainSpeeds();
    // With a pit visit planned, the racing line is down to the pit-lane
    // line's speed at the pit entry node.
    void SlowForPitEntry();
    void ScanTraffic(float speed);
    // A car's place across the road, metres right of the racing line at its own node.
    float PlaceFromLine(const CarObject& c) const;
    // How far across the road the car keeps from `other`'s place when passing it.
    float PassClearance(const CarObject& other) const;
    // The passes under way to one offset; cars to pass on both sides set
    // avoiding, and the car follows them.
    void MergePasses();
    // A car waiting with its passes, or giving them up, follows the cars it
    // was passing 3 m/s under their speed, as a car that cannot pass does.
    void FollowCarsBeingPassed();
    // In the pit lane: caps the speed behind a car ahead in the lane.
    void FollowInPitLane();
    // A car ahead in the own lane, close and still on the move: the car
    // stands in a queue behind it rather than for want of headway.
    bool QueuedBehindCar() const;
    // Every car of the race has finished: the garages (pit places, which
    // may be the boxes) are free to park in.
    bool RaceOverForAll() const;
    void ChooseOffset();
    // The pit lane's speed-limit area lies within braking reach ahead.
    bool PitLaneAreaAhead(const FixedVec3& predicted, const FloatVec3& heading) const;
    void ControlSpeed(const AiLinePoint& reference, float targetSpeed, const FloatVec3& heading, float dt);
    // Steers `lateralError` metres (right of the line) out, along `lineDirection`.
    void Steer(const AiLinePoint& reference, float lateralError, const FloatVec3& heading);
};

// The strategy bytes of an AI player joining with `carName` (start fuel %,
// pit fuel %, tyre limit %, flags) from its knowledge file on the loaded
// path; false, the bytes untouched, without a path or a readable file.
bool AiJoinStrategy(const char* carName, std::array<uint8_t, 4>& strategy);

// Makes the driver of a local AI slot (SlotDriverMaker).
std::unique_ptr<SlotDriver> MakeAiDriver(const RaceState& race, int32_t slot);

} // namespace qv
