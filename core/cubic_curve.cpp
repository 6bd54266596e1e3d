#include "core/cubic_curve.h"

namespace qv {

namespace {

// The sums wrap like 32-bit machine arithmetic: spans near the edge of the world
// must not make the result undefined.
int32_t Wrap(int64_t value) {
    return static_cast<int32_t>(value);
}

} // namespace

void FixedCubic::SetLinear(int32_t p0, int32_t p1) {
    a = 0;
    b = 0;
    c = Wrap(int64_t{p1} - p0);
    d = p0;
}

void FixedCubic::SetHermite(int32_t p0, int32_t p1, int32_t m0, int32_t m1) {
    const int64_t start = p0, end = p1, startSlope = m0, endSlope = m1;
    a = Wrap(2 * start - 2 * end + startSlope + endSlope);
    b = Wrap(3 * end - 3 * start - 2 * startSlope - endSlope);
    c = m0;
    d = p0;
}

void FloatCubic::SetHermite(float p0, float p1, float m0, float m1) {
    a = 2 * p0 - 2 * p1 + m0 + m1;
    b = 3 * p1 - 3 * p0 - 2 * m0 - m1;
    c = m0;
    d = p0;
}

} // namespace qv
