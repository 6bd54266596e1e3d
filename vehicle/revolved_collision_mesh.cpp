// The collision mesh of a revolved shape: its solid sections turned through
// six sectors, a hexagonal stand-in for the round shape small enough for a
// body's contact points.
#include "core/det_math.h"
#include "core/math_constants.h"
#include "vehicle/body_maths.h"
#include "vehicle/messages.h"
#include "vehicle/revolved_shape.h"
#include "vehicle/rigid_body.h"

#include <array>

namespace qv {

namespace {

constexpr float kSixth = 0.16666667f;

} // namespace

// Works in two passes: the first counts and may refuse the shape, the second fills the body. A
// drum with the profile (0, h), (r, h), (r, 0), (0, 0) and three solid sections joining neighbours
// needs 1 + 6 + 6 + 1 = 14 points and 6 + 12 + 6 = 24 triangles.
const char* RevolvedShape::BuildCollisionMesh(RigidBody& body, float scale) const {
    // The comparison is exact, so a tiny radius other than zero still counts as off the axis and
    // gets six points.
    auto onAxis = [this](int32_t point) { return pairs[point].first == 0.0f; };

    // Count first: a profile point on the axis gives one vertex, any other six.
    std::array<bool, kMaxProfilePoints> used{};
    int32_t triangleCount = 0;
    for (int32_t s = 0; s < sectionCount; ++s) {
        const RevolvedSection& section = sectionArray[s];
        if (!section.solid) continue;
        const int32_t a = section.firstPoint;
        const int32_t b = section.secondPoint;
        // The reader keeps point numbers within the profile; a shape built otherwise may not.
        if (a >= count || b >= count || a >= kMaxProfilePoints || b >= kMaxProfilePoints) {
            return msg::RevolvedPhysicsUnusableSurface;
        }
        // An edge lying along the axis sweeps out no surface when turned, so it cannot give a
        // face.
        if (onAxis(a) && onAxis(b)) return msg::RevolvedPhysicsUnusableSurface;
        used[static_cast<size_t>(a)] = used[static_cast<size_t>(b)] = true;
        // With one end on the axis a sector is a single triangle, otherwise it is a four-cornered
        // strip cut in two.
        triangleCount += onAxis(a) || onAxis(b) ? kCollisionSectors : 2 * kCollisionSectors;
    }
    // Points are counted from the flags and not per section, because neighbouring sections share
    // them.
    int32_t pointCount = 0;
    for (int32_t p = 0; p < count && p < kMaxProfilePoints; ++p) {
        if (used[static_cast<size_t>(p)]) pointCount += onAxis(p) ? 1 : kCollisionSectors;
    }
    if (triangleCount > kMaxCollisionTriangles) return msg::RevolvedPhysicsTooManyTriangles;
    if (triangleCount == 0) return msg::RevolvedPhysicsNoTriangles;
    if (pointCount > kMaxCollisionPoints) return msg::RevolvedPhysicsTooManyPoints;

    // The refusals above come before this call because it overwrites the points and triangles the
    // body had.
    body.AllocateMesh(pointCount, triangleCount);
    int32_t nextPoint = 0;
    auto addPoint = [&](float x, float y, float z) {
        body.points[static_cast<size_t>(nextPoint)].local = {x, y, z};
        return nextPoint++;
    };

    // Ring 0 lies in the plane x = 0, the profile's radius along y.
    std::array<int32_t, kMaxProfilePoints> ringZero{};
    // Ring 0 takes the lowest indices. In the drum its points are 0 to 3, and sector 1 then adds 4
    // and 5 for the two rim points.
    for (int32_t p = 0; p < count && p < kMaxProfilePoints; ++p) {
        if (used[static_cast<size_t>(p)]) {
            ringZero[static_cast<size_t>(p)] = addPoint(0, scale * pairs[p].first, scale * pairs[p].second);
        }
    }

    int32_t nextTriangle = 0;
    auto addTriangle = [&](int32_t first, int32_t second, int32_t third) {
        BodyTriangle& triangle = body.triangles[static_cast<size_t>(nextTriangle++)];
        triangle.corners = {first, second, third};
        const FloatVec3& c1 = body.points[static_cast<size_t>(first)].local;
        // The order of the corners decides which side the normal points to, so swapping two of
        // them would turn the face inwards.
        const FloatVec3 normal = Cross(Sub(body.points[static_cast<size_t>(second)].local, c1),
                                       Sub(body.points[static_cast<size_t>(third)].local, c1));
        const float length = Length(normal);
        // A face without area keeps no direction (the body's creator refuses it).
        triangle.localNormal = length > 0 ? Divide(normal, length) : FloatVec3{};
    };

    std::array<int32_t, kMaxProfilePoints> previous = ringZero;
    for (int32_t sector = 1; sector <= kCollisionSectors; ++sector) {
        // Starting from ring 0 covers two cases: an axis point keeps its one index in every
        // sector, and the sixth sector closes on the first points instead of adding them again.
        std::array<int32_t, kMaxProfilePoints> next = ringZero;
        if (sector < kCollisionSectors) {
            const float angle = static_cast<float>(sector) * kTwoPi * kSixth;
            const float sine = dmath::Sin(angle);
            const float cosine = dmath::Cos(angle);
            for (int32_t p = 0; p < count && p < kMaxProfilePoints; ++p) {
                if (!used[static_cast<size_t>(p)] || onAxis(p)) continue;
                const float r = pairs[p].first;
                next[static_cast<size_t>(p)] = addPoint(-sine * scale * r, cosine * scale * r, scale * pairs[p].second);
            }
        }
        for (int32_t s = 0; s < sectionCount; ++s) {
            const RevolvedSection& section = sectionArray[s];
            if (!section.solid) continue;
            const auto a = static_cast<size_t>(section.firstPoint);
            const auto b = static_cast<size_t>(section.secondPoint);
            if (onAxis(section.firstPoint)) {
                addTriangle(previous[a], previous[b], next[b]);
            } else if (onAxis(section.secondPoint)) {
                addTriangle(previous[a], previous[b], next[a]);
            } else {
                // The strip is cut from previous[b] to next[a], with both halves wound the same
                // way. The drum's side gives (1, 2, 4) and (2, 5, 4) in its first sector.
                addTriangle(previous[a], previous[b], next[a]);
                addTriangle(previous[b], next[b], next[a]);
            }
        }
        previous = next;
    }
    return msg::PhysicsMeshOk;
}

} // namespace qv
