// Writing a designed track: its world file, the path previews of the
// configurations with a racing path and their path info files both ways
// round; then every configuration is loaded back through the world loader,
// which must take it without a word.
#pragma once

#include "tools/datagen/content_set.h"
#include "tools/datagen/track/road_network.h"

#include <cstdint>

namespace qv::datagen::track {

void GenerateTrack(ContentSet& content, TrackDesign design, int32_t tableRow);

} // namespace qv::datagen::track
