// The content kit's AI line: offsets of least curvature round a closed loop
// of nodes (docs/ai-knowledge.md, kit step 1).
#pragma once

#include "tools/datagen/plane_vector.h"

#include <cstdint>
#include <vector>

namespace qv::datagen {

// A closed loop in metres: each node's position, its unit right vector and
// the lowest and highest offset the line may take there.
struct CurvatureLoop {
    std::vector<Vec2> node, right;
    std::vector<double> low, high;

    int32_t Count() const { return static_cast<int32_t>(node.size()); }
    // The point `offset` metres right of node i.
    Vec2 At(int32_t i, double offset) const {
        return {node[i].x + offset * right[i].x, node[i].y + offset * right[i].y};
    }
};

// The signed curvature (1/m, positive to the left) of the circle through the
// line's points at nodes i - 1, i and i + 1, `offsets` metres right of them.
double LineCurvature(const CurvatureLoop& loop, const std::vector<double>& offsets, int32_t i);

// The offsets (metres right of each node) whose points bend least, from
// `start` and within each node's limits.
std::vector<double> LeastCurvatureOffsets(const CurvatureLoop& loop, std::vector<double> start);

} // namespace qv::datagen
