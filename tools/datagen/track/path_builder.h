// Driving paths of a designed track: the nodes of a configuration's route
// (its driven loop, then its pit lane), and the racing line kept in its path
// info files.
#pragma once

#include "tools/datagen/track/road_network.h"
#include "world/drive_path.h"

#include <cstdint>
#include <string>

namespace qv::datagen::track {

// How far apart path nodes lie at most: on straights, and in corners where
// the road bends from a node's tangent by half a metre within a segment.
inline constexpr double kLongestNodeSpacing = 10;
inline constexpr double kCornerNodeDrift = 0.5;
inline constexpr double kPitNodeSpacing = 6;

// The path of configuration `config` (0-based) with one empty light-map
// image per light scheme; a configuration without a route gets a path
// without nodes. `finishNode` is the loop node on the finish strip (-1
// without one). False, with the reason, when the route is broken.
bool BuildConfigPath(const TrackDesign& design, size_t config, int32_t lightSchemeCount, DrivePath& path,
                     int32_t& finishNode, std::string& error);

// Lays a racing line into the path's rubber points: the loop's middle points
// follow a smooth line that cuts the corners within the road limits, the
// outer two a metre either side, darker where the line bends; pit nodes keep
// the plain points. Then the reversed path's file: `reversed` gets the nodes
// in the order the loader reverses them, their offsets mirrored.
void LayRacingLine(DrivePath& path, DrivePath& reversed);

} // namespace qv::datagen::track
