// The race setup of the next race: its length, qualifying and wind. The
// command line presets them for a host; the race setup screens change them.
#pragma once

#include <cstdint>
#include <string>

namespace qv {

// The race length code: 0 practice; 1..100 laps; 101..190 laps in tens
// (110..1000 laps); 191..238 hours (1..48).
inline constexpr int32_t kRaceLengthHoursBase = 190;
inline constexpr int32_t kMaxRaceLengthCode = 238;

struct RaceSetupSettings {
    int32_t raceLength = 0;        // the race length code
    int32_t qualifyingMinutes = 0; // 0..60; 0: no qualifying
    int32_t wind = 0;              // 0 none, 1 ordinary, 2 strong
    int32_t hotLapping = 0;        // 1: the driver laps alone against the clock
};

extern RaceSetupSettings g_raceSetup;

// The code of a race of `laps` laps (0..1000): up to 100 the laps
// themselves, above that 100 + (laps - 100) / 10.
int32_t RaceLengthCodeForLaps(int32_t laps);
// The code of a race of 1..48 hours.
int32_t RaceLengthCodeForHours(int32_t hours);
// The laps of a lap race (0 for practice and timed races) and the hours of a
// timed race (0 for others).
int32_t LapsFromLengthCode(int32_t code);
int32_t HoursFromLengthCode(int32_t code);

// The setup's texts: "practice", "race 3 laps", "race 1 hour"; "no
// qualify", "qual 10 mins"; "no wind", "low wind", "high wind".
std::string FormatRaceLengthText(int32_t code);
std::string FormatQualifyText(int32_t minutes);
std::string FormatWindText(int32_t wind);

} // namespace qv
