/*
 * Keeps one record for each skin texture, stamped from two counters: a use clock that NoteSkinUse
 * raises and a frame number that AdvanceSkinFrame raises. BuildSkinUseList sorts the records by
 * the first and sets the in-use marker from the second.
 */
#include "scene/skin_use.h"

#include "core/colours.h"
#include "core/message_lines.h"
#include "gfx/messages.h"
#include "gfx/textures.h"

#include <algorithm>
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
// Starts at 1 so that a new record, whose drawnFrame is 0, does not count as drawn.
uint64_t g_frame = 1;

SkinRecord* Find(const TextureObject* texture) {
    for (SkinRecord& r : g_skins) {
        if (r.texture == texture) return &r;
    }
    return nullptr;
}

} // namespace

bool BuildSkinUseList(SkinUseList& list, int32_t& count) {
    std::vector<const SkinRecord*> order;
    for (const SkinRecord& r : g_skins) order.push_back(&r);
    std::stable_sort(order.begin(), order.end(),
                     [](const SkinRecord* a, const SkinRecord* b) { return a->lastUse < b->lastUse; });
    count = 0;
    for (const SkinRecord* r : order) {
        // With 69 records the list ends up holding the 68 oldest, and the result is false.
        if (count == kMaxSkinUseEntries) {
            AddSystemLine(msg::TooManySkinsInUse, kColourError);
            return false;
        }
        SkinUseEntry& e = list[static_cast<size_t>(count++)];
        e = SkinUseEntry();
        e.inUse = r->drawnFrame == g_frame ? kSkinStillInUse : 0;
        // Reads the texture itself, so a texture must be forgotten before it is destroyed.
        const std::string& name = r->texture->name;
        // At most 21 characters are copied, so the last of the 22 stays zero and ends the name.
        std::copy_n(name.begin(), std::min(name.size(), e.name.size() - 1), e.name.begin());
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

// A texture that was never noted has no record and is ignored.
void MarkSkinDrawn(const TextureObject* texture) {
    if (SkinRecord* r = Find(texture)) r->drawnFrame = g_frame;
}

void AdvanceSkinFrame() { ++g_frame; }

void ForgetSkin(const TextureObject* texture) {
    std::erase_if(g_skins, [&](const SkinRecord& r) { return r.texture == texture; });
}

void ForgetAllSkins() { g_skins.clear(); }

int32_t SkinCount() { return static_cast<int32_t>(g_skins.size()); }

} // namespace qv
