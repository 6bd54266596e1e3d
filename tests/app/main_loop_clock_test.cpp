// The main loop's clocks: the real clock turned into game time, and the
// clock a test run asks for in QV_VIRTUAL_CLOCK_MS.
#include "app/main_loop.h"
#include "core/game_clock.h"
#include "core/program_state.h"
#include "core/settings.h"
#include "platform/clock.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

namespace qv::test {
namespace {

// A pass slower than the frame limit still sleeps "Min Sleep "; the clock
// read after that sleep must count the whole pass, or a game whose frames
// take long runs slow.
TEST(MainLoopClock, APassSlowerThanTheFrameLimitCountsWholeInGameTime) {
    const GameClock savedClock = g_gameClock;
    const GameSpeed savedSpeed = g_gameSpeed;
    const int32_t savedGraphics = g_graphicsOn;
    const int32_t savedMinSleep = g_settings.minSleep;
    g_graphicsOn = 0;
    g_settings.minSleep = 1;
    g_gameSpeed = {};
    UseVirtualClock(0);
    uint32_t now = 50000;
    platform::SetClockSource([&now] { return now; });
    StartGameTime();
    Screen* top = nullptr;
    for (const int32_t frameMs : {40, 120, 400}) {
        now += static_cast<uint32_t>(frameMs); // the pass's work; the sleep moves this clock not at all
        const uint32_t before = g_gameClock.gameMs;
        RunMainLoopPass(top);
        EXPECT_EQ(g_gameClock.frameRealMs, frameMs);
        EXPECT_EQ(g_gameClock.gameMs - before, static_cast<uint32_t>(frameMs));
    }
    g_quitFlag = 0; // a pass without a screen asks to quit
    UseVirtualClock(0);
    g_graphicsOn = savedGraphics;
    g_settings.minSleep = savedMinSleep;
    g_gameSpeed = savedSpeed;
    g_gameClock = savedClock;
}

TEST(MainLoopClock, TheVirtualClockSettingTakesOneToAThousandAndZeroForTheRealClock) {
    const char* before = std::getenv("QV_VIRTUAL_CLOCK_MS");
    const std::optional<std::string> saved = before ? std::optional<std::string>(before) : std::nullopt;
    const struct {
        const char* value; // null: unset
        uint32_t expected; // with 77 otherwise
    } cases[] = {
        {nullptr, 77}, {"10", 10}, {"1000", 1000}, {"0", 0}, {"1001", 77}, {"-5", 77}, {"", 77}, {"fast", 77},
    };
    for (const auto& c : cases) {
        if (c.value)
            setenv("QV_VIRTUAL_CLOCK_MS", c.value, 1);
        else
            unsetenv("QV_VIRTUAL_CLOCK_MS");
        EXPECT_EQ(VirtualClockFromEnvironment(77), c.expected) << (c.value ? c.value : "(unset)");
    }
    if (saved)
        setenv("QV_VIRTUAL_CLOCK_MS", saved->c_str(), 1);
    else
        unsetenv("QV_VIRTUAL_CLOCK_MS");
}

} // namespace
} // namespace qv::test
