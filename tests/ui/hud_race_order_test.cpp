// The race order list: rows from the last place up as buttons of the game's
// screen, the own row highlighted, 24-character names inside their rows, and
// a click on a row viewing that car.
#include "race/game_session.h"
#include "race/race_state.h"
#include "ui/control_list.h"
#include "ui/control_mouse.h"
#include "ui/hud_race_order.h"
#include "vehicle/car_object.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace qv {
namespace {

class HudRaceOrder : public testing::Test {
protected:
    void SetUp() override {
        ResetControlList();
        race = &CreateRaceState();
        race->playerCount = 3;
        race->orderLength = 3;
        race->raceOrder = {2, 0, 1};
        const char* names[] = {"Ana", "Bo", "Abcdefghijklmnopqrstuvwx"};
        for (int i = 0; i < 3; ++i) {
            std::memcpy(race->players[static_cast<size_t>(i)].join.name.data(), names[i],
                        std::min<size_t>(24, std::strlen(names[i])));
            race->players[static_cast<size_t>(i)].car = &cars[i];
        }
    }
    void TearDown() override {
        for (int i = 0; i < 3; ++i) race->players[static_cast<size_t>(i)].car = nullptr;
        DeleteRaceState();
        ResetControlList();
    }
    RaceState* race = nullptr;
    CarObject cars[3];
    Screen* owner = reinterpret_cast<Screen*>(&cars[0]); // the callback ignores its owner
};

TEST_F(HudRaceOrder, RowsRunFromTheLastPlaceUpWithTheOwnRowHighlighted) {
    race->raceLength = 0; // practice
    const float height = DrawHudRaceOrder(*race, &cars[0], &cars[0], owner);
    EXPECT_FLOAT_EQ(height, 0.04f);
    ASSERT_EQ(g_controlList.count, 3); // practice: no gaps
    const InterfaceControl* c = g_controlList.controls.data();
    EXPECT_STREQ(c[0].text.Text(), "3 Bo");
    EXPECT_STREQ(c[1].text.Text(), "2 Ana");
    // The name field's 24 characters stop at its end, the row's text is bounded.
    EXPECT_STREQ(c[2].text.Text(), "1 Abcdefghijklmnopqrstuvw");
    EXPECT_FLOAT_EQ(c[0].y1, kRaceOrderBottom);
    EXPECT_LT(c[2].y0, c[1].y0);
    EXPECT_NE(c[1].style, c[0].style); // the own car's row
    EXPECT_EQ(c[0].value.As<int32_t>(), 1);
    // In a race the cars on the viewed car's lap get their gap; not the viewed one.
    race->raceLength = 5;
    cars[2].race.lapsDone = 1;
    ResetControlList();
    DrawHudRaceOrder(*race, &cars[0], &cars[0], owner);
    ASSERT_EQ(g_controlList.count, 4);
    EXPECT_STREQ(g_controlList.controls[1].text.Text(), "0");
    ResetControlList();
    // Without an owner (the race runner) the rows take no clicks.
    EXPECT_EQ(DrawHudRaceOrder(*race, nullptr, nullptr, nullptr), 0.04f);
    EXPECT_EQ(g_controlList.controls[0].callback, nullptr);
}

TEST_F(HudRaceOrder, OneCarListsNothingAndThirtyCarsSqueezeTheRows) {
    race->orderLength = 1;
    EXPECT_EQ(DrawHudRaceOrder(*race, nullptr, nullptr, owner), 0.0f);
    EXPECT_EQ(g_controlList.count, 0);
    race->orderLength = 30;
    EXPECT_NEAR(DrawHudRaceOrder(*race, nullptr, nullptr, owner), 0.032f, 1e-6f);
}

TEST_F(HudRaceOrder, AClickOnARowAsksToViewThatCar) {
    GameSession session;
    g_gameSession = &session;
    DrawHudRaceOrder(*race, &cars[0], &cars[0], owner);
    const InterfaceControl& row = g_controlList.controls[0]; // "3 Bo": slot 1
    ASSERT_NE(row.callback, nullptr);
    row.callback(row.owner, int32_t{1}, row.value);
    EXPECT_EQ(session.viewedCar, &cars[1]);
    g_gameSession = nullptr;
}

} // namespace
} // namespace qv
