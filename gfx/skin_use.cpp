#include "gfx/skin_use.h"

#include "core/car_catalogue.h"
#include "core/colours.h"
#include "core/message_lines.h"
#include "core/string_helpers.h"
#include "gfx/messages.h"
#include "gfx/textures.h"
#include "race/race_state.h"
#include "scene/skin_files.h"
#include "vehicle/car_object.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace qv {

namespace {

struct SkinRecord {
    const TextureObject* texture = nullptr;
    uint64_t lastUse = 0;
    uint64_t drawnFrame = 0;
};
std::vector<SkinRecord> g_skins;
uint64_t g_useClock = 0;
uint64_t g_frame = 1;

// The largest key of a skin not in use.
constexpr uint64_t kNewestUseKey = kSkinStillInUse - 1;

SkinRecord* Find(const TextureObject* texture) {
    for (SkinRecord& r : g_skins) {
        if (r.texture == texture) return &r;
    }
    return nullptr;
}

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

bool BuildSkinUseList(SkinUseList& list, int32_t& count) {
    struct Keyed {
        uint64_t key; // in use: after every last use
        const SkinRecord* record;
    };
    std::vector<Keyed> order;
    order.reserve(g_skins.size());
    for (const SkinRecord& r : g_skins) {
        const bool inUse =
            r.drawnFrame == g_frame || IsSkinInUse(r.texture->name) || UsedByARaceCarModel(r.texture);
        order.push_back({inUse ? UINT64_MAX : r.lastUse, &r});
    }
    std::stable_sort(order.begin(), order.end(),
                     [](const Keyed& a, const Keyed& b) { return a.key < b.key; });
    count = static_cast<int32_t>(std::min<size_t>(order.size(), kMaxSkinUseEntries));
    for (int32_t i = 0; i < count; ++i) {
        const Keyed& k = order[static_cast<size_t>(i)];
        SkinUseEntry& e = list[static_cast<size_t>(i)];
        e = SkinUseEntry();
        e.inUse =
            k.key == UINT64_MAX ? kSkinStillInUse : static_cast<uint16_t>(std::min(k.key, kNewestUseKey));
        const std::string& name = k.record->texture->name;
        std::copy_n(name.begin(), std::min(name.size(), e.name.size() - 1), e.name.begin());
    }
    if (order.size() > kMaxSkinUseEntries) {
        AddSystemLine(msg::TooManySkinsInUse, kColourError);
        return false;
    }
    return true;
}

void NoteSkinUse(const TextureObject* texture) {
    if (!texture) return;
    SkinRecord* r = Find(texture);
    if (!r) {
        g_skins.push_back({texture, 0, 0});
        r = &g_skins.back();
    }
    r->lastUse = ++g_useClock;
}

void MarkSkinDrawn(const TextureObject* texture) {
    if (SkinRecord* r = Find(texture)) r->drawnFrame = g_frame;
}

void AdvanceSkinFrame() {
    ++g_frame;
}

void ForgetSkin(const TextureObject* texture) {
    std::erase_if(g_skins, [&](const SkinRecord& r) { return r.texture == texture; });
}

void ForgetAllSkins() {
    g_skins.clear();
}

int32_t SkinCount() {
    return static_cast<int32_t>(g_skins.size());
}

} // namespace qv
