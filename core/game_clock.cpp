/*
 * Does the arithmetic of a main-loop pass: how long to sleep, then how much game time the pass is
 * worth. AdvanceGameTime checks for a stall, scales the real time, adds at most one correction
 * millisecond and clamps, in that order. It expects the caller to have set frameRealMs and realMs;
 * the carry and the correction step persist in the structs between passes.
 */
#include "core/game_clock.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace qv {

GameClock g_gameClock;
GameSpeed g_gameSpeed;

namespace {

// A pass this long at a factor above kStallFactor is a stall, not fast-forward.
constexpr int32_t kStallMs = 2000;
constexpr float kStallFactor = 1.5f;
// Below this factor the fractions of a millisecond are carried to the next pass.
constexpr float kCarryFactor = 0.9f;
constexpr int32_t kReplayCheckPassMs = 1000;

// Nearest integer, ties to even (the default rounding mode).
int32_t RoundToEven(float value) {
    return static_cast<int32_t>(std::nearbyint(value));
}

} // namespace

CorrectionPeriods BuildCorrectionPeriods() {
    CorrectionPeriods periods{};
    // Adding n / 2 rounds the division to nearest: n = 3 gives 5001 / 3 = 1667.
    for (uint32_t n = 1; n <= periods.size(); ++n) periods[n - 1] = (kCorrectionSpreadMs + n / 2) / n;
    return periods;
}

uint32_t NextFrameSeed(uint32_t seed) {
    return (seed * 5 + 1) & 0xFFFF;
}

uint32_t FrameSleepMs(const FrameLimit& limit, int32_t frameRealMs) {
    int32_t target = limit.gameLimitFps != 0 || limit.hostLevel > 0 ? limit.minFrameTime : 0;
    if (limit.menuFloor) target = std::max(target, limit.menuFrameTimeFloor);
    int32_t sleep = std::max(limit.minSleep, 0);
    if (frameRealMs < target) sleep = std::max(sleep, target - frameRealMs);
    return static_cast<uint32_t>(sleep);
}

bool AdvanceGameTime(GameClock& clock, GameSpeed& speed, const CorrectionPeriods& periods,
                     const GameTimeInputs& inputs) {
    bool factorReset = false;
    if (inputs.replayCheck) {
        clock.frameRealMs = kReplayCheckPassMs;
    } else if (clock.frameRealMs > kStallMs && speed.timeFactor > kStallFactor) {
        speed.timeFactor = 1.0f;
        factorReset = true;
    }

    const float scaled = static_cast<float>(clock.frameRealMs) * speed.timeFactor;
    if (speed.timeFactor < kCarryFactor) {
        // At factor 0.5 a 5 ms pass gives 2.5, so 2 with 0.5 carried; the next gives 3.0, so 3.
        const float withCarry = scaled + speed.carry;
        clock.frameGameMs = RoundToEven(withCarry);
        speed.carry = withCarry - static_cast<float>(clock.frameGameMs);
    } else {
        clock.frameGameMs = RoundToEven(scaled);
    }

    if (clock.correction != 0) {
        const int32_t size = std::min(std::abs(clock.correction), kMaxClockCorrection);
        // A correction of 10 has a period of 500, so the step changes when realMs goes from 1499
        // to 1500.
        const uint32_t step = clock.realMs / periods[size - 1];
        if (step != clock.correctionStep) {
            clock.correctionStep = step;
            clock.frameGameMs += clock.correction > 0 ? 1 : -1;
        }
    }

    // A correction of -1 on a pass of 0 ms would otherwise turn game time back.
    if (clock.frameGameMs < 0 || inputs.timeStopped) clock.frameGameMs = 0;
    clock.gameMs += static_cast<uint32_t>(clock.frameGameMs);
    return factorReset;
}

} // namespace qv
