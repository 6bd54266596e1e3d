// Which skin textures are in use: every skin texture a car resolved, with the
// time of its last use (oldest first in the list) and whether it was drawn
// this frame (still in use: never purged).
//
// Main thread only.
#pragma once

#include <array>
#include <cstdint>

namespace qv {

struct TextureObject;

inline constexpr int32_t kMaxSkinUseEntries = 68;
inline constexpr uint16_t kSkinStillInUse = 0xFFFF;

// 24 bytes: the in-use marker (0xFFFF still in use), then the texture name.
struct SkinUseEntry {
    uint16_t inUse = 0;
    std::array<char, 22> name{};
};
using SkinUseList = std::array<SkinUseEntry, kMaxSkinUseEntries>;

// The skins oldest first; false (with "Too many skins in use") when there are more than the list holds.
bool BuildSkinUseList(SkinUseList& list, int32_t& count);
// A skin texture was loaded or asked for again: its last use is now.
void NoteSkinUse(const TextureObject* texture);
// It was drawn this frame.
void MarkSkinDrawn(const TextureObject* texture);
// A new frame: nothing drawn yet.
void AdvanceSkinFrame();
void ForgetSkin(const TextureObject* texture);
void ForgetAllSkins();
int32_t SkinCount();

} // namespace qv
