// The scene's side of the world: sky and environment textures, the light of
// the selected scheme, start-light colours in the model materials and the
// world objects' meshes of the world's mesh generation (world/world.h).
// The world tells it when through its listener, which this fills in.
//
// Mesh generation merges the static objects into world meshes
// (scene/world_meshes.h); the objects left out build their own mesh of LOD 0,
// and the preload list's textures are loaded by their checked names.
#pragma once

namespace qv {

class WorldListener;

// Forgets which missing track textures were reported (each is reported once
// per texture load of a world).
void ForgetMissingTrackTextures();

// The listener the program wires into the world (world/world_listener.h).
WorldListener& WorldSceneListener();

} // namespace qv
