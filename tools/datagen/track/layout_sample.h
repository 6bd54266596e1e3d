// The sample layout of a track: its objects added to the loaded track the
// way an editor adds them, saved as a layout file and loaded back as a player
// would load it.
#pragma once

#include "tools/datagen/track/road_network.h"

#include <string>

namespace qv::datagen::track {

// Empty when the track has no sample or it was written and loaded back with
// its one line ("Autocross : 2 checkpoints"); else what went wrong.
std::string WriteSampleLayout(const TrackDesign& design);

} // namespace qv::datagen::track
