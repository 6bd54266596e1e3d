// A single-player race on Harbour Ring started as the race setup starts one:
// AI drivers added through their join requests, their car choices sent by the
// idle frame clock, the ready mark queued; the ready frame creates the game
// session. The drivers are the race test driver (datagen::TestRaceDriver)
// unless the options name another maker. The world is built in memory and the car
// bodies by the content kit, so no game folder is needed. The platform clock
// stands still while a race exists, as the race runner's virtual clock does.
#pragma once

#include "core/settings.h"
#include "race/game_session.h"
#include "race/slot_drivers.h"
#include "tests/support/store_loop.h"
#include "world/world.h"

#include <cstdint>
#include <string>
#include <vector>

namespace qv::test {

struct TestRaceOptions {
    int32_t drivers = 2;
    int32_t raceLength = 2; // the race-length code: laps, 0 practice
    // Full catalogue names, taken by the drivers in turn.
    std::vector<std::string> cars = {"Falco GT", "Ostra GT"};
    uint16_t frameSeed = 1;
    int32_t aiSkill = 4; // the race's AI skill, 0..4
    // The drivers' maker; null: the race test driver.
    SlotDriverMaker driverMaker = nullptr;
};

class TestRace {
public:
    explicit TestRace(const TestRaceOptions& options = {});
    ~TestRace();
    TestRace(const TestRace&) = delete;
    TestRace& operator=(const TestRace&) = delete;

    // One pass of the main loop with `ms` game milliseconds: the session's frame.
    void RunPass(uint32_t ms);
    // n passes of 10 ms: one race step each (while the session runs).
    void RunSteps(int32_t n);
    // A packet from this machine, run at the next store frame.
    void Queue(std::vector<uint8_t> packet) { loop.Queue(std::move(packet)); }

    ConfigSettings savedSettings = g_settings; // the race runs on the defaults; restored after
    StoreLoop loop;
    World world;
    std::string error; // why the race did not start, when it did not
};

// Writes the knowledge file of the car (a full catalogue name) on the loaded
// world's path: a line on the path's centre (every section end at offset 0,
// along the node) for the car's default setup, or with the rear wing given;
// the fuel figures only need to be sound. False when it cannot be written.
bool WriteCentreLineKnowledge(const std::string& carName, int32_t rearWing = -1);

} // namespace qv::test
