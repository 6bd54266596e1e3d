// The free-standing solid objects of a designed track: walls along a
// polyline (tyre walls, closures, catch fences) and structures (buildings,
// grandstands, pit buildings), as panels and the curved surfaces between
// them. docs/tracks.md gives the rules they keep to.
#pragma once

#include "tools/datagen/track/road_network.h"
#include "world/world_writer.h"

#include <cstdint>

namespace qv::datagen::track {

// An angle in (-pi, pi], as world objects keep headings.
float Heading(double angle);

// A surface's world material: its place in the table.
inline int16_t Material(Surface s) {
    return static_cast<int16_t>(s);
}

void AddWall(const WallDesign& wall, WorldFileContents& world);

// The structure's panels and surfaces, then the walls that close its ends.
void AddStructure(const StructureDesign& structure, WorldFileContents& world);

// A structure's cross-section with its faces split at every storey: the
// profile's points and, after each face, the storey heights up it.
std::vector<std::pair<double, double>> StoreyProfile(const StructureDesign& structure);

} // namespace qv::datagen::track
