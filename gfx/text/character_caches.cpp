#include "gfx/text/character_caches.h"

#include "core/message_lines.h"
#include "gfx/messages.h"

#include <algorithm>

namespace qv {

CharacterCaches g_characterCaches;

namespace {

constexpr int32_t kMaxMeasuredWidth = 240;
constexpr uint8_t kMaxCellWidth = 62;

DoubleByteWidthFunction g_measureDoubleByte = nullptr;

} // namespace

void SetDoubleByteWidthFunction(DoubleByteWidthFunction measure) {
    g_measureDoubleByte = measure;
}

int32_t GetDoubleByteGlyph(Font& font, const CodePageRecord& page, const CodePageEntry& lead, uint8_t trail,
                           DoubleByteGlyph& out) {
    if (trail < kExtraPageFirstTrail || page.fontMissing || page.doubleBytePage < 0 ||
        !(lead.flags & CODEPAGE_LEAD_EXTRA_PAGE) || lead.glyph >= font.extraPages.size()) {
        return kGlyphFallback;
    }
    ExtraCharEntry& entry = font.extraPages[lead.glyph].entries[trail - kExtraPageFirstTrail];
    if (entry.unicode == 0 || entry.pixelWidth == kCannotDrawWidth) return kGlyphDoubleByteFallback;
    if (entry.pixelWidth == 0) {
        const int32_t width = g_measureDoubleByte ? g_measureDoubleByte(page.doubleBytePage, entry.unicode) : 0;
        entry.pixelWidth = width < 1 || width > kMaxMeasuredWidth
                               ? kCannotDrawWidth
                               : static_cast<uint8_t>(std::min<int32_t>(width, kMaxCellWidth));
        if (entry.pixelWidth == kCannotDrawWidth) return kGlyphDoubleByteFallback;
    }
    out.pixelWidth = entry.pixelWidth;
    out.advance = page.inkHeight > 0 ? static_cast<float>(entry.pixelWidth) * 7 / static_cast<float>(page.inkHeight) : 0;
    out.slot = entry.slot;
    out.extraPage = lead.glyph;
    out.trailIndex = static_cast<uint8_t>(trail - kExtraPageFirstTrail);
    return -1;
}

int32_t GetCharacterCache(CharacterCaches& caches) {
    int32_t best = -1;
    for (int32_t i = 0; i < static_cast<int32_t>(caches.caches.size()); ++i) {
        if (best < 0 || caches.caches[i].usedCount < caches.caches[best].usedCount) best = i;
    }
    if (best >= 0 && caches.caches[best].usedCount < kCacheSlots) return best;
    if (static_cast<int32_t>(caches.caches.size()) >= kMaxCharacterCaches) {
        ShowErrorMessage(msg::AllCharacterCachesFull);
        return -1;
    }
    caches.caches.emplace_back();
    return static_cast<int32_t>(caches.caches.size()) - 1;
}

int32_t TakeCacheSlot(CharacterCaches& caches, Font& font, int32_t cache, uint16_t extraPage, uint8_t trailIndex) {
    if (cache < 0 || cache >= static_cast<int32_t>(caches.caches.size()) || extraPage >= font.extraPages.size() ||
        trailIndex >= kExtraPageTrails) {
        return -1;
    }
    CharacterCache& record = caches.caches[cache];
    int32_t oldest = -1;
    for (int32_t i = 0; i < kCacheSlots; ++i) {
        const uint8_t age = record.slots[i].age;
        if (age < kSlotAgeThisFrame && (oldest < 0 || age < record.slots[oldest].age)) oldest = i;
    }
    if (oldest < 0) {
        ShowErrorMessage(msg::NoOldCacheSlot);
        return -1;
    }
    const auto slotId = static_cast<uint16_t>(cache * kCacheSlots + oldest);
    CacheSlot& slot = record.slots[oldest];
    if (slot.age != 0) {
        // The character that had the slot is drawn again when next met.
        ExtraCharEntry& previous = font.extraPages[slot.extraPage].entries[slot.trailIndex];
        if (previous.slot == slotId) {
            previous.slot = kNoCacheSlot;
        } else {
            ShowErrorMessage(msg::CacheSlotMismatch);
        }
    }
    slot = {extraPage, trailIndex, kSlotAgeThisFrame};
    font.extraPages[extraPage].entries[trailIndex].slot = slotId;
    ++record.usedCount;
    return slotId;
}

void MarkCacheSlotUsed(CharacterCaches& caches, uint16_t slot) {
    const int32_t cache = slot / kCacheSlots;
    if (cache >= static_cast<int32_t>(caches.caches.size())) return;
    CharacterCache& record = caches.caches[cache];
    CacheSlot& cell = record.slots[slot % kCacheSlots];
    if (cell.age != kSlotAgeThisFrame) ++record.usedCount;
    cell.age = kSlotAgeThisFrame;
}

void AgeCharacterCache(CharacterCache& cache) {
    for (CacheSlot& slot : cache.slots) {
        if (slot.age > 1 && slot.age < kSlotAgeThisFrame) --slot.age;
    }
}

void EndCharacterCacheFrame(CharacterCaches& caches) {
    for (CharacterCache& cache : caches.caches) {
        cache.usedCount = 0;
        for (CacheSlot& slot : cache.slots) {
            if (slot.age == kSlotAgeThisFrame) slot.age = kSlotAgeLastFrame;
        }
    }
}

void DiscardCharacterCaches(CharacterCaches& caches, Font& font) {
    caches.caches.clear();
    for (ExtraCharPage& page : font.extraPages) {
        for (ExtraCharEntry& entry : page.entries) {
            entry.slot = kNoCacheSlot;
            entry.pixelWidth = 0;
        }
    }
}

} // namespace qv
