#include "race/race_setup_settings.h"

namespace qv {

RaceSetupSettings g_raceSetup;

int32_t RaceLengthCodeForLaps(int32_t laps) {
    return laps <= 100 ? laps : 100 + (laps - 100) / 10;
}

int32_t RaceLengthCodeForHours(int32_t hours) {
    return kRaceLengthHoursBase + hours;
}

int32_t LapsFromLengthCode(int32_t code) {
    if (code >= 1 && code <= 100) return code;
    if (code > 100 && code <= kRaceLengthHoursBase) return code * 10 - 900;
    return 0;
}

int32_t HoursFromLengthCode(int32_t code) {
    return code > kRaceLengthHoursBase && code <= kMaxRaceLengthCode ? code - kRaceLengthHoursBase : 0;
}

} // namespace qv
