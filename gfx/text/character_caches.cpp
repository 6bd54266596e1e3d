/*
 * Keeps double-byte characters, drawn at run time, in the cells of cache textures.
 * GetDoubleByteGlyph measures a character and hands back the slot its font entry holds, if any;
 * AddUnknown then finds the current layer's glyphs without a slot, draws the characters and fills
 * the slots in. Ownership is recorded on both sides, in the CacheSlot and in the font's
 * ExtraCharEntry, and TakeCacheSlot updates the two together. EndCharacterCacheFrame has to run
 * between frames, or slots stay marked as in use and cannot be recycled.
 */
#include "gfx/text/character_caches.h"

#include "core/colours.h"
#include "core/message_lines.h"
#include "gfx/material.h"
#include "gfx/messages.h"
#include "gfx/render_engine.h"
#include "gfx/text/code_pages.h"
#include "gfx/text/double_byte_fonts.h"
#include "gfx/text/font_pages.h"
#include "gfx/text/text_layers.h"
#include "gfx/textures.h"

#include <algorithm>
#include <cstdio>

namespace qv {

CharacterCaches g_characterCaches;

namespace {

constexpr int32_t kMaxMeasuredWidth = 240;
constexpr uint8_t kMaxCellWidth = 62;
constexpr int32_t kCacheTextureSize = 512;
constexpr int32_t kCellSize = 64;
constexpr int32_t kCellsPerRow = kCacheTextureSize / kCellSize;

void CacheTextureName(char (&name)[24], int32_t cache) {
    std::snprintf(name, sizeof name, "CACHE%dAONLY", cache);
}

// A cache's texture, white with no alpha until cells are drawn into it.
bool CreateCacheTexture(CharacterCache& record, int32_t cache) {
    char name[24];
    CacheTextureName(name, cache);
    TextureObject* texture = nullptr;
    if (CreateNamedTexture(name, kCacheTextureSize, kCacheTextureSize, FMT_A8R8G8B8, &texture, false, 0, 1,
                           NextTextureId()) != 0 ||
        !texture) {
        AddSystemLineLatin(msg::CantCreate, name, kColourError);
        return false;
    }
    record.texture = texture;
    record.material = CreateMaterial(texture, 0, 0, 1, 0, nullptr);
    return true;
}

// The cell image of a slot: rows 1..62 and columns 0..61 of the drawn
// character, white with its coverage as alpha up to its width, clear beyond.
void UploadCacheCell(const CharacterCache& record, int32_t slot, const platform::GlyphCell& drawn, int32_t width) {
    Device* device = ActiveDevice();
    if (!device || !record.texture || !record.texture->texture) return;
    // The colour is white even where alpha is 0, so texture filtering at a glyph's edge blends
    // alpha only and brings in no darker colour.
    constexpr uint32_t kClearWhite = 0x00FFFFFFu; // A8R8G8B8
    std::array<uint32_t, kCellSize * kCellSize> cell;
    const int32_t columns = std::clamp<int32_t>(width, 0, kMaxCellWidth);
    for (int32_t y = 0; y < kCellSize; ++y) {
        uint32_t* row = cell.data() + y * kCellSize;
        const uint8_t* coverage = drawn.data() + (y + 1) * platform::kGlyphCellSize;
        int32_t x = 0;
        if (y < kMaxCellWidth)
            for (; x < columns; ++x) row[x] = kClearWhite | static_cast<uint32_t>(coverage[x]) << 24;
        for (; x < kCellSize; ++x) row[x] = kClearWhite;
    }
    // Slots run row by row: slot 10 lies at column 2, row 1, so left is 128 and top is 64.
    const int32_t left = slot % kCellsPerRow * kCellSize;
    const int32_t top = slot / kCellsPerRow * kCellSize;
    device->UpdateTextureRect(record.texture->texture, 0, Rect{left, top, left + kCellSize, top + kCellSize},
                              reinterpret_cast<const uint8_t*>(cell.data()), kCellSize * 4);
}

} // namespace

int32_t GetDoubleByteGlyph(Font& font, const CodePageRecord& page, const CodePageEntry& lead, uint8_t trail,
                           DoubleByteGlyph& out) {
    // fontMissing is tested before anything is measured. Without its font a character measures 0
    // and would be marked as undrawable, and that mark lasts until DiscardCharacterCaches clears
    // the widths.
    if (trail < kExtraPageFirstTrail || page.fontMissing || page.doubleBytePage < 0 ||
        !(lead.flags & CODEPAGE_LEAD_EXTRA_PAGE) || lead.glyph >= font.extraPages.size()) {
        return kGlyphFallback;
    }
    ExtraCharEntry& entry = font.extraPages[lead.glyph].entries[trail - kExtraPageFirstTrail];
    if (entry.unicode == 0 || entry.pixelWidth == kCannotDrawWidth) return kGlyphDoubleByteFallback;
    // A width of 0 means not yet measured, so the font is asked once per character. A measured 50
    // is kept as 50, 100 is cut to 62, and 0 or 241 becomes kCannotDrawWidth.
    if (entry.pixelWidth == 0) {
        const int32_t width = MeasureDoubleByteCharacter(page.doubleBytePage, entry.unicode);
        entry.pixelWidth = width < 1 || width > kMaxMeasuredWidth
                               ? kCannotDrawWidth
                               : static_cast<uint8_t>(std::min<int32_t>(width, kMaxCellWidth));
        if (entry.pixelWidth == kCannotDrawWidth) return kGlyphDoubleByteFallback;
    }
    out.pixelWidth = entry.pixelWidth;
    // A character 40 pixels wide on a page with ink height 35 advances 40 x 7 / 35 = 8 units.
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
    // usedCount equals the number of slots whose age is kSlotAgeThisFrame, so a count below 64
    // guarantees that TakeCacheSlot finds a slot. Code that sets or clears that age must keep the
    // count in step.
    if (best >= 0 && caches.caches[best].usedCount < kCacheSlots) return best;
    const auto cache = static_cast<int32_t>(caches.caches.size());
    if (cache >= kMaxCharacterCaches) {
        ShowErrorMessage(msg::AllCharacterCachesFull);
        return -1;
    }
    CharacterCache record;
    if (!CreateCacheTexture(record, cache)) return -1;
    caches.caches.push_back(record);
    return cache;
}

int32_t CountCharacterCaches() {
    return static_cast<int32_t>(g_characterCaches.caches.size());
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
        // The lowest age wins and the first slot wins a tie, so never-used slots (age 0) go before
        // any character is evicted. Slots of this frame are passed over because glyphs already
        // queued may point at them.
        if (age < kSlotAgeThisFrame && (oldest < 0 || age < record.slots[oldest].age)) oldest = i;
    }
    if (oldest < 0) {
        ShowErrorMessage(msg::NoOldCacheSlot);
        return -1;
    }
    // Slot 5 of cache 2 has the id 2 x 64 + 5 = 133; MarkCacheSlotUsed splits it again by division
    // and remainder.
    const auto slotId = static_cast<uint16_t>(cache * kCacheSlots + oldest);
    CacheSlot& slot = record.slots[oldest];
    // An age of 0 means that nobody owned the slot. Its zero page and trail index would otherwise
    // be taken for a real character, whose entry would then be looked up here.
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
    // Counted only on the first use in a frame, however often the character is drawn.
    if (cell.age != kSlotAgeThisFrame) ++record.usedCount;
    cell.age = kSlotAgeThisFrame;
}

