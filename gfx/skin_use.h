// Which skin textures are in use: every skin texture a car resolved, with the
// time of its last use. The use list puts the skins in use (a race player's
// car or helmet skin, the built-in helmet, a skin drawn this frame) after all
// the others, those oldest first, so that the model build purges from its
// front (gfx/model_materials.h).
//
// Main thread only.
#pragma once

#include <array>
#include <cstdint>

namespace qv {

struct TextureObject;

inline constexpr int32_t kMaxSkinUseEntries = 68;
inline constexpr uint16_t kSkinStillInUse = 0xFFFF;

// 24 bytes: the use key (0xFFFF in use, else the last use, at most 0xFFFE),
// then the texture name.
struct SkinUseEntry {
    uint16_t inUse = 0;
    std::array<char, 22> name{};
};
using SkinUseList = std::array<SkinUseEntry, kMaxSkinUseEntries>;

// Whether a skin texture is one the race uses now. The presentation knows the
// race's players and their cars and fills it in (scene/race_skins.h); until
// it is wired, no skin is in use but those drawn this frame.
class SkinUseListener {
public:
    virtual ~SkinUseListener() = default;
    virtual bool SkinInUse(const TextureObject& /*texture*/) { return false; }
};
// Null: nobody listens.
void SetSkinUseListener(SkinUseListener* listener);

// The skins by use key, ascending (equal keys in the order they were first
// loaded); false (with "Too many skins in use") when there are more than the
// list holds: `count` is then 68.
bool BuildSkinUseList(SkinUseList& list, int32_t& count);
// A skin texture was loaded or asked for again: its last use is now.
void NoteSkinUse(const TextureObject* texture);
// It was drawn this frame: in use until the next frame, whoever drew it
// (a car outside the race, a preview).
void MarkSkinDrawn(const TextureObject* texture);
// A new frame: nothing drawn yet.
void AdvanceSkinFrame();
void ForgetSkin(const TextureObject* texture);
void ForgetAllSkins();
int32_t SkinCount();

} // namespace qv
