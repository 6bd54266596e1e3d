#include "scene/world_scene.h"

#include "world/mesh_object.h"
#include "world/messages.h"
#include "world/world.h"

namespace qv {

void World::LoadSkyTextures() {}

void World::SetStartLightGroup(int32_t group, bool on) {
    if (group < 0 || group >= kStartLightGroups) return;
    StartLightGroup& lights = startLightGroups[static_cast<size_t>(group)];
    for (RgbColour* colour : lights.lightMaterials) {
        if (colour) *colour = on ? lights.onColour : lights.offColour;
    }
}

void World::StartMeshRebuild(int32_t argument) {
    meshArgument = argument;
    meshGenerationState = kMeshStateRebuild;
    SetProgressText(msg::ProgressRebuilding);
    loadState = WLS_MESHES;
    for (const auto& object : objects) {
        if (!object->IsMeshObject()) continue;
        for (MeshLodLink& link : static_cast<MeshWorldObject&>(*object).lodLinks) link.worldMesh = -1;
    }
}

void World::StepMeshGeneration() {
    // Nothing is merged into world meshes: every mesh object keeps its links
    // at -1 and would draw from a mesh of its own.
    meshGenerationState = kMeshStateIdle;
}

void World::ReloadSchemeGraphics() {}

} // namespace qv
