// Writing a designed track: its world file, the path previews of the
// configurations with a racing path and their path info files both ways
// round; then every configuration is loaded back through the world loader,
// which must take it without a word.
#pragma once

#include "tools/datagen/content_set.h"
#include "tools/datagen/track/road_network.h"

namespace qv {
class World;
}

#include <cstdint>
#include <string>
#include <vector>

namespace qv::datagen::track {

void GenerateTrack(ContentSet& content, TrackDesign design, int32_t tableRow);

// A compiled design's world file and light file (empty when it has none), in memory.
struct DesignImages {
    std::vector<uint8_t> world, light;
};

// Compiles the design into its file images; false with the reason in `error`.
bool CompileDesignImages(const TrackDesign& design, int32_t tableRow, DesignImages& images,
                         std::string& error);

// Loads the design's images into `world` (which becomes the current world) in
// `configuration`; false with the reason in `error`.
bool OpenDesignImages(World& world, const TrackDesign& design, const DesignImages& images,
                      int32_t configuration, std::string& error);

// Both of the above.
bool LoadDesignFromMemory(World& world, const TrackDesign& design, int32_t tableRow, int32_t configuration,
                          std::string& error);

} // namespace qv::datagen::track
