// Convex hulls of 16.16 points, for the lowest level of detail of the body
// models, which is also the car's collision mesh (at most 24 points and 42
// triangles). Exact integer arithmetic, so the same points give the same hull
// on every machine.
#pragma once

#include "core/fixed_point.h"

#include <array>
#include <cstdint>
#include <vector>

namespace qv::datagen {

// The hull's faces as indices into `points`, wound counter-clockwise seen from
// outside. Points inside the hull or on its faces are left out. Empty when all
// points lie in one plane.
std::vector<std::array<int32_t, 3>> ConvexHull(const std::vector<FixedVec3>& points);

// A hull of at most `maxPoints` of the candidates that stays close to the hull
// of all of them: starting from the extremes, the candidate farthest outside
// the hull so far is added with its mirror twin (same point at -x), until the
// next would exceed the limit or none lies more than `tolerance` (16.16) outside.
// The candidates come in as both sides of a symmetric body.
std::vector<FixedVec3> SelectHullPoints(const std::vector<FixedVec3>& candidates, int32_t maxPoints,
                                        int32_t tolerance);

} // namespace qv::datagen
