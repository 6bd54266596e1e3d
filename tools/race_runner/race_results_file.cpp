/*
 * Gathers lap times and penalties from store packets while a race runs, then joins them with the
 * race state and a run summary into one JSON text. RaceRunTrace::Note files what it keeps under
 * the player id in the packet, and FormatRaceResults uses the same id to find the trace entry for
 * a result or a player. The text grows by appending to a single string: the summary fields, the
 * result table in its order, then the players FindResultOf has no result for. The helpers put no
 * comma after a value unless AddNumber is given one, so the callers place the separators.
 */
#include "tools/race_runner/race_results_file.h"

#include "core/car_catalogue.h"
#include "net/connections.h"
#include "net/store_packets.h"
#include "net/wire_bytes.h"
#include "race/car_race_fields.h"
#include "race/race_state.h"
#include "vehicle/car_object.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace qv {

namespace {

// The kind a time penalty stands for in the file.
int32_t TimePenaltyKind(int32_t seconds) {
    // Just these two lengths have a kind here; 10 seconds, for example, gives PENALTY_NONE, and
    // Note still stores that entry with its reason and step.
    if (seconds == 30) return PENALTY_30_SECONDS;
    if (seconds == 45) return PENALTY_45_SECONDS;
    return PENALTY_NONE;
}

// A name field as a JSON string: ASCII, other bytes and controls escaped.
void AddString(std::string& out, const char* text, size_t size) {
    out += '"';
    // Stops at the first NUL or at size, whichever comes first, so a fixed field filled to its
    // last byte needs no terminator.
    for (size_t i = 0; i < size && text[i] != '\0'; ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c < 0x20 || c >= 0x7F) {
            // Six characters and the terminator need 7 bytes.
            char escape[8];
            std::snprintf(escape, sizeof escape, "\\u%04x", c);
            out += escape;
        } else {
            out += static_cast<char>(c);
        }
    }
    out += '"';
}

void AddString(std::string& out, const std::string& text) {
    AddString(out, text.c_str(), text.size());
}

void AddNumbers(std::string& out, const std::vector<int32_t>& numbers) {
    out += '[';
    for (size_t i = 0; i < numbers.size(); ++i) {
        if (i != 0) out += ", ";
        out += std::to_string(numbers[i]);
    }
    out += ']';
}

// The key is written unescaped, so it must hold no quote, backslash or control character.
void AddKey(std::string& out, const char* key) {
    out += '"';
    out += key;
    out += "\": ";
}

// A whole-number field and what follows it.
void AddNumber(std::string& out, const char* key, int64_t value, const char* separator) {
    AddKey(out, key);
    out += std::to_string(value);
    out += separator;
}

const char* Boolean(bool value) {
    return value ? "true" : "false";
}

// The laps the result counts, from the lap packets.
std::vector<int32_t> CountedLaps(const std::vector<int32_t>& lapTimes, int32_t laps) {
    // A negative lap count becomes 0 before the cast, which would otherwise make it a huge size.
    // With 5 stored times, 3 laps give the first 3 and 7 laps give all 5.
    const size_t count = std::min(lapTimes.size(), static_cast<size_t>(std::max(laps, 0)));
    return {lapTimes.begin(), lapTimes.begin() + static_cast<std::ptrdiff_t>(count)};
}

void AddResult(std::string& out, int32_t place, const RaceResult& result,
               const RaceRunTrace::Driver& driver) {
    // One byte longer than the three copied from carCode, so the zero fill leaves the text
    // terminated.
    char code[4] = {};
    std::memcpy(code, &result.carCode, 3);
    out += "    {";
    AddNumber(out, "place", place, ", ");
    AddKey(out, "name");
    AddString(out, result.name.data(), kPlayerNameSize); // the plate follows
    out += ", ";
    AddKey(out, "car");
    AddString(out, code, 3);
    out += ", ";
    AddNumber(out, "laps", result.laps, ", ");
    AddNumber(out, "total", result.total, ", ");
    AddNumber(out, "penalty_seconds", result.penaltySeconds, ", ");
    AddNumber(out, "best_lap", result.bestLap, ", ");
    AddKey(out, "lap_times");
    AddNumbers(out, CountedLaps(driver.lapTimes, result.laps));
    out += ", ";
    AddNumber(out, "pit_stops", result.pitStops, ", ");
    AddNumber(out, "flags", result.flags, ", ");
    AddKey(out, "final");
    out += Boolean((result.flags & kResultFinal) != 0);
    out += ", ";
    AddKey(out, "disqualified");
    out += Boolean((result.flags & kResultDisqualified) != 0);
    out += ", ";
    AddKey(out, "penalties");
    out += '[';
    for (size_t i = 0; i < driver.penalties.size(); ++i) {
        const RaceRunTrace::Penalty& penalty = driver.penalties[i];
        if (i != 0) out += ", ";
        out += '{';
        AddNumber(out, "kind", penalty.kind, ", ");
        AddNumber(out, "reason", penalty.reason, ", ");
        AddKey(out, "step");
        // The object's last field is written by hand because the closing brace takes the place of
        // AddNumber's separator.
        out += std::to_string(penalty.step) + '}';
    }
    out += "]}";
}

