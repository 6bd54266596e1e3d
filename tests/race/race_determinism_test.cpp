// A race gives the same bits in every build and whatever the floating-point
// unit was left in between frames: two cars on Harbour Ring from the start
// lights into their first lap, hashed as the replays check them.
#include "race/race_state.h"
#include "tests/support/bits_hash.h"
#include "tests/support/test_race.h"

#include <gtest/gtest.h>
#include <xmmintrin.h>

namespace qv {
namespace {

constexpr uint64_t kTwoCarRaceHash = 0x57e5da31728abee8ull;
constexpr int32_t kSteps = 3000;

using test::kHostileFloatControl;

uint64_t RunRace(bool hostileBetweenFrames) {
    test::TestRace race;
    EXPECT_TRUE(race.error.empty()) << race.error;
    test::BitsHash hash;
    const unsigned saved = _mm_getcsr();
    for (int32_t step = 0; step < kSteps && g_gameSession != nullptr; ++step) {
        if (hostileBetweenFrames) _mm_setcsr(saved | kHostileFloatControl);
        race.RunSteps(1);
        _mm_setcsr(saved);
        if (RaceStepCount() % 100 == 0) hash.Add(g_raceState->HashCarPositions());
    }
    hash.Add(RaceStepCount());
    return hash.value;
}

TEST(RaceSession, RaceDeterminism) {
    const uint64_t plain = RunRace(false);
    EXPECT_EQ(plain, kTwoCarRaceHash) << std::hex << plain;
    EXPECT_EQ(RunRace(true), plain) << "the control word set between frames changed the race";
}

} // namespace
} // namespace qv
