// The start-light gantry: a beam on two posts across the road over a grid's
// front row, with two housings of lamps facing the grid. Its lamp parts are
// named after the world's start-light groups ("l_red1", "l_red2", "l_red3",
// "l_green"), so the world colours them as the lights change.
#pragma once

#include "gfx/object_model.h"
#include "tools/datagen/track/road_network.h"
#include "world/world_writer.h"

#include <string>

namespace qv::datagen::track {

// The gantry model for a road `halfSpan` metres either side of its middle
// (posts just beyond). Empty error when the model is sound.
ObjectModel MakeStartLightGantry(double halfSpan, std::string& error);

// With TrackDesign::startLightGantry: the gantry's shape, then a gantry over
// each grid's front row, a start light (placed-object flag 0x20) of the
// grid's configurations and direction.
bool AddStartLightGantries(const TrackDesign& design, WorldFileContents& world, std::string& error);

} // namespace qv::datagen::track
