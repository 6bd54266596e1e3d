/*
 * Lays a string out as glyph rectangles in a shared fixed list, then draws that list at one depth
 * through the 3D batch. Queueing only appends, so several texts can be collected before a draw,
 * which empties the list whether or not it could draw. The font supplies each glyph's page and
 * texture rectangle, so its pages have to be built before the drawing.
 */
#include "gfx/text/text_3d.h"

#include "gfx/device.h"
#include "gfx/primitive_batch.h"
#include "gfx/render_engine.h"
#include "gfx/text/font.h"
#include "gfx/text/font_pages.h"
#include "gfx/text/text_layers.h"
#include "gfx/text/text_walk.h"
#include "gfx/transforms.h"
#include "gfx/view_pose.h"

#include <array>

namespace qv {

namespace {

struct Text3DList {
    std::array<Glyph3D, kText3DCapacity> glyphs{};
    size_t count = 0;
};
Text3DList g_text3D;

} // namespace

size_t QueueText3D(const char* text, float x, float y, float characterWidth, float height, uint32_t colour,
                   bool mirror, int32_t codePage) {
    Font* font = GameFont();
    if (font == nullptr || text == nullptr) return g_text3D.count;
    // y up: the glyphs hang from 3/23 of the line below its top.
    const float top = y - height * (3.0f / 23.0f);
    const float glyphHeight = height * (20.0f / 23.0f);
    TextWalker walker(*font, text, codePage, colour, colour, TEXTCOLOUR_CODES_KEEP_ALPHA);
    for (TextGlyph g; walker.Next(g);) {
        if (g.glyph < 0) continue; // a double-byte character: no cache cell to draw from here
        const FontGlyph& glyph = font->glyphs[static_cast<size_t>(g.glyph)];
        const float advance = (glyph.advance / kFontCapitalWidth + kGlyphSpacing) * characterWidth;
        const float next = mirror ? x - advance : x + advance;
        // Blanks take no entry, and a full list drops the glyph; x still advances in both cases.
        if (g.glyph != kGlyphBlank && g_text3D.count < kText3DCapacity) {
            Glyph3D& q = g_text3D.glyphs[g_text3D.count++];
            q.glyph = g.glyph;
            q.x0 = x;
            // The quad is the glyph's advance wide without kGlyphSpacing, which only moves the pen
            // on to the next glyph.
            q.x1 = mirror ? x - characterWidth * glyph.advance / kFontCapitalWidth
                          : x + characterWidth * glyph.advance / kFontCapitalWidth;
            q.y0 = top;
            q.y1 = top - glyphHeight;
            q.topColour = g.topColour;
            q.bottomColour = g.bottomColour;
        }
        x = next;
    }
    return g_text3D.count;
}

size_t Text3DCount() {
    return g_text3D.count;
}

// An index beyond the array gives entry 0. One between the count and the capacity gives whatever
// an earlier list left there.
const Glyph3D& Text3DGlyph(size_t i) {
    return g_text3D.glyphs[i < kText3DCapacity ? i : 0];
}

void DrawQueuedText3D(float z, bool mirror) {
    Font* font = GameFont();
    if (font == nullptr || g_text3D.count == 0 || ActiveDevice() == nullptr) {
        // Emptied here too, or text queued without a device would turn up in a later frame.
        g_text3D.count = 0;
        return;
    }
    // The glyphs are already in view space, so the camera's matrix must not move them again.
    SetViewIdentity();
    for (int32_t page = 0; page < kFontPageCount; ++page) {
        bool used = false;
        for (size_t i = 0; i < g_text3D.count; ++i)
            used = used || font->glyphs[static_cast<size_t>(g_text3D.glyphs[i].glyph)].page == page;
        if (!used) continue;
        Material* material = FontPageMaterial(page);
        // Leaves the page loop only, so the list is still emptied and the view matrix restored.
        if (material == nullptr) break;
        BeginBatch3D(material, 0, 0);
        for (size_t i = 0; i < g_text3D.count; ++i) {
            const Glyph3D& q = g_text3D.glyphs[i];
            const FontGlyph& glyph = font->glyphs[static_cast<size_t>(q.glyph)];
            if (glyph.page != page) continue;
            const int32_t topLeft = PushVertex3D(q.x0, q.y0, z, glyph.leftU, glyph.topV, q.topColour);
            const int32_t bottomLeft = PushVertex3D(q.x0, q.y1, z, glyph.leftU, glyph.bottomV, q.bottomColour);
            const int32_t topRight = PushVertex3D(q.x1, q.y0, z, glyph.rightU, glyph.topV, q.topColour);
            const int32_t bottomRight = PushVertex3D(q.x1, q.y1, z, glyph.rightU, glyph.bottomV, q.bottomColour);
            // A mirrored glyph has x1 left of x0, which would reverse the turn of the usual corner
            // order; listing the corners backwards keeps the quad turning the same way in the view
            // plane.
            if (mirror)
                PushQuad3D(bottomLeft, bottomRight, topRight, topLeft);
            else
                PushQuad3D(topLeft, topRight, bottomRight, bottomLeft);
        }
        FlushBatch3D();
    }
    g_text3D.count = 0;
    SetViewMatrix(CurrentViewPose().viewMatrix);
}

void DrawText3D(const char* text, float x, float y, float z, float characterWidth, float height, uint32_t colour,
                bool mirror, int32_t codePage) {
    // Glyphs queued earlier and not yet drawn go out with this text, at its depth.
    QueueText3D(text, x, y, characterWidth, height, colour, mirror, codePage);
    DrawQueuedText3D(z, mirror);
}

} // namespace qv
