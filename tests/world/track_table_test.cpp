/*
 * Pins down the built-in track table: first the rules each row must satisfy, then the exact rows,
 * and last the lookups by name and code. The first test walks the table with no expected data,
 * while the next two compare it by index with arrays written here, so the order of rows is tested
 * along with their contents. The lookup test relies on that same order, since a lookup returns a
 * row index.
 */
#include "world/track_table.h"

#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>

namespace qv {
namespace {

TEST(TrackTable, CountsMatchTheColumns) {
    // The sets hold strings, so a duplicate is found by its text, not by its pointer; insert
    // returns false in second when the text is already there.
    std::set<std::string> names, codes;
    for (const TrackTableEntry& track : TrackTable()) {
        SCOPED_TRACE(track.name);
        EXPECT_TRUE(names.insert(track.name).second);
        EXPECT_EQ(std::strlen(track.code), 2u);
        EXPECT_TRUE(codes.insert(track.code).second);
        ASSERT_GE(track.configCount, 1);
        ASSERT_LE(track.configCount, kMaxTrackConfigs);
        ASSERT_GE(track.weatherCount, 1);
        ASSERT_LE(track.weatherCount, kMaxTrackLightSchemes);
        for (int c = 0; c < kMaxTrackConfigs; ++c) {
            // Slots past the row's count must be blank: with configCount 3, slots 0 to 2 carry a
            // name and later ones hold null and zero flags.
            const bool used = c < track.configCount;
            EXPECT_EQ(track.configNames[c] != nullptr, used) << "configuration " << c + 1;
            if (used) {
                EXPECT_GT(std::strlen(*track.configNames[c]), 0u);
            }
            EXPECT_LE(track.hasPathPreview[c], used ? 1 : 0);
            // Reversing turns the racing path round, so it needs one.
            EXPECT_LE(track.reversible[c], track.hasPathPreview[c]);
        }
        for (int s = 0; s < kMaxTrackLightSchemes; ++s) {
            const bool used = s < track.weatherCount;
            // The bounds 7 and 2 are the last indices of the eight times and three skies listed in
            // the LightSchemes test.
            EXPECT_LE(track.weatherTime[s], used ? 7 : 0);
            EXPECT_LE(track.weatherSky[s], used ? 2 : 0);
        }
    }
}

// The shape of each row is fixed by the files and records that name its
// configurations; a changed count would shift every stored configuration.
TEST(TrackTable, RowShapes) {
    struct Row {
        const char* code;
        int configs;
        int lightSchemes;
        int flags;
        const char* withPath; // per configuration: has a path preview and may be reversed
    };
    // Rows stand in table order, and withPath needs one digit per configuration: "110" means the
    // first two have a preview and may be reversed, the third neither.
    const Row rows[kTrackCount] = {
        {"HA", 3, 3, 1, "110"},     {"PI", 6, 3, 1, "111111"}, {"CO", 6, 3, 1, "111111"},
        {"OP", 4, 3, 0, "0000"},    {"ME", 3, 3, 1, "111"},    {"NO", 1, 3, 1, "1"},
        {"LA", 7, 2, 1, "1111111"},
    };
    for (int row = 0; row < kTrackCount; ++row) {
        const TrackTableEntry& track = TrackTable()[row];
        SCOPED_TRACE(track.name);
        EXPECT_STREQ(track.code, rows[row].code);
        EXPECT_EQ(track.configCount, rows[row].configs);
        EXPECT_EQ(track.weatherCount, rows[row].lightSchemes);
        EXPECT_EQ(track.trackFlags, rows[row].flags);
        for (int c = 0; c < track.configCount; ++c) {
            const int withPath = rows[row].withPath[c] - '0';
            EXPECT_EQ(track.hasPathPreview[c], withPath) << "configuration " << c + 1;
            EXPECT_EQ(track.reversible[c], withPath) << "configuration " << c + 1;
        }
    }
}

// A light scheme is stored by its index, in layouts, replays and track
// requests: a reordered row would light every stored race differently.
TEST(TrackTable, LightSchemes) {
    const char* const times[] = {"Dawn", "Sunrise", "Morning", "Day", "Afternoon", "Sunset", "Dusk", "Night"};
    const char* const skies[] = {"Clear", "Cloudy", "Overcast"};
    const char* const expected[kTrackCount] = {
        "Day Clear, Afternoon Cloudy, Sunset Cloudy",
        "Afternoon Clear, Day Overcast, Sunset Cloudy",
        "Day Clear, Sunset Cloudy, Dusk Overcast",
        "Afternoon Overcast, Morning Clear, Sunset Cloudy",
        "Day Clear, Afternoon Cloudy, Morning Cloudy",
        "Day Clear, Afternoon Cloudy, Sunset Cloudy",
        "Day Clear, Afternoon Cloudy",
    };
    for (int row = 0; row < kTrackCount; ++row) {
        const TrackTableEntry& track = TrackTable()[row];
        std::string schemes;
        for (int s = 0; s < track.weatherCount; ++s) {
            // Stops the test before an index out of range could read past the name arrays below.
            ASSERT_LT(track.weatherTime[s], std::size(times));
            ASSERT_LT(track.weatherSky[s], std::size(skies));
            if (s > 0) schemes += ", ";
            // Time 3 with sky 0 gives "Day Clear"; the schemes are joined in index order, so
            // swapping two of them changes the string.
            schemes += std::string(times[track.weatherTime[s]]) + " " + skies[track.weatherSky[s]];
        }
        EXPECT_EQ(schemes, expected[row]) << track.name;
    }
}

TEST(TrackTable, Lookups) {
    // No lookup here should yield -5, so a call that left flags untouched would show.
    int flags = -5;
    EXPECT_EQ(FindTrackByName("harbour ring", flags), 0);
    EXPECT_EQ(flags, kTrackCountsForRecords);
    EXPECT_EQ(FindTrackByName("OPENFIELD", flags), 3);
    EXPECT_EQ(flags, 0);
    EXPECT_EQ(FindTrackIndex("LakeSide"), 6);
    EXPECT_EQ(FindTrackByCode("co"), 2);
    EXPECT_EQ(FindTrackByCode("NO"), 5);

    // Only a whole name matches, whatever its case: a first word, a longer name and a track's code
    // all miss, as do empty and null.
    const char* const unknownNames[] = {"", "Harbour", "Harbour Ring 2", "HA", nullptr};
    for (const char* name : unknownNames) {
        SCOPED_TRACE(name ? name : "(null)");
        // Set again for each name, or the 0 left by the previous miss would hide a call that
        // writes nothing.
        flags = -5;
        EXPECT_EQ(FindTrackByName(name, flags), -1);
        EXPECT_EQ(flags, 0);
        EXPECT_EQ(FindTrackIndex(name), -1);
    }
    const char* const unknownCodes[] = {"", "H", "HA1", "XX", "Harbour Ring", nullptr};
    for (const char* code : unknownCodes) {
        EXPECT_EQ(FindTrackByCode(code), -1) << (code ? code : "(null)");
    }
}

} // namespace
} // namespace qv
