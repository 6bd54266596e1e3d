// Path previews: the map of a configuration's driving path that the track
// screen draws, read from data\smx\<track code><configuration>.pth without
// loading the track. The content kit writes them from the track's path.
//
// The file: magic "QVRPTH", version 0, the node count and the start node
// (signed 32-bit), then per node of the driven run x, y, z (16.16) and seven
// floats: the direction x, y, z, the left and right outer limits and the left
// and right road limits.
#pragma once

#include "core/fixed_point.h"
#include "core/float_math.h"

#include <cstdint>
#include <string>
#include <vector>

namespace qv {

struct DrivePath;

inline constexpr char kPathPreviewMagic[] = "QVRPTH";
inline constexpr int32_t kPathPreviewVersion = 0;

struct PathPreviewNode {
    FixedVec3 position;
    FloatVec3 direction;
    float leftOuterLimit = 0;
    float rightOuterLimit = 0;
    float leftRoadLimit = 0; // the road's widths, lateral offsets in metres (left negative)
    float rightRoadLimit = 0;
};

struct PathPreview {
    int32_t startNode = -1;  // where the start is drawn; any value is kept
    float circuitLength = 0; // metres round the nodes and back to the first
    std::vector<PathPreviewNode> nodes;

    int32_t NodeCount() const { return static_cast<int32_t>(nodes.size()); }
};

// data\smx\HA1.pth for track code HA, configuration 1.
std::string PathPreviewFileName(const char* trackCode, int32_t configuration);

// Replaces the preview with the file's. A missing file leaves it empty; so
// does a damaged one, which is also reported as not loaded.
bool ReadPathPreview(PathPreview& preview, const char* fileName);
// The preview of the path's driven run, starting at `startNode`.
bool WritePathPreview(const DrivePath& path, int32_t startNode, const char* fileName);

} // namespace qv
