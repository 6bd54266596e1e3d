// Twenty AI cars race the first 30 s of a race on Harbour Ring (the start
// lights, the grid's start and the first bends in a pack) through the real
// session: on eight threads the cars take the same places as on one. The
// ThreadSanitizer build runs the eight-thread race alone (CTest physics-tsan);
// the address sanitizer's build leaves the race to it (the table test of the
// parallel step runs there, at a fraction of the cost).
#include "core/car_catalogue.h"
#include "core/worker_pool.h"
#include "race/ai/ai_driver.h"
#include "race/race_state.h"
#include "tests/support/bits_hash.h"
#include "tests/support/game_folder.h"
#include "tests/support/test_race.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#if defined(__SANITIZE_THREAD__)
#define QV_THREAD_SANITIZER 1
#elif defined(__SANITIZE_ADDRESS__)
#define QV_ADDRESS_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define QV_THREAD_SANITIZER 1
#elif __has_feature(address_sanitizer)
#define QV_ADDRESS_SANITIZER 1
#endif
#endif

namespace qv {
namespace {

constexpr int32_t kRaceSteps = 3000;

// The hash of the cars' places every second of the race.
uint64_t RunTwentyCarRace(int32_t threads) {
    SetSimulationThreads(threads);
    test::GameFolder folder;
    test::TestRaceOptions options;
    options.drivers = static_cast<int32_t>(CarCatalogue().size());
    options.cars.clear();
    for (const CarCatalogueEntry& entry : CarCatalogue()) options.cars.emplace_back(entry.fullName);
    options.driverMaker = &MakeAiDriver;
    test::TestRace race(options);
    EXPECT_TRUE(race.error.empty()) << race.error;
    if (!race.error.empty()) return 0;
    for (const std::string& car : options.cars) EXPECT_TRUE(test::WriteCentreLineKnowledge(car)) << car;
    test::BitsHash hash;
    for (int32_t step = 0; step < kRaceSteps && g_gameSession != nullptr; ++step) {
        race.RunSteps(1);
        if (RaceStepCount() % 100 == 0) hash.Add(g_raceState->HashCarPositions());
    }
    EXPECT_EQ(g_raceState->playerCount, options.drivers);
    return hash.value;
}

TEST(ParallelRace, TwentyAiCarsRaceTheSameOnEightThreadsAsOnOne) {
#ifdef QV_ADDRESS_SANITIZER
    GTEST_SKIP() << "the ThreadSanitizer build runs the race";
#endif
    [[maybe_unused]] const uint64_t parallel = RunTwentyCarRace(8); // ThreadSanitizer: its report is the check
#ifndef QV_THREAD_SANITIZER
    const uint64_t serial = RunTwentyCarRace(1);
    EXPECT_EQ(parallel, serial) << std::hex << parallel << " against " << serial;
#endif
    SetSimulationThreads(DefaultSimulationThreads());
}

} // namespace
} // namespace qv
