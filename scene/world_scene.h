// The scene's side of the world: sky and environment textures, the light of
// the selected scheme, start-light colours in the model materials and the
// world objects' meshes of the world's mesh generation (world/world.h).
// The world tells it when through its listener, which this fills in.
//
// In mesh generation's object stage every mesh object with graphics builds
// its own mesh of LOD 0. No world mesh merges objects yet, so every LOD link
// keeps world mesh -1.
#pragma once

namespace qv {

class WorldListener;

// Forgets which missing track textures were reported (each is reported once
// per texture load of a world).
void ForgetMissingTrackTextures();

// The listener the program wires into the world (world/world_listener.h).
WorldListener& WorldSceneListener();

} // namespace qv
