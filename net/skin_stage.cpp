#include "net/skin_stage.h"

#include "core/file_names.h"
#include "net/wire_bytes.h"
#include "platform/files.h"

#include <cstring>
#include <string>
#include <string_view>

namespace qv {

SkinStage g_skinStage;
SkinStageHooks g_skinStageHooks;

namespace {

constexpr int32_t kEntriesPerPacket = 8;
constexpr int32_t kEntrySize = 24;
constexpr std::string_view kHelmetPrefix = "HEL_";
constexpr char kDefaultSkin[] = "DEFAULT";

bool HasSkinFile(const char* name) {
    return g_skinStageHooks.skinFileExists == nullptr || g_skinStageHooks.skinFileExists(name);
}

// A downloaded copy at least as large as the host's size value.
bool HasDownloadedCopy(const ListedSkin& skin) {
    const bool second = skin.cacheKind == SKIN_CACHE_SECOND;
    const std::string path = MakeDataPath(second ? "data\\skins_y" : "data\\skins_x", skin.name, ".dds");
    if (path.empty()) return false;
    const auto size = platform::FileSize(path);
    return size && *size > 0 && *size >= skin.size;
}

} // namespace

void ClearSkinStage() {
    g_skinStage = SkinStage{};
}

bool TakeSkinListPacket(const uint8_t* packet) {
    SkinStage& stage = g_skinStage;
    for (int32_t i = 0; i < kEntriesPerPacket && stage.count < kMaxListedSkins; ++i) {
        const uint8_t* entry = packet + 4 + i * kEntrySize;
        if (entry[4] == 0) break;
        ListedSkin& skin = stage.skins[static_cast<size_t>(stage.count++)];
        skin = ListedSkin{};
        skin.size = GetU32(entry);
        std::memcpy(skin.name, entry + 4, sizeof skin.name - 1);
    }
    return packet[1] != 0;
}

void CheckMissingSkins() {
    for (int32_t i = 0; i < g_skinStage.count; ++i) {
        ListedSkin& skin = g_skinStage.skins[static_cast<size_t>(i)];
        skin.cacheKind = SKIN_CACHE_OWN;
        if (HasSkinFile(skin.name)) continue;
        const bool helmet = std::string_view(skin.name).starts_with(kHelmetPrefix);
        const bool second = g_skinStageHooks.secondSize != nullptr && g_skinStageHooks.secondSize(helmet);
        skin.cacheKind = second ? SKIN_CACHE_SECOND : SKIN_CACHE_FIRST;
        if (HasDownloadedCopy(skin)) continue;
        std::memset(skin.name, 0, sizeof skin.name);
        std::memcpy(skin.name, kDefaultSkin, sizeof kDefaultSkin);
        skin.cacheKind = SKIN_CACHE_OWN;
    }
    g_skinStage.index = 0;
}

bool PreloadNextSkin() {
    SkinStage& stage = g_skinStage;
    if (stage.index >= stage.count) return false;
    const ListedSkin& skin = stage.skins[static_cast<size_t>(stage.index++)];
    if (g_skinStageHooks.preload != nullptr) g_skinStageHooks.preload(skin.name, skin.cacheKind);
    return stage.index < stage.count;
}

} // namespace qv
