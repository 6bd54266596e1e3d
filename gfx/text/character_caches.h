// Double-byte characters (Japanese, Chinese, Korean) and the character caches
// they are drawn from.
//
// Such characters are far too many to keep in the font: each is drawn at run
// time with its page's font (gfx/text/double_byte_fonts.h) into a 62 x 62 cell
// of a character cache (a 512 x 512 texture "CACHE<n>AONLY" of 8 x 8 cells of
// 64 pixels, at most 64 caches), measured once and kept while its cell lives.
// Cells are recycled by age: 255 used in this frame, 254 in the previous one,
// lower values older, 0 never used. Until a code page has its run-time font
// (CodePageRecord::fontMissing clear), its characters draw as the fallback
// glyph. Main thread only.
#pragma once

#include "gfx/text/font.h"

#include <array>
#include <cstdint>
#include <vector>

namespace qv {

// A double-byte character resolved for drawing or measuring.
struct DoubleByteGlyph {
    int32_t pixelWidth = 0;  // in cache pixels, 1..62
    float advance = 0;       // font units: pixel width x 7 / ink height
    uint16_t slot = kNoCacheSlot;
    uint16_t extraPage = 0;
    uint8_t trailIndex = 0;  // trail byte - 64
};

struct Material;
struct TextureObject;

// Resolves a lead byte's entry and the trail byte after it: -1 for a character
// drawn from a cache (`out` filled), else the glyph to draw instead (95 for
// what is not a character of the page, 175 for a character that cannot be
// drawn). A character is measured the first time it is met: one no face has,
// or wider than 240 pixels, cannot be drawn; a wider one than a cell is cut
// to the cell's 62 pixels.
int32_t GetDoubleByteGlyph(Font& font, const CodePageRecord& page, const CodePageEntry& lead, uint8_t trail,
                           DoubleByteGlyph& out);

constexpr int32_t kMaxCharacterCaches = 64;
constexpr int32_t kCacheSlots = 64;
constexpr uint8_t kSlotAgeThisFrame = 255;
constexpr uint8_t kSlotAgeLastFrame = 254;

struct CacheSlot {
    uint16_t extraPage = 0;
    uint8_t trailIndex = 0;
    uint8_t age = 0;
};

struct CharacterCache {
    uint16_t usedCount = 0; // slots used this frame or filled since
    TextureObject* texture = nullptr;
    Material* material = nullptr;
    std::array<CacheSlot, kCacheSlots> slots{};
};

struct CharacterCaches {
    std::vector<CharacterCache> caches;
};

extern CharacterCaches g_characterCaches;

// The cache with the fewest used slots while it has a free one; else a new
// cache with its texture, or -1: with "All character caches are full" when
// there are 64, with "Can't create :" when its texture cannot be made.
int32_t GetCharacterCache(CharacterCaches& caches);
int32_t CountCharacterCaches();
// Gives the character (extra page, trail index) the oldest slot of the cache
// that was not used this frame, taking it from the character that had it.
// Returns the slot id (cache x 64 + slot), or -1 when every slot is in use.
int32_t TakeCacheSlot(CharacterCaches& caches, Font& font, int32_t cache, uint16_t extraPage, uint8_t trailIndex);
// A cached character is drawn this frame.
void MarkCacheSlotUsed(CharacterCaches& caches, uint16_t slot);
// Every slot older than the previous frame's, and not new, ages by one.
void AgeCharacterCache(CharacterCache& cache);
// End of frame: used counts to 0, this frame's slots become last frame's.
void EndCharacterCacheFrame(CharacterCaches& caches);
// Forgets every cache and every measurement.
void DiscardCharacterCaches(CharacterCaches& caches, Font& font);

// Draws the characters the current text layer holds that are in no cache yet
// (its pending count) into cache cells, taking the oldest slots, and points
// their glyphs at them. The cache is aged once it has served them all or
// filled up; then another is taken.
void AddUnknown();
// A display or font change: the caches' textures go, then every cache and
// measurement, and every text layer is emptied.
void ReleaseCharacterCacheTextures();
void DiscardCharacterCaches();

} // namespace qv
