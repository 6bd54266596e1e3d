// The timing panel's lines for the viewed car: which times show, in which
// colour, and the lap counter and race position over them.
#include "race/car_race_fields.h"
#include "race/game_session.h"
#include "race/race_state.h"
#include "ui/hud_timing_panel.h"
#include "vehicle/car_object.h"

#include <gtest/gtest.h>

#include <string>

namespace qv {
namespace {

class HudTimingPanelTest : public testing::Test {
protected:
    void SetUp() override {
        race = &CreateRaceState();
        race->startLightSeconds = 2;
        race->raceLength = 5;
        race->playerCount = 2;
        race->players[1].car = &car;
        race->orderLength = 2;
        race->raceOrder = {0, 1};
        car.race.lapStart = 200;
    }
    void TearDown() override {
        race->players[1].car = nullptr;
        DeleteRaceState();
        g_sessionKind = SESSION_NONE;
    }
    // "label=value" per line, with the colour's red byte.
    std::vector<std::string> Lines() {
        const HudTimingPanel panel = ChooseHudTimingPanel(car, *race);
        std::vector<std::string> lines;
        for (int32_t i = 0; i < panel.lineCount; ++i) {
            const HudTimingLine& line = panel.lines[static_cast<size_t>(i)];
            lines.push_back(std::string(line.label) + "=" + line.value.data() + "/" + std::to_string(line.colour.red) +
                            "," + std::to_string(line.colour.green));
        }
        return lines;
    }
    RaceState* race = nullptr;
    CarObject car;
};

TEST_F(HudTimingPanelTest, TheRunningBestAndLastLapShowWithTheLastInRedWhenSlower) {
    race->step = 100; // before green: nothing runs yet
    EXPECT_TRUE(Lines().empty());
    EXPECT_STREQ(ChooseHudTimingPanel(car, *race).lapCounter.data(), "");
    EXPECT_STREQ(ChooseHudTimingPanel(car, *race).position.data(), "2");

    race->step = 7450;
    car.race.lapStart = 6200;
    car.race.lapsDone = 1;
    car.race.bestLap = 6000;
    car.race.lastTime = 6000;
    car.race.lapOrSplit = 1;
    car.race.lapTimeDisplayTimer = 6000;
    EXPECT_EQ(Lines(), (std::vector<std::string>{"time=0:12.50/255,255", "best=1:00.00/255,255",
                                                 "lap=1:00.00/160,255"}));
    const HudTimingPanel panel = ChooseHudTimingPanel(car, *race);
    EXPECT_STREQ(panel.lapCounter.data(), "2/5");

    car.race.lastTime = 6150; // slower than the best
    EXPECT_EQ(Lines().back(), "lap=1:01.50/250,140");
    car.race.lapOrSplit = 0; // a split is never called slower
    EXPECT_EQ(Lines().back(), "split=1:01.50/160,255");
    car.race.lapTimeDisplayTimer = 0; // its time has run out
    car.race.lastTime = kUntimedLap;
    car.race.penaltyTime = 3000;
    EXPECT_EQ(Lines(), (std::vector<std::string>{"time=0:12.50/255,255", "best=1:00.00/255,255",
                                                 "penalty=0:30.00/255,40"}));
    // Finished: no running time, the lap counter stays on the last lap.
    car.race.finished = 1;
    car.race.lapsDone = 5;
    EXPECT_EQ(Lines().front(), "best=1:00.00/255,255");
    EXPECT_STREQ(ChooseHudTimingPanel(car, *race).lapCounter.data(), "5/5");
}

TEST_F(HudTimingPanelTest, QualifyingCountsDownThenShowsZeroInOrange) {
    g_sessionKind = SESSION_QUALIFY;
    race->qualifyMinutes = 1;
    race->step = 200 + 1000;
    EXPECT_EQ(Lines().front(), "qualify=0:50.00/255,255");
    race->step = 200 + 6001;
    EXPECT_EQ(Lines().front(), "qualify=0:00.00/255,150");
    EXPECT_STREQ(ChooseHudTimingPanel(car, *race).lapCounter.data(), "1"); // no lap total in qualifying
}

} // namespace
} // namespace qv
