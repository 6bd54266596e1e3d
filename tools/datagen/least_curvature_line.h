// The content kit's AI line: offsets of least curvature round a closed loop
// of nodes (docs/ai-knowledge.md, kit step 1).
#pragma once

#include <array>
#include <vector>

namespace qv::datagen {

// A closed loop in metres: each node's position, its unit right vector and
// the lowest and highest offset the line may take there.
struct CurvatureLoop {
    std::vector<std::array<double, 2>> node, right;
    std::vector<double> low, high;
};

// The offsets (metres right of each node) whose points bend least, from
// `start` and within each node's limits.
std::vector<double> LeastCurvatureOffsets(const CurvatureLoop& loop, std::vector<double> start);

} // namespace qv::datagen
