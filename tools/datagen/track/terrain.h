// The land round a designed track (TrackDesign::terrain): a height field
// over a grid, fine over the box round the track and coarse beyond it, as a
// few large curved surfaces between panels that run across the grid. Near
// the roads the land comes to each barrier's foot; everywhere it lies at
// least kGroundBelowTrack under the track's own surfaces. Only the fine part
// is solid (the coarse land lies beyond every map square and may rise above
// the probes' window as distant hills).
#pragma once

#include "tools/datagen/track/road_network.h"
#include "world/world_writer.h"

#include <string>
#include <vector>

namespace qv::datagen::track {

// The grid's heights and surfaces: xs and ys the grid lines, height of the
// point (i, j) at [i * ys.size() + j], surface of the cell from (i, j) at
// [i * (ys.size() - 1) + j].
struct TerrainGrid {
    std::vector<double> xs, ys;
    std::vector<double> heights;
    std::vector<Surface> surfaces;
    size_t fineX0 = 0, fineX1 = 0, fineY0 = 0, fineY1 = 0; // grid lines of the fine box
    bool solid = true;                                     // the design's: the fine box is solid

    double Height(size_t i, size_t j) const { return heights[i * ys.size() + j]; }
    bool Solid(size_t i, size_t j) const {
        return solid && i >= fineX0 && i < fineX1 && j >= fineY0 && j < fineY1;
    }
};

// Lays the grid out for a finished design; false, with the reason, when a
// road leaves the fine box.
bool BuildTerrainGrid(const TrackDesign& design, TerrainGrid& grid, std::string& error);

// Appends the grid's panels and surfaces to the world.
void AddTerrain(const TerrainGrid& grid, WorldFileContents& world);

} // namespace qv::datagen::track
