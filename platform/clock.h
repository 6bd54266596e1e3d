// The system's millisecond clock and sleeping.
#pragma once

#include <cstdint>
#include <functional>

namespace qv::platform {

// Milliseconds since an arbitrary start, wrapping at 2^32 like every clock
// value the system keeps. Monotonic: never goes back when the wall clock is set.
uint32_t Milliseconds();

// Replaces the clock (tests); an empty function restores the real one.
void SetClockSource(std::function<uint32_t()> source);

void SleepMilliseconds(uint32_t ms);

// Measuring the program itself (the race runner's figures): seconds on the
// real monotonic clock, whatever replaces Milliseconds, and the processor
// time the process has used, user and system.
double WallSeconds();
double ProcessCpuSeconds();

} // namespace qv::platform
