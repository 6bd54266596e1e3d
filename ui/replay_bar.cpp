/*
 * Converts between pointer position and replay step for the progress bar, and draws it. A press
 * stores the replay's start and length in g_replayBar and may begin a drag, moves update the
 * chosen step, and the end of the drag hands that step back for the caller to seek to. The drawing
 * reads the same stored range.
 */
#include "ui/replay_bar.h"

#include "gfx/colour_packing.h"
#include "gfx/text/text_layers.h"
#include "race/game_session.h"
#include "race/replay_control.h"
#include "ui/hud_text_mode.h"

#include <algorithm>
#include <cmath>

namespace qv {

ReplayProgressBar g_replayBar;

namespace {

constexpr float kBarRightGap = 0.2f;
constexpr float kMarkerWidth = 0.01f;
constexpr float kMarkerTop = 0.955f, kMarkerBottom = 0.995f;
constexpr float kButtonLeft = -1.0f, kButtonWidth = 0.05f;

float BarEnd(const ReplayProgressBar& bar) {
    // With the default right edge this is 0.92 - 0.2 = 0.72, so the bar is 1.52 wide.
    return std::min(bar.right, kReplayBarMostRight) - kBarRightGap;
}

float StepX(const ReplayProgressBar& bar, int32_t step) {
    if (bar.length <= 0) return kReplayBarLeft;
    // For start 100 and length 400, step 200 has share 0.25 and lands at -0.8 + 0.25 x 1.52 =
    // -0.42.
    const float share = static_cast<float>(step - bar.start) / static_cast<float>(bar.length);
    return kReplayBarLeft + std::clamp(share, 0.0f, 1.0f) * (BarEnd(bar) - kReplayBarLeft);
}

} // namespace

ReplayProgress GetReplayProgress() {
    if (!IsReplayPlayback()) return {};
    return {ReplayStartStep(), ReplayKnownLength()};
}

int32_t ReplayBarStepAt(const ReplayProgressBar& bar, float x) {
    const float span = BarEnd(bar) - kReplayBarLeft;
    // A NaN must not reach lround, whose result would be unspecified; the negated test also
    // catches a NaN span.
    if (bar.length <= 0 || !(span > 0) || !std::isfinite(x)) return bar.start;
    const float share = (x - kReplayBarLeft) / span;
    const auto offset = static_cast<int32_t>(std::lround(std::clamp(share, 0.0f, 1.0f) * static_cast<float>(bar.length)));
    // Clamped again as an integer: a length above 2^24 can round up as a float, 16777219 to
    // 16777220.
    return bar.start + std::clamp(offset, 0, bar.length);
}

bool BeginReplayBarDrag(float x, float y, const ReplayProgress& progress) {
    ReplayProgressBar& bar = g_replayBar;
    // Stored before the tests, so a refused press refreshes the range too.
    bar.start = progress.start;
    bar.length = progress.length;
    if (HudTextMode() == HUD_DISPLAY_OFF || bar.length <= 0) return false;
    if (x < kReplayBarLeft || x > BarEnd(bar) || y < kReplayBarTop || y > kReplayBarBottom) return false;
    bar.dragging = true;
    bar.chosen = ReplayBarStepAt(bar, x);
    return true;
}

void UpdateReplayBarDrag(float x) {
    if (g_replayBar.dragging) g_replayBar.chosen = ReplayBarStepAt(g_replayBar, x);
}

void SetReplayBarTarget(int32_t step) {
    ReplayProgressBar& bar = g_replayBar;
    // A negative length counts as 0, because std::clamp needs its lower bound not above its upper.
    bar.chosen = std::clamp(step, bar.start, bar.start + std::max(bar.length, 0));
}

int32_t EndReplayBarDrag(bool seek) {
    const bool was = g_replayBar.dragging;
    g_replayBar.dragging = false;
    // No drag and a cancelled drag both give -1.
    return was && seek ? g_replayBar.chosen : -1;
}

void DrawReplayBar(int32_t step) {
    const ReplayProgressBar& bar = g_replayBar;
    const uint32_t grey = PackColour(90, 90, 90), white = PackColour(255, 255, 255);
    for (int32_t i = 0; i < 4; ++i) {
        const float x0 = kButtonLeft + kButtonWidth * static_cast<float>(i);
        DrawRect2D(x0 + 0.004f, kReplayBarTop, x0 + kButtonWidth - 0.004f, kReplayBarBottom, grey);
    }
    DrawRect2D(kReplayBarLeft, kReplayBarTop, BarEnd(bar), kReplayBarBottom, grey);
    const float at = StepX(bar, step);
    DrawRect2D(at - kMarkerWidth / 2, kMarkerTop, at + kMarkerWidth / 2, kMarkerBottom, white);
    if (bar.dragging) {
        const float chosen = StepX(bar, bar.chosen);
        DrawRect2D(chosen - kMarkerWidth / 2, kMarkerTop, chosen + kMarkerWidth / 2, kMarkerBottom,
                   PackColour(255, 150, 20));
    }
}

} // namespace qv
