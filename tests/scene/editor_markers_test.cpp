// The layout editor's flat markers: where the arrow's, the bracket's and
// the ring's corners lie for a heading, raised over their point.
#include "scene/editor_markers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace qv {
namespace {

void ExpectCorner(const FloatVec3& c, float x, float y, float z, const char* what) {
    EXPECT_NEAR(c.x, x, 1e-4f) << what;
    EXPECT_NEAR(c.y, y, 1e-4f) << what;
    EXPECT_NEAR(c.z, z, 1e-4f) << what;
}

TEST(EditorMarkers, ArrowBracketAndRingCorners) {
    const FixedVec3 at{10 * kFixedOne, 20 * kFixedOne, kFixedOne};
    const float z = 1 + kMarkerRise;
    // Heading 0 looks north (+y); a quarter turn looks west (-x).
    const MarkerShape arrow = ArrowMarkerShape(at, 0, 2, 1);
    ASSERT_EQ(arrow.corners.size(), 7u);
    ASSERT_EQ(arrow.triangles.size(), 5u);
    ExpectCorner(arrow.corners[0], 10, 22, z, "tip");
    ExpectCorner(arrow.corners[1], 9, 20, z, "base left");
    ExpectCorner(arrow.corners[2], 11, 20, z, "base right");
    ExpectCorner(arrow.corners[5], 9.5f, 18, z, "shaft end");
    const MarkerShape west = ArrowMarkerShape(at, 0x4000, 2, 1);
    ExpectCorner(west.corners[0], 8, 20, z, "tip of a quarter turn");

    const MarkerShape gate = GateMarkerShape(at, 0, 1, 4);
    ASSERT_EQ(gate.corners.size(), 8u);
    ASSERT_EQ(gate.triangles.size(), 6u);
    ExpectCorner(gate.corners[0], 6, 21, z, "bar's front left");
    ExpectCorner(gate.corners[1], 14, 21, z, "bar's front right");
    ExpectCorner(gate.corners[2], 14, 19, z, "right leg's foot");
    ExpectCorner(gate.corners[3], 13, 19, z, "right leg's inner foot");
    ExpectCorner(gate.corners[4], 13, 20, z, "bar's back, right");
    // Every corner is used and every triangle has area.
    std::vector<bool> used(gate.corners.size());
    for (const auto& t : gate.triangles) {
        for (int32_t i : t) used[static_cast<size_t>(i)] = true;
        const FloatVec3 &a = gate.corners[t[0]], &b = gate.corners[t[1]], &c = gate.corners[t[2]];
        EXPECT_GT(std::fabs((b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x)), 0.1f);
    }
    EXPECT_EQ(std::count(used.begin(), used.end(), true), 8);

    const MarkerShape ring = RingMarkerShape(at, 5);
    ASSERT_EQ(ring.corners.size(), 2u * kRingSegments);
    ASSERT_EQ(ring.triangles.size(), 2u * kRingSegments);
    for (size_t i = 0; i < ring.corners.size(); ++i) {
        const float r = std::hypot(ring.corners[i].x - 10, ring.corners[i].y - 20);
        EXPECT_NEAR(r, i % 2 == 0 ? 4.0f : 5.0f, 1e-3f) << i;
    }
    // Closed: the last segment ends on the first.
    EXPECT_EQ(ring.triangles.back()[2], 0);
}

} // namespace
} // namespace qv
