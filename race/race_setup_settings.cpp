/*
 * Converts laps and hours to the race length code and back, and writes the setup's values as text.
 * Lap codes and hour codes do not overlap, so FormatRaceLengthText asks for hours first and takes
 * 0 to mean a lap race.
 */
#include "race/race_setup_settings.h"

#include "race/messages.h"

#include <cstdio>

namespace qv {

RaceSetupSettings g_raceSetup;

int32_t RaceLengthCodeForLaps(int32_t laps) {
    // The division drops laps short of a full ten: 250 and 255 both give 115, which reads back as
    // 250.
    return laps <= 100 ? laps : 100 + (laps - 100) / 10;
}

int32_t RaceLengthCodeForHours(int32_t hours) {
    return kRaceLengthHoursBase + hours;
}

int32_t LapsFromLengthCode(int32_t code) {
    if (code >= 1 && code <= 100) return code;
    // Undoes 100 + (laps - 100) / 10: code 101 gives 110 laps and 190 gives 1000.
    if (code > 100 && code <= kRaceLengthHoursBase) return code * 10 - 900;
    return 0;
}

int32_t HoursFromLengthCode(int32_t code) {
    return code > kRaceLengthHoursBase && code <= kMaxRaceLengthCode ? code - kRaceLengthHoursBase : 0;
}

namespace {

// The text for one, or the count in the plural text.
std::string CountText(int32_t count, const char* one, const char* many) {
    if (count == 1) return one;
    char text[64];
    std::snprintf(text, sizeof text, many, count);
    return text;
}

} // namespace

std::string FormatRaceLengthText(int32_t code) {
    if (code == 0) return msg::LengthPractice;
    if (const int32_t hours = HoursFromLengthCode(code))
        return CountText(hours, msg::LengthOneHour, msg::LengthHours);
    return CountText(LapsFromLengthCode(code), msg::LengthOneLap, msg::LengthLaps);
}

std::string FormatQualifyText(int32_t minutes) {
    if (minutes == 0) return msg::QualifyNone;
    return CountText(minutes, msg::QualifyOneMinute, msg::QualifyMinutes);
}

std::string FormatWindText(int32_t wind) {
    // Values other than 0 and 1 read as high wind.
    return wind == 0 ? msg::WindNone : wind == 1 ? msg::WindLow : msg::WindHigh;
}

} // namespace qv
