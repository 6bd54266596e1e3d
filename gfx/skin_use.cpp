/*
 * Remembers when each skin texture was last used and lists the skins oldest use first, with those
 * still in use at the end. NoteSkinUse makes the records that MarkSkinDrawn and BuildSkinUseList
 * work on, and AdvanceSkinFrame lets the drawn marks lapse. Records hold plain pointers that
 * BuildSkinUseList reads through, so a texture must be forgotten here before it is destroyed.
 */
#include "gfx/skin_use.h"

#include "core/colours.h"
#include "core/message_lines.h"
#include "gfx/messages.h"
#include "gfx/textures.h"

#include <algorithm>
#include <string>
#include <vector>

namespace qv {

namespace {

// `lastUse` counts calls of NoteSkinUse, not time. `drawnFrame` 0 matches no frame, as g_frame
// starts at 1.
struct SkinRecord {
    const TextureObject* texture = nullptr;
    uint64_t lastUse = 0;
    uint64_t drawnFrame = 0;
};
std::vector<SkinRecord> g_skins;
SkinUseListener g_noListener;
SkinUseListener* g_listener = &g_noListener;
uint64_t g_useClock = 0;
uint64_t g_frame = 1;

// The largest key of a skin not in use.
constexpr uint64_t kNewestUseKey = kSkinStillInUse - 1;

// The result points into g_skins and is good only until a record is added or removed.
SkinRecord* Find(const TextureObject* texture) {
    for (SkinRecord& r : g_skins) {
        if (r.texture == texture) return &r;
    }
    return nullptr;
}

} // namespace

void SetSkinUseListener(SkinUseListener* listener) {
    g_listener = listener ? listener : &g_noListener;
}

bool BuildSkinUseList(SkinUseList& list, int32_t& count) {
    struct Keyed {
        uint64_t key; // in use: after every last use
        const SkinRecord* record;
    };
    std::vector<Keyed> order;
    order.reserve(g_skins.size());
    for (const SkinRecord& r : g_skins) {
        const bool inUse = r.drawnFrame == g_frame || g_listener->SkinInUse(*r.texture);
        order.push_back({inUse ? UINT64_MAX : r.lastUse, &r});
    }
    // Skins in use share one key, and the stable sort keeps them in the order of their records.
    std::stable_sort(order.begin(), order.end(),
                     [](const Keyed& a, const Keyed& b) { return a.key < b.key; });
    count = static_cast<int32_t>(std::min<size_t>(order.size(), kMaxSkinUseEntries));
    for (int32_t i = 0; i < count; ++i) {
        const Keyed& k = order[static_cast<size_t>(i)];
        SkinUseEntry& e = list[static_cast<size_t>(i)];
        e = SkinUseEntry();
        // Capped only after the sort, so large clock values keep their order and cannot read as
        // kSkinStillInUse.
        e.inUse =
            k.key == UINT64_MAX ? kSkinStillInUse : static_cast<uint16_t>(std::min(k.key, kNewestUseKey));
        const std::string& name = k.record->texture->name;
        std::copy_n(name.begin(), std::min(name.size(), e.name.size() - 1), e.name.begin());
    }
    // The list is still filled up to its limit; the entries cut off are the latest in the order.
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
