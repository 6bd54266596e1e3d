/*
 * Takes the host's skin list from its packets to preloaded skins, keeping all progress in
 * g_skinStage and reaching the program's files through g_skinStageHooks. The calls have an order:
 * clear, take packets until one is the last, check for missing skins, then step. Stepping works on
 * one shared index. RunSkinStageStep preloads the skin there and moves on, or queues its download
 * and stays, after which SkinDownloadPending holds the index until that download no longer waits
 * or runs.
 */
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
    // A missing or empty file is no copy, even when the host's size value is 0.
    return size && *size > 0 && *size >= skin.size;
}

void MakeDefault(ListedSkin& skin) {
    std::memset(skin.name, 0, sizeof skin.name);
    std::memcpy(skin.name, kDefaultSkin, sizeof kDefaultSkin);
    skin.cacheKind = SKIN_CACHE_OWN;
}

} // namespace

void ClearSkinStage() {
    g_skinStage = SkinStage{};
}

bool TakeSkinListPacket(const uint8_t* packet) {
    SkinStage& stage = g_skinStage;
    for (int32_t i = 0; i < kEntriesPerPacket && stage.count < kMaxListedSkins; ++i) {
        // Entries follow a 4-byte header, so entry 7 starts at 4 + 7 * 24 = 172 and ends with the
        // 196-byte packet. An entry's size fills its bytes 0 to 3 and its name starts at byte 4; a
        // zero there is an empty name and ends this packet's list.
        const uint8_t* entry = packet + 4 + i * kEntrySize;
        if (entry[4] == 0) break;
        ListedSkin& skin = stage.skins[static_cast<size_t>(stage.count++)];
        skin = ListedSkin{};
        skin.size = GetU32(entry);
        // One byte short of the field, so the zeroed last byte ends the name.
        std::memcpy(skin.name, entry + 4, sizeof skin.name - 1);
    }
    return packet[1] != 0;
}

void CheckMissingSkins(bool hostAllowsDownloads) {
    SkinStage& stage = g_skinStage;
    stage.downloadsMarked = stage.downloadsStarted = 0;
    for (int32_t i = 0; i < stage.count; ++i) {
        ListedSkin& skin = stage.skins[static_cast<size_t>(i)];
        skin.cacheKind = SKIN_CACHE_OWN;
        skin.download = false;
        if (HasSkinFile(skin.name)) continue;
        const bool helmet = std::string_view(skin.name).starts_with(kHelmetPrefix);
        const bool second = g_skinStageHooks.secondSize != nullptr && g_skinStageHooks.secondSize(helmet);
        // Set before HasDownloadedCopy, which picks its folder by it, and kept for a marked skin,
        // whose download is later asked for in this size.
        skin.cacheKind = second ? SKIN_CACHE_SECOND : SKIN_CACHE_FIRST;
        if (HasDownloadedCopy(skin)) continue;
        if (hostAllowsDownloads) {
            skin.download = true;
            ++stage.downloadsMarked;
            continue;
        }
        MakeDefault(skin);
    }
    stage.index = 0;
}

SkinStageStep RunSkinStageStep() {
    SkinStage& stage = g_skinStage;
    if (stage.index >= stage.count) return SKIN_STEP_DONE;
    ListedSkin& skin = stage.skins[static_cast<size_t>(stage.index)];
    if (skin.download) {
        // Cleared before asking, so another call on this skin cannot queue it twice.
        skin.download = false;
        const bool queued = g_skinStageHooks.queueDownload != nullptr &&
                            g_skinStageHooks.queueDownload(skin.name, skin.cacheKind == SKIN_CACHE_SECOND);
        if (queued) {
            ++stage.downloadsStarted;
            return SKIN_STEP_DOWNLOADING;
        }
        MakeDefault(skin); // downloads are off here after all
    }
    if (g_skinStageHooks.preload != nullptr) g_skinStageHooks.preload(skin.name, skin.cacheKind);
    return ++stage.index < stage.count ? SKIN_STEP_NEXT : SKIN_STEP_DONE;
}

bool SkinDownloadPending() {
    SkinStage& stage = g_skinStage;
    if (stage.index >= stage.count) return false;
    if (g_skinStageHooks.downloadPending != nullptr &&
        g_skinStageHooks.downloadPending(stage.skins[static_cast<size_t>(stage.index)].name))
        return true;
    ++stage.index;
    return false;
}

const char* CurrentListedSkin() {
    const SkinStage& stage = g_skinStage;
    return stage.index < stage.count ? stage.skins[static_cast<size_t>(stage.index)].name : "";
}

} // namespace qv
