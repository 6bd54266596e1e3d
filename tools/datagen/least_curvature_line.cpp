#include "tools/datagen/least_curvature_line.h"

#include <algorithm>
#include <cmath>

namespace qv::datagen {

double LineCurvature(const CurvatureLoop& loop, const std::vector<double>& offsets, int32_t i) {
    const int32_t n = loop.Count(), h = (i + n - 1) % n, j = (i + 1) % n;
    const Vec2 a = loop.At(h, offsets[h]), b = loop.At(i, offsets[i]), c = loop.At(j, offsets[j]);
    const double cross = (b.x - a.x) * (c.y - b.y) - (b.y - a.y) * (c.x - b.x);
    const double sides = std::hypot(b.x - a.x, b.y - a.y) * std::hypot(c.x - b.x, c.y - b.y) *
                         std::hypot(c.x - a.x, c.y - a.y);
    return sides > 0 ? 2 * cross / sides : 0;
}

// The sum of the squared curvatures of the line's points is minimised node
// by node within the limits (over-relaxed Gauss-Seidel) until no offset moves
// by more than 0.1 mm. A point's curvature is its second difference over the node spacings either side
// (taken from the nodes, so the sum stays quadratic in the offsets): the
// nodes lie closer in bends than on straights, and the plain second
// difference would make a bend's curvature the cheapest to keep.
std::vector<double> LeastCurvatureOffsets(const CurvatureLoop& loop, std::vector<double> offsets) {
    const int32_t n = loop.Count();
    std::vector<Vec2> p(static_cast<size_t>(n));
    for (int32_t i = 0; i < n; ++i) p[i] = loop.At(i, offsets[i]);
    // The curvature at j is before[j] × p[j - 1] − (before[j] + after[j]) × p[j] + after[j] × p[j + 1].
    std::vector<double> before(static_cast<size_t>(n)), after(static_cast<size_t>(n));
    for (int32_t j = 0; j < n; ++j) {
        const Vec2 &a = loop.node[(j + n - 1) % n], &b = loop.node[j], &c = loop.node[(j + 1) % n];
        const double d1 = std::max(std::hypot(b.x - a.x, b.y - a.y), 1e-3);
        const double d2 = std::max(std::hypot(c.x - b.x, c.y - b.y), 1e-3);
        before[j] = 2 / ((d1 + d2) * d1);
        after[j] = 2 / ((d1 + d2) * d2);
    }
    const auto curvature = [&](int32_t j) {
        const Vec2 &a = p[(j + n - 1) % n], &b = p[j], &c = p[(j + 1) % n];
        const double u = before[j], w = after[j];
        return Vec2{u * a.x - (u + w) * b.x + w * c.x, u * a.y - (u + w) * b.y + w * c.y};
    };
    for (int32_t sweep = 0; sweep < 20000; ++sweep) {
        double largest = 0;
        for (int32_t i = 0; i < n; ++i) {
            const int32_t h = (i + n - 1) % n, j = (i + 1) % n;
            // The point's weight in its own and its neighbours' curvatures.
            const double ch = after[h], ci = -(before[i] + after[i]), cj = before[j];
            const Vec2 kh = curvature(h), ki = curvature(i), kj = curvature(j);
            const Vec2 g{ch * kh.x + ci * ki.x + cj * kj.x, ch * kh.y + ci * ki.y + cj * kj.y};
            const double step =
                -(g.x * loop.right[i].x + g.y * loop.right[i].y) / (ch * ch + ci * ci + cj * cj) * 1.6;
            const double next = std::clamp(offsets[i] + step, loop.low[i], loop.high[i]);
            largest = std::max(largest, std::fabs(next - offsets[i]));
            offsets[i] = next;
            p[i] = loop.At(i, next);
        }
        if (largest < 1e-4) break;
    }
    return offsets;
}

} // namespace qv::datagen
