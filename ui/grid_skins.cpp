/*
 * Finds the texture for a skin name and loads it through the model material resolver, once per
 * grid slot. LoadGridSkins walks the players and marks each skin in skinsLoaded, then calls
 * LoadSkinTexture, which lets ChooseSkinTexture pick the name and source and lends that source to
 * the shared g_modelMaterials for one call. ForgetGridSkins clears the marks so that the next walk
 * loads again.
 */
#include "ui/grid_skins.h"

#include "core/car_catalogue.h"
#include "core/settings.h"
#include "gfx/model_materials.h"
#include "links/downloads/skin_downloads.h"
#include "platform/files.h"
#include "race/race_state.h"
#include "scene/skin_files.h"
#include "ui/race_setup_preview.h"

#include <cstring>
#include <string_view>

namespace qv {

namespace {

constexpr const char* kDefaultSkin = "DEFAULT";

std::string_view FieldText(const char* field, size_t size) {
    // The field may fill its array with no ending zero, so the length is capped at the array's
    // size.
    return {field, strnlen(field, size)};
}

} // namespace

SkinTextureChoice ChooseSkinTexture(const char* code, const char* skin) {
    if (SkinExists(code, skin)) return {FormatSkinName(code, skin), 1};
    // A skin not found here may have been downloaded; the size setting names the folder.
    const bool second = SkinDownloadOption(code) == 2;
    if (IsSkinNameAllowed(code, skin)) {
        const std::string path = DownloadedSkinPath(FormatSkinName(code, skin), second);
        if (!path.empty() && platform::IsFile(path)) return {FormatSkinName(code, skin), second ? 3 : 2};
    }
    return {FormatSkinName(code, kDefaultSkin), 1};
}

bool LoadSkinTexture(const char* code, const char* skin) {
    const SkinTextureChoice choice = ChooseSkinTexture(code, skin);
    ModelMaterialState& state = g_modelMaterials;
    const int32_t savedState = state.skinState;
    const bool savedMissing = state.missingTexture;
    state.skinState = choice.skinState;
    // Cleared first so that afterwards the flag speaks for this skin alone. Both shared values are
    // put back below for other users of the resolver.
    state.missingTexture = false;
    ResolveModelMaterial(choice.name.c_str(), kMaterialNodeSkin, true, -1, nullptr);
    const bool loaded = !state.missingTexture;
    state.skinState = savedState;
    state.missingTexture = savedMissing;
    return loaded;
}

void LoadGridSkins() {
    RaceState* race = g_raceState;
    if (race == nullptr) return;
    for (int32_t i = 0; i < race->playerCount; ++i) {
        RacePlayer& player = race->players[static_cast<size_t>(i)];
        const PlayerCarChoice& choice = player.carChoice;
        const char* code = CarCodeForName(choice.carName.data());
        const std::string skin(FieldText(choice.colour.name.data(), choice.colour.name.size()));
        if (code != nullptr && !skin.empty() && !(player.skinsLoaded & kGridSkinCar)) {
            // Marked before loading, so a missing skin is not tried again on every call.
            player.skinsLoaded |= kGridSkinCar;
            LoadSkinTexture(code, skin.c_str());
        }
        const std::string helmet(FieldText(player.join.helmet.data(), player.join.helmet.size()));
        if (player.join.helmetPresent && !helmet.empty() && !(player.skinsLoaded & kGridSkinHelmet)) {
            player.skinsLoaded |= kGridSkinHelmet;
            LoadSkinTexture(kHelmetSkinPrefix, helmet.c_str());
        }
    }
}

void ForgetGridSkins() {
    // The preview car loads again next frame, its textures and meshes made anew.
    FreePreviewCar();
    if (g_raceState == nullptr) return;
    for (RacePlayer& player : g_raceState->players) player.skinsLoaded = 0;
}

} // namespace qv
