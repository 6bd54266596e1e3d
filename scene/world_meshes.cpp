/*
 * Merges the lit meshes of many objects into shared world meshes, so that they can be drawn in
 * batches by material. BuildNextWorldMesh is called repeatedly: it resumes at the world's cursor,
 * collects objects until a limit is met, and MakeWorldMesh copies them and leaves each object a
 * link (mesh index and group) for that LOD. When drawing, DrawWorldMeshGroup follows the link and
 * queues the group or draws it at once; DrawWorldMeshes later flushes the queues. The meshes count
 * as valid only while worldMeshGeneration equals MeshGeneration().
 */
#include "scene/world_meshes.h"

#include "gfx/card_settings.h"
#include "gfx/lit_mesh.h"
#include "gfx/material.h"
#include "gfx/mesh.h"
#include "gfx/textures.h"
#include "gfx/transforms.h"
#include "scene/camera.h"
#include "world/mesh_object.h"
#include "world/world.h"

#include <algorithm>
#include <cstdio>
#include <memory>
#include <utility>

namespace qv {

namespace {

// "Simple Track " 1: only solid surfaces are merged, and no placed object.
constexpr int32_t kSimpleTrackSurfacesOnly = 1;

bool HasAlpha(const Material* material) {
    return material && material->texture && material->texture->alphaRef != 0;
}

// Counting in MergeMaterialGroups and copying in MakeWorldMesh share this test. They have to
// agree, or a span could be copied for which no part was set up.
bool TakesTriangles(const LitGroupSpan& span) {
    return span.vertexCount > 0 && span.endTriangle > span.firstTriangle;
}

// The LOD count the passes compare with: 1 for an object without a LOD list.
int32_t MergedLodCount(const MeshWorldObject& object) {
    // An object whose UsedLods is 0 therefore still takes part in LOD pass 0, and in no later one.
    return std::max(1, object.UsedLods());
}

// Whether the current LOD pass merges the object (its phase decides the type).
bool MergesInPass(const World& world, const WorldObject& candidate, bool placedPhase) {
    if (!candidate.IsMeshObject() || candidate.boundRadius <= 0) return false;
    const auto& object = static_cast<const MeshWorldObject&>(candidate);
    // With 3 LODs an object is merged in passes 0, 1 and 2; in pass 3 the test 3 <= 3 drops it.
    if (MergedLodCount(object) <= world.meshLodPass) return false;
    if (object.KeptSeparate()) return false;
    if (placedPhase) return candidate.TypeId() == WOT_PLACED;
    if (candidate.TypeId() != WOT_CURVED_SURFACE) return false;
    return g_cardSettings.simpleTrack != kSimpleTrackSurfacesOnly || candidate.IsSolid();
}

// An object collected for the mesh being built, with its mesh of the pass's LOD.
struct CollectedObject {
    // Not owned; the world keeps the object. The mesh beside it is owned here and is freed with
    // the list once its triangles have been copied.
    MeshWorldObject* object;
    std::unique_ptr<LitMesh> mesh;
};

// Expects `groups` as MergeMaterialGroups filled it for exactly these objects. Each entry becomes
// one part, in list order, and each object one group, which can reach across several parts.
void MakeWorldMesh(World& world, std::vector<CollectedObject>& collected, const std::vector<WorldMeshGroup>& groups) {
    char name[16];
    std::snprintf(name, sizeof name, "World%d", world.worldMeshCount);
    Mesh* mesh = CreateMesh(name);
    mesh->AllocateParts(static_cast<int32_t>(groups.size()), static_cast<int32_t>(collected.size()));
    for (size_t i = 0; i < groups.size(); ++i)
        mesh->SetPartMaterial(static_cast<int32_t>(i), groups[i].material, kVertexTypeFromMaterial);
    for (CollectedObject& c : collected) {
        const int32_t group = mesh->BeginGroup();
        c.mesh->ForEachGroup([&](const LitMeshGroup& litGroup, const LitGroupSpan& span) {
            if (!TakesTriangles(span)) return;
            // Parts are looked up by the same function that gave the groups their materials, so
            // each span kept by the filter above finds the part counted for it.
            MeshPart& part = *mesh->FindPart(WorldMeshPartMaterial(litGroup.material, LitGroupSphereMapped(litGroup)));
            c.mesh->AppendGroupToPart(span, part);
        });
        mesh->EndGroup();
        MeshLodLink& link = c.object->lodLinks[static_cast<size_t>(world.meshLodPass)];
        // The index is taken before worldMeshCount goes up below, so it names the slot this mesh
        // is about to fill.
        link.worldMesh = world.worldMeshCount;
        link.group = group;
        world.generatedTriangles += static_cast<int32_t>(c.mesh->triangles.size());
    }
    mesh->Finish(false);
    // The first mesh stamps the generation for the whole set; one number then decides whether all
    // of them are usable.
    if (world.worldMeshCount == 0) world.worldMeshGeneration = MeshGeneration();
    world.worldMeshes[static_cast<size_t>(world.worldMeshCount++)] = mesh;
    ++world.generatedMeshes;
}

// World meshes hold world positions; their shaders read the transforms from
// the constants, uploaded anew since objects drawn in view space moved them.
void UseWorldMeshTransforms() {
    SetWorldIdentity();
    UseDefaultShaderConstants();
}

} // namespace

// The flag comes from the lit group, since a group can be sphere mapped while its material is not.
// In that case a material is requested that keeps only the texture and modulate2x of the source; a
// null source gives no texture and 0.
Material* WorldMeshPartMaterial(Material* material, bool sphereMapped) {
    if (!sphereMapped) return PreLitFormOf(material);
    if (material && material->sphereMapped) return material;
    return CreateMaterial(material ? material->texture : nullptr, material ? material->modulate2x : 0, 0, 0, 1,
                          nullptr);
}

// All or nothing: either every span of the mesh is counted into `groups`, or the list is put back
// as it was and false returned. The caller can then close the current mesh with the list still
// matching what it has collected.
bool MergeMaterialGroups(std::vector<WorldMeshGroup>& groups, const LitMesh& mesh) {
    const std::vector<WorldMeshGroup> before = groups;
    bool fits = true;
    mesh.ForEachGroup([&](const LitMeshGroup& litGroup, const LitGroupSpan& span) {
        // The walk cannot be stopped from inside the callback, so after the first misfit the
        // remaining spans are passed over.
        if (!fits || !TakesTriangles(span)) return;
        Material* material = WorldMeshPartMaterial(litGroup.material, LitGroupSphereMapped(litGroup));
        const auto triangles = static_cast<int32_t>(span.endTriangle - span.firstTriangle);
        auto same = std::find_if(groups.begin(), groups.end(),
                                 [material](const WorldMeshGroup& g) { return g.material == material; });
        if (same != groups.end()) {
            same->triangles += triangles;
            fits = same->triangles <= kMaxWorldMeshGroupTriangles;
            return;
        }
        // A span with a new material needs a free group, and one that exceeds the triangle limit
        // by itself fits in no list, not even an empty one.
        if (static_cast<int32_t>(groups.size()) >= kMaxWorldMeshGroups || triangles > kMaxWorldMeshGroupTriangles) {
            fits = false;
            return;
        }
        // Alpha is read from the object's own material, not from the converted one used as the
        // key.
        const WorldMeshGroup added{material, triangles, HasAlpha(litGroup.material)};
        if (added.alpha) {
            // After the alpha groups already there: they lead the list in the order they came.
            const auto firstPlain =
                std::find_if(groups.begin(), groups.end(), [](const WorldMeshGroup& g) { return !g.alpha; });
            // With A alpha and P plain, adding alpha B to [A, P] gives [A, B, P]. MakeWorldMesh
            // keeps this order for the parts.
            groups.insert(firstPlain, added);
        } else {
            groups.push_back(added);
        }
    });
    if (!fits) groups = before;
    return fits;
}

// --- Generation ---------------------------------------------------------------------------

void World::BuildNextWorldMesh() {
    // One call makes at most one mesh, for the LOD in meshLodPass. Placed objects come first,
    // while placedObjectsMerged is false, then curved surfaces; cursor and flag persist between
    // calls. The phase change does not close the mesh, so one mesh can hold both kinds.
    SetWorldLightingTerms();
    // Layout objects sit at the end of the list and are left out: with 500 objects, 20 of them
    // from the layout, the cursor runs from 0 to 479.
    const int32_t own = ObjectCount() - layoutObjectCount;
    std::vector<CollectedObject> collected;
    std::vector<WorldMeshGroup> groups;
    while (static_cast<int32_t>(collected.size()) < kMaxWorldMeshObjects) {
        if (!placedObjectsMerged && (shapes.empty() || g_cardSettings.simpleTrack == kSimpleTrackSurfacesOnly)) {
            placedObjectsMerged = true;
            cursor = 0;
        }
        if (cursor >= own) {
            cursor = 0;
            if (placedObjectsMerged) {
                // Leaving the loop still reaches the build below, so objects collected in this
                // last round are not lost.
                lodPassFinished = true;
                break;
            }
            placedObjectsMerged = true;
            continue;
        }
        WorldObject& candidate = *objects[static_cast<size_t>(cursor)];
        if (!MergesInPass(*this, candidate, !placedObjectsMerged)) {
            ++cursor;
            continue;
        }
        auto& object = static_cast<MeshWorldObject&>(candidate);
        object.FreeMesh();
        object.BuildMesh(meshLodPass, kBuildDrawable);
        // Ownership moves to this function, so the object is left without a built mesh even if its
        // mesh is then skipped.
        std::unique_ptr<LitMesh> mesh = std::move(object.builtMesh);
        if (!mesh || mesh->triangles.empty()) {
            ++cursor;
            continue;
        }
        // Stopping here leaves the cursor on this object, so the next call builds its mesh again
        // and tries it against an empty group list.
        if (!MergeMaterialGroups(groups, *mesh)) {
            // It starts the next mesh, unless it fits no mesh at all: then it keeps its own.
            if (!collected.empty()) break;
            // Nothing is collected, so the group list is empty and a retry would fail the same
            // way; without this step the loop would not end.
            ++cursor;
            continue;
        }
        collected.push_back({&object, std::move(mesh)});
        ++cursor;
    }
    // Objects whose spans all lack vertices or triangles can be collected without adding a group;
    // if there are no groups at all, no mesh is made and their links stay unchanged.
    if (!collected.empty() && !groups.empty()) MakeWorldMesh(*this, collected, groups);
}

// Null covers an unlinked object (index -1), an index past the count and meshes of another
// generation, so callers need just one check.
Mesh* World::WorldMeshOf(int32_t index) const {
    if (index < 0 || index >= worldMeshCount || worldMeshGeneration != MeshGeneration()) return nullptr;
    return worldMeshes[static_cast<size_t>(index)];
}

void World::FreeWorldMeshes() {
    const bool current = worldMeshGeneration == MeshGeneration();
    for (int32_t i = 0; i < worldMeshCount; ++i) {
        Mesh*& mesh = worldMeshes[static_cast<size_t>(i)];
        // Meshes of an earlier device went with it: they are only forgotten.
        if (current) DestroyMesh(&mesh);
        mesh = nullptr;
    }
    worldMeshCount = 0;
    for (const auto& object : objects) {
        if (!object || !object->IsMeshObject()) continue; // a world being taken apart may hold none
        // The indexes are handed out again from 0, so a link left at 2 would later resolve to an
        // unrelated new mesh 2. The group number may stay, as it is used only once the mesh is
        // found.
        for (MeshLodLink& link : static_cast<MeshWorldObject&>(*object).lodLinks) link.worldMesh = -1;
    }
}

// --- Drawing ------------------------------------------------------------------------------

bool DrawWorldMeshGroup(const World& world, const MeshWorldObject& object, int32_t lod, uint32_t shadowMask,
                        bool drawNow) {
    // False means that nothing was drawn or queued, because the object has no usable world mesh at
    // this LOD.
    if (lod < 0) return false;
    const MeshLodLink& link = object.lodLinks[static_cast<size_t>(lod)];
    Mesh* mesh = world.WorldMeshOf(link.worldMesh);
    if (!mesh) return false;
    if (!drawNow) {
        // Queued groups appear only when DrawWorldMeshes runs, and the shadow mask waits with
        // them. Drawing at once ignores the mask and passes kNoShadow instead.
        mesh->QueueGroup(link.group, shadowMask);
        return true;
    }
    UseWorldMeshTransforms();
    // The object's triangles are spread over parts by material, so each part is asked for its
    // share of the group.
    for (MeshPart& part : mesh->parts) part.DrawGroup(link.group, true, kNoShadow, kNoShadow, 0);
    return true;
}

void DrawWorldMeshes(World& world, int32_t shadowsInFirstPass) {
    if (world.worldMeshCount == 0 || world.worldMeshGeneration != MeshGeneration()) return;
    UseWorldMeshTransforms();
    // The queued groups of all meshes are drawn before the shadowed groups of any, hence two loops
    // rather than one per mesh.
    for (int32_t i = 0; i < world.worldMeshCount; ++i) world.worldMeshes[static_cast<size_t>(i)]->DrawQueuedGroups();
    for (int32_t i = 0; i < world.worldMeshCount; ++i)
        world.worldMeshes[static_cast<size_t>(i)]->DrawShadowedGroups(shadowsInFirstPass);
}

} // namespace qv
