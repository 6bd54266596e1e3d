// The scene's side of the world: sky and environment textures, the light of
// the selected scheme, start-light colours in the model materials and the
// generation of the world objects' meshes.
//
// Mesh generation runs in slices of the world's load slice, one per frame:
// state 1 applies the light scheme, state 4 has every mesh object with
// graphics build its own mesh of LOD 0, then the world is finished. No world
// mesh merges objects yet, so every LOD link keeps world mesh -1.
#pragma once

#include <cstdint>

namespace qv {

class World;

// Mesh-generation states: 0 idle, 1 the light scheme, 4 the objects' own
// meshes, 5 the first step of a preload.
inline constexpr int32_t kMeshStateIdle = 0;
inline constexpr int32_t kMeshStateRebuild = 1;
inline constexpr int32_t kMeshStateOwnMeshes = 4;
inline constexpr int32_t kMeshStatePreload = 5;

// Forgets which missing track textures were reported (each is reported once
// per texture load of a world).
void ForgetMissingTrackTextures();

} // namespace qv
