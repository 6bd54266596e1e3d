// The living scenery of a designed track (TrackDesign::scenery): trees in
// lines beside the roads and scattered in woods, all beyond the barriers on
// ground no road covers. Each tree varies the place's look by a hash of its
// number, so a second kit run writes the same trees. The trees are no
// obstacles: nothing a car can reach changes.
#pragma once

#include "tools/datagen/track/road_network.h"
#include "world/world_writer.h"

namespace qv::datagen::track {

// Appends the design's trees to the world (after every other object).
void AddScenery(const TrackDesign& design, WorldFileContents& world);

} // namespace qv::datagen::track
