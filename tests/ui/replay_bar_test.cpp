// The replay bar's drag: the step under the pointer within the replay, where
// a press starts a drag, and what the release and a cancel return.
#include "ui/hud_text_mode.h"
#include "ui/replay_bar.h"

#include <gtest/gtest.h>

#include <cmath>

namespace qv {
namespace {

class ReplayBar : public testing::Test {
protected:
    void TearDown() override {
        g_replayBar = {};
        SetHudTextMode(HUD_TEXT_SHOWN);
    }
    const ReplayProgress progress{1000, 6000};
};

TEST_F(ReplayBar, ThePointerChoosesAStepClampedToTheReplay) {
    ReplayProgressBar bar{false, 1000, 6000, 0, 0.92f}; // the bar runs from -0.8 to 0.72
    const struct {
        float x;
        int32_t step;
    } cases[] = {{-0.8f, 1000}, {-1.0f, 1000}, {-0.04f, 4000}, {0.72f, 7000}, {0.95f, 7000}, {NAN, 1000}};
    for (const auto& c : cases) EXPECT_EQ(ReplayBarStepAt(bar, c.x), c.step) << c.x;
    bar.right = 2.0f; // never beyond 0.92
    EXPECT_EQ(ReplayBarStepAt(bar, 0.72f), 7000);
    bar.length = 0;
    EXPECT_EQ(ReplayBarStepAt(bar, 0.0f), 1000);
}

TEST_F(ReplayBar, APressInTheBarDragsAndTheReleaseSeeksWhileACancelDoesNot) {
    EXPECT_FALSE(BeginReplayBarDrag(-0.04f, 0.9f, progress)); // above the bar
    EXPECT_FALSE(BeginReplayBarDrag(0.8f, 0.97f, progress));  // right of it
    EXPECT_FALSE(BeginReplayBarDrag(-0.04f, 0.97f, {1000, 0})); // nothing to seek in
    SetHudTextMode(HUD_DISPLAY_OFF);
    EXPECT_FALSE(BeginReplayBarDrag(-0.04f, 0.97f, progress));
    SetHudTextMode(HUD_TEXT_SHOWN);

    ASSERT_TRUE(BeginReplayBarDrag(-0.04f, 0.97f, progress));
    EXPECT_EQ(g_replayBar.chosen, 4000);
    UpdateReplayBarDrag(-2.0f); // dragged off the left end: the start
    EXPECT_EQ(g_replayBar.chosen, 1000);
    UpdateReplayBarDrag(0.9f); // beyond the right end: the last step
    EXPECT_EQ(EndReplayBarDrag(true), 7000);
    EXPECT_FALSE(g_replayBar.dragging);

    ASSERT_TRUE(BeginReplayBarDrag(0.0f, 1.0f, progress));
    SetReplayBarTarget(99999);
    EXPECT_EQ(g_replayBar.chosen, 7000);
    EXPECT_EQ(EndReplayBarDrag(), -1); // a right press or a sub-screen: no seek
    EXPECT_EQ(EndReplayBarDrag(true), -1); // nothing dragged
}

} // namespace
} // namespace qv
