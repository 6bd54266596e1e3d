/*
 * Checks the conversion of Unix seconds and nanoseconds to 100 ns units since 1601, and from there
 * to minutes and UTC calendar fields.
 */
#include "platform/time_of_day.h"

#include <gtest/gtest.h>

namespace qv::platform {
namespace {

TEST(TimeOfDay, FileTimeCountsFrom1601) {
    EXPECT_EQ(FileTimeFromUnix(-11'644'473'600), 0u);
    EXPECT_EQ(FileTimeFromUnix(-11'644'473'601), 0u); // before 1601: clamped, never wrapped
    // 2000-01-01 00:00 UTC
    EXPECT_EQ(FileTimeFromUnix(946'684'800), 125'911'584'000'000'000u);
    EXPECT_EQ(FileTimeMinutes(FileTimeFromUnix(946'684'800)), 209'852'640u);
    // 59.999999999 s into the minute still counts as the same minute: the division cuts and does
    // not round. One second after 59 s the count moves on.
    EXPECT_EQ(FileTimeMinutes(FileTimeFromUnix(946'684'859, 999'999'999)), 209'852'640u);
    EXPECT_EQ(FileTimeMinutes(FileTimeFromUnix(946'684'860)), 209'852'641u);
}

TEST(TimeOfDay, UtcCalendarOfAKnownInstant) {
    // 2024-02-29 13:45:30.123 UTC, a Thursday
    const TimeOfDay time = UtcTimeOfDayAt(FileTimeFromUnix(1'709'214'330, 123'456'789));
    EXPECT_EQ(time.year, 2024);
    EXPECT_EQ(time.month, 2);
    EXPECT_EQ(time.day, 29);
    EXPECT_EQ(time.hour, 13);
    EXPECT_EQ(time.minute, 45);
    EXPECT_EQ(time.second, 30);
    EXPECT_EQ(time.millisecond, 123);
    // Days count from Sunday as 0.
    EXPECT_EQ(time.dayOfWeek, 4);
}

} // namespace
} // namespace qv::platform
