// AI drivers racing: three cars on Harbour Ring (built in memory) with
// knowledge files the test writes, through the real session from the start
// lights. They leave the grid on green, lap with throttle and brake never
// pressed together, and give the same bits in every build.
#include "core/car_catalogue.h"
#include "race/ai/ai_driver.h"
#include "race/ai/ai_knowledge.h"
#include "race/race_state.h"
#include "tests/support/bits_hash.h"
#include "tests/support/game_folder.h"
#include "tests/support/test_race.h"
#include "vehicle/car_definition.h"
#include "vehicle/car_loading.h"
#include "vehicle/car_object.h"
#include "world/drive_path.h"
#include "world/world.h"

#include <gtest/gtest.h>
#include <xmmintrin.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

namespace qv {
namespace {

constexpr uint64_t kThreeAiCarHash = 0xbbcd06c3ea79b4d8ull;
const std::vector<std::string> kCars = {"Falco GT", "Ostra GT", "Tamber Cup"};
constexpr int32_t kSectionNodes = 4; // short sections: a spline between them keeps to the centre

// A line on the path's centre (every section end at offset 0, along the
// node), for the car's default setup, or with the rear wing given; the fuel
// figures only need to be sound.
void WriteCentreLineKnowledge(const std::string& carName, int32_t rearWing = -1) {
    const DrivePath& path = *g_world->FollowerContext().path;
    const int32_t n = path.loopNodeCount;
    AiKnowledge knowledge;
    knowledge.Allocate(n);
    const int32_t sections = n / kSectionNodes;
    for (int32_t i = 0; i < sections; ++i) {
        PathSpline section;
        section.startNode = i * n / sections;
        section.endNode = (i + 1) * n / sections % n;
        knowledge.sections.push_back(section);
    }
    CarDefinition definition;
    ASSERT_TRUE(ReadBuiltInDefinition(CarIndexForName(carName.c_str()), definition));
    knowledge.TakeSetupKey(definition.setups[0].setup);
    if (rearWing >= 0) knowledge.setupKeyA = static_cast<uint8_t>(rearWing);
    knowledge.fuelPerLap = 2;
    knowledge.lapTime = 90;
    knowledge.tankCapacity = 60;
    std::string file, code;
    ASSERT_TRUE(AiKnowledgeFileNameForCar(carName.c_str(), file, code));
    std::filesystem::create_directories("data/knw");
    ASSERT_TRUE(knowledge.Save(file.c_str())) << file;
}

test::TestRaceOptions AiRaceOptions() {
    test::TestRaceOptions options;
    options.drivers = static_cast<int32_t>(kCars.size());
    options.cars = kCars;
    options.raceLength = 2;
    options.driverMaker = &MakeAiDriver;
    return options;
}

// Steps the race, hashing the cars' places every second; counts the steps
// with throttle and brake both pressed on any car.
struct AiRun {
    uint64_t hash = 0;
    int32_t bothPedals = 0;
    std::vector<int32_t> laps;
    std::vector<int32_t> modes;
};

// Flush-to-zero, denormals-are-zero and rounding toward zero.
constexpr unsigned kHostileFloatControl = 0x8000 | 0x0040 | 0x6000;

// Stops early once every car has done `laps` laps (0: runs all the steps).
// `hostileBetweenFrames` leaves a hostile control word between the frames.
AiRun RunAiRace(int32_t steps, int32_t laps = 0, bool hostileBetweenFrames = false) {
    test::GameFolder folder;
    test::TestRace race(AiRaceOptions());
    EXPECT_TRUE(race.error.empty()) << race.error;
    AiRun run;
    if (!race.error.empty()) return run;
    for (const std::string& car : kCars) WriteCentreLineKnowledge(car);
    test::BitsHash hash;
    const unsigned saved = _mm_getcsr();
    for (int32_t step = 0; step < steps && g_gameSession != nullptr; ++step) {
        if (hostileBetweenFrames) _mm_setcsr(saved | kHostileFloatControl);
        race.RunSteps(1);
        _mm_setcsr(saved);
        for (int32_t slot = 0; slot < g_raceState->playerCount; ++slot) {
            const CarObject* car = g_raceState->players[static_cast<size_t>(slot)].car;
            if (car != nullptr && car->controls[CTRL_THROTTLE] != 0 && car->controls[CTRL_BRAKE] != 0)
                ++run.bothPedals;
        }
        if (RaceStepCount() % 100 == 0) hash.Add(g_raceState->HashCarPositions());
        if (laps > 0) {
            int32_t least = laps;
            for (int32_t slot = 0; slot < g_raceState->playerCount; ++slot) {
                const CarObject* car = g_raceState->players[static_cast<size_t>(slot)].car;
                least = std::min<int32_t>(least, car != nullptr ? car->race.lapsDone : 0);
            }
            if (least >= laps) break;
        }
    }
    hash.Add(RaceStepCount());
    run.hash = hash.value;
    for (int32_t slot = 0; slot < g_raceState->playerCount; ++slot) {
        const RacePlayer& player = g_raceState->players[static_cast<size_t>(slot)];
        run.laps.push_back(player.car != nullptr ? player.car->race.lapsDone : -1);
        const auto* driver = dynamic_cast<const AiDriver*>(player.ai);
        run.modes.push_back(driver != nullptr ? driver->mode : 0);
    }
    return run;
}

TEST(AiRace, ThreeAiCarsLeaveTheGridAndLapWithoutBothPedals) {
    const AiRun run = RunAiRace(30000, 1);
    EXPECT_EQ(run.bothPedals, 0);
    ASSERT_EQ(run.laps.size(), kCars.size());
    for (size_t i = 0; i < kCars.size(); ++i) {
        EXPECT_GE(run.laps[i], 1) << kCars[i];
        EXPECT_NE(run.modes[i], AI_MODE_STOPPED) << kCars[i];
    }
}

TEST(AiRace, WithoutAKnowledgeFileADriverStopsForGood) {
    test::GameFolder folder;
    test::TestRace race(AiRaceOptions());
    ASSERT_TRUE(race.error.empty()) << race.error;
    WriteCentreLineKnowledge(kCars[0]); // only the first car has a line
    race.RunSteps(1500);                // past green
    ASSERT_NE(g_raceState, nullptr);
    for (int32_t slot = 0; slot < g_raceState->playerCount; ++slot) {
        const RacePlayer& player = g_raceState->players[static_cast<size_t>(slot)];
        const auto* driver = dynamic_cast<const AiDriver*>(player.ai);
        ASSERT_NE(driver, nullptr);
        EXPECT_EQ(driver->mode == AI_MODE_STOPPED, slot != 0) << slot;
        if (slot != 0) EXPECT_LT(player.car->speed, 0.5f) << slot;
    }
}

TEST(AiRace, AnAiCarChoiceTakesTheWingsAndFinalDriveOfItsKnowledge) {
    test::GameFolder folder;
    test::TestRace race(AiRaceOptions());
    ASSERT_TRUE(race.error.empty()) << race.error;
    PlayerCarChoice choice;
    choice.FillForAi("Falco GT");
    CarDefinition definition;
    ASSERT_TRUE(ReadBuiltInDefinition(CarIndexForName("Falco GT"), definition));
    const CarSetup& standard = definition.setups[0].setup;
    EXPECT_EQ(choice.setup.rearWing, standard.rearWing); // no file: the default setup

    const int32_t wing = standard.rearWing == 3 ? 4 : 3;
    WriteCentreLineKnowledge("Falco GT", wing);
    choice.FillForAi("Falco GT");
    EXPECT_EQ(choice.setup.rearWing, wing);
    EXPECT_EQ(choice.setup.frontWing, standard.frontWing);
    EXPECT_EQ(choice.setup.finalDrive, standard.finalDrive);
    EXPECT_EQ(choice.setup.maxLock, standard.maxLock); // the rest stays the default
}

TEST(AiRace, AiRaceDeterminism) {
    const uint64_t hash = RunAiRace(3000).hash;
    EXPECT_EQ(hash, kThreeAiCarHash) << std::hex << hash;
    EXPECT_EQ(RunAiRace(3000, 0, true).hash, hash) << "the control word set between frames changed the race";
}

} // namespace
} // namespace qv
