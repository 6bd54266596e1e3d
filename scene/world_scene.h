// The scene's side of the world: sky textures, start-light colours in the
// model materials and the world meshes.
//
// The scene draws nothing yet: without a graphics engine there are no
// textures to load and no meshes to build, so mesh generation ends as soon as
// it starts. The start-light colours are plain data and are set as they will
// be drawn.
#pragma once

#include <cstdint>

namespace qv {

// Mesh-generation states: 0 idle, 1 the first step of a rebuild, 5 the first
// step of a preload.
inline constexpr int32_t kMeshStateIdle = 0;
inline constexpr int32_t kMeshStateRebuild = 1;
inline constexpr int32_t kMeshStatePreload = 5;

} // namespace qv
