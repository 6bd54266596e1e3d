/*
 * Builds convex hulls of fixed-point points and picks a small subset whose hull approximates that
 * of a larger set. ConvexHull starts from a tetrahedron and adds the other points one at a time,
 * replacing the faces each point can see; the sign of Orientation decides visibility and winding
 * alike. SelectHullPoints calls it again after each addition to find the candidate farthest
 * outside, and once more at the end to drop unused points. Hull faces hold indices into the vector
 * passed in, so they are only valid against that same vector.
 */
#include "tools/datagen/convex_hull.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <set>
#include <utility>

namespace qv::datagen {

namespace {

using Wide = __int128;

struct Face {
    std::array<int32_t, 3> corners;
};

// Six times the signed volume of (a, b, c, p): positive when p lies on the side
// that the counter-clockwise face a-b-c faces.
Wide Orientation(const FixedVec3& a, const FixedVec3& b, const FixedVec3& c, const FixedVec3& p) {
    // Differences of 32-bit coordinates need 33 bits and the triple product about 100, so 64-bit
    // arithmetic would overflow. For a = (0,0,0), b = (1,0,0), c = (0,1,0), p = (0,0,1) the result
    // is 1: p is on the side from which a-b-c runs counter-clockwise.
    const Wide ux = Wide{b.x} - a.x, uy = Wide{b.y} - a.y, uz = Wide{b.z} - a.z;
    const Wide vx = Wide{c.x} - a.x, vy = Wide{c.y} - a.y, vz = Wide{c.z} - a.z;
    const Wide wx = Wide{p.x} - a.x, wy = Wide{p.y} - a.y, wz = Wide{p.z} - a.z;
    return (uy * vz - uz * vy) * wx + (uz * vx - ux * vz) * wy + (ux * vy - uy * vx) * wz;
}

bool SamePoint(const FixedVec3& a, const FixedVec3& b) {
    return a.x == b.x && a.y == b.y && a.z == b.z;
}

// Four points that span space, or false.
bool StartingTetrahedron(const std::vector<FixedVec3>& p, std::array<int32_t, 4>& start) {
    const int32_t n = static_cast<int32_t>(p.size());
    if (n < 4) return false;
    int32_t b = -1, c = -1, d = -1;
    for (int32_t i = 1; i < n && b < 0; ++i) {
        if (!SamePoint(p[i], p[0])) b = i;
    }
    if (b < 0) return false;
    for (int32_t i = 1; i < n && c < 0; ++i) {
        const Wide ux = Wide{p[b].x} - p[0].x, uy = Wide{p[b].y} - p[0].y, uz = Wide{p[b].z} - p[0].z;
        const Wide vx = Wide{p[i].x} - p[0].x, vy = Wide{p[i].y} - p[0].y, vz = Wide{p[i].z} - p[0].z;
        if (uy * vz - uz * vy != 0 || uz * vx - ux * vz != 0 || ux * vy - uy * vx != 0) c = i;
    }
    if (c < 0) return false;
    for (int32_t i = 1; i < n && d < 0; ++i) {
        if (Orientation(p[0], p[b], p[c], p[i]) != 0) d = i;
    }
    if (d < 0) return false;
    start = {0, b, c, d};
    return true;
}

} // namespace

std::vector<std::array<int32_t, 3>> ConvexHull(const std::vector<FixedVec3>& points) {
    std::array<int32_t, 4> start;
    if (!StartingTetrahedron(points, start)) return {};
    std::vector<Face> faces;
    const auto addOutward = [&](int32_t a, int32_t b, int32_t c, int32_t inside) {
        // The fourth corner is inside the hull, so a positive sign means the face looks inward;
        // swapping two corners reverses it.
        if (Orientation(points[a], points[b], points[c], points[inside]) > 0) std::swap(b, c);
        faces.push_back({{a, b, c}});
    };
    addOutward(start[0], start[1], start[2], start[3]);
    addOutward(start[0], start[1], start[3], start[2]);
    addOutward(start[0], start[2], start[3], start[1]);
    addOutward(start[1], start[2], start[3], start[0]);

    for (int32_t i = 0; i < static_cast<int32_t>(points.size()); ++i) {
        if (std::find(start.begin(), start.end(), i) != start.end()) continue;
        std::vector<bool> visible(faces.size());
        bool any = false;
        for (size_t f = 0; f < faces.size(); ++f) {
            const auto& c = faces[f].corners;
            // Strictly greater: a point in the plane of a face does not see it.
            visible[f] = Orientation(points[c[0]], points[c[1]], points[c[2]], points[i]) > 0;
            any = any || visible[f];
        }
        // A point that sees no face is inside the hull, on its surface or a duplicate of a corner.
        if (!any) continue;
        // The horizon: edges of visible faces whose other face is hidden.
        std::set<std::pair<int32_t, int32_t>> visibleEdges;
        for (size_t f = 0; f < faces.size(); ++f) {
            if (!visible[f]) continue;
            const auto& c = faces[f].corners;
            for (int e = 0; e < 3; ++e) visibleEdges.emplace(c[e], c[(e + 1) % 3]);
        }
        std::vector<Face> kept;
        std::vector<std::pair<int32_t, int32_t>> horizon;
        for (size_t f = 0; f < faces.size(); ++f) {
            if (!visible[f]) {
                kept.push_back(faces[f]);
                continue;
            }
            const auto& c = faces[f].corners;
            for (int e = 0; e < 3; ++e) {
                // Neighbouring faces run along their shared edge in opposite directions. If the
                // reversed edge is not among the visible ones, the neighbour is hidden and the
                // edge is on the horizon.
                if (!visibleEdges.count({c[(e + 1) % 3], c[e]})) horizon.emplace_back(c[e], c[(e + 1) % 3]);
            }
        }
        // Keeping the edge's direction from the removed face makes the new face wind
        // counter-clockwise from outside too.
        for (const auto& [a, b] : horizon) kept.push_back({{a, b, i}});
        faces = std::move(kept);
    }
    std::vector<std::array<int32_t, 3>> result;
    for (const Face& face : faces) result.push_back(face.corners);
    return result;
}

std::vector<FixedVec3> SelectHullPoints(const std::vector<FixedVec3>& candidates, int32_t maxPoints,
                                        int32_t tolerance) {
    std::vector<FixedVec3> chosen;
    // Drops duplicates, so a point at x = 0, which is its own twin, is stored once.
    const auto choose = [&](const FixedVec3& p) {
        for (const FixedVec3& q : chosen) {
            if (SamePoint(p, q)) return;
        }
        chosen.push_back(p);
    };
    const auto chooseWithTwin = [&](const FixedVec3& p) {
        choose(p);
        choose({-p.x, p.y, p.z});
    };
    // The extremes along each axis and the diagonals of the length and height.
    const std::array<std::array<int64_t, 3>, 6> directions = {
        {{{1, 0, 0}}, {{0, 1, 0}}, {{0, -1, 0}}, {{0, 0, 1}}, {{0, 0, -1}}, {{1, 1, 1}}}};
    // No direction along -x is needed, since the twin supplies that extreme. On a tie max_element
    // takes the first candidate, so the candidates' order can affect the choice.
    for (const auto& d : directions) {
        const auto best =
            std::max_element(candidates.begin(), candidates.end(), [&](const auto& a, const auto& b) {
                return d[0] * a.x + d[1] * a.y + d[2] * a.z < d[0] * b.x + d[1] * b.y + d[2] * b.z;
            });
        if (best != candidates.end()) chooseWithTwin(*best);
    }
    while (static_cast<int32_t>(chosen.size()) < maxPoints) {
        const auto hull = ConvexHull(chosen);
        // The points chosen so far lie in one plane, so there are no faces to measure from; the
        // result is then empty.
        if (hull.empty()) break;
        // The candidate farthest outside: largest distance to the plane of any face it lies beyond.
        double farthest = tolerance;
        const FixedVec3* next = nullptr;
        for (const FixedVec3& p : candidates) {
            // Stays 0 for a candidate behind every face.
            double outside = 0;
            for (const auto& face : hull) {
                const FixedVec3& a = chosen[face[0]];
                const FixedVec3& b = chosen[face[1]];
                const FixedVec3& c = chosen[face[2]];
                const double ux = double(b.x) - a.x, uy = double(b.y) - a.y, uz = double(b.z) - a.z;
                const double vx = double(c.x) - a.x, vy = double(c.y) - a.y, vz = double(c.z) - a.z;
                const double nx = uy * vz - uz * vy, ny = uz * vx - ux * vz, nz = ux * vy - uy * vx;
                const double length = std::sqrt(nx * nx + ny * ny + nz * nz);
                if (length == 0) continue;
                // Dividing by the normal's length gives a distance in the points' own 16.16 units,
                // comparable with tolerance: 65536 is one whole unit.
                const double distance = (nx * (p.x - a.x) + ny * (p.y - a.y) + nz * (p.z - a.z)) / length;
                outside = std::max(outside, distance);
            }
            // Starting at tolerance and comparing strictly leaves next null when no candidate is
            // farther out than that, which ends the loop.
            if (outside > farthest) {
                farthest = outside;
                next = &p;
            }
        }
        if (!next) break;
        // A point off the centre plane brings its twin and must have room for both: with 23 chosen
        // and a limit of 24 it would make 25, so selection stops there.
        const int32_t needed = next->x == 0 ? 1 : 2;
        if (static_cast<int32_t>(chosen.size()) + needed > maxPoints) break;
        chooseWithTwin(*next);
    }
    // Only the points the hull uses.
    const auto hull = ConvexHull(chosen);
    // The set removes repeats and sorts the indices, so the points come out in the order they were
    // chosen.
    std::set<int32_t> used;
    for (const auto& face : hull) used.insert(face.begin(), face.end());
    std::vector<FixedVec3> result;
    for (int32_t index : used) result.push_back(chosen[index]);
    return result;
}

} // namespace qv::datagen
