// A value that glides to a target in a set time.
//
// A move is one quartic in the time since it began, chosen so that the value
// and its rate carry on smoothly from where they were and arrive at the target
// with the wanted rate and no acceleration. Cameras, the layout editor's view
// and the car's smoothed position for the race display use it.
#pragma once

namespace qv {

struct SmoothMover {
    float value = 0;
    float target = 0;
    float rate = 0;  // per second
    float spare = 0; // zeroed on reset and when a move ends; nothing else uses it
    float elapsed = 0;
    float duration = 0;
    // The quartic of the current move: value(t) = startValue + startRate·t
    // + startAcceleration·t²/2 + jerk·t³/6 + snap·t⁴/24.
    float startValue = 0;
    float startRate = 0;
    float startAcceleration = 0;
    float jerk = 0;
    float snap = 0;

    void Clear();
    // Stands still at v moving at rate r; the next Step ends this empty move,
    // keeping v and setting the rate to 0.
    void Reset(float v, float r);
    // Plans a move from the present value and rate to `newTarget`, arriving
    // with `endRate` after `seconds` (> 0) with no acceleration.
    void PlanMove(float newTarget, float endRate, float seconds);
    // Advances the move by dt seconds; at its end the value holds the target and the rate is 0.
    void Step(float dt);
};

} // namespace qv
