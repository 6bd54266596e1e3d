// World meshes: the track's static objects merged by material into a few
// large meshes ("World<n>"), so the world pass draws the static track in a
// handful of draw calls instead of one batch per object.
//
// Generation (the world's states 2 to 4, world/mesh_generation.cpp) visits
// the track's own objects once per LOD pass (0 to 3): first the placed
// objects (start lights stay separate: their colours change), then the curved
// surfaces. Each object's mesh of that LOD is built and its material entries
// fitted into the mesh being collected (`MergeMaterialGroups`): at most 512
// objects, 32 material groups (mesh parts), 5120 triangles a group, so every
// part keeps 16-bit indices. An object that does not fit ends the mesh and
// starts the next; one that fits no empty mesh keeps a mesh of its own. Each
// object becomes one draw group of its mesh, and its LOD link names the mesh
// and the group. "Simple Track " 1 merges only solid surfaces and no placed
// objects, 2 merges nothing.
//
// Drawing: a merged object that is visible queues its group (with the car
// shadows that fall on it), and the alpha pass draws every world mesh's
// queued groups at its start: runs of consecutive groups go out as single
// draws. Blended objects draw their group when the depth sort reaches them.
//
// Main thread only.
#pragma once

#include <cstdint>
#include <vector>

namespace qv {

class LitMesh;
struct Material;
class MeshWorldObject;
class World;

inline constexpr int32_t kMaxWorldMeshObjects = 512;
inline constexpr int32_t kMaxWorldMeshGroups = 32;
inline constexpr int32_t kMaxWorldMeshGroupTriangles = 5120;

// One material group of a world mesh being collected.
struct WorldMeshGroup {
    Material* material = nullptr; // the part's material
    int32_t triangles = 0;
    bool alpha = false; // alpha-tested or blended: such groups lead the list
};

// The material a lit mesh group draws with in a world mesh: the sky- or
// environment-mapped form for sphere-mapped groups, else the pre-lit form.
Material* WorldMeshPartMaterial(Material* material, bool sphereMapped);

// Fits a lit mesh's material groups into `groups`: a group of the same
// material grows (failing above 5120 triangles), a new material takes a new
// group (failing past 32), alpha groups go to the front. False when the mesh
// does not fit; `groups` is then as it was.
bool MergeMaterialGroups(std::vector<WorldMeshGroup>& groups, const LitMesh& mesh);

// Queues the draw group of a merged LOD in its world mesh (drawn by
// DrawWorldMeshes); with `drawNow` draws it at once instead (blended objects
// in the depth sort). False when the LOD is in no world mesh.
bool DrawWorldMeshGroup(const World& world, const MeshWorldObject& object, int32_t lod, uint32_t shadowMask,
                        bool drawNow);

// The world meshes' queued groups, plain first, then those with shadows
// (the first `shadowsInFirstPass` casters in their lit passes).
void DrawWorldMeshes(World& world, int32_t shadowsInFirstPass);

} // namespace qv
