// The living scenery of a designed track (TrackDesign::scenery): trees in
// lines beside the roads and scattered in woods, flags on poles, wind
// turbines, crowds on the banks and on every grandstand's steps and marshals
// at the corners, all beyond the barriers on ground no road or structure
// covers (the grandstands' crowds on their steps).
// Each tree varies the place's look by a hash of its number, so a second kit
// run writes the same trees. Nothing of it is an obstacle (trees have no
// round obstacle; poles and turbines are static shapes, flags cloth, people
// have no collision): nothing a car can reach changes.
#pragma once

#include "tools/datagen/track/road_network.h"
#include "world/world_writer.h"

#include <string>

namespace qv::datagen::track {

// Appends the design's scenery to the world (after every other object) and
// the shapes it stands on; false, with the reason, when a model cannot be built.
bool AddScenery(const TrackDesign& design, WorldFileContents& world, std::string& error);

} // namespace qv::datagen::track
