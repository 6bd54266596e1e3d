/*
 * Starts a race inside the constructor by driving the idle frame clock by hand, then lets the test
 * advance it pass by pass. The order is settings, bodies, world, race state, join requests, car
 * choices, the check before the start, the choices again, and the ready mark. Game time moves only
 * by what the passes add to g_gameClock. The destructor ends the session and puts the globals it
 * changed back to idle or saved values.
 */
#include "tests/support/test_race.h"

#include "core/game_clock.h"
#include "core/settings.h"
#include "core/string_helpers.h"
#include "net/store_packets.h"
#include "net/store_ring.h"
#include "platform/clock.h"
#include "race/race_control.h"
#include "race/race_rules.h"
#include "race/slot_drivers.h"
#include "tests/support/harbour_ring.h"
#include "tests/support/simulation_settings.h"
#include "tests/support/test_cars.h"
#include "tools/datagen/test_driver.h"
#include "vehicle/car_object.h"

#include <memory>

namespace qv::test {

namespace {

// Bounds each wait to 1000 passes of 10 ms, 10 seconds of game time, so a race that cannot start
// ends in an error and not in a hang.
constexpr int32_t kMostIdlePasses = 1000;

} // namespace

TestRace::TestRace(const TestRaceOptions& options) {
    // A virtual clock, as the race runner's: loading takes no game time.
    platform::SetClockSource([] { return 1000u; });
    // The member savedSettings was copied from g_settings before this body runs, so the defaults
    // can overwrite them here.
    SetConfigDefaults(SimulationConfigKeys());
    g_settings.updatePath = 0; // as the race runner: the race learns nothing of the path
    UseTestCarBodies();
    if (!LoadHarbourRing(world, error)) return;
    TakeRacePathInfo(world);
    SetSlotDriverMaker(options.driverMaker != nullptr ? options.driverMaker : &datagen::MakeTestRaceDriver);
    g_raceState->SetRaceLength(options.raceLength);
    g_raceState->aiSkill = static_cast<uint8_t>(options.aiSkill);
    g_gameClock.gameMs = 0;
    g_gameClock.seed = options.frameSeed;
    for (int32_t i = 0; i < options.drivers; ++i) {
        char name[24];
        std::snprintf(name, sizeof name, "Driver %c", 'A' + i);
        SendAddAiRequest(name, i + 1);
    }
    // The drivers take the cars in turn; the idle frame clock sends their
    // choices, again after the check before the start cleared them.
    const auto sendChoices = [&options] {
        for (int32_t pass = 0; pass < kMostIdlePasses; ++pass) {
            g_gameClock.gameMs += 10;
            for (int32_t i = 0; i < g_raceState->playerCount && !options.cars.empty(); ++i) {
                RacePlayer& player = g_raceState->players[static_cast<size_t>(i)];
                // A name already present is kept. With three drivers and two cars, the third
                // driver takes the first car again.
                if (player.carChoice.carName[0] == '\0')
                    CopyStringPadded(player.carChoice.carName.data(),
                                     options.cars[static_cast<size_t>(i) % options.cars.size()].c_str(),
                                     player.carChoice.carName.size());
            }
            RunIdleFrameClock(g_gameClock.gameMs);
            // The player count is compared too, since the join requests may still be waiting and
            // the players present so far could have chosen already.
            bool chosen = g_raceState->playerCount == options.drivers;
            for (int32_t i = 0; i < g_raceState->playerCount; ++i)
                chosen = chosen && g_raceState->players[static_cast<size_t>(i)].hasChoice;
            if (chosen) return;
        }
    };
    sendChoices();
    g_raceState->CheckPlayersBeforeStart();
    sendChoices();
    loop.Queue({MPS_READY, 1, 0, 0});
    for (int32_t pass = 0; pass < kMostIdlePasses && g_gameSession == nullptr; ++pass) {
        g_gameClock.gameMs += 10;
        RunIdleFrameClock(g_gameClock.gameMs);
    }
    if (g_gameSession == nullptr) error = "no session";
}

TestRace::~TestRace() {
    // The session gets one frame to act on the exit request while the race's driver maker, clock
    // source and settings are still in place.
    if (g_gameSession != nullptr) {
        RequestGameExit();
        RunGameSessionFrame();
    }
    SetSlotDriverMaker(nullptr);
    platform::SetClockSource(nullptr);
    g_settings = savedSettings;
    g_sessionState = SESSION_STATE_IDLE;
    g_gameClock.gameMs = 0;
}

void TestRace::RunPass(uint32_t ms) {
    g_gameClock.gameMs += ms;
    g_gameClock.frameGameMs = static_cast<int32_t>(ms);
    RunGameSessionFrame();
}

void TestRace::RunSteps(int32_t n) {
    // The session is tested before each pass because a frame can end it, after which the remaining
    // steps are skipped.
    for (int32_t i = 0; i < n && g_gameSession != nullptr; ++i) RunPass(10);
}

} // namespace qv::test
