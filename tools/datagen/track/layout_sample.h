// The sample layout of a track: its objects added to the loaded track the
// way an editor adds them, saved as a layout file and loaded back as a player
// would load it.
#pragma once

#include "tools/datagen/track/road_network.h"

#include <string>

namespace qv {
class World;
}

namespace qv::datagen::track {

// Empty when the track has no sample or it was written and loaded back with
// its one line ("Autocross : 2 checkpoints"); else what went wrong.
std::string WriteSampleLayout(const TrackDesign& design);
// Adds an item to the loaded world's layout as the editor adds it; false for
// a shape the track does not offer or an object the layout refuses.
bool AddSampleLayoutItem(const World& world, const SampleLayoutItem& item);

} // namespace qv::datagen::track
