// The joiner's skin stage: the host's list of the race's car and helmet
// skins (net/join_handshake.h), kept up to 64, then each looked for here: the
// skin's own file, else a downloaded copy in data\skins_x (data\skins_y with
// the second download size) at least as large as the host's size value.
// Skins are not downloaded yet: a skin that would be is "DEFAULT". The kept
// skins are then preloaded one a frame.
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
};

struct SkinStage {
    std::array<ListedSkin, kMaxListedSkins> skins{};
    int32_t count = 0;
    int32_t index = 0; // the skin preloaded next
};
extern SkinStage g_skinStage;

// What the stage asks of the program's skin files; absent members answer
// as a copy that has every skin and preloads nothing.
struct SkinStageHooks {
    bool (*skinFileExists)(const char* name) = nullptr;
    // The second download size applies to helmets or to car skins.
    bool (*secondSize)(bool helmet) = nullptr;
    void (*preload)(const char* name, uint8_t cacheKind) = nullptr;
};
extern SkinStageHooks g_skinStageHooks;

void ClearSkinStage();
// A 196-byte list packet: its entries kept while fewer than 64 are; true
// when it is the last.
bool TakeSkinListPacket(const uint8_t* packet);
// Each kept skin's cache kind; a skin this copy lacks becomes "DEFAULT".
void CheckMissingSkins();
// Preloads the current skin and moves on; false once past the last.
bool PreloadNextSkin();

} // namespace qv
