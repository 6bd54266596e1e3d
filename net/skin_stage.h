// The joiner's skin stage: the host's list of the race's car and helmet
// skins (net/join_handshake.h), kept up to 64, then each looked for here: the
// skin's own file, else a downloaded copy in data\skins_x (data\skins_y with
// the second download size) at least as large as the host's size value. A
// skin found neither way is downloaded when the host allows it and this copy
// takes it in its download queue, else it is "DEFAULT". One a frame, each
// kept skin is then preloaded, or its download waited for.
//
// Main thread only.
#pragma once

#include <array>
#include <cstdint>

namespace qv {

inline constexpr int32_t kMaxListedSkins = 64;

enum SkinCacheKind : uint8_t {
    SKIN_CACHE_OWN = 1,    // the skin's own file, or "DEFAULT"
    SKIN_CACHE_FIRST = 2,  // a downloaded copy in data\skins_x
    SKIN_CACHE_SECOND = 3, // a downloaded copy in data\skins_y
};

struct ListedSkin {
    uint32_t size = 0;  // the host's size value
    char name[20] = {}; // "<prefix>_<skin>"
    uint8_t cacheKind = SKIN_CACHE_OWN;
    bool download = false; // to be downloaded rather than preloaded
};

struct SkinStage {
    std::array<ListedSkin, kMaxListedSkins> skins{};
    int32_t count = 0;
    int32_t index = 0; // the skin preloaded next
    int32_t downloadsMarked = 0;
    int32_t downloadsStarted = 0;
};
extern SkinStage g_skinStage;

// What the stage asks of the program's skin files; absent members answer
// as a copy that has every skin and preloads nothing.
struct SkinStageHooks {
    bool (*skinFileExists)(const char* name) = nullptr;
    // The second download size applies to helmets or to car skins.
    bool (*secondSize)(bool helmet) = nullptr;
    void (*preload)(const char* name, uint8_t cacheKind) = nullptr;
    // Asks for a skin's download ("<prefix>_<skin>", the second size or not);
    // false when refused (downloads off here, a full queue). Absent: refused.
    bool (*queueDownload)(const char* name, bool secondSize) = nullptr;
    // The skin waits in the download queue or is being downloaded.
    bool (*downloadPending)(const char* name) = nullptr;
};
extern SkinStageHooks g_skinStageHooks;

void ClearSkinStage();
// A 196-byte list packet: its entries kept while fewer than 64 are; true
// when it is the last.
bool TakeSkinListPacket(const uint8_t* packet);
// Each kept skin's cache kind; a skin this copy lacks is marked for download
// when the host allows downloads, else it becomes "DEFAULT".
void CheckMissingSkins(bool hostAllowsDownloads);

enum SkinStageStep : uint8_t {
    SKIN_STEP_NEXT = 0,        // the current skin was preloaded: the next one
    SKIN_STEP_DOWNLOADING = 1, // the current skin's download was queued
    SKIN_STEP_DONE = 2,        // past the last skin
};
// The current skin: one marked for download is queued (refused, it is
// preloaded as "DEFAULT"), any other preloaded; then the next.
SkinStageStep RunSkinStageStep();
// While the current skin's download waits or runs: true. Then the next skin.
bool SkinDownloadPending();
// The current skin's name ("" past the last).
const char* CurrentListedSkin();

} // namespace qv
