/*
 * Converts between system clock readings, file times and calendar fields. The current-time
 * functions read the clock through CurrentFileTime and then take the same path as a given file
 * time, ending in TimeOfDayAt, which shifts the epoch and lets the C library do the calendar work.
 */
#include "platform/time_of_day.h"

#include <ctime>

namespace qv::platform {

namespace {

// Seconds from 1601-01-01 to 1970-01-01.
constexpr int64_t kUnixEpochInFileTimeSeconds = 11'644'473'600;

TimeOfDay FromCalendar(const std::tm& calendar, int millisecond) {
    TimeOfDay time;
    // tm counts years from 1900 and months from 0, so 124 and 0 become January 2024.
    time.year = calendar.tm_year + 1900;
    time.month = calendar.tm_mon + 1;
    time.day = calendar.tm_mday;
    time.hour = calendar.tm_hour;
    time.minute = calendar.tm_min;
    time.second = calendar.tm_sec;
    time.millisecond = millisecond;
    time.dayOfWeek = calendar.tm_wday;
    return time;
}

TimeOfDay TimeOfDayAt(FileTime fileTime, bool local) {
    const int64_t unixSeconds =
        static_cast<int64_t>(fileTime / kFileTimeTicksPerSecond) - kUnixEpochInFileTimeSeconds;
    // The ticks left within the second, 10,000 to a millisecond: a remainder of 2,500,000 gives
    // 250.
    const int millisecond = static_cast<int>(fileTime % kFileTimeTicksPerSecond / 10'000);
    const std::time_t seconds = static_cast<std::time_t>(unixSeconds);
    std::tm calendar{};
    const bool converted = local ? localtime_r(&seconds, &calendar) : gmtime_r(&seconds, &calendar);
    return converted ? FromCalendar(calendar, millisecond) : TimeOfDay{};
}

} // namespace

FileTime CurrentFileTime() {
    std::timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    return FileTimeFromUnix(now.tv_sec, static_cast<uint32_t>(now.tv_nsec));
}

FileTime FileTimeFromUnix(int64_t seconds, uint32_t nanoseconds) {
    // One second below the largest whole one, so adding the nanosecond ticks cannot overflow;
    // later times saturate at UINT64_MAX.
    constexpr int64_t kLastSecond = static_cast<int64_t>(UINT64_MAX / kFileTimeTicksPerSecond) - 1;
    if (seconds < -kUnixEpochInFileTimeSeconds) return 0;
    if (seconds > kLastSecond - kUnixEpochInFileTimeSeconds) return UINT64_MAX;
    return static_cast<FileTime>(seconds + kUnixEpochInFileTimeSeconds) * kFileTimeTicksPerSecond +
           nanoseconds / 100;
}

TimeOfDay LocalTimeOfDay() {
    return LocalTimeOfDayAt(CurrentFileTime());
}
TimeOfDay UtcTimeOfDay() {
    return UtcTimeOfDayAt(CurrentFileTime());
}
TimeOfDay LocalTimeOfDayAt(FileTime time) {
    return TimeOfDayAt(time, true);
}
TimeOfDay UtcTimeOfDayAt(FileTime time) {
    return TimeOfDayAt(time, false);
}

} // namespace qv::platform
