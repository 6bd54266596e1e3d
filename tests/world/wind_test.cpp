/*
 * Checks the wind against its random picks, its velocity vector, the limits of its drift and a
 * stored hash of a long run. The tests work on two globals, g_wind and g_raceRandom: they set the
 * random state, pick or set a wind, step it and read the result. The order matters, because the
 * same starting state gives the same wind only if the same draws follow it. The fixture puts the
 * random state back after a test, so tests do not depend on their order.
 */
#include "core/det_math.h"
#include "tests/support/bits_hash.h"
#include "world/race_random.h"
#include "world/wind.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <utility>

namespace qv {
namespace {

constexpr int32_t kMillionSteps = 1000000;

// The wind and the race's random state are globals every body's step reads:
// each test leaves still air and the state it found.
class Wind : public ::testing::Test {
protected:
    void TearDown() override {
        ClearWind();
        g_raceRandom = savedRandom_;
    }

private:
    // Taken when the fixture is constructed, before the test body can change the state.
    uint16_t savedRandom_ = g_raceRandom;
};
using WindDeterminism = Wind;

TEST_F(Wind, StillAirAndPickedStrengths) {
    ClearWind();
    EXPECT_EQ(WindVelocity().x, 0.0f);
    EXPECT_EQ(WindVelocity().y, 0.0f);
    // Every seed's first draw: ordinary wind 1..6.6665 m/s, strong 6.6665..13.333.
    for (uint32_t seed = 0; seed < 65536; seed += 97) {
        for (const int32_t setting : {1, 2}) {
            // The stride of 97 gives 676 starting states, the last being 65475, and both settings
            // start from the same one.
            g_raceRandom = static_cast<uint16_t>(seed);
            float strength = 0, direction = 0;
            PickRandomWind(setting, strength, direction);
            if (setting == 2) {
                EXPECT_GE(strength, 6.6665f);
                EXPECT_LT(strength, 13.333f);
            } else {
                EXPECT_GE(strength, 1.0f);
                EXPECT_LT(strength, 6.6665f);
            }
            // The bounds are pi rounded up, so a draw at the very end of the range still passes.
            EXPECT_GE(direction, -3.1416f);
            EXPECT_LE(direction, 3.1416f);
        }
    }
}

TEST_F(Wind, ARaceWithoutWindOrDrawnElsewhereStartsStill) {
    for (const auto& [setting, draw] : {std::pair{0, true}, std::pair{2, false}}) {
        SetWind(5, 1);
        g_raceRandom = 99;
        InitRaceWind(setting, draw);
        // Neither case may use up a draw: a race without wind, or one whose wind is drawn
        // elsewhere, leaves the random sequence where it was.
        EXPECT_EQ(g_raceRandom, 99);
        EXPECT_EQ(g_wind.strength, 0.0f);
        EXPECT_EQ(WindVelocity().x, 0.0f);
        EXPECT_EQ(WindVelocity().y, 0.0f);
    }
    InitRaceWind(1, true);
    // The state is still 99 after the loop. One draw goes to the strength and one to the
    // direction, so it moves on by two.
    EXPECT_EQ(g_raceRandom, NextRandomState(NextRandomState(99)));
    EXPECT_GE(g_wind.baseStrength, 1.0f);
}

TEST_F(Wind, VectorBlowsFromItsDirection) {
    // Direction 0 blows towards -y: x = -s sin(pi), y = s cos(pi).
    SetWind(4, 0);
    EXPECT_NEAR(WindVelocity().x, 0.0f, 1e-5f);
    EXPECT_NEAR(WindVelocity().y, -4.0f, 1e-5f);
    SetWind(2, 1.5707964f);
    // A quarter turn gives x = -2 sin(3pi/2) = 2 and y = 2 cos(3pi/2) = 0.
    EXPECT_NEAR(WindVelocity().x, 2.0f, 1e-5f);
    EXPECT_NEAR(WindVelocity().y, 0.0f, 1e-5f);
    EXPECT_FLOAT_EQ(g_wind.rootStrength, std::sqrt(2.0f));
}

TEST_F(Wind, DriftStaysInItsLimits) {
    g_raceRandom = 4321;
    float strength = 0, direction = 0;
    PickRandomWind(2, strength, direction);
    SetWind(strength, direction);
    float lowest = strength, highest = strength, left = direction, right = direction;
    for (int32_t i = 0; i < kMillionSteps; ++i) {
        StepWind();
        lowest = std::min(lowest, g_wind.strength);
        highest = std::max(highest, g_wind.strength);
        left = std::min(left, g_wind.direction);
        right = std::max(right, g_wind.direction);
    }
    // The drift reaches its limits over a million steps and never passes them.
    EXPECT_EQ(lowest, strength * 0.667f);
    // Exact equality holds because a drift past a limit is set to the limit itself, computed by
    // the same float product.
    EXPECT_EQ(highest, strength * 1.333f);
    EXPECT_EQ(left, direction - 0.5235988f);
    EXPECT_EQ(right, direction + 0.5235988f);
}

TEST_F(Wind, ALimitStopsTheRate) {
    struct Case {
        float strengthRate, directionRate;
        float strength, direction; // expected after one step
    };
    // Rates far larger than one draw can change push past each limit.
    for (const Case& c :
         {Case{500, 500, 10 * 1.333f, 0.5235988f}, Case{-500, -500, 10 * 0.667f, -0.5235988f}}) {
        g_raceRandom = 1;
        SetWind(10, 0);
        g_wind.strengthRate = c.strengthRate;
        g_wind.directionRate = c.directionRate * 0.01f;
        // The direction starts just short of its limit, at 0.5231 of 0.5236, while the strength
        // has to cover 3.33 from 10 within the one step.
        g_wind.direction = c.direction * 0.999f;
        StepWind();
        EXPECT_EQ(g_wind.strength, c.strength);
        EXPECT_EQ(g_wind.strengthRate, 0.0f);
        EXPECT_EQ(g_wind.direction, c.direction);
        EXPECT_EQ(g_wind.directionRate, 0.0f);
    }
}

TEST_F(WindDeterminism, AMillionStepsGiveTheStoredHash) {
    g_raceRandom = 4321;
    float strength = 0, direction = 0;
    PickRandomWind(2, strength, direction);
    SetWind(strength, direction);
    test::BitsHash hash;
    for (int32_t i = 0; i < kMillionSteps; ++i) {
        StepWind();
        hash.Add(g_wind.strength);
        hash.Add(g_wind.direction);
        hash.Add(WindVelocity());
    }
    // The final random state also catches a change in the number of draws that left the wind
    // values alone.
    hash.Add(static_cast<uint32_t>(g_raceRandom));
    EXPECT_EQ(hash.value, 0x63ec6ea45247560ull) << std::hex << hash.value;
}

} // namespace
} // namespace qv
