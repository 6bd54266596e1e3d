// The race fields a car carries: timing, laps, penalties, pit work and path
// progress. The car step (vehicle/) reads and writes them through these
// operations; the store-packet handlers change them on every machine at the
// same network frame. Times are race steps of 10 ms (hundredths).
//
// Main thread only; no floating point reaches the shared state except the
// lap distances, which only the own machine sums.
#pragma once

#include "core/smooth_mover.h"

#include <array>
#include <cstdint>

namespace qv {

class AreaObject;
class CarObject;
struct FixedVec3;
struct RaceState;

// A lap or split of this time or more is untimed.
inline constexpr int32_t kUntimedLap = 360000;

enum LapDataState : int32_t {
    LAPDATA_OFF = 0,
    LAPDATA_ARMED = 1,
    LAPDATA_WRITING = 2,
};

enum PitLaneState : uint8_t {
    PIT_LANE_OUTSIDE = 0,
    PIT_LANE_IN = 1,
    PIT_LANE_WORKING = 2,
    PIT_LANE_PENALTY_VISIT = 3,
    PIT_LANE_STOP_DONE = 4, // the car may leave
};

enum PitLaneStatus : uint8_t {
    PIT_STATUS_LEFT = 0,
    PIT_STATUS_ENTERED = 1,
    PIT_STATUS_PENALTY_NOT_SERVABLE = 2,
    PIT_STATUS_DRIVE_THROUGH = 3,
    PIT_STATUS_STOP_GO = 4,
};

// Pit work items: the bit numbers of the work flags and the work index.
inline constexpr uint8_t kPitWorkStop = 1;
inline constexpr uint8_t kPitWorkLightBody = 14;
inline constexpr uint8_t kPitWorkHeavyBody = 15;
inline constexpr uint8_t kPitWorkSetup = 16;
inline constexpr uint8_t kPitWorkRefuel = 17;

enum PenaltyKind : uint8_t {
    PENALTY_NONE = 0,
    PENALTY_DRIVE_THROUGH = 1,
    PENALTY_DRIVE_THROUGH_VALID = 2,
    PENALTY_STOP_GO = 3,
    PENALTY_STOP_GO_VALID = 4,
    PENALTY_30_SECONDS = 5,
    PENALTY_45_SECONDS = 6,
};

struct CarRaceFields {
    int32_t raceStep = 0;
    int32_t timingArmed = 1;
    int32_t nextLine = 2;
    int32_t recordedResult = 0; // cleared when qualifying is over
    int32_t bestLap = -1;
    int32_t lastTime = 0;
    int32_t lapStart = 0;
    int32_t raceStart = 0;
    int32_t raceTime = 0; // race steps to the latest completed lap
    uint16_t lapsDone = 0;
    uint8_t finished = 0;
    // The laps, race time and finished flag as the last store packet about
    // the car left them: alike on every machine at every network frame, so
    // the sync check compares these. The car's own machine moves the live
    // ones at its line, a moment before every machine runs its lap packet.
    uint16_t storeLapsDone = 0;
    int32_t storeRaceTime = 0;
    uint8_t storeFinished = 0;
    uint8_t resultRecorded = 0;
    uint8_t retired = 0; // out of the race unfinished: the car stands where it stopped
    uint8_t penaltyKind = PENALTY_NONE;
    uint8_t penaltyReason = 0;
    uint8_t issuedPenaltyKind = PENALTY_NONE;
    uint8_t falseStartState = 0;
    uint8_t lapOrSplit = 0;
    uint8_t timingDisplayOn = 0;
    uint8_t disqualified = 0;
    uint8_t pitRequest = 0; // MPS_PITTED sent and not yet back
    uint8_t hasStopped = 0; // made a stop with a last time
    uint8_t flagBits = 0;   // blue and yellow flags
    uint8_t horn = 0;
    uint8_t flash = 0;
    uint8_t view = 0;
    uint8_t onGrid = 0; // started from a grid place
    int32_t laneBand = 0; // 0..7 across the path node's outer limits
    int32_t pitStops = 0;
    uint32_t pitWork = 0;
    int32_t penaltyTime = 0;   // hundredths added to the race time
    int32_t standingSteps = 0; // steps standing still (the car step counts)
    int32_t lapTimeDisplayTimer = 0;
    int32_t timeSinceRaceStart = 0;
    int32_t lapValidity = 0;
    std::array<int32_t, 4> splitTimes{};
    std::array<char, 64> raceControlMessage{};

    // Standstill (race/car_race_progress.cpp).
    int32_t firstStopStep = 0;
    int32_t lastStopStep = 0;
    uint32_t stopSignature = 0; // the control signature when the car stopped
    int32_t lapDifference = 0;
    float lapDistance = 0; // cm since the lap line, summed by the car step while timing is not armed
    float previousLapDistance = 0;
    float fuelReference = 0; // the fuel at the previous lap line
    float fuelUsedSum = 0;
    int32_t fuelLaps = 0;
    int32_t lapDataState = 0;                // LapDataState
    std::array<char, 49> lapDataName{};      // the armed lap's file name in data/raf (48 characters)