void AddUnfinished(std::string& out, const RacePlayer& player, const RaceRunTrace::Driver& driver) {
    const char* code = CarCodeForName(player.carChoice.carName.data());
    // Without a car the number of stored lap times stands in for the laps done.
    const int32_t laps =
        player.car ? player.car->race.lapsDone : static_cast<int32_t>(driver.lapTimes.size());
    out += "    {";
    AddKey(out, "name");
    AddString(out, player.join.name.data(), player.join.name.size());
    out += ", ";
    AddKey(out, "car");
    AddString(out, code ? code : "", 3);
    out += ", ";
    AddNumber(out, "laps", laps, ", ");
    AddNumber(out, "race_time", player.car ? player.car->race.raceTime : 0, ", ");
    AddKey(out, "retired");
    out += Boolean(player.car != nullptr && player.car->race.retired != 0);
    out += ", ";
    AddKey(out, "lap_times");
    AddNumbers(out, CountedLaps(driver.lapTimes, laps));
    out += '}';
}

} // namespace

// Returns the first match, as a pointer into the race's own table, so it must not outlive the race
// state.
const RaceResult* FindResultOf(const RaceState& race, uint8_t playerId) {
    for (int32_t i = 0; i < race.resultCount; ++i)
        if (race.results[static_cast<size_t>(i)].playerId == playerId)
            return &race.results[static_cast<size_t>(i)];
    return nullptr;
}

void RaceRunTrace::Clear() {
    for (Driver& driver : drivers) driver = Driver{};
}

void RaceRunTrace::Note(const uint8_t* packet, uint32_t size, int32_t step) {
    // The bytes up to packet[3] are read below without further checks. packet[1] is one byte, so
    // it can't run past the 256 drivers.
    if (size < 4) return;
    Driver& driver = drivers[packet[1]];
    if (packet[0] == MPS_LAP && size >= 12) {
        uint16_t laps = 0;
        std::memcpy(&laps, packet + 2, 2);
        if (laps == 0) return;
        // Laps count from 1 and the list only grows: if lap 3 comes first, laps 1 and 2 hold 0
        // until their own packets arrive. A repeated lap overwrites its earlier time.
        if (driver.lapTimes.size() < laps) driver.lapTimes.resize(laps, 0);
        driver.lapTimes[laps - 1u] = GetI32(packet + 4);
    } else if (packet[0] == MPS_PENALTY && packet[2] != PENALTY_NONE) {
        driver.penalties.push_back({packet[2], packet[3], step});
    } else if (packet[0] == MPS_TIME_PENALTY) {
        driver.penalties.push_back({TimePenaltyKind(packet[2]), packet[3], step});
    }
}

std::string FormatRaceResults(const RaceRunSummary& summary, const RaceState& race,
                              const RaceRunTrace& trace) {
    std::string out = "{\n  ";
    AddKey(out, "track");
    AddString(out, summary.track);
    out += ",\n  ";
    AddNumber(out, "laps", summary.laps, ",\n  ");
    AddNumber(out, "drivers", summary.drivers, ",\n  ");
    AddNumber(out, "seed", summary.seed, ",\n  ");
    AddNumber(out, "ms_per_pass", summary.msPerPass, ",\n  ");
    AddKey(out, "end");
    AddString(out, summary.end, std::strlen(summary.end));
    out += ",\n  ";
    AddNumber(out, "race_steps", summary.raceSteps, ",\n  ");
    AddKey(out, "final_hash");
    char hash[12];
    // Eight hex digits, two quotes and the terminator take 11 of the 12 bytes.
    std::snprintf(hash, sizeof hash, "\"%08x\"", summary.finalHash);
    out += hash;
    out += ",\n  ";
    if (!summary.replay.empty()) {
        AddKey(out, "replay");
        AddString(out, summary.replay);
        out += ",\n  ";
        AddKey(out, "in_sync");
        // The initial -1 also reads as false; only 1 counts as in sync.
        out += summary.inSync == 1 ? "true" : "false";
        out += ",\n  ";
    }

    AddKey(out, "results");
    out += '[';
    for (int32_t i = 0; i < race.resultCount; ++i) {
        const RaceResult& result = race.results[static_cast<size_t>(i)];
        out += i == 0 ? "\n" : ",\n";
        AddResult(out, i + 1, result, trace.drivers[result.playerId]);
    }
    out += race.resultCount > 0 ? "\n  ],\n  " : "],\n  ";

    AddKey(out, "unfinished");
    out += '[';
    // The index can't tell the first entry, since players with a result are skipped: if player 0
    // has one, player 1 may be the first written and must get no comma before it.
    bool first = true;
    for (int32_t i = 0; i < race.playerCount; ++i) {
        const RacePlayer& player = race.players[static_cast<size_t>(i)];
        if (FindResultOf(race, player.join.playerId) != nullptr) continue;
        out += first ? "\n" : ",\n";
        first = false;
        AddUnfinished(out, player, trace.drivers[player.join.playerId]);
    }
    out += first ? "]\n}\n" : "\n  ]\n}\n";
    return out;
}

} // namespace qv
