// The track compiler: turns a road network (road_network.h) into the contents
// of a world file as the world loader reads them, and the files that go with a world
// (path previews, path info files). docs/tracks.md describes what
// it builds and the rules it keeps to.
#pragma once

#include "tools/datagen/track/road_network.h"
#include "world/world_writer.h"

#include <cstdint>
#include <string>
#include <vector>

namespace qv::datagen::track {

// How a road was cut into pieces: the panel stations and the world object
// index of each panel and of the surface that starts at it.
struct CompiledRoad {
    std::vector<double> stations; // panel stations; a loop's last piece ends at its first panel
    std::vector<int32_t> panels;
    std::vector<int32_t> surfaces; // surface i joins panel i and the next
};

struct CompiledTrack {
    WorldFileContents world;
    std::vector<CompiledRoad> roads;
    // Per configuration: the loop node of the finish strip (-1 without one).
    std::vector<int32_t> finishNodes;
};

// Compiles a finished design (TrackDesign::Finish laid out its roads) for
// the track of `tableRow` in the track table: its configuration names and
// light schemes. False, with the reason in `error`, when the design cannot
// be built as the loader needs it.
bool CompileTrack(const TrackDesign& design, int32_t tableRow, CompiledTrack& track, std::string& error);

// The configuration mask bits of a list of configurations, both directions,
// with the bits every mask read from a file carries; all ones for an empty list.
uint32_t ConfigMask(const ConfigList& configs);
// The mask bits of a list of configurations in one direction.
uint32_t DirectionMask(const ConfigList& configs, bool reversed);

} // namespace qv::datagen::track
