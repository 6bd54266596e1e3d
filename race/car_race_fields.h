// The race fields a car carries: timing, laps, penalties, pit work and path
// progress. The car step (vehicle/) reads and writes them through these
// operations; the store-packet handlers change them on every machine at the
// same network frame. Times are race steps of 10 ms (hundredths).
//
// Main thread only; no floating point reaches the shared state except the
// lap distances, which only the own machine sums.
#pragma once

#include <array>
#include <cstdint>

namespace qv {

class CarObject;
struct RaceState;

// A lap or split of this time or more is untimed.
inline constexpr int32_t kUntimedLap = 360000;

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
    uint8_t resultRecorded = 0;
    uint8_t penaltyKind = PENALTY_NONE;
    uint8_t penaltyReason = 0;
    uint8_t issuedPenaltyKind = PENALTY_NONE;
    uint8_t falseStartState = 0;
    uint8_t lapOrSplit = 0;
    uint8_t timingDisplayOn = 0;
    uint8_t disqualified = 0;
    uint8_t pitRequest = 0;
    uint8_t inPitLane = 0;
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

    // Everything back to the state of a car that has not raced.
    void Reset() { *this = CarRaceFields{}; }
    // The last time; a timed one starts the 6000 ms lap-time display.
    int32_t StartLapTimeDisplay();
    // A drive-through or stop-go becomes servable once a split is crossed.
    void MakePenaltyServable();
};

// The green light: the car's lap and race start at the start-light time and
// its timing waits for the first split. Nothing in a hot-lap session.
void PrepareStartTiming(CarObject& car, const RaceState& race);

// The car's status text (CarObject::statusText, its time in statusCode):
// finished, "FINISHED" unless a status is shown.
void MarkFinished(CarObject& car, int32_t now);
// Finished, the result no longer recorded; "QUALIFYING OVER" unless a status is shown.
void MarkQualifyingOver(CarObject& car, int32_t now);
// "DISQUALIFIED" always; the length of the text plus 1.
int32_t SetDisqualifiedStatus(CarObject& car, int32_t now);
void SetCarStatusText(CarObject& car, const char* text, int32_t now);

} // namespace qv
