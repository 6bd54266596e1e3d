/*
 * Queues text as glyph quads in layers and draws them later through the 2D batch, one texture page
 * at a time. DrawTextRun walks a string and puts font glyphs and double-byte characters into the
 * current layer; DrawQueuedText turns a range of that layer into vertices. For a split draw the
 * order is MarkQueuedText, DrawQueuedTextBeforeMark, then DrawQueuedTextAfterMark, which empties
 * the layer's glyphs. BuildFontTextures has to have made the page materials first, and the shapes
 * depend on them too, since they are filled from the font's solid block glyph.
 */
#include "gfx/text/text_layers.h"

#include "core/game_clock.h"
#include "core/text_codes.h"
#include "gfx/material.h"
#include "gfx/primitive_batch.h"
#include "gfx/render_engine.h"
#include "gfx/render_state_cache.h"
#include "gfx/text/character_caches.h"
#include "gfx/text/code_pages.h"
#include "gfx/text/font_pages.h"
#include "gfx/text/text_composition.h"
#include "gfx/text/text_walk.h"
#include "gfx/textures.h"

#include <algorithm>
#include <bitset>
#include <cmath>
#include <cstdio>

namespace qv {

// Sideways shift of the top edge of slanted glyphs. It is read when the layer is drawn, so the
// value at that moment applies to all of them, whatever it was when they were queued.
float g_textXOffset = 0;

namespace {

// Layers with capacity 0 drop their glyphs but still take quads, which have a limit of their own.
constexpr std::array<size_t, kTextLayerCount> kLayerCapacity = {4096, 96, 96, 0, 0, 0, 0, 0, 0, 0};
// Two triangles a glyph make this 2560 glyphs, so a full layer 0 on a single page needs two
// batches.
constexpr int32_t kBatchFlushTriangles = 5120;
constexpr uint32_t kCursorColour = 0xFFFFFFFFu;

struct TextState {
    std::array<TextLayer, kTextLayerCount> layers;
    int32_t current = 0;
    // Glyph index in the layer that was current when it was set. The layers share this one mark,
    // so the same layer should stay selected until both halves are drawn.
    size_t mark = 0;
    std::array<Material*, kFontPageCount> pageMaterials{};
    std::array<TextureObject*, kFontPageCount> pageTextures{};
    float aspect = 800.0f / 600.0f; // width over height
    float pixelWidth = 2.0f / 800.0f;
    float pixelHeight = 2.0f / 600.0f;
    bool layersReady = false;
};
TextState g_text;

// Reached through each access to the layers, so no separate start call is needed. The storage is
// reserved once, and the capacity checks keep the glyph lists from growing past it.
void EnsureLayers() {
    if (g_text.layersReady) return;
    for (int32_t i = 0; i < kTextLayerCount; ++i) {
        g_text.layers[i].capacity = kLayerCapacity[i];
        g_text.layers[i].glyphs.reserve(kLayerCapacity[i]);
        g_text.layers[i].quads.reserve(kMaxTextLayerQuads);
    }
    g_text.layersReady = true;
}

// `w` already includes the aspect factor. `clip` is only stored here; DrawLayerGlyphs applies it.
void QueueGlyph(const FontGlyph& glyph, int32_t index, float x, float top, float w, float glyphHeight,
                int32_t clip, uint32_t topColour, uint32_t bottomColour) {
    TextLayer& layer = CurrentTextLayer();
    if (layer.glyphs.size() >= layer.capacity) return;
    QueuedGlyph q;
    q.page = glyph.page;
    q.clip = static_cast<int8_t>(clip);
    q.glyph = static_cast<uint16_t>(index);
    q.x0 = x;
    q.y0 = top;
    // Unlike the quads of the 3D text, this one stretches over the glyph spacing as well.
    q.x1 = x + (glyph.advance / kFontCapitalWidth + kGlyphSpacing) * w;
    q.y1 = top + glyphHeight;
    q.topColour = topColour;
    q.bottomColour = bottomColour;
    layer.glyphs.push_back(q);
}

// Where a queued glyph lies in its page's texture.
struct GlyphUv {
    float left, right, top, bottom;
};

// The meaning of `q.glyph` depends on the page: a font glyph index on the font pages, a cache slot
// on the later ones.
GlyphUv UvOfGlyph(const Font& font, const QueuedGlyph& q) {
    if (q.page < kFontPageCount) {
        const FontGlyph& g = font.glyphs[q.glyph];
        return {g.leftU, g.rightU, g.topV, g.bottomV};
    }
    // A cache cell: 64 pixels of the 512, of which the character's 62 rows and its width.
    const int32_t cell = q.glyph % kCacheSlots;
    // Eight cells a row: cell 10 is column 2 of row 1, so left is 0.25 and top 0.125.
    const float left = static_cast<float>(cell % 8) * 0.125f;
    const float top = static_cast<float>(cell / 8) * 0.125f;
    return {left, left + static_cast<float>(q.pixelWidth) * (1.0f / 512), top, top + 0.12109375f};
}

Material* PageMaterial(int32_t page) {
    if (page < kFontPageCount) return g_text.pageMaterials[page];
    // Pages after the font's belong to the character caches: with four font pages, page 5 is cache
    // 1.
    const int32_t cache = page - kFontPageCount;
    return cache < CountCharacterCaches() ? g_characterCaches.caches[cache].material : nullptr;
}

void DrawLayerGlyphs(TextLayer& layer, const Font& font, int32_t pageCount, size_t first, size_t last) {
    // Only the pages in use are walked: up to 68 of them with every cache.
    std::bitset<256> used;
    for (size_t i = first; i < last; ++i) used.set(layer.glyphs[i].page);
    // kOnDemandPage stays outside the walk, so a character that still has no cache cell is not
    // drawn.
    for (int32_t page = 0; page < pageCount && page < kOnDemandPage; ++page) {
        if (!used.test(page)) continue;
        bool begun = false;
        for (size_t i = first; i < last; ++i) {
            // Taken by reference, and clipping below writes the cut edges back. A range must
            // therefore be drawn only once; a second pass would cut its glyphs again.
            QueuedGlyph& q = layer.glyphs[i];
            if (q.page != page) continue;
            // A full batch is flushed and begun again with the same page before the next glyph
            // adds its vertices.
            if (!begun || GetBatch2DTriangleCount() >= kBatchFlushTriangles) {
                if (begun) FlushBatch2D();
                Material* material = PageMaterial(page);
                if (!material) return; // a missing page ends the drawing
                BeginBatch2D(material);
                begun = true;
            }
            GlyphUv uv = UvOfGlyph(font, q);
            float topX0 = q.x0, topX1 = q.x1;
            if (q.clip == kClipSlanted) {
                // Titles lean: only the top edge moves.
                topX0 += g_textXOffset;
                topX1 += g_textXOffset;
            } else if (q.clip > 0 && q.clip <= 100) {
                // Clip 25 hides the top quarter: a glyph from 0 to 0.4 starts at 0.1. The texture
                // edge moves by the same share, so the rest is cut rather than squashed.
                const float f = q.clip / 100.0f;
                q.y0 += (q.y1 - q.y0) * f;
                uv.top += (uv.bottom - uv.top) * f;
            } else if (q.clip < 0 && q.clip >= -100) {
                // Clip -25 shows only the top quarter, the part that 25 hides.
                const float f = -q.clip / 100.0f;
                q.y1 = q.y0 + (q.y1 - q.y0) * f;
                uv.bottom = uv.top + (uv.bottom - uv.top) * f;
            }
            const int32_t a = PushVertex2D(topX0, q.y0, uv.left, uv.top, q.topColour);
            const int32_t b = PushVertex2D(q.x0, q.y1, uv.left, uv.bottom, q.bottomColour);
            const int32_t c = PushVertex2D(topX1, q.y0, uv.right, uv.top, q.topColour);
            const int32_t d = PushVertex2D(q.x1, q.y1, uv.right, uv.bottom, q.bottomColour);
            // Pushed in columns, so the order a, c, d, b is what runs round the outline.
            PushQuad2D(a, c, d, b);
        }
        if (begun) FlushBatch2D();
    }
}

void DrawLayerQuads(TextLayer& layer) {
    if (layer.quads.empty()) return;
    float u = 0, v = 0;
    Material* material = SolidPatch(u, v);
    // Without a material the quads stay queued for a later draw.
    if (!material) return;
    BeginBatch2D(material);
    for (const TextLayerQuad& quad : layer.quads) {
        int32_t c[4];
        for (int32_t i = 0; i < 4; ++i)
            c[i] = PushVertex2D(quad.corners[2 * i], quad.corners[2 * i + 1], u, v, quad.colour);
        // Corners are stored top left, top right, bottom left, bottom right; swapping the last two
        // goes round the edge.
        PushQuad2D(c[0], c[1], c[3], c[2]);
    }
    FlushBatch2D();
    layer.quads.clear();
}

// Fills the texture's levels from one image, halving the alpha plane between levels until both
// sides are 1 or the levels run out.
void BuildMipLevels(Device& d, TextureHandle texture, const RasterImage& image) {
    const uint32_t levels = d.GetLevelCount(texture);
    std::vector<uint8_t> alpha(static_cast<size_t>(image.width) * image.height);
    // Any non-zero pixel counts as full ink; the soft edges appear only in the smaller levels.
    for (size_t i = 0; i < alpha.size(); ++i) alpha[i] = image.pixels[i] != 0 ? 255 : 0;
    uint32_t w = static_cast<uint32_t>(image.width), h = static_cast<uint32_t>(image.height);
    for (uint32_t level = 0; level < levels; ++level) {
        LockedRect locked;
        if (d.LockRect(texture, level, locked, nullptr, 0) != DeviceResult::OK) return;
        for (uint32_t y = 0; y < h; ++y) {
            uint8_t* row = locked.bits + static_cast<size_t>(y) * locked.pitch;
            for (uint32_t x = 0; x < w; ++x) {
                // Colour is white throughout and only alpha holds the shape, so averaging cannot
                // darken the edges of the letters.
                row[4 * x] = row[4 * x + 1] = row[4 * x + 2] = 255;
                row[4 * x + 3] = alpha[static_cast<size_t>(y) * w + x];
            }
        }
        d.UnlockRect(texture, level);
        if (w == 1 && h == 1) break;
        const uint32_t nw = std::max(1u, w / 2), nh = std::max(1u, h / 2);
        std::vector<uint8_t> next(static_cast<size_t>(nw) * nh);
        for (uint32_t y = 0; y < nh; ++y)
            for (uint32_t x = 0; x < nw; ++x) {
                // The clamp matters once one side has shrunk to 1: going from 4 x 1 to 2 x 1, both
                // source rows are row 0.
                const uint32_t x0 = std::min(2 * x, w - 1), x1 = std::min(2 * x + 1, w - 1);
                const uint32_t y0 = std::min(2 * y, h - 1), y1 = std::min(2 * y + 1, h - 1);
                const uint32_t sum =
                    alpha[y0 * w + x0] + alpha[y0 * w + x1] + alpha[y1 * w + x0] + alpha[y1 * w + x1];
                // Adding 2 rounds to nearest: two full and two empty pixels sum to 510 and give
                // 128.
                next[static_cast<size_t>(y) * nw + x] = static_cast<uint8_t>((sum + 2) / 4);
            }
        alpha.swap(next);
        w = nw;
        h = nh;
    }
}

} // namespace

bool SelectTextLayer(int32_t n) {
    // A number out of range leaves the current layer selected.
    if (n < 0 || n >= kTextLayerCount) return false;
    EnsureLayers();
    g_text.current = n;
    return true;
}

TextLayer& CurrentTextLayer() {
    EnsureLayers();
    return g_text.layers[g_text.current];
}

// Empties the layers without drawing them; the selected layer stays selected.
void EmptyTextLayers() {
    EnsureLayers();
    for (TextLayer& layer : g_text.layers) {
        layer.glyphs.clear();
        layer.quads.clear();
        layer.pending = 0;
    }
    g_text.mark = 0;
}

float DrawTextCursor(float x, float y, float characterWidth, float height) {
    Font* font = GameFont();
    if (!font) return x;
    // A composition takes the place of the bar and returns the x after itself, which pushes the
    // following text along. The bar returns x unchanged and takes no room.
    if (CompositionKeepsCursor()) return DrawComposition(x, y, characterWidth, height);
    QueueGlyph(font->glyphs[kGlyphCursor], kGlyphCursor, x, y, characterWidth * g_textAspectFactor, height, 0,
               kCursorColour, kCursorColour);
    return x;
}

float DrawFontGlyph(int32_t glyph, float x, float top, float characterWidth, float height, uint32_t colour) {
    Font* font = GameFont();
    if (!font || glyph < 0 || glyph >= kFontGlyphCount) return x;
    const float w = characterWidth * g_textAspectFactor;
    const FontGlyph& g = font->glyphs[static_cast<size_t>(glyph)];
    if (glyph != kGlyphBlank) QueueGlyph(g, glyph, x, top, w, height, 0, colour, colour);
    // The advance is returned for a blank and for a glyph that a full layer dropped, so the layout
    // does not depend on what was queued.
    return x + (g.advance / kFontCapitalWidth + kGlyphSpacing) * w;
}

namespace {

// A double-byte character from its cache cell, or queued to be drawn into one
// (page 255, pending); the x after it. A full layer drops it and x stays.
float QueueDoubleByteGlyph(const Font& font, const TextGlyph& g, float x, float top, float w, float glyphHeight,
                           int32_t clip) {
    TextLayer& layer = CurrentTextLayer();
    const CodePageRecord* page = FontCodePage(font, g.codePage);
    if (layer.glyphs.size() >= layer.capacity || !page) return x;
    const DoubleByteGlyph& character = g.doubleByte;
    QueuedGlyph q;
    if (character.slot == kNoCacheSlot) {
        q.page = kOnDemandPage;
        // Tells DrawQueuedTextBeforeMark that the layer holds characters without a cache cell.
        ++layer.pending;
    } else {
        // PageMaterial and UvOfGlyph undo this: slot kCacheSlots + 3 is on page 5, cell 3.
        q.page = static_cast<uint8_t>(character.slot / kCacheSlots + kFontPageCount);
        MarkCacheSlotUsed(g_characterCaches, character.slot);
    }
    q.clip = static_cast<int8_t>(clip);
    q.glyph = character.slot;
    q.extraPage = character.extraPage;
    q.trailIndex = character.trailIndex;
    q.pixelWidth = static_cast<uint8_t>(character.pixelWidth);
    q.x0 = x;
    q.x1 = x + character.advance / kFontCapitalWidth * w;
    // The code page sets the vertical extent: y0 lies above `top` by its offset and y1 below `top`
    // by its extent, both as shares of the glyph height.
    q.y0 = top - glyphHeight * page->topOffset;
    q.y1 = top + glyphHeight * page->bottomExtent;
    q.topColour = g.topColour;
    q.bottomColour = g.bottomColour;
    layer.glyphs.push_back(q);
    return q.x1;
}

} // namespace

float DrawTextRun(const char* text, float x, float y, float characterWidth, float height, int32_t clip,
                  uint32_t topColour, uint32_t bottomColour, int32_t cursor, int32_t codePage) {
    Font* font = GameFont();
    if (!font || !text) return x;
    const float w = characterWidth * g_textAspectFactor;
    // The cursor shows for the first half of each second. The negative special values are not
    // touched here, and a composition on show holds the cursor steady.
    if (cursor >= 0 && g_gameClock.gameMs % 1000 > 500 && !CompositionKeepsCursor()) cursor = -1;
    // Besides a byte position, `cursor` carries modes: -1 draws none, -2 fixes the colours against
    // codes in the text, and -3 makes y and height the glyph's own box and leaves accents out.
    const bool exact = cursor == -3;
    const float top = exact ? y : y + height * (3.0f / 23.0f);
    const float glyphHeight = exact ? height : height * (20.0f / 23.0f);
    TextWalker walker(*font, text, codePage, topColour, bottomColour,
                      cursor == -2 ? TEXTCOLOUR_FIXED : TEXTCOLOUR_CODES);
    for (TextGlyph g; walker.Next(g);) {
        // Drawn before the character at its position, and x is taken back because a composition
        // moves it.
        if (g.position == cursor) x = DrawTextCursor(x, y, characterWidth, height);
        if (g.glyph < 0) {
            x = QueueDoubleByteGlyph(*font, g, x, top, w, glyphHeight, clip);
            continue;
        }
        const FontGlyph& glyph = font->glyphs[g.glyph];
        if (g.glyph != kGlyphBlank)
            QueueGlyph(glyph, g.glyph, x, top, w, glyphHeight, clip, g.topColour, g.bottomColour);
        // An accent is a second glyph at the same x; only the base letter advances.
        if (g.accent != 0 && !exact)
            QueueGlyph(font->glyphs[g.accent], g.accent, x, g.accentRaised ? y : top, w, glyphHeight, clip,
                       g.topColour, g.bottomColour);
        x += (glyph.advance / kFontCapitalWidth + kGlyphSpacing) * w;
    }
    // A cursor behind the last character matches no glyph in the loop, nor does one in an empty
    // text.
    if (walker.Position() == cursor) x = DrawTextCursor(x, y, characterWidth, height);
    return x;
}

float DrawTextAt(const char* text, float x, float y, float characterWidth, float height, uint32_t colour,
                 int32_t cursor, int32_t codePage) {
    return DrawTextRun(text, x, y, characterWidth, height, 0, colour, colour, cursor, codePage);
}

float DrawTextWithShadow(const char* text, float x, float y, float characterWidth, float height,
                         uint32_t colour, int32_t codePage) {
    // The shadow lies one pixel right and down and is queued first, so within a page the text
    // draws over it. Mode -2 keeps colour codes from tinting it.
    DrawTextRun(text, x + g_text.pixelWidth, y + g_text.pixelHeight, characterWidth, height, 0, 0xFF000000u,
                0xFF000000u, -2, codePage);
    return DrawTextRun(text, x, y, characterWidth, height, 0, colour, colour, -1, codePage);
}

float DrawTextRightAligned(const char* text, float rightX, float y, float characterWidth, float height,
                           uint32_t colour, int32_t codePage) {
    // The width must be measured with the same character width and code page as the drawing, or
    // the right edge shifts.
    return DrawTextAt(text, rightX - MeasureText(text, characterWidth, codePage), y, characterWidth, height,
                      colour, -1, codePage);
}

namespace {

float DrawCentredMessageInPage(const char* text, uint32_t colour, int32_t page) {
    constexpr float kWidth = 0.06f, kHeight = 0.12f, kY = -0.61f;
    // Screen x runs from -1 to 1, so starting at minus half the width centres the line on 0.
    return DrawTextWithShadow(text, -MeasureText(text, kWidth, page) / 2, kY, kWidth, kHeight, colour, page);
}

} // namespace

float DrawCentredMessage(const char* text, uint32_t colour) {
    return DrawCentredMessageInPage(text, colour, TranslationCodePage());
}

float DrawCentredMessageDefaultPage(const char* text, uint32_t colour) {
    // Reads the text in page 0, whatever the translation's page is.
    return DrawCentredMessageInPage(text, colour, 0);
}

float DrawSmallCentredMessage(const char* text, uint32_t colour) {
    constexpr float kWidth = 0.03f, kHeight = 0.06f, kY = -0.43f;
    const int32_t page = TranslationCodePage();
    return DrawTextWithShadow(text, -MeasureText(text, kWidth, page) / 2, kY, kWidth, kHeight, colour, page);
}

void QueueTextLayerQuad(const std::array<float, 8>& corners, uint32_t colour) {
    TextLayer& layer = CurrentTextLayer();
    // A quad beyond the limit is dropped without notice.
    if (layer.quads.size() < kMaxTextLayerQuads) layer.quads.push_back({colour, corners});
}

void MarkQueuedText() {
    g_text.mark = CurrentTextLayer().glyphs.size();
}

// Mode 1 draws the glyphs before the mark and keeps the queue, mode 2 draws those from the mark
// on, and any other mode draws them all; the last two empty the glyph list.
void DrawQueuedText(int32_t pageCount, int32_t mode) {
    TextLayer& layer = CurrentTextLayer();
    Font* font = GameFont();
    if (!font || !ActiveDevice()) return;
    // The mark can lie beyond the end if the layer was emptied or another one selected since it
    // was set.
    const size_t mark = std::min(g_text.mark, layer.glyphs.size());
    const size_t first = mode == 2 ? mark : 0;
    const size_t last = mode == 1 ? mark : layer.glyphs.size();
    DrawLayerGlyphs(layer, *font, pageCount, first, last);
    if (mode != 1) {
        layer.glyphs.clear();
        layer.pending = 0; // characters left uncached go with their glyphs
        g_text.mark = 0;
    }
    // Quads go out in either pass and are then cleared. In a split draw those queued by the first
    // pass cover the text before the mark and lie under the text after it.
    DrawLayerQuads(layer);
}

void DrawQueuedTextBeforeMark() {
    TextLayer& layer = CurrentTextLayer();
    // Has to come before the drawing, which skips pending characters. The cache count is read
    // afterwards, so a change made by this call is taken into account.
    if (layer.pending != 0) {
        AddUnknown();
        layer.pending = 0;
    }
    DrawQueuedText(CountCharacterCaches() + kFontPageCount, 1);
}

void DrawQueuedTextAfterMark() {
    DrawQueuedText(CountCharacterCaches() + kFontPageCount, 2);
    // Ends the caches' frame only after the second half, since that still draws from their cells.
    EndCharacterCacheFrame(g_characterCaches);
}

void DrawDisc2D(int32_t segments, float cx, float cy, float radius, uint32_t colour, bool aspect) {
    // Units are -1..1 on both axes, so a round disc needs a larger y radius: at 800 x 600 a radius
    // of 0.3 becomes 0.4 high, 120 pixels each way.
    DrawEllipse2D(segments, cx, cy, radius, aspect ? radius * g_text.aspect : radius, colour);
}

void DrawEllipse2D(int32_t segments, float cx, float cy, float rx, float ry, uint32_t colour) {
    float u = 0, v = 0;
    Material* material = SolidPatch(u, v);
    if (!material || segments < 3) return;
    BeginBatch2D(material);
    const int32_t centre = PushVertex2D(cx, cy, u, v, colour);
    int32_t previous = PushVertex2D(cx + rx, cy, u, v, colour);
    const int32_t first = previous;
    // A fan round the centre. The last step reuses the first rim vertex, so the outline closes
    // without a gap; 4 segments take 5 vertices and 4 triangles.
    for (int32_t i = 1; i <= segments; ++i) {
        const float a = 6.2831853f * static_cast<float>(i) / static_cast<float>(segments);
        const int32_t next =
            i == segments ? first : PushVertex2D(cx + rx * std::cos(a), cy - ry * std::sin(a), u, v, colour);
        // The rim runs anticlockwise on the screen, so `next` goes before `previous` to give the
        // clockwise turn of DrawRect2D.
        PushTriangle2D(centre, next, previous);
        previous = next;
    }
    FlushBatch2D();
}

void DrawSquare2D(float cx, float cy, float halfSize, uint32_t colour, bool aspect) {
    const float hy = aspect ? halfSize * g_text.aspect : halfSize;
    DrawRect2D(cx - halfSize, cy - hy, cx + halfSize, cy + hy, colour);
}

void DrawRect2D(float x0, float y0, float x1, float y1, uint32_t colour) {
    float u = 0, v = 0;
    Material* material = SolidPatch(u, v);
    if (!material) return;
    BeginBatch2D(material);
    const int32_t a = PushVertex2D(x0, y0, u, v, colour);
    const int32_t b = PushVertex2D(x1, y0, u, v, colour);
    const int32_t c = PushVertex2D(x1, y1, u, v, colour);
    const int32_t d = PushVertex2D(x0, y1, u, v, colour);
    PushQuad2D(a, b, c, d);
    FlushBatch2D();
}

// Opens a batch on this glyph's page and leaves it open. Sprites drawn until EndGlyphSprites must
// have their glyph on the same page, and the end call needs the same `blend`.
void BeginGlyphSprites(int32_t glyph, bool blend) {
    Font* font = GameFont();
    if (!font || glyph < 0 || glyph >= kFontGlyphCount) return;
    if (blend) SetRenderStateCached(RS_ALPHABLENDENABLE, 1);
    if (Material* m = g_text.pageMaterials[font->glyphs[glyph].page]) BeginBatch2D(m);
}

void DrawGlyphSprite(int32_t glyph, float cx, float cy, float size, uint32_t colour, float angle,
                     bool aspect) {
    Font* font = GameFont();
    // Without an open batch, as when the page had no material, the sprite is skipped.
    if (!font || glyph < 0 || glyph >= kFontGlyphCount || !g_batch2D.Begun()) return;
    const FontGlyph& g = font->glyphs[glyph];
    const float sy = aspect ? size * g_text.aspect : size;
    // `size` is the distance from centre to corner. Turning back by 45 degrees makes the square
    // upright at angle 0, with corners 0.0707 off on each axis for a size of 0.1.
    const float a = angle - 0.78539816f;
    const float s = std::sin(a), c = std::cos(a);
    const int32_t p0 = PushVertex2D(cx - size * s, cy - sy * c, g.leftU, g.topV, colour);
    const int32_t p1 = PushVertex2D(cx + size * c, cy - sy * s, g.leftU, g.bottomV, colour);
    const int32_t p2 = PushVertex2D(cx + size * s, cy + sy * c, g.rightU, g.bottomV, colour);
    const int32_t p3 = PushVertex2D(cx - size * c, cy + sy * s, g.rightU, g.topV, colour);
    PushQuad2D(p0, p1, p2, p3);
}

void EndGlyphSprites(bool blend) {
    // The flush submits the sprites, so blending must still be on at this point.
    FlushBatch2D();
    if (blend) SetRenderStateCached(RS_ALPHABLENDENABLE, 0);
}

namespace {

void FontPageName(char (&name)[24], size_t page) { std::snprintf(name, sizeof name, "FontPage%zu", page); }

// The pages are managed textures, which survive a device reset: they need
// building again only once the textures or their materials were freed.
bool FontTexturesIntact() {
    if (!g_text.pageTextures[0]) return false;
    for (size_t i = 0; i < kFontPageCount; ++i) {
        TextureObject* t = g_text.pageTextures[i];
        // A font that fills fewer pages leaves the remaining entries null.
        if (!t) continue;
        char name[24];
        FontPageName(name, i);
        // The name lookup comes first because it only compares pointers: if the texture was freed,
        // the test ends before `t` is read. The FindMaterial arguments have to match those of
        // CreateMaterial in BuildFontTextures.
        if (FindTexture(name) != t || !t->texture || FindMaterial(t, 0, 0, 1, 0, nullptr) != g_text.pageMaterials[i])
            return false;
    }
    return true;
}

} // namespace

bool BuildFontTextures() {
    Font* font = GameFont();
    Device* d = ActiveDevice();
    if (!font || !d) return false;
    if (FontTexturesIntact()) return true;
    FreeFontTextures();
    // Also writes each glyph's page and texture rectangle into the font, which the drawing relies
    // on.
    FontPages pages = BuildFontPages(*font);
    for (size_t i = 0; i < pages.images.size() && i < kFontPageCount; ++i) {
        char name[24];
        FontPageName(name, i);
        TextureObject* t = nullptr;
        const RasterImage& image = pages.images[i];
        if (CreateNamedTexture(name, static_cast<uint32_t>(image.width), static_cast<uint32_t>(image.height),
                               FMT_A8R8G8B8, &t, false, 0, 0, NextTextureId()) != 0 ||
            !t)
            return false;
        BuildMipLevels(*d, t->texture, image);
        g_text.pageTextures[i] = t;
        g_text.pageMaterials[i] = CreateMaterial(t, 0, 0, 1, 0, nullptr);
    }
    // Queued glyphs hold copies of page numbers from before this layout, so they are thrown away.
    EmptyTextLayers();
    return true;
}

// Only forgets the pointers; it releases no texture or material itself.
void FreeFontTextures() {
    g_text.pageMaterials = {};
    g_text.pageTextures = {};
}

Material* FontPageMaterial(int32_t page) {
    return page >= 0 && page < kFontPageCount ? g_text.pageMaterials[static_cast<size_t>(page)] : nullptr;
}

Material* SolidPatch(float& u, float& v) {
    const Font* font = GameFont();
    if (!font) return nullptr;
    const FontGlyph& g = font->glyphs[kGlyphSolidBlock];
    // The middle of the solid block is full ink on all sides, so giving this one point to every
    // vertex fills a shape evenly with its vertex colour.
    u = (g.leftU + g.rightU) * 0.5f;
    v = (g.topV + g.bottomV) * 0.5f;
    return g.page < kFontPageCount ? g_text.pageMaterials[g.page] : nullptr;
}

// Applies to shapes and shadows made from now on; text already queued keeps its coordinates.
void SetScreenShape(float aspect, float pixelWidth, float pixelHeight) {
    g_text.aspect = aspect;
    g_text.pixelWidth = pixelWidth;
    g_text.pixelHeight = pixelHeight;
}

} // namespace qv
