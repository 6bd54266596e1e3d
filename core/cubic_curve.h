// Coefficients of the cubic curves that path splines and curved surfaces run along.
//
// A span is a·t³ + b·t² + c·t + d for t from 0 to 1. The fixed form holds 16.16
// values with t = 65536 at the end of the span; the float form holds floats.
#pragma once

#include <cstdint>

namespace qv {

struct FixedCubic {
    int32_t a = 0;
    int32_t b = 0;
    int32_t c = 0;
    int32_t d = 0;

    // The straight line from p0 at t = 0 to p1 at t = 1.
    void SetLinear(int32_t p0, int32_t p1);
    // The Hermite cubic through p0 and p1 with slopes m0 and m1 (per unit of t) at the two ends.
    void SetHermite(int32_t p0, int32_t p1, int32_t m0, int32_t m1);
};

struct FloatCubic {
    float a = 0;
    float b = 0;
    float c = 0;
    float d = 0;

    void SetHermite(float p0, float p1, float m0, float m1);
};

} // namespace qv
