/*
 * Loads the sky and environment pictures of the selected light scheme, turns its colours,
 * brightness and sun angles into the camera's lighting values, and drops meshes that were lit with
 * older ones. The world reaches this through a listener without state of its own, whose overrides
 * mostly forward to World methods. A scheme change frees the old light map, applies sky and
 * lighting, loads the material textures, frees the object meshes and then renews the light map.
 * Mesh generation runs in time slices, with its progress kept in the world.
 */
#include "scene/world_scene.h"

#include "core/debug_log.h"
#include "core/file_names.h"
#include "core/message_lines.h"
#include "core/settings.h"
#include "gfx/lit_mesh.h"
#include "gfx/material.h"
#include "gfx/interface_textures.h"
#include "gfx/model_materials.h"
#include "gfx/render_engine.h"
#include "gfx/textures.h"
#include "gfx/track_materials.h"
#include "gfx/vertex_lighting.h"
#include "platform/clock.h"
#include "platform/files.h"
#include "scene/camera.h"
#include "scene/track_light_map.h"
#include "world/mesh_object.h"
#include "world/messages.h"
#include "world/placed_object.h"
#include "world/static_shape_object.h"
#include "world/world.h"
#include "world/world_listener.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

namespace qv {

namespace {

// The largest side of a sky picture loaded at reduced size ("Sky Res " above 1).
constexpr uint32_t kReducedSkySide = 256;

// The signed difference stays right when the millisecond counter wraps: a deadline of 0xFFFFFFF0
// and a clock of 5 differ by 21, so the slice is over.
bool PastSlice(uint32_t deadline) {
    return static_cast<int32_t>(platform::Milliseconds() - deadline) >= 0;
}

// A data\pic picture as a material: never compressed, and no larger than
// `maxSide` when that is not 0.
Material* LoadSkyPicture(const char* name, uint32_t maxSide, uint32_t flags) {
    TextureLoadControls& c = g_textureLoads;
    // The load controls are global, so the former values are put back afterwards for whatever
    // loads next.
    const uint32_t savedSide = c.maxRawSide;
    const bool savedCompress = c.compressTextures;
    c.maxRawSide = maxSide;
    c.compressTextures = false;
    Material* material = GetTextureMaterial(name, flags, 0, nullptr);
    c.maxRawSide = savedSide;
    c.compressTextures = savedCompress;
    return material;
}

int32_t Level(uint8_t colour, float brightness) {
    // The brightness becomes 16.16 and the product drops its fraction: colour 200 at brightness
    // 1.5 gives 300. Levels may therefore exceed 255.
    const int64_t factor = std::llround(static_cast<double>(brightness) * 65536.0);
    return static_cast<int32_t>((int64_t{colour} * factor) >> 16);
}

} // namespace

// --- Sky and environment textures ------------------------------------------------

bool World::HasOwnSkyTexture() const {
    // The default and the white material do not count, so LoadSkyTextures takes no ambient colour
    // from them.
    return skyMaterial && skyMaterial != DefaultMaterial() && skyMaterial != g_interfaceMaterials.white;
}

void World::LoadSkyTextures() {
    // Everything is cleared first, so the early returns below leave no material of the former
    // scheme behind, neither in the world nor in the shared model materials.
    skyMaterial = skySphereMaterial = environmentMaterial = nullptr;
    g_modelMaterials.skyMaterial = g_modelMaterials.environmentMaterial = nullptr;
    g_modelMaterials.reflectionTexture = nullptr;
    if (lightSchemes.empty() || !ActiveDevice()) return;
    LightScheme& scheme = lightSchemes[static_cast<size_t>(lightScheme)];
    // The length is bounded by the array because a name may fill it without a terminating zero.
    const std::string sky(scheme.skyName.data(), strnlen(scheme.skyName.data(), scheme.skyName.size()));
    if (sky.empty()) return;
    const uint32_t maxSide = g_settings.skyRes > 1 ? kReducedSkySide : 0;
    const uint32_t modulate2x = g_lightEnvironment.modulate2x ? 1 : 0;
    skyMaterial = LoadSkyPicture(sky.c_str(), maxSide, modulate2x);
    TextureObject* skyTexture = CheckMaterialTexture(skyMaterial, sky.c_str());
    // The same picture sky-mapped: the engine takes its coordinates from the view.
    skySphereMaterial = CreateMaterial(skyTexture, static_cast<uint8_t>(modulate2x), 0, 0, 1, nullptr);
    if (skyTexture && HasOwnSkyTexture()) {
        // The picture's average colour overwrites the ambient colour stored in the scheme itself.
        // ApplyLightScheme loads the sky before it reads that colour, so the camera gets the new
        // value.
        scheme.ambientColour = {skyTexture->averageColour[0], skyTexture->averageColour[1],
                                skyTexture->averageColour[2], 0};
    }
    // The environment picture "<sky>_E", reported when it is missing.
    const std::string environment = sky + "_E";
    if (platform::IsFile(MakeDataPath("data\\pic", environment, ".raw"))) {
        Material* loaded = LoadSkyPicture(environment.c_str(), maxSide, modulate2x);
        // Without a texture both the reflection texture and the environment material stay null.
        if (loaded && loaded->texture) {
            g_modelMaterials.reflectionTexture = loaded->texture;
            environmentMaterial =
                CreateMaterial(loaded->texture, static_cast<uint8_t>(modulate2x), 0, 0, 1, nullptr);
        }
    } else {
        AddSystemLinePair(msg::EnvironmentMissing, environment.c_str(), kColourError);
    }
    g_modelMaterials.skyMaterial = skySphereMaterial;
    g_modelMaterials.environmentMaterial = environmentMaterial;
}

// --- The light scheme ---------------------------------------------------------------

void World::ApplyLightScheme(bool /*rebuild*/) {
    LoadSkyTextures();
    if (lightSchemes.empty()) return;
    const LightScheme& s = lightSchemes[static_cast<size_t>(lightScheme)];
    Camera& camera = g_camera;
    camera.sunColour = s.lightColour;
    camera.ambientColour = s.ambientColour;
    // The loops below step from red through green to blue by pointer, so these three must stay
    // adjacent bytes in RgbColour.
    const uint8_t* sun = &s.lightColour.red;
    const uint8_t* ambient = &s.ambientColour.red;
    for (int c = 0; c < 3; ++c) {
        camera.sunLevel[c] = Level(sun[c], s.lightBrightness);
        camera.ambientLevel[c] = Level(ambient[c], s.ambientBrightness);
    }
    // The environment reflection turns with the sun; a shade at or below 0 counts as 1.
    camera.headingSin = std::sin(s.sunHeading);
    camera.headingCos = std::cos(s.sunHeading);
    camera.heightScale = s.shadeValue > 0 ? 1.0f / s.shadeValue : 1.0f;
    const float pitchCos = std::cos(s.sunElevation);
    // A unit vector in 16.16: heading 0 at elevation 0 gives (0, 65536, 0), and a sun straight
    // overhead gives a z of 65536.
    camera.sunDirection = {static_cast<int32_t>(std::lround(-pitchCos * std::sin(s.sunHeading) * 65536.0f)),
                           static_cast<int32_t>(std::lround(pitchCos * std::cos(s.sunHeading) * 65536.0f)),
                           static_cast<int32_t>(std::lround(std::sin(s.sunElevation) * 65536.0f))};
    // The ground is lit like the first material's colour lying flat.
    const RgbColour first = materials.Count() > 0 ? materials.materials[0].colour : RgbColour{};
    const uint8_t* g = &first.red;
    uint8_t* ground = &camera.groundColour.red;
    for (int c = 0; c < 3; ++c) {
        // The sun counts by the sine of its elevation, the ambient light by 255/200. Sun level
        // 200, ambient level 80, colour 100 and a z of 32768 give 10000 + 10200, and the shift by
        // 8 leaves 78.
        const int64_t lit = ((int64_t{camera.sunLevel[c]} * g[c] * camera.sunDirection.z) >> 16) +
                            int64_t{camera.ambientLevel[c]} * 255 / 200 * g[c];
        // A sun below the horizon makes its term negative and bright levels can pass 255, so the
        // result is clamped before it becomes a byte.
        ground[c] = static_cast<uint8_t>(std::clamp<int64_t>(lit >> 8, 0, 255));
    }
    camera.groundColour.flags = 0;
}

void World::ReloadSchemeGraphics() {
    ApplyLightScheme(false);
    materials.LoadTextures();
    // Meshes were lit by the old scheme.
    FreeObjectMeshes();
}

// --- Start lights ------------------------------------------------------------------

void World::SetStartLightGroup(int32_t group, bool on) {
    if (group < 0 || group >= kStartLightGroups) return;
    StartLightGroup& lights = startLightGroups[static_cast<size_t>(group)];
    for (RgbColour* colour : lights.lightMaterials) {
        // The pointers lead to colours held elsewhere, so this changes what later mesh builds
        // read. Null entries are skipped.
        if (colour) *colour = on ? lights.onColour : lights.offColour;
    }
    // The lights' meshes were lit in the old colours.
    for (int32_t i = 0; i < startLightCount; ++i) {
        if (PlacedObject* light = startLights[static_cast<size_t>(i)]) light->FreeMesh();
    }
}

void World::FreeObjectMeshes() {
    for (const auto& object : objects) {
        if (object->IsMeshObject()) static_cast<MeshWorldObject&>(*object).FreeMesh();
    }
}

void World::FreeShapeMeshes() {
    // Shapes are freed first; PlacedObject::DrawBody builds a missing shape mesh again when it
    // next needs one.
    for (ObjectShape& shape : shapes) shape.FreeMesh();
    // A static shape's node holds its shape's materials: it is built again on its next draw.
    for (const auto& object : objects)
        if (object != nullptr && object->TypeId() == WOT_STATIC_SHAPE)
            static_cast<StaticShapeObject&>(*object).FreeMesh();
}

// --- The world's listener ------------------------------------------------------------

namespace {

class SceneWorldListener final : public WorldListener {
public:
    void TexturesLoading(World& world) override {
        world.LoadSkyTextures();
        ForgetMissingTrackTextures();
    }
    void LoadMaterialTexture(TrackMaterial& material) override { material.LoadTexture(); }
    void PathsAdjusted(World& world) override { RenewTrackLightMap(world); }
    void ApplyLightScheme(World& world, bool rebuild) override { world.ApplyLightScheme(rebuild); }

