// The light map of the loaded track (graphics only; one for the program):
// the selected configuration's light-map image of the selected light scheme,
// or, when there is none, a plain 8 x 8 map of the camera's light colour.
#pragma once

#include <cstdint>

namespace qv {

class GraphicsResourceListener;
class LightMap;
class World;

// Side and overlap of the track's light-map tiles.
inline constexpr int32_t kTrackLightMapSide = 512;
inline constexpr int32_t kTrackLightMapOverlap = 32;

// Frees the previous map, then builds the world's (null: the loaded world),
// or the plain one when the world has no usable image or it cannot be built.
void BuildTrackLightMap(const World* world);
// 8 x 8 texels of the sun colour halved (a component of 510 or more gives 255).
void BuildPlainLightMap();
void FreeTrackLightMap();
// What a world load and a light-scheme change do once the world's scheme is
// set: with graphics, the world's map built anew (BuildTrackLightMap); without, nothing.
void RenewTrackLightMap(const World& world);
// Forgets the map without freeing it (after every graphics resource was freed).
void ForgetTrackLightMap();
// The listener the program wires into the render engine (gfx/render_engine.h):
// it forgets the map with the other graphics resources.
GraphicsResourceListener& TrackLightMapResources();
const LightMap* TrackLightMap();

} // namespace qv
