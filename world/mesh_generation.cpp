// Mesh generation after the file stages: the light scheme, then the track's
// own objects' meshes, in slices of the load slice, one per frame. The world
// keeps the stages and their progress texts; the graphics of each stage are
// the scene's (WorldListener, world/world_listener.h).
#include "platform/clock.h"
#include "world/mesh_object.h"
#include "world/messages.h"
#include "world/world.h"
#include "world/world_listener.h"

namespace qv {

void World::StartMeshRebuild(int32_t argument) {
    meshArgument = argument;
    meshGenerationState = kMeshStateRebuild;
    generatedMeshes = generatedTriangles = generationSlices = 0;
    SetProgressText(msg::ProgressRebuilding);
    loadState = WLS_MESHES;
    for (const auto& object : objects) {
        if (!object->IsMeshObject()) continue;
        for (MeshLodLink& link : static_cast<MeshWorldObject&>(*object).lodLinks) link.worldMesh = -1;
    }
}

void World::StepMeshGeneration() {
    const uint32_t deadline = platform::Milliseconds() + g_worldLoadSliceMs;
    ++generationSlices;
    while (meshGenerationState != kMeshStateIdle) {
        switch (meshGenerationState) {
        case kMeshStateRebuild:
            GetWorldListener().ApplyLightScheme(*this, meshArgument != 0);
            cursor = 0;
            SetProgressText(msg::ProgressPreloading);
            meshGenerationState = kMeshStateOwnMeshes;
            break;
        case kMeshStateOwnMeshes:
            // Only the track's own objects; layout objects build theirs when drawn.
            if (!GetWorldListener().BuildObjectMeshes(*this, deadline)) return;
            cursor = 0;
            SetProgressText(msg::ProgressFinished);
            meshGenerationState = kMeshStateIdle;
            break;
        default:
            // Preloading: no texture list is built yet.
            SetProgressText(msg::ProgressFinished);
            meshGenerationState = kMeshStateIdle;
            break;
        }
    }
}

} // namespace qv