    // Returns false when the time slice ran out, and must then be called again until it returns
    // true. The position is kept in world.cursor, so each call goes on with the next object.
    // Without a device there is nothing to build and it returns true at once.
    bool BuildObjectMeshes(World& world, uint32_t deadline) override {
        // The layout's objects are left out by stopping before the end of the list: with 900
        // objects, 100 of them from the layout, the cursor covers 0 to 799.
        const int32_t own = world.ObjectCount() - world.layoutObjectCount;
        // Set again on every slice, before any mesh of that slice is built.
        SetWorldLightingTerms();
        const bool graphics = ActiveDevice() != nullptr;
        while (graphics && world.cursor < own) {
            auto* object = world.objects[static_cast<size_t>(world.cursor++)].get();
            if (!object->IsMeshObject() || object->boundRadius <= 0) continue;
            auto& mesh = static_cast<MeshWorldObject&>(*object);
            // An object that already has a mesh is passed over and does not add to the counts.
            if (mesh.builtMesh) continue;
            mesh.BuildMesh(0, kBuildDrawable);
            if (mesh.builtMesh) {
                ++world.generatedMeshes;
                world.generatedTriangles += static_cast<int32_t>(mesh.builtMesh->triangles.size());
            }
            // The time is checked only after a build, so a call makes progress even with a
            // deadline already past, and a single large mesh can overrun it.
            if (PastSlice(deadline)) return false;
        }
        return true;
    }

    void LoadModelTextures(ObjectModel& model, bool lit) override {
        // The qualifier is needed: the plain name would find this member, which hides the free
        // function.
        qv::LoadModelTextures(model, lit, false, 0, ~0u);
    }

    void LightSchemeSelected(World& world) override {
        // The old scheme's light map goes before the graphics are rebuilt, the new one comes after.
        FreeTrackLightMap();
        world.ReloadSchemeGraphics();
        RenewTrackLightMap(world);
    }
    void StartLightGroupSwitched(World& world, int32_t group, bool on) override {
        world.SetStartLightGroup(group, on);
    }
};

SceneWorldListener g_sceneWorldListener;

} // namespace

WorldListener& WorldSceneListener() {
    return g_sceneWorldListener;
}

} // namespace qv
