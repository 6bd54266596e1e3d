// The race runner's results file from a hand-filled results table and the
// lap and penalty packets handled.
#include "tools/race_runner/race_results_file.h"

#include "net/store_packets.h"
#include "race/car_race_fields.h"
#include "race/race_state.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

namespace qv {
namespace {

// Builds a packet from its head bytes, with value at offset 4 and zeros elsewhere, and hands it to
// the trace as handled at the given step. Only a lap is passed at 12 bytes; other kinds are passed
// as 4, so their value lies outside the stated length. The head must fit in 12 bytes, as the copy
// has no bound.
void Note(RaceRunTrace& trace, std::initializer_list<uint8_t> head, int32_t value, int32_t step) {
    uint8_t packet[12] = {};
    std::copy(head.begin(), head.end(), packet);
    std::memcpy(packet + 4, &value, 4);
    trace.Note(packet, packet[0] == MPS_LAP ? 12 : 4, step);
}

// A final result with no penalties or pit stops set; tests add those afterwards. The car code
// needs at least three characters, since exactly three are copied, without a terminator.
RaceResult Result(const char* name, const char* car, uint16_t laps, uint32_t total, uint32_t best,
                  uint8_t id) {
    RaceResult result;
    std::strncpy(result.name.data(), name, 24);
    std::memcpy(&result.carCode, car, 3);
    result.laps = laps;
    result.total = total;
    result.bestLap = best;
    result.playerId = id;
    result.flags = kResultFinal;
    return result;
}

// Compares the whole text, so key order, spacing and line breaks count too.
TEST(RaceResultsFile, TheTableInOrderWithLapsPenaltiesAndTheUnfinished) {
    auto race = std::make_unique<RaceState>();
    race->resultCount = 2;
    // Ann's total is higher than the second row's, yet she is expected at place 1: places follow
    // the table's order and are not sorted again by time.
    race->results[0] = Result("Ann", "FGR", 2, 12400, 6100, 3);
    race->results[0].penaltySeconds = 2;
    race->results[1] = Result("B\"o\\\x01\xe9", "OGT", 2, 12000, 5900, 5);
    race->results[1].flags = kResultFinal | kResultStopGoDq;
    race->results[1].pitStops = 1;
    // Ids 3 and 5 have results above; id 9 has none and so belongs in the unfinished list.
    race->playerCount = 3;
    const uint8_t ids[] = {3, 5, 9};
    for (int32_t i = 0; i < 3; ++i) race->players[static_cast<size_t>(i)].join.playerId = ids[i];
    std::strcpy(race->players[2].join.name.data(), "Cy");
    // The unfinished driver has only a car name here, and the file must give its code, OGT.
    std::strcpy(race->players[2].carChoice.carName.data(), "Ostra GT");

    RaceRunTrace trace;
    // Laps by the packet's count, whatever their order; laps past the result's are not its.
    Note(trace, {MPS_LAP, 3, 2, 0}, 6100, 0);
    Note(trace, {MPS_LAP, 3, 1, 0}, 6100, 0);
    Note(trace, {MPS_LAP, 5, 1, 0}, 5900, 0);
    Note(trace, {MPS_LAP, 5, 2, 0}, 6100, 0);
    // Id 5's result counts 2 laps, so 6050 must stay out of its lap times.
    Note(trace, {MPS_LAP, 5, 3, 0}, 6050, 0);
    Note(trace, {MPS_LAP, 9, 1, 0}, 7000, 0);
    // Expected as kind 5, reason 3 at step 1200. The 30 does not appear: penalty_seconds is the 2
    // set in the result.
    Note(trace, {MPS_TIME_PENALTY, 3, 30, 3}, 0, 1200);
    Note(trace, {MPS_PENALTY, 5, PENALTY_STOP_GO, 4}, 0, 4000);
    Note(trace, {MPS_PENALTY, 5, PENALTY_NONE, 0}, 0, 4500); // served: no penalty
    Note(trace, {MPS_SPLIT, 9, 2, 0}, 3000, 0);              // not kept

    // The hash has a leading zero to show that it is padded to eight digits.
    RaceRunSummary summary{"HA1", 2, 3, 1, 1000, "finished", 13321, 0x0badf00d, "", -1};
    EXPECT_EQ(
        FormatRaceResults(summary, *race, trace),
        "{\n"
        "  \"track\": \"HA1\",\n"
        "  \"laps\": 2,\n"
        "  \"drivers\": 3,\n"
        "  \"seed\": 1,\n"
        "  \"ms_per_pass\": 1000,\n"
        "  \"end\": \"finished\",\n"
        "  \"race_steps\": 13321,\n"
        "  \"final_hash\": \"0badf00d\",\n"
        "  \"results\": [\n"
        "    {\"place\": 1, \"name\": \"Ann\", \"car\": \"FGR\", \"laps\": 2, \"total\": 12400, "
        "\"penalty_seconds\": 2, \"best_lap\": 6100, \"lap_times\": [6100, 6100], \"pit_stops\": 0, "
        "\"flags\": 2, \"final\": true, \"disqualified\": false, "
        "\"penalties\": [{\"kind\": 5, \"reason\": 3, \"step\": 1200}]},\n"
        "    {\"place\": 2, \"name\": \"B\\\"o\\\\\\u0001\\u00e9\", \"car\": \"OGT\", \"laps\": 2, "
        "\"total\": 12000, \"penalty_seconds\": 0, \"best_lap\": 5900, \"lap_times\": [5900, 6100], "
        "\"pit_stops\": 1, \"flags\": 10, \"final\": true, \"disqualified\": true, "
        "\"penalties\": [{\"kind\": 3, \"reason\": 4, \"step\": 4000}]}\n"
        "  ],\n"
        "  \"unfinished\": [\n"
        "    {\"name\": \"Cy\", \"car\": \"OGT\", \"laps\": 1, \"race_time\": 0, \"retired\": false, "
        "\"lap_times\": [7000]}\n"
        "  ]\n"
        "}\n");

    // Nothing finished and nobody raced: empty lists.
    race->resultCount = 0;
    // Players without a result are listed as unfinished, so the player count must drop to 0 as
    // well for that list to be empty.
    race->playerCount = 0;
    trace.Clear();
    EXPECT_NE(FormatRaceResults(summary, *race, trace).find("\"results\": [],\n  \"unfinished\": []\n}\n"),
              std::string::npos);
}

} // namespace
} // namespace qv
