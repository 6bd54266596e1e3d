// A race's wind reaches the world only through the race seeds of its start,
// so every machine and every replay of the race blows alike.
#include "core/game_clock.h"
#include "net/connections.h"
#include "platform/clock.h"
#include "race/game_session.h"
#include "race/race_control.h"
#include "race/race_rules.h"
#include "race/race_setup_settings.h"
#include "race/race_state.h"
#include "tests/support/store_loop.h"
#include "world/race_random.h"
#include "world/wind.h"
#include "world/world.h"

#include <gtest/gtest.h>

#include <vector>

namespace qv {
namespace {

using test::StoreLoop;

constexpr int32_t kWindRaceSteps = 2000;

struct WindTrace {
    WindState beforeSeeds; // the race started, its seeds not yet processed
    std::vector<WindState> steps;
};

// A race started through the store loop with the race setup's wind setting,
// then stepped by the race step after its seeds frame.
WindTrace RunRaceStart(int32_t windSetting) {
    // Loading takes no time, so the seeds come back within a few frames.
    platform::SetClockSource([] { return 0u; });
    StoreLoop loop;
    World world;
    g_world = &world;
    g_gameClock.seed = 777;
    g_raceRandom = 4321;
    g_raceSetup.wind = windSetting;
    g_racePath.worldLoaded = true;
    loop.AddPlayer(0, "Kim", PLAYER_LOCAL_HUMAN);
    g_connections.connections[0].ready = 1;
    TryStartRace();

    WindTrace trace;
    GameSession* session = g_gameSession;
    EXPECT_NE(session, nullptr);
    if (session != nullptr) {
        trace.beforeSeeds = g_wind;
        loop.RunFrames(3);
        for (int32_t i = 0; i < kWindRaceSteps; ++i) {
            StepRace(*session, kStepOnlyOfFrame, 1);
            trace.steps.push_back(g_wind);
        }
        session->Close();
        delete session;
    }
    g_sessionState = SESSION_STATE_IDLE;
    g_world = nullptr;
    // Still air again for the tests after this one.
    g_wind = WindState{};
    g_raceSetup.wind = 0;
    platform::SetClockSource({});
    return trace;
}

bool SameWind(const WindState& a, const WindState& b) {
    return a.baseDirection == b.baseDirection && a.direction == b.direction &&
           a.directionRate == b.directionRate && a.baseStrength == b.baseStrength &&
           a.rootStrength == b.rootStrength && a.strength == b.strength && a.strengthRate == b.strengthRate &&
           a.vectorX == b.vectorX && a.vectorY == b.vectorY;
}

// No strength and no vector; the direction drifts on unseen.
bool StillAir(const WindState& w) {
    return w.baseStrength == 0 && w.strength == 0 && w.strengthRate == 0 && w.rootStrength == 0 &&
           w.vectorX == 0 && w.vectorY == 0;
}

TEST(RaceWind, AWindyRaceTakesItsWindFromTheRaceSeedsAlikeEveryTime) {
    struct Case {
        int32_t setting;
        float low, high; // of the base strength
    };
    for (const Case& c : {Case{1, 1.0f, 6.6665f}, Case{2, 6.6665f, 13.333f}}) {
        SCOPED_TRACE(c.setting);
        const WindTrace first = RunRaceStart(c.setting);
        const WindTrace second = RunRaceStart(c.setting);
        ASSERT_EQ(first.steps.size(), static_cast<size_t>(kWindRaceSteps));
        ASSERT_EQ(second.steps.size(), first.steps.size());
        EXPECT_TRUE(SameWind(first.beforeSeeds, WindState{})) << "the start itself leaves the air still";

        const WindState& base = first.steps.front();
        EXPECT_GE(base.baseStrength, c.low);
        EXPECT_LE(base.baseStrength, c.high);
        bool drifted = false;
        for (size_t i = 0; i < first.steps.size(); ++i) {
            ASSERT_TRUE(SameWind(first.steps[i], second.steps[i])) << "step " << i;
            const WindState& w = first.steps[i];
            EXPECT_EQ(w.baseStrength, base.baseStrength);
            EXPECT_EQ(w.baseDirection, base.baseDirection);
            EXPECT_GE(w.strength, base.baseStrength * 0.667f);
            EXPECT_LE(w.strength, base.baseStrength * 1.333f);
            drifted = drifted || w.strength != base.baseStrength || w.direction != base.baseDirection;
        }
        EXPECT_TRUE(drifted) << "the race step drifts the wind";
    }
}

TEST(RaceWind, ARaceWithoutWindStaysInStillAir) {
    const WindTrace trace = RunRaceStart(kWindSettingNone);
    ASSERT_EQ(trace.steps.size(), static_cast<size_t>(kWindRaceSteps));
    EXPECT_TRUE(SameWind(trace.beforeSeeds, WindState{}));
    for (size_t i = 0; i < trace.steps.size(); ++i) ASSERT_TRUE(StillAir(trace.steps[i])) << "step " << i;
}

} // namespace
} // namespace qv
