// The alpha pass's queues: blended world objects and cars wait in the depth
// sort (gfx/depth_sort.h) until the world pass has drawn everything opaque.
// Objects of the first list draw first, in the order they came; the rest by
// distance, far to near. A full sort (640 nodes) takes nothing more.
//
// Main thread only.
#pragma once

#include <cstdint>

namespace qv {

class MeshWorldObject;
struct DepthNode;

// What a node of the sort holds.
inline constexpr int32_t kAlphaNodeObject = 0;
inline constexpr int32_t kAlphaNodeCar = 1;

// Queue `object` with its distance `key` (16.16); null when the sort is full.
DepthNode* QueueFirstAlpha(MeshWorldObject* object, int32_t key);
DepthNode* QueueSortedAlpha(MeshWorldObject* object, int32_t key);

} // namespace qv
