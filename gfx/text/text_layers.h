// Text on the screen: characters queued into text layers as quads, drawn in
// batches at fixed points of the frame with the font page textures.
//
// Screen units run from -1 to 1, x to the right, y down. Drawing a text never
// touches the device: `DrawTextRun` queues one `QueuedGlyph` per character in
// the current layer; `DrawQueuedText` draws a layer's glyphs page by page
// through the 2D batch and empties it. Layer 0 holds 4096 glyphs (ordinary
// text), layers 1 and 2 hold 96 each, the others none; a full layer drops
// further glyphs silently. Main thread only.
//
// Pages 0..3 are the font pages, 4 + k character cache k. A double-byte
// character in no cache yet is queued on page 255 and counted as pending;
// the interface's frame end draws the pending characters into the caches
// (`AddUnknown`) before it draws the layer. Dashboards draw only the font
// pages, so their layers show no double-byte characters.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace qv {

struct Material;

inline constexpr uint8_t kOnDemandPage = 255;
inline constexpr int8_t kClipSlanted = 127;
inline constexpr int8_t kClipRenderOnly = 126; // queued only to get its character into a cache

struct QueuedGlyph {
    uint8_t page = 0;   // 0-3 a font page, 4 + k character cache k, kOnDemandPage not cached yet
    int8_t clip = 0;    // 0 whole; 1..100 cut off the top; -1..-100 keep only the top; 127 slanted
    uint16_t glyph = 0; // font glyph index; a double-byte character's cache slot (kNoCacheSlot none yet)
    // Double-byte characters: which one (extra page, trail byte - 64) and its width in cache pixels.
    uint16_t extraPage = 0;
    uint8_t trailIndex = 0;
    uint8_t pixelWidth = 0;
    float x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    uint32_t topColour = 0;
    uint32_t bottomColour = 0;
};

struct TextLayerQuad {
    uint32_t colour = 0;
    std::array<float, 8> corners{}; // x, y pairs in strip order
};

struct TextLayer {
    std::vector<QueuedGlyph> glyphs;
    size_t capacity = 0;
    int32_t pending = 0;
    std::vector<TextLayerQuad> quads; // at most 256
};

inline constexpr int32_t kTextLayerCount = 10;
inline constexpr int32_t kMaxTextLayerQuads = 256;

// Added to the x of the glyphs of clip 127, at their top edge only: the
// control texts of titles lean (italic).
extern float g_textXOffset;

// Makes layer n current; a layer outside 0..9 is refused (false).
bool SelectTextLayer(int32_t n);
TextLayer& CurrentTextLayer();
// Empties every layer (font, language or display changed).
void EmptyTextLayers();

// Queues a text; returns the x after its last character. `cursor`: the byte
// index the blinking cursor is drawn at, -1 none, -2 a shadow pass (colour
// codes ignored), -3 the exact box (no inset, no accents).
float DrawTextRun(const char* text, float x, float y, float characterWidth, float height, int32_t clip,
                  uint32_t topColour, uint32_t bottomColour, int32_t cursor, int32_t codePage);
float DrawTextAt(const char* text, float x, float y, float characterWidth, float height, uint32_t colour,
                 int32_t cursor, int32_t codePage);
// With the shadowed-text option: a black copy one pixel right and down first.
float DrawTextWithShadow(const char* text, float x, float y, float characterWidth, float height,
                         uint32_t colour, int32_t codePage);
float DrawTextRightAligned(const char* text, float rightX, float y, float characterWidth, float height,
                           uint32_t colour, int32_t codePage);
// The race display's big message centred at y -0.61 (characters 0.06 x
// 0.12), and its small line at y -0.43 (0.03 x 0.06), in the translation's
// code page with the shadow option.
float DrawCentredMessage(const char* text, uint32_t colour);
// The same in code page 0 (names, numbers and other texts of no translation).
float DrawCentredMessageDefaultPage(const char* text, uint32_t colour);
float DrawSmallCentredMessage(const char* text, uint32_t colour);
// The cursor bar at x; returns x.
float DrawTextCursor(float x, float y, float characterWidth, float height);
// Queues font glyph `glyph` (0..543) in a box from (x, top), `characterWidth`
// per 7 font units, `height` high; returns the x after it.
float DrawFontGlyph(int32_t glyph, float x, float top, float characterWidth, float height, uint32_t colour);

void QueueTextLayerQuad(const std::array<float, 8>& corners, uint32_t colour);

void MarkQueuedText();
// Draws the current layer's glyphs on pages 0..pageCount-1: mode 1 those
// before the mark (kept), 2 those from the mark, else all; then its quads.
void DrawQueuedText(int32_t pageCount, int32_t mode);
// The interface's frame end: the pending characters into the caches, then the
// glyphs before the mark, then those after it; then the frame's cache slots
// become the previous frame's.
void DrawQueuedTextBeforeMark();
void DrawQueuedTextAfterMark();

// 2D shapes in screen units with the font's solid patch.
// The material and texture coordinates of the solid patch (glyph 411):
// inside its rectangle, all ink. Null without a font or its page.
Material* SolidPatch(float& u, float& v);
// The material of font page 0..3; null before the pages exist.
Material* FontPageMaterial(int32_t page);
void DrawDisc2D(int32_t segments, float cx, float cy, float radius, uint32_t colour, bool aspect);
void DrawSquare2D(float cx, float cy, float halfSize, uint32_t colour, bool aspect);
// An ellipse of radii rx across and ry high, and a rectangle, in screen units.
void DrawEllipse2D(int32_t segments, float cx, float cy, float rx, float ry, uint32_t colour);
void DrawRect2D(float x0, float y0, float x1, float y1, uint32_t colour);
// Font glyphs as rotated sprites.
void BeginGlyphSprites(int32_t glyph, bool blend);
void DrawGlyphSprite(int32_t glyph, float cx, float cy, float size, uint32_t colour, float angle,
                     bool aspect);
void EndGlyphSprites(bool blend);

// The font pages' textures and materials (after the device exists); pages
// still in place are kept. False when a page could not be made.
bool BuildFontTextures();
void FreeFontTextures();
// The screen's width over its height and its pixel size. The shapes' aspect
// flag scales their heights by it: screen units span the width and the
// height alike, so a flagged disc or square is round or square in pixels.
void SetScreenShape(float aspect, float pixelWidth, float pixelHeight);

} // namespace qv
