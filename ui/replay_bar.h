// The replay progress bar of a watched replay: four symbol buttons at the
// bottom left and the bar from x -0.8 to its right end less 0.2 (y 0.95 to
// 1), with a marker at the current step and, while the bar is dragged, a
// second one at the chosen step. A left press in the bar starts a drag, the
// release seeks there, a right press cancels.
//
// Main thread only.
#pragma once

#include <cstdint>

namespace qv {

inline constexpr float kReplayBarLeft = -0.8f;
inline constexpr float kReplayBarTop = 0.95f;
inline constexpr float kReplayBarBottom = 1.0f;
inline constexpr float kReplayBarMostRight = 0.92f;

struct ReplayProgressBar {
    bool dragging = false;
    int32_t start = 0;  // the replay's first step
    int32_t length = 0; // its steps
    int32_t chosen = 0; // the step the drag points at
    float right = kReplayBarMostRight;
};
extern ReplayProgressBar g_replayBar;

// The replay's start and length as its player tells them (0 and 0 without one).
struct ReplayProgress {
    int32_t start = 0;
    int32_t length = 0;
};
ReplayProgress GetReplayProgress();

// The step under x: start + round((x + 0.8) / (right - 0.2 + 0.8) x length), within the replay.
int32_t ReplayBarStepAt(const ReplayProgressBar& bar, float x);
// A left press at (x, y): in the bar of a replay with steps (`progress`,
// GetReplayProgress's), the drag starts (not with the display off). True
// when it started.
bool BeginReplayBarDrag(float x, float y, const ReplayProgress& progress);
// The pointer moved to x while dragging.
void UpdateReplayBarDrag(float x);
void SetReplayBarTarget(int32_t step);
// The drag ends: `seek` (the left button's release) returns the chosen
// step to seek to, else (a right press, a sub-screen opening) -1.
int32_t EndReplayBarDrag(bool seek = false);

// The bar, its markers and the four buttons at `step` of the replay.
void DrawReplayBar(int32_t step);

} // namespace qv