void AgeCharacterCache(CharacterCache& cache) {
    for (CacheSlot& slot : cache.slots) {
        // Ageing stops at 1 because 0 means never used: a slot that fell to 0 would be handed on
        // without its old character being told. AddUnknown calls this as it serves characters, so
        // ages count those rounds, not frames.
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
    // The records hold plain pointers, and clearing them destroys no texture.
    // ReleaseCharacterCacheTextures finds the textures through these records, so it has to run
    // first.
    caches.caches.clear();
    for (ExtraCharPage& page : font.extraPages) {
        for (ExtraCharEntry& entry : page.entries) {
            // Slot ids would point into caches that are gone, and widths belong to the font they
            // were measured with; 0 makes GetDoubleByteGlyph measure again.
            entry.slot = kNoCacheSlot;
            entry.pixelWidth = 0;
        }
    }
}

void AddUnknown() {
    TextLayer& layer = CurrentTextLayer();
    Font* font = GameFont();
    if (layer.pending == 0 || !font) return;
    CharacterCaches& caches = g_characterCaches;
    int32_t cache = GetCharacterCache(caches);
    if (cache < 0) return;
    for (size_t i = 0; i < layer.glyphs.size(); ++i) {
        QueuedGlyph& glyph = layer.glyphs[i];
        if (glyph.page != kOnDemandPage || glyph.glyph != kNoCacheSlot) continue;
        const int32_t slot = TakeCacheSlot(caches, *font, cache, glyph.extraPage, glyph.trailIndex);
        if (slot < 0) return;
        const ExtraCharPage& extra = font->extraPages[glyph.extraPage];
        const CodePageRecord* page = FontCodePage(*font, extra.codePage);
        // Starts zeroed, so a character without a code page record uploads as a clear cell. It
        // still takes its slot, which lets the pending count run down.
        platform::GlyphCell drawn{};
        if (!page || !DrawDoubleByteCharacter(page->doubleBytePage, extra.entries[glyph.trailIndex].unicode, drawn))
            ShowErrorMessage(msg::CouldNotDrawCharacter);
        UploadCacheCell(caches.caches[cache], slot % kCacheSlots, drawn, glyph.pixelWidth);

        // This glyph and every later one of the same character take the slot.
        for (size_t j = i; j < layer.glyphs.size(); ++j) {
            QueuedGlyph& same = layer.glyphs[j];
            if (same.glyph != kNoCacheSlot || same.extraPage != glyph.extraPage ||
                same.trailIndex != glyph.trailIndex || same.page != kOnDemandPage)
                continue;
            same.glyph = static_cast<uint16_t>(slot);
            // A render-only glyph gets the slot but keeps the on-demand page; having a slot is
            // what stops it from being served again.
            if (same.clip != kClipRenderOnly) same.page = static_cast<uint8_t>(cache + kFontPageCount);
            --layer.pending;
        }
        CharacterCache& record = caches.caches[cache];
        if (layer.pending <= 0) {
            AgeCharacterCache(record);
            return;
        }
        if (record.usedCount >= kCacheSlots) {
            AgeCharacterCache(record);
            // This may grow the vector and leave `record` dangling; the next pass takes it afresh
            // by index.
            cache = GetCharacterCache(caches);
            if (cache < 0) return;
        }
    }
}

void ReleaseCharacterCacheTextures() {
    for (CharacterCache& cache : g_characterCaches.caches) {
        if (!cache.texture) continue;
        // A texture may have several materials, so they are deleted until none is found, before
        // the texture they refer to is destroyed.
        while (DeleteMaterialOfTexture(cache.texture)) {
        }
        TextureObject::Destroy(cache.texture);
        cache.texture = nullptr;
        cache.material = nullptr;
    }
}

void DiscardCharacterCaches() {
    if (Font* font = GameFont()) {
        DiscardCharacterCaches(g_characterCaches, *font);
    } else {
        g_characterCaches.caches.clear();
    }
    // Queued glyphs carry slot ids and cache page numbers, which mean nothing once the caches are
    // cleared.
    EmptyTextLayers();
}

} // namespace qv
