// Shadow receivers: lit meshes (gfx/lit_mesh.h) draw through the main 3D
// batch, which has no shadow stages. A lit mesh that shadows fall on draws
// that frame through a mesh of its own geometry instead (gfx/mesh.h), made
// on its first shadow and kept with the lit mesh: pre-lit, the colour with
// sun as the whole light and the colour without sun as the light a shadow
// must not darken, one part per material, all in one group. The world pass
// queues it with the shadows' mask while it draws its objects, and once they
// are all drawn DrawShadowReceivers draws every queued one with the tiles of
// its casters (Mesh::DrawShadowedGroups): the first casters, the sun shadows,
// take the direct light away in the lit pass, the others (the ground
// shadows) multiply the picture.
//
// Sphere-mapped groups take their coordinates from the view each frame, so
// they stay in the batch, unshadowed. A lit mesh too large for one mesh part
// (65536 vertices) takes no shadows.
//
// Main thread only.
#pragma once

#include <cstdint>

namespace qv {

class LitMesh;
class Mesh;

// The receiving mesh of a lit mesh, in the mesh registry; a device change
// (the registry's generation) takes it away and the next shadow makes it again.
struct ShadowReceiver {
    ShadowReceiver() = default;
    ShadowReceiver(const ShadowReceiver&) = delete;
    ShadowReceiver& operator=(const ShadowReceiver&) = delete;
    // Destroys the mesh (and takes it out of the frame's queue).
    ~ShadowReceiver();

    Mesh* mesh = nullptr;
    uint32_t generation = 0; // the registry's generation the mesh belongs to
    bool refused = false;    // the geometry cannot be one mesh: no shadows
};

// Queues `lit` to be drawn with the shadows of `mask` by DrawShadowReceivers.
// True when it was: the caller then draws only the sphere-mapped groups
// itself (LitMesh::DrawSphereMapped). False (no mask, no device, a mesh too
// large) leaves the whole lit mesh to the caller.
bool QueueShadowReceiver(LitMesh& lit, uint32_t mask);

// Draws the queued receivers (world identity: lit meshes hold world
// positions), the first `shadowsInFirstPass` casters in their lit passes, and
// empties the queue.
void DrawShadowReceivers(int32_t shadowsInFirstPass);

// Receivers queued and not yet drawn.
int32_t QueuedShadowReceiverCount();

} // namespace qv
