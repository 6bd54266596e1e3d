// The wall clock: file times and the calendar time of day.
#pragma once

#include <cstdint>

namespace qv::platform {

// 100-nanosecond intervals since 1601-01-01 00:00 UTC. Files store this count
// (or its minutes), so it is the one wall-clock time that travels.
using FileTime = uint64_t;

inline constexpr FileTime kFileTimeTicksPerSecond = 10'000'000;
inline constexpr FileTime kFileTimeTicksPerMinute = 60 * kFileTimeTicksPerSecond;

FileTime CurrentFileTime();
// Seconds (and nanoseconds) since 1970-01-01 UTC; times before 1601 give 0.
FileTime FileTimeFromUnix(int64_t seconds, uint32_t nanoseconds = 0);
// Whole minutes since 1601-01-01, kept to 32 bits: the count files and peers exchange.
inline uint32_t FileTimeMinutes(FileTime time) {
    return static_cast<uint32_t>(time / kFileTimeTicksPerMinute);
}

struct TimeOfDay {
    int year = 1601;
    int month = 1; // 1..12
    int day = 1;   // 1..31
    int hour = 0;  // 0..23
    int minute = 0;
    int second = 0;
    int millisecond = 0;
    int dayOfWeek = 1; // 0 Sunday .. 6 Saturday
};

TimeOfDay LocalTimeOfDay();
TimeOfDay UtcTimeOfDay();
// The calendar time of a file time, in the local time zone or in UTC.
TimeOfDay LocalTimeOfDayAt(FileTime time);
TimeOfDay UtcTimeOfDayAt(FileTime time);

} // namespace qv::platform
