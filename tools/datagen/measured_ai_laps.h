// The AI's measured laps, kept in the source (measured_ai_laps.cpp, written
// by quivra-datagen --measure-ai-laps): the flying lap's time and fuel the
// game's AI driver measured racing each car alone on each knowledge file
// (ai_lap_measurement.h). Every kit run writes them into the files without
// driving a lap.
#pragma once

#include <algorithm>
#include <span>
#include <string_view>

namespace qv::datagen {

struct MeasuredAiLap {
    const char* trackCode; // "HA1R"
    const char* carCode;   // "VV8"
    float lapTime;         // seconds
    float fuelPerLap;      // litres
};

// The table, in the order the kit writes the knowledge files; a run that gave
// no figures is not in it.
std::span<const MeasuredAiLap> MeasuredAiLaps();

// The table's row for a run, or null.
inline const MeasuredAiLap* FindMeasuredAiLap(std::string_view trackCode, std::string_view carCode) {
    const std::span<const MeasuredAiLap> table = MeasuredAiLaps();
    const auto row = std::find_if(table.begin(), table.end(), [&](const MeasuredAiLap& r) {
        return trackCode == r.trackCode && carCode == r.carCode;
    });
    return row == table.end() ? nullptr : &*row;
}

} // namespace qv::datagen
