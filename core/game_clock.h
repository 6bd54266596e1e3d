// Game time: the main loop turns the real time of each pass into game time
// once per pass, and everything else reads it.
//
// Game time runs at the speed factor (replays play faster or slower), never
// jumps ahead after a stall at a high factor, and takes the multiplayer clock
// correction one millisecond at a time, spread over 5 seconds of real time.
// The functions here are the loop's arithmetic, free of any clock or sleep,
// so a pass can be computed from given times.
#pragma once

#include <array>
#include <cstdint>

namespace qv {

struct GameClock {
    uint32_t realMs = 0;         // real time of this pass, taken after the sleep
    int32_t frameRealMs = 0;     // real milliseconds since the previous pass
    uint32_t gameMs = 0;         // game time since the end of start-up
    int32_t frameGameMs = 0;     // game milliseconds added in this pass, never negative
    int32_t correction = 0;      // -50..50 ms, written by the multiplayer time sync
    uint32_t correctionStep = 0; // realMs / period when a correction millisecond was last applied
    uint32_t seed = 0;           // the frame's random seed, 16 bits
    int32_t localHour = 0;
    int32_t localMinute = 0;
    int32_t utcHour = 0;
    int32_t utcMinute = 0;
};

// Replay speed: the factor and the fraction of a millisecond carried below 0.9.
struct GameSpeed {
    float timeFactor = 1.0f;
    float carry = 0.0f;
};

extern GameClock g_gameClock;
extern GameSpeed g_gameSpeed;

inline constexpr int32_t kMaxClockCorrection = 50;
inline constexpr uint32_t kCorrectionSpreadMs = 5000;

// Entry n-1: real milliseconds between two correction steps for a correction
// of n ms (5000 / n, rounded).
using CorrectionPeriods = std::array<uint32_t, kMaxClockCorrection>;
CorrectionPeriods BuildCorrectionPeriods();

// seed * 5 + 1, modulo 65536.
uint32_t NextFrameSeed(uint32_t seed);

// What decides the sleep of a pass.
struct FrameLimit {
    int32_t gameLimitFps = 0; // "Game Limit FPS "
    int32_t minFrameTime = 0; // "Min Frame Time "
    int32_t minSleep = 0;     // "Min Sleep "
    int32_t hostLevel = 0;
    bool menuFloor = true; // no game runs, or the game asks for the menu floor
    int32_t menuFrameTimeFloor = 25;
};

// The milliseconds to sleep after a pass of frameRealMs: "Min Sleep ", or what
// is left of the frame-time target when that is more.
uint32_t FrameSleepMs(const FrameLimit& limit, int32_t frameRealMs);

struct GameTimeInputs {
    bool replayCheck = false; // a replay check: every pass counts as 1000 ms
    bool timeStopped = false; // a RaceLink program stopped game time
};

// Advances the clock's game time from its frameRealMs and realMs. Returns
// true when a stall at a high speed factor reset the factor to 1.
bool AdvanceGameTime(GameClock& clock, GameSpeed& speed, const CorrectionPeriods& periods,
                     const GameTimeInputs& inputs);

} // namespace qv
