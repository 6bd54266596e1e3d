// A car's drawable model: its own copy of the body model (its skin's texture
// names, its colours, its plate strip), one node tree per level built from
// the copy, the undamaged shape the dents start from, and the batched meshes
// (scene/car_model_meshes.cpp). Without graphics a car keeps none of it: the
// simulation reads the body's shared trees (vehicle/car_body_models.h).
#include "core/data_file.h"
#include "core/file_names.h"
#include "core/settings.h"
#include "core/string_helpers.h"
#include "gfx/material.h"
#include "gfx/mesh.h"
#include "gfx/model_materials.h"
#include "gfx/number_plates.h"
#include "gfx/render_engine.h"
#include "links/downloads/skin_downloads.h"
#include "net/multiplayer_state.h"
#include "race/game_session.h"
#include "race/race_state.h"
#include "scene/car_drawing.h"
#include "scene/driver_animations.h"
#include "scene/skin_files.h"
#include "vehicle/car_body_models.h"
#include "vehicle/car_object.h"
#include "vehicle/car_visual_listener.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

namespace qv {
namespace {

std::string_view SkinNameOf(const ColourConfig* config) {
    if (!config) return {};
    return {config->name.data(), strnlen(config->name.data(), config->name.size())};
}

bool IsColourSurface(std::string_view name, size_t& colourIndex, char& kind) {
    if (name.size() < 2 || name[1] < '1' || name[1] > '4') return false;
    kind = static_cast<char>(name[0] & ~0x20); // upper case
    colourIndex = static_cast<size_t>(name[1] - '1');
    return kind == 'C' || kind == 'M' || kind == 'D' || kind == 'E';
}

RgbColour SurfaceColour(char kind, const RgbColour& colour) {
    if (kind == 'C' || kind == 'M') return colour;
    const int32_t fifths = kind == 'D' ? 3 : 2;
    return {static_cast<uint8_t>(colour.red * fifths / 5), static_cast<uint8_t>(colour.green * fifths / 5),
            static_cast<uint8_t>(colour.blue * fifths / 5), colour.flags};
}

bool IsPlateTexture(std::string_view name) {
    return EqualsNoCase(name, "s_plate") || EqualsNoCase(name, "s_plate_atest");
}

void KeepUndamaged(const ModelNode& node, UndamagedLevel& copy) {
    copy.positions.clear();
    copy.normals.clear();
    copy.childPositions.clear();
    for (const ModelVertex& vertex : node.vertices) {
        copy.positions.push_back(vertex.position);
        copy.normals.push_back(vertex.normal);
    }
    for (const auto& child : node.children) copy.childPositions.push_back(child->transform.position);
    copy.made = true;
}

} // namespace

void ApplyColoursToMaterials(ObjectModel& model, const std::array<RgbColour, 4>& colours) {
    // The parts take the colour of the surface their mapping shows on its plain side.
    for (ModelPart& part : model.parts.entries) {
        if (part.mapping >= model.mappings.size()) continue;
        const auto surface = static_cast<size_t>(model.mappings[part.mapping].plainSurface);
        if (surface >= model.surfaces.size()) continue;
        size_t index = 0;
        char kind = 0;
        if (IsColourSurface(NameView(model.surfaces[surface].name), index, kind))
            part.colour = SurfaceColour(kind, colours[index]);
    }
    for (ObjectModel& sub : model.subModels) ApplyColoursToMaterials(sub, colours);
}

void FindColoursShown(const ObjectModel& model, std::array<bool, 4>& shown) {
    for (const ModelPart& part : model.parts.entries) {
        if (part.mapping >= model.mappings.size()) continue;
        const auto surface = static_cast<size_t>(model.mappings[part.mapping].plainSurface);
        size_t index = 0;
        char kind = 0;
        if (surface < model.surfaces.size() && IsColourSurface(NameView(model.surfaces[surface].name), index, kind))
            shown[index] = true;
    }
    for (const ObjectModel& sub : model.subModels) FindColoursShown(sub, shown);
}

void CarObject::BuildModel(bool needsDownload) {
    FreeModel(); // the meshes are built from the trees about to go
    skinMissing = false;
    if (!bodyModel || !ActiveDevice()) return;

    visual.model = std::make_unique<ObjectModel>(*bodyModel);
    ObjectModel& model = *visual.model;
    if (dashboardType >= 1 && dashboardType <= 6) model.SetClockFace(dashboardType);
    SetPlateMapping();
    SetSkinTextureNames(needsDownload);
    // Skins load within the skin budget; a missing one leaves the default material.
    ModelMaterialState& state = g_modelMaterials;
    const int32_t savedSkinState = state.skinState;
    state.skinState = 1;
    state.missingTexture = false;
    LoadModelTextures(model, false, true, plateSlot / kPlatesPerTexture, kCarVariantMask);
    skinMissing = state.missingTexture;
    state.skinState = savedSkinState;
    CollectModelMaterials(model, modelMaterials, modelTextures);

    for (int32_t level = 0; level < model.lodCount && level < kMaxModelLods; ++level)
        visual.lodNodes[static_cast<size_t>(level)] = BuildCarLevelNode(model, level);
    CollectWheelParts();
    for (size_t level = 0; level < visual.lodNodes.size(); ++level) {
        if (visual.lodNodes[level]) KeepUndamaged(*visual.lodNodes[level], visual.undamaged[level]);
    }
    DentModelNodes();
}

void CarObject::SetPlateMapping() {
    if (!visual.model) return;
    ObjectModel& model = *visual.model;
    // Four plates stacked in one 64 x 64 plate texture, the first at the bottom.
    const int32_t v = 48 - (plateSlot % kPlatesPerTexture) * 16;
    for (ModelSurface& surface : model.surfaces) {
        if (surface.texture >= model.textures.size() ||
            !IsPlateTexture(NameView(model.textures[surface.texture].name)))
            continue;
        surface.uOffset = 0;
        surface.vOffset = static_cast<uint8_t>(v);
        surface.uExtent = 64;
        surface.vExtent = 16;
    }
}

void CarObject::SetSkinTextureNames(bool useDefault) {
    if (!visual.model) return;
    const std::string_view skin = SkinNameOf(useDefault && !colours.empty() ? &colours[0] : colour);
    NameSkinTextures(*visual.model, fileCode.data(), skin);
    std::snprintf(visual.skinName.data(), visual.skinName.size(), "%s_%.*s", fileCode.data(),
                  static_cast<int>(skin.size()), skin.data());
    ApplyColours();
}

void CarObject::ApplyColours() {
    if (visual.model && colour) ApplyColoursToMaterials(*visual.model, colour->first);
}

void CarObject::ClearWheelParts() {
    visual.wheelPartNodes = {};
}

void CarObject::CollectWheelParts() {
    ClearWheelParts();
    ModelNode* level0 = visual.lodNodes[0].get();
    if (!level0) return;
    for (const auto& child : level0->children) {
        const uint8_t kind = child->modelType;
        if (child->Kind() != 1 || (kind != kModelTypeNearWheelPart && kind != kModelTypeWheelPart)) continue;
        FixedVec3& position = child->transform.position;
        const int32_t side = position.x < 0 ? 0 : position.x == 0 ? 1 : 2;
        const int32_t slot = side + (position.y > 0 ? 3 : 0);
        visual.wheelPartNodes[kind == kModelTypeWheelPart ? 1 : 0][static_cast<size_t>(slot)] =
            static_cast<ModelNode*>(child.get());
        // The wheel drawing places the part at its wheel; the part keeps only the side it belongs to.
        child->transform.matrix = kIdentityFixedMat3;
        position.x = side - 1;
        position.y = position.y > 0 ? 1 : -1;
    }
}

void CarObject::BuildGraphics() {
    if (!ActiveDevice()) return;
    BuildBodyMeshes();
    if (const ModelNode* level0 = visual.lodNodes[0].get()) {
        for (const auto& child : level0->children) {
            if (child->Kind() == 1) static_cast<ModelNode*>(child.get())->GetMesh();
        }
    }
    BuildWheelMeshes();
    for (CarAxle& axle : axles) {
        for (ModelNode* node : {axle.visual.rimNode.get(), axle.visual.barrelNode.get()}) {
            if (node) node->GetMesh();
        }
    }
}

void CarObject::SetEnvironmentTexture() {
    TextureObject* environment = GetEnvironmentTexture();
    // Materials are shared records: an environment-mapped group takes the
    // record with the new picture, and the meshes are built again with it.
    const auto renew = [&](Material*& material) {
        if (!material || !material->environmentMapped || material->environmentTexture == environment) return;
        material = CreateMaterial(material->texture, material->modulate2x, 1, material->preLit,
                                  material->sphereMapped, environment);
    };
    bool changed = false;
    for (const auto& level : visual.lodNodes) {
        if (!level) continue;
        for (MaterialGroup& group : level->groups) {
            Material* before = group.material;
            renew(group.material);
            changed |= before != group.material;
        }
        for (const auto& child : level->children) {
            if (child->Kind() != 1) continue;
            auto& node = static_cast<ModelNode&>(*child);
            for (MaterialGroup& group : node.groups) renew(group.material);
            node.ReleaseMesh();
        }
    }
    for (CarAxle& axle : axles) {
        for (ModelNode* node : {axle.visual.rimNode.get(), axle.visual.barrelNode.get()}) {
            if (!node) continue;
            for (MaterialGroup& group : node->groups) renew(group.material);
            node->ReleaseMesh();
        }
    }
    if (changed) FreeBodyMeshBatches();
}

void CarObject::ReloadGraphics() {
    ClearModelRecords();
    if (ModelNode* level0 = visual.lodNodes[0].get()) {
        for (const auto& child : level0->children) child->ReleaseMesh();
    }
    for (CarWheel& wheel : wheels) wheel.visual.shadowMesh = nullptr;
    for (CarAxle& axle : axles) {
        for (ModelNode* node : {axle.visual.rimNode.get(), axle.visual.barrelNode.get()}) {
            if (node) node->ReleaseMesh();
        }
    }
    FreeWheelGraphics();
    ReloadSkin();
    LoadHelmetSkin();
}

void CarObject::ReloadSkin() {
    ReleasePlateTexture();
    plateSlot = AcquireNumberPlate(plateText.data());
    BuildModel(SkinNeedsDownload() != 0);
    g_modelMaterials.skinState = 1;
    if (visual.lodNodes[0]) visual.lodNodes[0]->ReleaseMesh();
}

void CarObject::FreeModel() {
    FreeBodyMeshBatches();
    ClearWheelParts();
    visual.lodNodes = {};
    visual.undamaged = {};
    visual.model.reset();
    modelMaterials.clear();
    modelTextures.clear();
}

void CarObject::FreeBodyMeshBatches() {
    // Meshes of an earlier device went with it: only forgotten.
    if (visual.meshGeneration != MeshGeneration()) ClearModelRecords();
    DestroyMesh(&visual.bodyMesh);
    DestroyMesh(&visual.alphaMesh);
    DestroyMesh(&visual.shadowMesh);
    for (LampGroup& lamp : visual.lamps) DestroyMesh(&lamp.mesh);
}

void CarObject::ClearModelRecords() {
    // The meshes went with the device (the registry frees them): only forgotten here.
    modelTextures.clear();
    visual.bodyMesh = visual.alphaMesh = visual.shadowMesh = nullptr;
    for (LampGroup& lamp : visual.lamps) lamp.mesh = nullptr;
}

void CarObject::ReleasePlateTexture() {
    ReleaseNumberPlate(plateSlot);
    plateSlot = -1;
}

int32_t CarObject::SkinNeedsDownload() {
    const std::string_view skin = SkinNameOf(colour);
    if (skin.empty()) return 1;
    if (!colours.empty() && EqualsNoCase(skin, std::string(SkinNameOf(&colours[0])).c_str())) return 0;
    // A name from outside that is no plain file name is a missing skin: the
    // default one is drawn, with no file test and no download.
    if (!IsPlainFileName(skin, kColourConfigNameSize)) return 0;
    if (!DefersHeldSkins()) ApplyHeldSkin(fileCode.data(), skin); // a download held through the game is saved now
    if (SkinExists(fileCode.data(), skin)) return 0;
    if (g_settings.autoGetSkins == 0) return 0;
    const bool second = g_settings.autoGetSkins == 2;
    const std::string path = DownloadedSkinPath(FormatSkinName(fileCode.data(), skin), second);
    const uint32_t minutes = path.empty() ? 0 : GetFileTimeMinutes(path.c_str());
    // A downloaded copy at least as new as the skin the car knows is used as it is.
    if (minutes != 0 &&
        (visual.skinTimeStamp == 0 || minutes >= static_cast<uint32_t>(visual.skinTimeStamp))) {
        g_modelMaterials.skinState = second ? 3 : 2;
        return 0;
    }
    g_modelMaterials.skinState = 1;
    return 1;
}

// Another machine's car loading during this machine's own race keeps the
// held skins for the game's end: saving one (decode, compress) mid-race stalls it.
bool CarObject::DefersHeldSkins() const {
    return isRemote != 0 && g_gameSession != nullptr && !g_multiplayer.replayPlaying && g_raceState != nullptr &&
           g_raceState->FindLocalHuman() != nullptr;
}

void CarObject::LoadHelmetSkin() {
    visual.helmetTexture.Load(helmetSkin.data(), visual.helmetFlags);
    visual.helmetMissing = 0;
}

void CarObject::ApplyHelmetSkin() {
    LoadHelmetSkin();
}

void CarObject::SetDriverBody(int32_t index) {
    driverBody = index;
    FreeDriverAnimations();
}

// --- The cars' listener -------------------------------------------------------------

namespace {

class SceneCarVisuals final : public CarVisualListener {
public:
    void ModelLoaded(CarObject& car) override {
        // A car loading without its skin asks for it (a refusal draws the default skin).
        const bool needsDownload = car.SkinNeedsDownload() != 0;
        if (needsDownload)
            QueueSkinDownload(car.fileCode.data(), SkinNameOf(car.colour), true, g_settings.autoGetSkins == 2, false);
        car.BuildModel(needsDownload);
        g_modelMaterials.skinState = 1;
        car.LoadHelmetSkin();
        car.FindLampParts(false);
    }
    void PlateTextSet(CarObject& car) override {
        ReleaseNumberPlate(car.plateSlot);
        car.plateSlot = AcquireNumberPlate(car.plateText.data());
    }
    void BodyDented(CarObject& car) override { car.FreeBodyMeshBatches(); }
    void WheelModelsChanged(CarObject& car) override { car.BuildWheelProfiles(); }
    void FreeDriverAnimations(DriverAnimations* animations) override { delete animations; }
    void CarReleased(CarObject& car) override {
        ReleaseNumberPlate(car.plateSlot);
        // The car's meshes live in the device's registry; once the device is gone they went with it.
        if (ActiveDevice()) {
            car.FreeBodyMeshBatches();
            car.FreeWheelGraphics();
        }
    }
};
SceneCarVisuals g_sceneCarVisuals;

} // namespace

CarVisualListener& CarModelScene() {
    return g_sceneCarVisuals;
}

} // namespace qv
