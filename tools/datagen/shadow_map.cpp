/*
 * Rasterises triangles into a square grid of depths seen from the light, then answers whether a
 * point lies behind one of them. Cover first grows the bounds across the light, Add writes the
 * greatest depth into the cells each triangle spans, and Shaded compares a point with its cell.
 * The bounds set the scale of U and V, so they must not change once Add has run.
 */
#include "tools/datagen/shadow_map.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace qv::datagen {

namespace {

ShadowPoint Cross(ShadowPoint a, ShadowPoint b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
ShadowPoint Unit(ShadowPoint a) {
    const float l = std::sqrt(a.x * a.x + a.y * a.y + a.z * a.z);
    return {a.x / l, a.y / l, a.z / l};
}
float Dot(ShadowPoint a, ShadowPoint b) {
    return a.x * b.x + a.y * b.y + a.z * b.z;
}

constexpr float kInfinity = std::numeric_limits<float>::infinity();

} // namespace

ShadowMap::ShadowMap(ShadowPoint towardsLight, int32_t side)
    : light_(towardsLight), side_(side), lowU_(kInfinity), highU_(-kInfinity), lowV_(kInfinity),
      highV_(-kInfinity) {
    // The helper axis is swapped when the light runs close to z, as a cross product with a
    // near-parallel axis would shrink towards zero.
    u_ = Unit(Cross(light_, std::fabs(light_.z) < 0.9f ? ShadowPoint{0, 0, 1} : ShadowPoint{1, 0, 0}));
    v_ = Cross(light_, u_);
}

float ShadowMap::U(const ShadowPoint& p) const {
    return (Dot(p, u_) - lowU_) / (highU_ - lowU_) * side_;
}
float ShadowMap::V(const ShadowPoint& p) const {
    return (Dot(p, v_) - lowV_) / (highV_ - lowV_) * side_;
}
float ShadowMap::Depth(const ShadowPoint& p) const {
    return Dot(p, light_);
}

void ShadowMap::Cover(const ShadowPoint& p) {
    lowU_ = std::min(lowU_, Dot(p, u_));
    // The extra centimetre keeps the divisors in U and V above zero and the furthest covered point
    // below `side_`.
    highU_ = std::max(highU_, Dot(p, u_) + 0.01f);
    lowV_ = std::min(lowV_, Dot(p, v_));
    highV_ = std::max(highV_, Dot(p, v_) + 0.01f);
}

void ShadowMap::Add(const std::array<ShadowPoint, 3>& t) {
    // Minus infinity marks an empty cell, which shades nothing.
    if (depth_.empty()) depth_.assign(static_cast<size_t>(side_) * side_, -kInfinity);
    float a[3], b[3], d[3];
    for (int c = 0; c < 3; ++c) {
        a[c] = U(t[c]);
        b[c] = V(t[c]);
        d[c] = Depth(t[c]);
    }
    const float area = (a[1] - a[0]) * (b[2] - b[0]) - (a[2] - a[0]) * (b[1] - b[0]);
    // A triangle edge-on to the light has no area to divide by.
    if (std::fabs(area) < 1e-6f) return;
    const int32_t x0 = std::max(0, static_cast<int32_t>(std::floor(std::min({a[0], a[1], a[2]}))));
    const int32_t x1 = std::min(side_ - 1, static_cast<int32_t>(std::ceil(std::max({a[0], a[1], a[2]}))));
    const int32_t y0 = std::max(0, static_cast<int32_t>(std::floor(std::min({b[0], b[1], b[2]}))));
    const int32_t y1 = std::min(side_ - 1, static_cast<int32_t>(std::ceil(std::max({b[0], b[1], b[2]}))));
    for (int32_t y = y0; y <= y1; ++y) {
        for (int32_t x = x0; x <= x1; ++x) {
            const float fx = x + 0.5f, fy = y + 0.5f;
            // Dividing by the signed area lets both windings pass. Corners (0,0), (4,0), (0,4)
            // give the cell centre (0.5,0.5) weights 0.75, 0.125 and 0.125.
            const float w0 = ((a[1] - fx) * (b[2] - fy) - (a[2] - fx) * (b[1] - fy)) / area;
            const float w1 = ((a[2] - fx) * (b[0] - fy) - (a[0] - fx) * (b[2] - fy)) / area;
            const float w2 = 1 - w0 - w1;
            if (w0 < 0 || w1 < 0 || w2 < 0) continue;
            float& depth = depth_[static_cast<size_t>(y) * side_ + x];
            depth = std::max(depth, w0 * d[0] + w1 * d[1] + w2 * d[2]);
        }
    }
}

float ShadowMap::CellSize() const {
    return std::max(highU_ - lowU_, highV_ - lowV_) / side_;
}

bool ShadowMap::Shaded(const ShadowPoint& p, float bias) const {
    if (depth_.empty()) return false;
    const float a = U(p), b = V(p);
    // Points off the grid count as lit; the negated test also catches NaN.
    if (!(a >= 0 && b >= 0 && a < side_ && b < side_)) return false;
    return depth_[static_cast<size_t>(b) * side_ + static_cast<size_t>(a)] > Depth(p) + bias;
}

} // namespace qv::datagen
