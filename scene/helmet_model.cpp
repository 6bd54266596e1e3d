/*
 * Loads the shared helmet model, builds its graphics and decides which skin a driver's helmet
 * wears. Loading leads into BuildHelmetMesh, which names and loads the default skin, collects the
 * materials, builds a node per level and joins the nodes into one mesh. For each driver,
 * HelmetTexture passes the wanted name through ChooseHelmetSkin and resolves two materials for the
 * result. HelmetSkinShown then lends a picture to the shared materials. All of this meets in
 * g_helmet, whose material lists must not be rebuilt while such a loan is alive.
 */
#include "scene/helmet_model.h"

#include "core/data_file.h"
#include "core/message_lines.h"
#include "core/settings.h"
#include "gfx/material.h"
#include "gfx/mesh.h"
#include "gfx/render_engine.h"
#include "links/downloads/skin_downloads.h"
#include "scene/skin_files.h"
#include "vehicle/car_visual.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

namespace qv {

HelmetModel g_helmet;
HelmetDownloads g_helmetDownloads;

namespace {

int32_t g_helmetMeshCounter = 0;

// What a refused queue reports.
constexpr const char* kQueueRefused = "Can't download skin - queue is full :";

uint32_t AllLodsMask() {
    return 0xFFFFFFFFu;
}

// The skin-painted surfaces' materials and every environment-mapped one, as resolved.
void CollectHelmetMaterials(const ObjectModel& model, HelmetModel& helmet) {
    for (const ModelSurface& surface : model.surfaces) {
        Material* material = surface.material;
        if (material == nullptr) continue;
        // The two tests are independent, so a material can stand in both lists.
        if (surface.flags & kSurfacePlainColour)
            AddUniqueMaterial(helmet.skinMaterials, helmet.skinMaterialCount, material);
        if (material->environmentMapped)
            AddUniqueMaterial(helmet.environmentMaterials, helmet.environmentCount, material);
    }
}

// Keeps the level count within the node slots: a model with 0 levels still builds 1, and one with
// 6 builds 4.
int32_t HelmetLevels(const ObjectModel& model) {
    return std::clamp<int32_t>(model.lodCount, 1, kHelmetNodeSlots);
}

} // namespace

bool LoadHelmetModel() {
    // The old helmet goes first, so a failed read leaves no helmet rather than the previous one.
    FreeHelmetModel();
    auto model = std::make_unique<ObjectModel>();
    model->Init();
    if (!model->LoadFile(nullptr, kHelmetModelPath, false, kHelmetSkinCode)) return false;
    g_helmet.model = std::move(model);
    BuildHelmetMesh();
    return true;
}

void FreeHelmetModel() {
    FreeHelmetNodes();
    g_helmet.model.reset();
}

void FreeHelmetNodes() {
    // A mesh pointer is good just for the generation it was made in. After a generation change it
    // is dropped, not destroyed, since it points at something already freed.
    if (g_helmet.meshGeneration == MeshGeneration())
        DestroyMesh(&g_helmet.mesh);
    else
        g_helmet.mesh = nullptr; // it went with every mesh
    g_helmet.nodes = {};
    g_helmet.skinMaterialCount = 0;
    g_helmet.environmentCount = 0;
}

// Safe to call again, as it frees the earlier build first. Without a model or a device it stops
// there, leaving no mesh, no nodes and empty material lists.
void BuildHelmetMesh() {
    FreeHelmetNodes();
    if (!g_helmet.model || !ActiveDevice()) return;
    ObjectModel& model = *g_helmet.model;
    SetHelmetMappingNames(kDefaultHelmetSkin);
    // The built-in skin loads from the skin folders, as every skin does.
    ModelMaterialState& state = g_modelMaterials;
    // The skin state is shared by all model loading, so it is put back as soon as the textures are
    // loaded.
    const int32_t savedSkinState = state.skinState;
    state.skinState = 1;
    LoadModelTextures(model, false, true, 0, AllLodsMask());
    state.skinState = savedSkinState;
    CollectHelmetMaterials(model, g_helmet);
    const int32_t levels = HelmetLevels(model);
    for (int32_t lod = 0; lod < levels; ++lod) {
        auto node = std::make_unique<ModelNode>();
        BuildModelNode(model, *node, lod, kNodeNoChildren, 0, 1, 1, AllLodsMask());
        node->ComputeRadius();
        g_helmet.nodes[static_cast<size_t>(lod)] = std::move(node);
    }
    // Each distinct material becomes one mesh part, in the order first met. If level 0 uses A and
    // B and level 1 uses B and C, the parts are A, B, C.
    std::vector<Material*> materials;
    for (int32_t lod = 0; lod < levels; ++lod) {
        for (const MaterialGroup& group : g_helmet.nodes[static_cast<size_t>(lod)]->groups) {
            if (std::find(materials.begin(), materials.end(), group.material) == materials.end())
                materials.push_back(group.material);
        }
    }
    // Holds the longest name: 3 letters, up to 11 characters of number and the terminator make 15.
    // The counter is not reset, so a rebuild gets a new name.
    char name[16];
    std::snprintf(name, sizeof name, "HEL%d", g_helmetMeshCounter++);
    Mesh* mesh = CreateMesh(name);
    mesh->AllocateParts(static_cast<int32_t>(materials.size()), levels);
    for (size_t part = 0; part < materials.size(); ++part)
        mesh->SetPartMaterial(static_cast<int32_t>(part), materials[part], kVertexTypeFromMaterial);
    for (int32_t lod = 0; lod < levels; ++lod) g_helmet.nodes[static_cast<size_t>(lod)]->AddToMesh(*mesh, 2);
    mesh->Finish(false);
    g_helmet.mesh = mesh;
    g_helmet.meshGeneration = MeshGeneration();
}

// Unlike FreeHelmetNodes this destroys no mesh, because the pointer is already stale. The model
// itself stays, ready for BuildHelmetMesh.
void ResetHelmetModels() {
    g_helmet.mesh = nullptr; // went with every other resource
    g_helmet.nodes = {};
    g_helmet.skinMaterialCount = 0;
    g_helmet.environmentCount = 0;
}

void RebuildHelmet() {
    ResetHelmetModels();
    BuildHelmetMesh();
}

void SetHelmetMappingNames(std::string_view skin) {
    if (g_helmet.model) NameSkinTextures(*g_helmet.model, kHelmetSkinCode, skin);
}

bool HelmetSkinExists(std::string_view skin) {
    return skin != kDefaultHelmetSkin && SkinExists(kHelmetSkinCode, skin);
}

// Tries the skin folders, then the downloads, then a new download. The result is either the name
// asked for or the default, so the caller can load it at once.
std::string ChooseHelmetSkin(std::string_view skin, uint32_t skinTime) {
    if (skin == kDefaultHelmetSkin) return std::string(skin);
    // A name that may name no file (from a peer or a replay) is worn as the default, never looked for.
    if (!IsSkinNameAllowed(kHelmetSkinCode, skin)) return kDefaultHelmetSkin;
    ApplyHeldSkin(kHelmetSkinCode, skin); // a download held through the game is saved now
    if (SkinExists(kHelmetSkinCode, skin)) return std::string(skin);
    const bool secondSize = g_settings.helmetSkins == 2;
    const std::string path = DownloadedSkinPath(FormatSkinName(kHelmetSkinCode, skin), secondSize);
    const uint32_t minutes = GetFileTimeMinutes(path.c_str());
    const HelmetDownloads& downloads = g_helmetDownloads;
    // A downloaded file is worn when it is new enough, or when no newer one may be fetched. With a
    // limit of 900 and a skin time of 1200, a file of minute 1000 passes (1000 >= 900). With the
    // limit at its default it fails (1000 < 1200) and a download is tried, unless one of the other
    // conditions holds.
    if (minutes != 0 &&
        (minutes >= std::min(downloads.timeLimitMinutes, skinTime) || !downloads.available ||
         g_settings.helmetSkins == 0 || downloads.hostForbids || g_settings.dedicatedHost != 0))
        return std::string(skin);
    // Preset so that a missing queue, or one that refuses without touching the reason, still
    // reports something.
    const char* failure = kQueueRefused;
    // A queue that said why itself leaves `failure` null.
    if ((downloads.queue == nullptr || !downloads.queue(kHelmetSkinCode, skin, true, secondSize, &failure)) &&
        failure != nullptr)
        AddInfoLineF("%s %s_%.*s", failure, kHelmetSkinCode, static_cast<int>(skin.size()), skin.data());
    return kDefaultHelmetSkin;
}

TextureObject* ApplyHelmetEnvironment() {
    TextureObject* environment = GetEnvironmentTexture();
    for (int32_t i = 0; i < g_helmet.environmentCount; ++i)
        g_helmet.environmentMaterials[static_cast<size_t>(i)]->environmentTexture = environment;
    return environment;
}

// Saves the textures even when no skin is given, so the destructor can restore them the same way
// in both cases.
HelmetSkinShown::HelmetSkinShown(TextureObject* skin) {
    for (int32_t i = 0; i < g_helmet.skinMaterialCount; ++i) {
        Material& material = *g_helmet.skinMaterials[static_cast<size_t>(i)];
        saved_[static_cast<size_t>(i)] = material.texture;
        if (skin != nullptr) material.texture = skin;
    }
}

// Restores by index, which relies on the material list being the one the constructor walked.
HelmetSkinShown::~HelmetSkinShown() {
    for (int32_t i = 0; i < g_helmet.skinMaterialCount; ++i)
        g_helmet.skinMaterials[static_cast<size_t>(i)]->texture = saved_[static_cast<size_t>(i)];
}

// --- A driver's helmet skin ----------------------------------------------------------------

void HelmetTexture::Load(const char* skin, int32_t skinTime) {
    Clear();
    if (g_settings.dedicatedHost != 0 || !g_helmet.model) return;
    // The length is capped so that a name filling its buffer without a terminator is not read past
    // the end. A negative time becomes 0, since cast as it stands, -1 would turn into 4294967295
    // and look newer than any file.
    const std::string chosen =
        ChooseHelmetSkin(skin != nullptr ? std::string_view(skin, strnlen(skin, kSkinNameSize - 1)) : "",
                         static_cast<uint32_t>(std::max(skinTime, 0)));
    std::snprintf(name.data(), name.size(), "%s_%s", kHelmetSkinCode, chosen.c_str());
    // A skin found only among the downloads loads from its download folder.
    ModelMaterialState& state = g_modelMaterials;
    const int32_t savedSkinState = state.skinState;
    // States 2 and 3 follow the same setting as the second size in ChooseHelmetSkin, so the
    // download loaded is of the size whose file time was checked there.
    state.skinState = chosen == kDefaultHelmetSkin || SkinExists(kHelmetSkinCode, chosen) ? 1
                      : g_settings.helmetSkins == 2                                       ? 3
                                                                                          : 2;
    environmentMaterial = ResolveModelMaterial(name.data(), kMaterialNodeSkin, true, -1, nullptr).material;
    plainMaterial = ResolveModelMaterial(name.data(), kMaterialNode, false, -1, nullptr).material;
    state.skinState = savedSkinState;
}

void HelmetTexture::ApplyEnvironment() {
    if (environmentMaterial != nullptr) environmentMaterial->environmentTexture = GetEnvironmentTexture();
}

// The environment-mapped material wins whenever it was resolved; the plain one is a fallback for
// its absence, not for a missing texture.
TextureObject* HelmetTexture::Texture() const {
    const Material* material = environmentMaterial != nullptr ? environmentMaterial : plainMaterial;
    return material != nullptr ? material->texture : nullptr;
}

} // namespace qv
