// What the world tells the presentation. A world's textures, light map and
// drawable meshes are graphics, which the scene keeps; the world only says
// when, in its load stages and its light and start-light changes. The scene
// fills it in (scene/world_scene.h) and app/ wires it. Unwired (the
// simulation's own tests, a program without a presentation) the world loads,
// steps and frees as it would without graphics.
//
// Main thread only.
#pragma once

#include <cstdint>

namespace qv {

struct ObjectModel;
class World;
struct TrackMaterial;

class WorldListener {
public:
    virtual ~WorldListener() = default;
    // The file stages are read: the selected scheme's sky textures load, and
    // missing track textures are reported anew.
    virtual void TexturesLoading(World& /*world*/) {}
    // One material's texture, in the loader's texture stage (which slices them).
    virtual void LoadMaterialTexture(TrackMaterial& /*material*/) {}
    // The paths are adjusted: the track's light map is built for the selected
    // scheme, before the meshes that draw with it.
    virtual void PathsAdjusted(World& /*world*/) {}
    // Mesh generation's first stage: the selected light scheme into the scene
    // (with `rebuild`, on a rebuild asked for).
    virtual void ApplyLightScheme(World& /*world*/, bool /*rebuild*/) {}
    // Graphics are there to merge the static objects into world meshes.
    virtual bool MergesWorldMeshes(const World& /*world*/) { return false; }
    // One more world mesh from `world.cursor` on in the LOD pass
    // `world.meshLodPass` (World::BuildNextWorldMesh); it sets
    // `world.lodPassFinished` once the pass has visited every object.
    virtual void BuildNextWorldMesh(World& /*world*/) {}
    // The track's own objects from `world.cursor` on that no world mesh holds
    // build meshes of their own. False when `deadline` (platform
    // milliseconds) passed before the last was built.
    virtual bool BuildObjectMeshes(World& /*world*/, uint32_t /*deadline*/) { return true; }
    // The textures of `world.preloadTextures` from `world.cursor` on are
    // uploaded. False when `deadline` passed before the last.
    virtual bool PreloadTextures(World& /*world*/, uint32_t /*deadline*/) { return true; }
    // The world's meshes go (World::FreeWorldMeshes): it is cleared.
    virtual void FreeWorldMeshes(World& /*world*/) {}
    // The crowds' and human figures' graphics are built anew
    // (World::BuildObjectGraphics): after the world's meshes and at every
    // session start.
    virtual void RebuildObjectGraphics(World& /*world*/) {}
    // The textures of a model that a placed object or a shape builds its mesh
    // from, resolved for a lit mesh (`lit`) or a model node.
    virtual void LoadModelTextures(ObjectModel& /*model*/, bool /*lit*/) {}
    // Another light scheme was selected: the old light map goes, the graphics
    // that depend on the scheme are rebuilt, the new light map comes.
    virtual void LightSchemeSelected(World& /*world*/) {}
    // A start-light group was switched on or off: its model colours change and
    // the lights' meshes are lit again.
    virtual void StartLightGroupSwitched(World& /*world*/, int32_t /*group*/, bool /*on*/) {}
};

// Null: nobody listens.
void SetWorldListener(WorldListener* listener);
WorldListener& GetWorldListener();

} // namespace qv
