// The race runner's results file, data/results/<name>.json: the run's
// options, how it ended, the results table in order with each result's lap
// times and penalties, and the cars without a result (docs/race-runner.md).
//
// Everything in it comes from the race and the store packets handled: the
// same options give the same bytes in any process.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace qv {

struct RaceResult;
struct RaceState;

// What the runner keeps of the lap and penalty packets handled, by player id.
struct RaceRunTrace {
    struct Penalty {
        int32_t kind = 0; // PenaltyKind; a time penalty as the kind of its seconds
        int32_t reason = 0;
        int32_t step = 0; // the race step it was handled at
    };
    struct Driver {
        std::vector<int32_t> lapTimes; // by lap, from the lap packets
        std::vector<Penalty> penalties;
    };
    std::array<Driver, 256> drivers;

    void Clear();
    // A store packet handled at race step `step`; only laps and penalties are kept.
    void Note(const uint8_t* packet, uint32_t size, int32_t step);
};

// The run as the file's head describes it.
struct RaceRunSummary {
    std::string track; // the track code, as /track takes it ("HA1")
    int32_t laps = 0;
    int32_t drivers = 0;
    int32_t seed = 0;
    int32_t msPerPass = 0;
    const char* end = "";
    int32_t raceSteps = 0;
    uint32_t finalHash = 0;
    std::string replay; // a played replay's name: the file says it and whether it stayed in sync
    int32_t inSync = -1;
};

// The result of the player, or null while the player has none.
const RaceResult* FindResultOf(const RaceState& race, uint8_t playerId);

// The file's text.
std::string FormatRaceResults(const RaceRunSummary& summary, const RaceState& race,
                              const RaceRunTrace& trace);

} // namespace qv
