#include "scene/race_skins.h"

#include "core/car_catalogue.h"
#include "core/string_helpers.h"
#include "gfx/textures.h"
#include "race/race_state.h"
#include "scene/skin_files.h"
#include "vehicle/car_object.h"

#include <algorithm>
#include <cstring>
#include <string>

namespace qv {

namespace {

// A terminated name field, not longer than its array.
template <size_t N> std::string_view FieldText(const std::array<char, N>& field) {
    return {field.data(), strnlen(field.data(), N)};
}

bool SameName(std::string_view a, std::string_view b) {
    return a.size() == b.size() && EqualsNoCase(a, std::string(b).c_str());
}

// The texture name is "<prefix>_<skin>" of these.
bool NamesSkin(std::string_view textureName, std::string_view prefix, std::string_view skin) {
    return !skin.empty() && SameName(textureName, FormatSkinName(prefix, skin));
}

// A car's own skins: its body skin as its model last named it, and its helmet.
bool CarUsesSkin(const CarObject& car, std::string_view textureName) {
    return SameName(textureName, FieldText(car.visual.skinName)) ||
           NamesSkin(textureName, kHelmetSkinPrefix, FieldText(car.helmetSkin));
}

// A player waiting for a car: the helmet it joined with, and the car and
// colours it chose (the first 16 characters of the colours name the skin).
bool ChoiceUsesSkin(const RacePlayer& player, std::string_view textureName) {
    if (NamesSkin(textureName, kHelmetSkinPrefix, FieldText(player.join.helmet))) return true;
    const char* code = CarCodeForName(std::string(FieldText(player.carChoice.carName)).c_str());
    return code != nullptr && NamesSkin(textureName, code, FieldText(player.carChoice.colour.name));
}

// A texture a race car's model build loaded from the skin folders besides
// its skin (the glass): the car's materials point at it. Compared by
// address, never read: a car may keep the address of a texture long gone.
bool UsedByARaceCarModel(const TextureObject* texture) {
    if (g_raceState == nullptr) return false;
    for (const RacePlayer& player : g_raceState->players) {
        const CarObject* car = player.car;
        if (car != nullptr && std::find(car->modelTextures.begin(), car->modelTextures.end(), texture) !=
                                  car->modelTextures.end())
            return true;
    }
    return false;
}

// The race's players and their cars tell the skin-use list what is in use.
class RaceSkinUseListener final : public SkinUseListener {
public:
    bool SkinInUse(const TextureObject& texture) override {
        return IsSkinInUse(texture.name) || UsedByARaceCarModel(&texture);
    }
};

RaceSkinUseListener g_raceSkinUse;

} // namespace

bool IsSkinInUse(std::string_view textureName) {
    if (SameName(textureName, FormatSkinName(kHelmetSkinPrefix, "DEFAULT"))) return true;
    if (g_raceState == nullptr) return false;
    const int32_t players = std::clamp(g_raceState->playerCount, 0, kMaxRacePlayers);
    for (int32_t i = 0; i < players; ++i) {
        const RacePlayer& player = g_raceState->players[static_cast<size_t>(i)];
        if (player.car != nullptr ? CarUsesSkin(*player.car, textureName)
                                  : ChoiceUsesSkin(player, textureName))
            return true;
    }
    return false;
}

SkinUseListener& RaceSkinUse() {
    return g_raceSkinUse;
}

} // namespace qv
