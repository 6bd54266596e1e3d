#include "core/smooth_mover.h"

namespace qv {

void SmoothMover::Clear() {
    *this = SmoothMover{};
}

void SmoothMover::Reset(float v, float r) {
    *this = SmoothMover{};
    value = v;
    target = v;
    startValue = v;
    rate = r;
}

// The acceleration x, jerk y and snap z at the start solve, with D the distance
// left once the start rate is carried on for the whole move and R the change of rate:
//     x + y·T + z·T²/2        = 0   (no acceleration at the end)
//     x·T + y·T²/2 + z·T³/6   = R
//     x·T²/2 + y·T³/6 + z·T⁴/24 = D
// solved by Cramer's rule; the determinant is -T⁶/144. A duration of 0 gives
// non-finite terms, which Step never evaluates because the move ends at once.
void SmoothMover::PlanMove(float newTarget, float endRate, float seconds) {
    startValue = value;
    startRate = rate;
    target = newTarget;
    duration = seconds;
    elapsed = 0;

    const float t1 = seconds;
    const float t2 = t1 * t1;
    const float t2Half = t2 * 0.5f;
    const float t3Half = t1 * t2Half;
    const float t3Sixth = t3Half / 3.0f;
    const float t4Quarter = t2Half * t2Half;
    const float t4Over24 = t4Quarter / 6.0f;
    const float determinant = -(t2 * t2 * t2) / 144.0f;

    const float distance = newTarget - startValue - startRate * t1;
    const float rateChange = endRate - startRate;

    startAcceleration =
        (distance * (t1 * t3Sixth - t4Quarter) - rateChange * (t1 * t4Over24 - t2Half * t3Sixth)) /
        determinant;
    jerk = (rateChange * (t4Over24 - t4Quarter) - distance * (t3Sixth - t3Half)) / determinant;
    snap = (distance * (t2Half - t2) - rateChange * (t3Sixth - t3Half)) / determinant;
}

void SmoothMover::Step(float dt) {
    elapsed += dt;
    if (elapsed >= duration) {
        value = target;
        rate = 0;
        spare = 0;
        elapsed = duration;
        return;
    }
    const float t = elapsed;
    const float h = t * t / 2; // t²/2
    const float l = t * h / 3; // t³/6
    rate = t * startAcceleration + h * jerk + l * snap + startRate;
    value = snap * (h * h / 6) + jerk * l + startAcceleration * h + t * startRate + startValue;
}

} // namespace qv
