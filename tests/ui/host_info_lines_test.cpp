// The meeting room's panel of a host's race and players, as its lines read.
#include "net/meeting_room.h"
#include "ui/host_list_screen.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace qv {
namespace {

HostInfoPanel PanelOf(int32_t players, uint8_t raceLength, uint8_t qualifyMinutes) {
    HostInfoPanel panel;
    std::snprintf(panel.hostName, sizeof panel.hostName, "Far");
    panel.complete = true;
    panel.raceLength = raceLength;
    panel.qualifyMinutes = qualifyMinutes;
    panel.count = players;
    for (int32_t i = 0; i < players; ++i) {
        HostInfoPlayer& p = panel.players[static_cast<size_t>(i)];
        p.id = static_cast<uint32_t>(100 + i);
        p.car = 2; // TA2
        p.laps = static_cast<uint8_t>(i);
        std::snprintf(p.name, sizeof p.name, "P%d", i);
    }
    return panel;
}

// The players spread evenly over at most 6 lines; one past the race's laps is
// drawn in the finished colour; a player without a car or a name shows as such.
TEST(HostInfoLines, PlayersSpreadEvenlyWithTheirCarsAndLaps) {
    char lines[kHostInfoLines][kHostInfoLineSize];
    HostInfoPanel panel = PanelOf(10, 3, 0);
    panel.players[9].car = kNoCar;
    panel.players[8].name[0] = 0;
    ASSERT_EQ(3, FormatHostInfoLines(panel, lines));
    EXPECT_STREQ("^LFar^8 : race 3 laps (connections : 10)", lines[0]);
    EXPECT_STREQ("P0 ^3(TA2-L0), P1 ^3(TA2-L1), P2 ^3(TA2-L2), P3 ^3(TA2-L3), P4 ^6(TA2-L4)^8 ", lines[1]);
    EXPECT_STREQ("P5 ^6(TA2-L5), P6 ^6(TA2-L6), P7 ^6(TA2-L7), ? ^6(TA2-L8), P9^8 ", lines[2]);

    const struct {
        int32_t players;
        int32_t lines;
    } kSpreads[] = {{0, 1}, {1, 2}, {8, 2}, {9, 3}, {48, 7}};
    for (const auto& spread : kSpreads) {
        const HostInfoPanel sized = PanelOf(spread.players, 0, 10);
        EXPECT_EQ(spread.lines, FormatHostInfoLines(sized, lines)) << spread.players << " players";
        if (spread.players == 48) EXPECT_EQ(0u, std::string(lines[6]).find("P40 ")) << lines[6];
    }
    EXPECT_NE(std::string::npos, std::string(lines[0]).find("qual 10 mins"));

    panel.complete = false; // a page still to come
    EXPECT_EQ(0, FormatHostInfoLines(panel, lines));
}

} // namespace
} // namespace qv
