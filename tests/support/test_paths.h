// Driving paths for tests: a circular loop round the origin with an optional
// pit lane, and the path record as a world file holds it, written and read
// through the engine's own writer and reader.
#pragma once

#include "world/drive_path.h"

#include <cstdint>
#include <string>

namespace qv::test {

inline constexpr float kCircleRadius = 100; // metres; node 0 lies on the x axis, the loop runs anticlockwise
inline constexpr float kCircleRoadHalfWidth = 6;   // the road limits are ± this
inline constexpr float kCircleOuterHalfWidth = 10; // the outer limits are ± this
inline constexpr uint32_t kCircleFlags = PATH_CLOSED_LOOP | PATH_TIMING | PATH_REVERSIBLE;

// A loop of nodes round a circle about the origin, with a pit lane of
// `pitNodes` nodes 15 m inside it alongside node 0, and one empty light-map
// image (for one light scheme).
DrivePath MakeCirclePath(int32_t loopNodes, int32_t pitNodes = 0, uint32_t flags = kCircleFlags);

// A whole file (world magic and version, then the path record).
std::string PathRecordImage(const DrivePath& path);
// DrivePath::Read over such an image, or over any bytes behind the header.
bool ReadPathImage(DrivePath& path, const std::string& image);
// The header the images start with, for building records by hand.
std::string PathImageHeader();

// The point `lateral` metres right of the circle's centre line at `angle` radians.
FixedVec3 CirclePoint(float radius, float angle, float lateral);

} // namespace qv::test
