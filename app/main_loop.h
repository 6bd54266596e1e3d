// The main loop: once per pass it turns real time into game time, runs the
// current top-level screen's frame, draws, and takes the window's messages,
// until the quit flag is set.
//
// The loop runs on the platform clock, sleeping to honour the frame-time
// settings, or on a virtual clock that adds a fixed number of milliseconds
// per pass and never sleeps: tests and benchmarks run passes as fast as they
// go, with the same game times every run.
#pragma once

#include <cstdint>

namespace qv {

struct Screen;

extern int32_t g_quitFlag;           // the loop ends after the pass in which it is seen
extern int32_t g_menuFrameTimeFloor; // least frame time (ms) while no game runs

void SetQuitFlag();

// Runs the loop, and the program's clock, on a virtual clock of `msPerPass`
// milliseconds per pass; 0 goes back to the platform clock.
void UseVirtualClock(uint32_t msPerPass);
// The milliseconds per pass QV_VIRTUAL_CLOCK_MS asks for (1 to 1000; 0 the platform
// clock), else `otherwise`.
uint32_t VirtualClockFromEnvironment(uint32_t otherwise);

// The end of start-up: game time starts at 0 from now.
void StartGameTime();
// One pass; `topScreen` becomes the screen its frame returned.
void RunMainLoopPass(Screen*& topScreen);
// Passes until the quit flag is set.
void RunMainLoop(Screen* topScreen);

} // namespace qv
