// The tyre friction curves: friction against normalised slip, lateral and
// longitudinal, on paved and on loose ground. Each is a rising cubic to its
// peak and a falling one to the end of its range, sampled 64 times; the
// samples are built once, with the same bits on every build.
#pragma once

#include <array>
#include <cstdint>

namespace qv {

struct TyreFrictionCurve {
    float peakSlip = 0;
    float maxSlip = 0;
    float peakScale = 0;
    float step = 0;
    std::array<float, 64> samples{};

    void Build(float a, float b, float c, float d, float e, float f);
    float Lookup(float x) const;
};

enum TyreCurveRow : int32_t {
    CURVE_LATERAL_PAVED = 0,
    CURVE_LATERAL_LOOSE = 1,
    CURVE_LONGITUDINAL_PAVED = 2,
    CURVE_LONGITUDINAL_LOOSE = 3,
};

// The four curves, built on first use.
const std::array<TyreFrictionCurve, 4>& TyreFrictionCurves();

} // namespace qv
