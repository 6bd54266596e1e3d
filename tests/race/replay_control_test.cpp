// Watching a replay: its speed keeps to 0.125..32 and is shown, a forward
// seek runs a bounded number of steps a frame (a multiplayer replay's in
// its own frames), and nothing seeks without a replay. Seeks in a played replay are run end to end by tests/e2e/spr_replay.sh.
#include "core/game_clock.h"
#include "race/game_screen_listener.h"
#include "race/replay_control.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace qv {
namespace {

class ShownReplaySpeed final : public GameScreenListener {
public:
    void ShowInfoText(const char* text, int32_t ms) override {
        shown = text;
        shownMs = ms;
    }
    std::string shown;
    int32_t shownMs = 0;
};

TEST(ReplayControl, SpeedsHalveAndDoubleWithinTheirLimitsAndNearOneIsOne) {
    ShownReplaySpeed listener;
    SetGameScreenListener(&listener);
    struct Case {
        float from;
        void (*change)();
        float to;
        const char* shown;
    };
    const Case cases[] = {
        {16.0f, DoubleReplaySpeed, 32.0f, "Time \xD7 32.000"},
        {32.0f, DoubleReplaySpeed, 32.0f, "Time \xD7 32.000"},
        {0.25f, HalveReplaySpeed, 0.125f, "Time \xD7 0.125"},
        {0.125f, HalveReplaySpeed, 0.125f, "Time \xD7 0.125"},
        {1.05f, ShowReplaySpeed, 1.0f, "Time \xD7 1.000"},
        {0.95f, ShowReplaySpeed, 1.0f, "Time \xD7 1.000"},
        {1.2f, ShowReplaySpeed, 1.2f, "Time \xD7 1.200"},
    };
    for (const Case& c : cases) {
        g_gameSpeed.timeFactor = c.from;
        listener.shown.clear();
        c.change();
        EXPECT_EQ(g_gameSpeed.timeFactor, c.to) << "from " << c.from;
        EXPECT_EQ(listener.shown, c.shown) << "from " << c.from;
        EXPECT_EQ(listener.shownMs, 4000);
    }
    g_gameSpeed.timeFactor = 1.0f;
    SetGameScreenListener(nullptr);
}

TEST(ReplayControl, AForwardSeekRunsAtMost1024CarStepsAFrame) {
    struct Case {
        int32_t distance, players, steps;
    };
    const Case cases[] = {
        {5000, 8, 128}, {5000, 0, 1024}, {5000, 1, 1024}, {5000, 20, 51}, {40, 4, 40}, {0, 4, 0}, {-3, 4, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SeekStepsThisFrame(c.distance, c.players), c.steps)
            << c.distance << " steps, " << c.players << " cars";
    // A multiplayer replay: 5000 steps ahead take frames of 4096, 776, then the last 128.
    int32_t distance = 5000;
    std::vector<int32_t> frames;
    while (distance > 0 && frames.size() < 10) {
        frames.push_back(MultiplayerSeekStepsThisFrame(distance));
        distance -= frames.back();
    }
    EXPECT_EQ(frames, (std::vector<int32_t>{4096, 776, 128}));
    EXPECT_EQ(MultiplayerSeekStepsThisFrame(-5), 0);
}

TEST(ReplayControl, NothingSeeksWithoutAReplay) {
    EXPECT_EQ(SeekReplay(500, true), kSeekNoReplay);
    EXPECT_FALSE(CurrentReplaySeek().seeking);
}

} // namespace
} // namespace qv
