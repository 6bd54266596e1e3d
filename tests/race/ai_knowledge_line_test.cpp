// The content kit's AI line: the line of least curvature is a property of
// the road, not of where its nodes happen to lie.
#include "tools/datagen/least_curvature_line.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace qv::datagen {
namespace {

constexpr double kPi = std::numbers::pi;
constexpr double kBendRadius = 30;
constexpr double kStraight = 120;
constexpr double kRoom = 4; // m either side of the centre line

// A stadium run anticlockwise: two straights and two half circles, with
// nodes every `straightStep` metres on the straights and `bendStep` in the
// bends.
CurvatureLoop Stadium(double straightStep, double bendStep) {
    CurvatureLoop loop;
    const auto add = [&](double x, double y, double dx, double dy) {
        loop.node.push_back({x, y});
        loop.right.push_back({dy, -dx});
        loop.low.push_back(-kRoom);
        loop.high.push_back(kRoom);
    };
    const int straightNodes = static_cast<int>(std::lround(kStraight / straightStep));
    const int bendNodes = static_cast<int>(std::lround(kPi * kBendRadius / bendStep));
    for (int half = 0; half < 2; ++half) {
        const double sign = half == 0 ? 1 : -1; // along +x below, back along -x above
        for (int k = 0; k < straightNodes; ++k)
            add(half == 0 ? kStraight * k / straightNodes : kStraight * (1 - double(k) / straightNodes),
                -sign * kBendRadius, sign, 0);
        const double centreX = half == 0 ? kStraight : 0, start = half == 0 ? -kPi / 2 : kPi / 2;
        for (int k = 0; k < bendNodes; ++k) {
            const double a = start + kPi * k / bendNodes;
            add(centreX + kBendRadius * std::cos(a), kBendRadius * std::sin(a), -std::sin(a), std::cos(a));
        }
    }
    return loop;
}

// The tightest bend of the line through its points (the circle through each
// point and its neighbours).
double PeakCurvature(const CurvatureLoop& loop, const std::vector<double>& offsets) {
    double peak = 0;
    for (int32_t i = 0; i < loop.Count(); ++i)
        peak = std::max(peak, std::fabs(LineCurvature(loop, offsets, i)));
    return peak;
}

// Nodes four times as far apart on the straights as in the bends (as the
// kit's tracks lay them) once made a bend the cheapest place to turn: the
// line came out tighter there than the same road sampled evenly.
TEST(AiKitLine, NodeSpacingDoesNotTightenTheBends) {
    const CurvatureLoop even = Stadium(3, 3), uneven = Stadium(12, 3);
    const double evenPeak =
        PeakCurvature(even, LeastCurvatureOffsets(even, std::vector<double>(even.node.size())));
    const double unevenPeak =
        PeakCurvature(uneven, LeastCurvatureOffsets(uneven, std::vector<double>(uneven.node.size())));
    // Round each bend the line hugs the inside: radius 26 m.
    EXPECT_NEAR(evenPeak, 1 / (kBendRadius - kRoom), 0.0005);
    EXPECT_NEAR(unevenPeak, evenPeak, 0.01 * evenPeak);
}

} // namespace
} // namespace qv::datagen