    // Path progress, route checks, resets.
    int32_t wrongWaySteps = 0;
    int32_t wrongWayWarningAge = 0;
    // The host's last automatic-action packet about this machine's own car
    // ({68, player id, action, reason}; zero none): the display warns with it
    // until the car drives the right way again.
    std::array<uint8_t, 4> wrongWayNotice{};
    float pathDistance = 0;     // m along the path
    float paceThreshold = 0;    // m/s; faster counts as racing for the flags
    float lateralOffset = 0;    // m right of the path
    uint8_t routeProgress = 0;  // the next route checker expected
    uint8_t lastCircle = 255;   // the layout circle last entered, 255 none
    uint8_t behindLine = 0;     // behind the expected layout timing line
    float speedAtLayoutLine = 0;
    int32_t startX = 0; // 16.16, where the car was placed on the grid
    int32_t startY = 0;
    int32_t lastResetStep = -1000; // the race step of the latest reset request
    uint8_t resetRefusals = 0;     // places refused since the last reset asked for
    uint8_t restCounter = 0;
    uint8_t lineLearning = 0;   // 1 or 2: the car teaches the path its driven line (kept by Reset)
    int64_t drivenDistance = 0; // 16.16 metres
    float dashboardSpeed = 0;
    float revFigure = 0;
    int32_t liveSettingsCountdown = 0;
    int32_t strategyCountdown = 0;
    uint8_t viewCountdown = 0;
    uint8_t viewByte = 0;

    // Pit lane and pit work (race/car_pit_lane.cpp).
    const AreaObject* speedLimitArea = nullptr;
    uint8_t pitLaneState = 0;  // PitLaneState
    uint8_t pitLaneStatus = 0; // PitLaneStatus, as MPS_PIT_LANE sends it
    uint8_t pitLaneCountdown = 0;
    uint8_t pitWorkIndex = 0; // the work item being done, 0 none
    std::array<uint8_t, 4> workBytes{255, 255, 255, 255}; // tyre type per wheel slot, 255 none
    int32_t workEndStep = 0;
    float fuelTarget = 0;
    int32_t stopDuration = 0;

    // Flags, dents and the car-state credit (race/car_race_flags.cpp).
    uint8_t blueCount = 0;
    uint8_t blueCandidate = 0; // the player id shown with the blue flag
    uint8_t yellowCount = 0;
    uint8_t brokenWheels = 0;
    uint8_t brokenWheelsSent = 0;
    float sendCredit = 0;
    float sendCharge = 0;
    std::array<float, 3> sentControls{}; // steering, throttle, brake of the last car state
    std::array<uint8_t, 3> sentStateFlags{}; // bytes 8..10 of the last car state sent
    int32_t stateSendStep = 0;              // the race step of the last car state sent

    // The camera filters, fed every step and read only by the cameras and
    // the drawn driver's head: the car's position in metres (z at the centre
    // of mass) a lead time ahead, smoothed, and the driver's look angle in
    // radians. Not ready: the next step sets them where the car is.
    std::array<SmoothMover, 3> positionFilters{};
    SmoothMover lookFilter;
    bool filtersReady = false;

    // Everything back to the state of a car that has not raced; whether the
    // car learns the path is its load's choice and stays.
    void Reset() {
        const uint8_t learning = lineLearning;
        *this = CarRaceFields{};
        lineLearning = learning;
    }
    // The live laps, race time and finished flag become the store's (a store packet set them).
    void TakeStoreState() {
        storeLapsDone = lapsDone;
        storeRaceTime = raceTime;
        storeFinished = finished;
    }
    // The car drives the right way (or stands): no warning is shown.
    void ClearWrongWayWarning() {
        wrongWayWarningAge = 0;
        wrongWayNotice = {};
    }
    // The last time; a timed one starts the 6000 ms lap-time display.
    int32_t StartLapTimeDisplay();
    // A drive-through or stop-go becomes servable once a split is crossed.
    void MakePenaltyServable();
};

// The texts of the host's automatic-action packet: its reason ("UNKNOWN"
// for one not known) and its action (null for 0, the warning, or one not known).
const char* AutoActionReasonText(uint8_t reason);
const char* AutoActionText(uint8_t action);

// The green light: the car's lap and race start at the start-light time and
// its timing waits for the first split. Nothing in a hot-lap session.
void PrepareStartTiming(CarObject& car, const RaceState& race);

// Within reach of a pit box of the loaded world (where a stop starts).
bool InPitBox(const FixedVec3& position);

// The car's status text (CarObject::statusText, its time in statusCode):
// finished, "FINISHED" unless a status is shown.
void MarkFinished(CarObject& car, int32_t now);
// Finished, the result no longer recorded; "QUALIFYING OVER" unless a status is shown.
void MarkQualifyingOver(CarObject& car, int32_t now);
// Out of the race unfinished (MPS_RACE_CONTROL subtype 13): its run is over,
// no result is recorded and the race waits for it no longer; "RETIRED".
void MarkRetired(CarObject& car, int32_t now);
// "DISQUALIFIED" always; the length of the text plus 1.
int32_t SetDisqualifiedStatus(CarObject& car, int32_t now);
void SetCarStatusText(CarObject& car, const char* text, int32_t now);

} // namespace qv
