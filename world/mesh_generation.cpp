// Mesh generation after the file stages: the light scheme, the static
// objects merged into world meshes one LOD pass after another, meshes of
// their own for the objects left out, then the textures preloaded, in slices
// of the load slice, one per frame. The world keeps the states, their
// progress texts and the preload list; the graphics of each state are the
// scene's (WorldListener, world/world_listener.h).
#include "core/debug_log.h"
#include "core/message_lines.h"
#include "core/string_helpers.h"
#include "gfx/card_settings.h"
#include "gfx/object_model.h"
#include "platform/clock.h"
#include "world/interface_sound_listener.h"
#include "world/mesh_object.h"
#include "world/messages.h"
#include "world/tree_object.h"
#include "world/world.h"
#include "world/world_listener.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

namespace qv {

namespace {

// "Simple Track " 2: no world meshes, every object its own mesh.
constexpr int32_t kSimpleTrackOwnMeshesOnly = 2;
// The interface's error sound.
constexpr int32_t kMeshErrorSound = 4;

// Subtracting first and then reading the result as signed keeps the test right when the 32-bit
// clock wraps: with a deadline of 5 and a clock of 0xFFFFFFFB the difference is -10, so the slice
// goes on.
bool SlicePassed(uint32_t deadline) {
    return static_cast<int32_t>(platform::Milliseconds() - deadline) >= 0;
}

// strnlen stops at the field size, so a name that fills its array with no closing zero is still
// read within bounds. The view points into that array and must not outlive it.
std::string_view FixedName(const char* name, size_t size) {
    return {name, strnlen(name, size)};
}

// EqualsNoCase takes a zero-terminated string, which a view need not be, hence the copy; comparing
// lengths first avoids that copy for most mismatches.
bool SameTextureName(std::string_view a, std::string_view b) {
    return a.size() == b.size() && EqualsNoCase(a, std::string(b).c_str());
}

} // namespace

// Only arms the state machine; the work happens in later StepMeshGeneration calls, which read
// meshArgument in the rebuild state.
void World::StartMeshRebuild(int32_t argument) {
    meshArgument = argument;
    meshGenerationState = kMeshStateRebuild;
    generatedMeshes = generatedTriangles = generationSlices = 0;
    SetProgressText(msg::ProgressRebuilding);
    loadState = WLS_MESHES;
    for (const auto& object : objects) {
        if (!object->IsMeshObject()) continue;
        // With -1 in every link, WorldMeshLod finds no merged LOD, so no object refers to a group
        // of the world meshes that are about to be freed.
        for (MeshLodLink& link : static_cast<MeshWorldObject&>(*object).lodLinks) link.worldMesh = -1;
    }
}

// Runs state after state until generation is idle or the slice is used up. An early return leaves
// meshGenerationState and cursor as they are, so the next call resumes at the same place.
void World::StepMeshGeneration() {
    const uint32_t deadline = platform::Milliseconds() + g_worldLoadSliceMs;
    ++generationSlices;
    WorldListener& scene = GetWorldListener();
    // Layout objects sit behind the track's own in the list: with 120 objects, 20 of them from
    // layouts, own is 100 and the loop below covers indices 0 to 99.
    const int32_t own = ObjectCount() - layoutObjectCount;
    while (meshGenerationState != kMeshStateIdle) {
        switch (meshGenerationState) {
        case kMeshStateRebuild:
            scene.ApplyLightScheme(*this, meshArgument != 0);
            cursor = 0;
            meshGenerationState = kMeshStateFreeOwnMeshes;
            break;
        case kMeshStateFreeOwnMeshes:
            scene.FreeWorldMeshes(*this);
            // Any of these conditions skips merging altogether. The old world meshes are already
            // freed at this point, whichever way is taken.
            if (g_cardSettings.simpleTrack == kSimpleTrackOwnMeshesOnly || own == 0 ||
                !scene.MergesWorldMeshes(*this)) {
                SetProgressText(msg::ProgressPreloading);
                cursor = 0;
                meshGenerationState = kMeshStateOwnMeshes;
                break;
            }
            // Merged objects draw from the world meshes: their own meshes go.
            for (; cursor < own; ++cursor) {
                WorldObject& object = *objects[static_cast<size_t>(cursor)];
                if (object.IsMeshObject()) static_cast<MeshWorldObject&>(object).FreeMesh();
            }
            meshLodPass = 0;
            // The merge state tests lodPassFinished before it builds anything, so a flag left set
            // from an earlier run would skip pass 0.
            placedObjectsMerged = lodPassFinished = false;
            cursor = 0;
            SetProgressText(msg::ProgressGenerating);
            meshGenerationState = kMeshStateMerge;
            break;
        case kMeshStateMerge:
            // Tested before each build, so the table cannot be asked for a mesh beyond its limit.
            // Reaching the limit drops the remaining LOD passes too, but generation goes on with
            // the objects' own meshes.
            if (worldMeshCount >= kMaxWorldMeshes) {
                AddSystemLine(msg::MaxWorldMeshes, kColourError);
                GetInterfaceSoundListener().Play(kMeshErrorSound);
                SetProgressText(msg::ProgressPreloading);
                cursor = 0;
                meshGenerationState = kMeshStateOwnMeshes;
                break;
            }
            if (lodPassFinished) {
                // Each pass walks the objects from the start again, so the cursor and both flags
                // are reset along with the step to the next LOD.
                if (++meshLodPass < kMeshLodPasses) {
                    LogF("Next LOD");
                    placedObjectsMerged = lodPassFinished = false;
                    cursor = 0;
                    break;
                }
                LogF("Meshes : %d", worldMeshCount);
                SetProgressText(msg::ProgressPreloading);
                cursor = 0;
                meshGenerationState = kMeshStateOwnMeshes;
                break;
            }
            scene.BuildNextWorldMesh(*this);
            // The clock is read after the build, so each call that gets here makes some progress
            // even with a tiny slice; a single long build can overrun it.
            if (SlicePassed(deadline)) return;
            break;
        case kMeshStateOwnMeshes:
            // Only the track's own objects; layout objects build theirs when drawn.
            if (!scene.BuildObjectMeshes(*this, deadline)) return;
            cursor = 0;
            meshGenerationState = kMeshStatePreload;
            break;
        case kMeshStatePreload:
            BuildPreloadList();
            cursor = 0;
            // With nothing to preload, generation finishes here, taking the same closing steps as
            // the preloading state.
            if (preloadTextures.empty()) {
                scene.RebuildObjectGraphics(*this);
                SetProgressText(msg::ProgressFinished);
                meshGenerationState = kMeshStateIdle;
            } else {
                meshGenerationState = kMeshStatePreloading;
            }
            break;
        // Idle ends the loop and the other states have their own cases, so this is where
        // kMeshStatePreloading is handled.
        default:
            if (!scene.PreloadTextures(*this, deadline)) return;
            preloadTextures.clear();
            // clear alone would keep the capacity; the list is not needed again until the next
            // generation.
            preloadTextures.shrink_to_fit();
            cursor = 0;
            scene.RebuildObjectGraphics(*this);
            SetProgressText(msg::ProgressFinished);
            meshGenerationState = kMeshStateIdle;
            break;
        }
    }
}

// Gathers names from used materials, then shape models, then tree leaves. The order matters when
// the list fills up: the names added last are the ones left out.
void World::BuildPreloadList() {
    preloadTextures.clear();
    for (const TrackMaterial& material : materials.materials) {
        if (material.flags & kMaterialUsed) AddPreloadTexture(FixedName(material.texture.data(), material.texture.size()));
    }
    // A lambda cannot name itself, so it is passed in as self to descend into submodels; the
    // written-out void return type is what allows the call inside its own body.
    const auto addModel = [this](const ObjectModel& model, const auto& self) -> void {
        for (const ModelTextureRef& texture : model.textures) {
            const std::string_view name = FixedName(texture.name.data(), texture.name.size());
            // The whole name must match, in any case: "S_SKY" is skipped, "s_sky2" is not.
            if (!SameTextureName(name, "s_sky") && !SameTextureName(name, "s_env")) AddPreloadTexture(name);
        }
        for (const ObjectModel& sub : model.subModels) self(sub, self);
    };
    for (const ObjectShape& shape : shapes) {
        if (shape.model) addModel(*shape.model, addModel);
    }
    std::array<bool, kLeafTextureCount> leafUsed{};
    for (const auto& object : objects) {
        if (object->TypeId() != WOT_TREE) continue;
        const int32_t leaf = static_cast<const TreeObject&>(*object).leafTexture;
        // The range test guards the array index; a tree with a leaf number outside it adds no
        // texture. Marking first means many trees with one leaf lead to a single name.
        if (leaf >= 0 && leaf < kLeafTextureCount) leafUsed[static_cast<size_t>(leaf)] = true;
    }
    for (int32_t leaf = 0; leaf < kLeafTextureCount; ++leaf) {
        if (!leafUsed[static_cast<size_t>(leaf)]) continue;
        // Leaf 3 gives "LEAF3ATEST"; 16 bytes leave room for numbers of up to six digits.
        char name[16];
        std::snprintf(name, sizeof name, "LEAF%dATEST", leaf);
        AddPreloadTexture(name);
    }
}

void World::AddPreloadTexture(std::string_view name) {
    if (name.empty()) return;
    // Cut before comparing, because the list holds cut names: an overlong name would otherwise
    // never match its own entry and be listed twice. Names that differ only past this length count
    // as one.
    name = name.substr(0, kPreloadNameLength);
    for (const std::string& listed : preloadTextures) {
        if (SameTextureName(listed, name)) return;
    }
    // Duplicates have returned by now, so only a new name can hit the limit; each such name is
    // dropped with its own error line.
    if (static_cast<int32_t>(preloadTextures.size()) >= kMaxPreloadTextures) {
        AddSystemLine(msg::TooManyTextures, kColourError);
        return;
    }
    preloadTextures.emplace_back(name);
}

} // namespace qv
