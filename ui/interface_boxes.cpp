/*
 * Turns rectangles in interface units, -1 to 1 with y growing downwards, into coloured quads in
 * the shared 2D batch. Each shape asks UseMode for a batch mode, which stands for a material;
 * g_batchMode remembers it, so neighbouring shapes of one mode share a draw and a change of mode
 * first draws what is waiting. Since drawing is deferred, code that changes a render state or
 * draws by other means must call FlushInterfaceBatch first to keep its order with these shapes.
 * Without an active device the shapes draw nothing.
 */
#include "ui/interface_boxes.h"

#include "core/text_codes.h"
#include "gfx/interface_textures.h"
#include "gfx/material.h"
#include "gfx/primitive_batch.h"
#include "gfx/render_engine.h"
#include "gfx/render_state_cache.h"
#include "gfx/text/text_walk.h"
#include "ui/interface_colours.h"
#include "ui/interface_geometry.h"

#include <algorithm>

namespace qv {

namespace {

// Tested before a shape is added, not during it, so a batch can run over by one shape: 5119
// triangles plus the 18 of a nine-slice box.
constexpr int32_t kBatchFlushTriangles = 5120;
constexpr float kLargeCorner = 0.016f;
constexpr float kSmallCorner = 0.008f;
// A box below this in either direction takes the small corners and their material.
constexpr float kSmallBoxSize = 0.099f;
// The texture's centre band: stretched over a box's middle.
constexpr float kCentreLow = 0.49f;
constexpr float kCentreHigh = 0.51f;

// Stays set when other code flushes g_batch2D directly, so it is tested together with Begun().
InterfaceBatchMode g_batchMode = BATCH_NONE;

Material* ModeMaterial(InterfaceBatchMode mode) {
    const InterfaceMaterials& m = g_interfaceMaterials;
    switch (mode) {
    case BATCH_LARGE_BOX:
        return m.button;
    case BATCH_SMALL_BOX:
        return m.smallButton;
    case BATCH_ICONS:
        return m.flags;
    default:
        return nullptr; // the plain material
    }
}

// Opens the batch with the mode's material unless it is open with it; a
// full batch is drawn first. A batch someone else flushed is begun again.
void UseMode(InterfaceBatchMode mode) {
    if (g_batchMode == mode && g_batch2D.Begun() && GetBatch2DTriangleCount() < kBatchFlushTriangles) return;
    FlushInterfaceBatch();
    // FlushInterfaceBatch does nothing in BATCH_NONE, so a batch that other code left open is
    // drawn here before a new one begins.
    if (g_batch2D.Begun()) FlushBatch2D();
    BeginBatch2D(ModeMaterial(mode));
    g_batchMode = mode;
}

// The corners go round the rectangle from (x0, y0), the order in which PushQuad2D is given them
// throughout.
void Quad(float x0, float y0, float x1, float y1, float u0, float v0, float u1, float v1, uint32_t colour) {
    const int32_t a = PushVertex2D(x0, y0, u0, v0, colour);
    const int32_t b = PushVertex2D(x1, y0, u1, v0, colour);
    const int32_t c = PushVertex2D(x1, y1, u1, v1, colour);
    const int32_t d = PushVertex2D(x0, y1, u0, v1, colour);
    PushQuad2D(a, b, c, d);
}

// An edge on the border moves one pixel beyond it; true when it did.
bool Outward(float& v, float pixel) {
    // The comparison is exact: an edge computed as 0.999 stays where it is and keeps its corners.
    if (v == -1.0f) {
        v -= pixel;
        return true;
    }
    if (v == 1.0f) {
        v += pixel;
        return true;
    }
    return false;
}

// Only the top byte of `alpha` is used, so a ready alpha word such as bigAlpha can be passed as it
// is.
uint32_t WithAlpha(uint32_t argb, uint32_t alpha) {
    return (argb & 0x00FFFFFFu) | (alpha & 0xFF000000u);
}

} // namespace

uint32_t GetStyleColour(bool dim, uint8_t red, uint8_t green, uint8_t blue, bool translucent) {
    // The subtraction is done in int, so a dark channel cannot wrap: 200 becomes 176, while 10
    // gives -14 and is raised to 0.
    const auto channel = [dim](uint8_t c) { return static_cast<uint32_t>(dim ? std::max(c - 24, 0) : c); };
    // buttonAlpha already sits in the top byte; it is 0 until ApplyInterfaceColours has run.
    const uint32_t alpha = translucent ? g_interfaceColours.buttonAlpha : 0xFF000000u;
    return alpha | channel(red) << 16 | channel(green) << 8 | channel(blue);
}

// The mode is reset even when the batch was already flushed elsewhere; in BATCH_NONE a batch
// opened by other code is left alone.
void FlushInterfaceBatch() {
    if (g_batchMode == BATCH_NONE) return;
    if (g_batch2D.Begun()) FlushBatch2D();
    g_batchMode = BATCH_NONE;
}

InterfaceBatchMode CurrentInterfaceBatchMode() {
    return g_batchMode;
}

void DrawInterfaceBox(const RgbColour& style, bool dim, float x0, float y0, float x1, float y1, int32_t shape,
                      bool bigAlpha) {
    const bool translucent = shape < kBoxOpaque;
    uint32_t colour = GetStyleColour(dim, style.red, style.green, style.blue, translucent);
    // An opaque box ignores `bigAlpha` and keeps its alpha of FF.
    if (translucent && bigAlpha) colour = WithAlpha(colour, g_interfaceColours.bigAlpha);
    DrawInterfaceBoxArgb(colour, x0, y0, x1, y1);
}

void DrawInterfaceBoxArgb(uint32_t colour, float x0, float y0, float x1, float y1) {
    if (!ActiveDevice()) return;
    const InterfaceGeometry& g = GetInterfaceGeometry();
    // Measured before the edges are moved, so the extra pixel at the border does not change the
    // size class.
    const bool small = x1 - x0 < kSmallBoxSize || y1 - y0 < kSmallBoxSize;
    UseMode(small ? BATCH_SMALL_BOX : BATCH_LARGE_BOX);
    const float c = small ? kSmallCorner : kLargeCorner;

    // Scaling by the aspect makes corners square on screen: at 1600 x 900 a large one is 0.009
    // wide and 0.016 high, 7.2 pixels each way.
    float left = g.aspect * c, right = left, top = c, bottom = c;
    // A moved edge lies off the screen, so its corner size drops to 0 and the fill runs straight
    // out.
    if (Outward(x0, g.pixelWidth)) left = 0;
    if (Outward(x1, g.pixelWidth)) right = 0;
    if (Outward(y0, g.pixelHeight)) top = 0;
    if (Outward(y1, g.pixelHeight)) bottom = 0;

    // The margin leaves a middle band of at least 0.001. With two small corners, 0.008 + 0.008, a
    // box lower than 0.017 is drawn flat.
    if (top + bottom > y1 - y0 - 0.001f) {
        // Lower than its corners: a flat box.
        Quad(x0, y0, x1, y1, kCentreLow, kCentreLow, kCentreHigh, kCentreHigh, colour);
    } else if (left + right > x1 - x0 - 0.001f) {
        // Narrower than its corners: three bands across the texture's width.
        Quad(x0, y0, x1, y0 + top, 0, 0, 1, kCentreLow, colour);
        // Where the top or bottom edge was moved, the band beside it has no height and this one
        // reaches the edge.
        Quad(x0, y0 + top, x1, y1 - bottom, 0, kCentreLow, 1, kCentreHigh, colour);
        Quad(x0, y1 - bottom, x1, y1, 0, kCentreHigh, 1, 1, colour);
    } else {
        const float xs[4] = {x0, x0 + left, x1 - right, x1};
        const float ys[4] = {y0, y0 + top, y1 - bottom, y1};
        // A side without corners keeps the centre band out to its edge.
        const float us[4] = {left > 0 ? 0.0f : kCentreLow, kCentreLow, kCentreHigh, right > 0 ? 1.0f : kCentreHigh};
        const float vs[4] = {top > 0 ? 0.0f : kCentreLow, kCentreLow, kCentreHigh, bottom > 0 ? 1.0f : kCentreHigh};
        for (int32_t row = 0; row < 3; ++row)
            for (int32_t col = 0; col < 3; ++col) {
                // A side without corners makes two neighbouring positions equal, so its empty
                // column or row is left out.
                if (xs[col] == xs[col + 1] || ys[row] == ys[row + 1]) continue;
                Quad(xs[col], ys[row], xs[col + 1], ys[row + 1], us[col], vs[row], us[col + 1], vs[row + 1], colour);
            }
    }
}

// Built like the nine-slice box but without left corners. It uses the large corners whatever its
// size, and only its right edge is moved beyond the border.
void DrawTabBox(const RgbColour& style, bool dim, float x0, float y0, float x1, float y1, bool bigAlpha) {
    if (!ActiveDevice()) return;
    const InterfaceGeometry& g = GetInterfaceGeometry();
    UseMode(BATCH_LARGE_BOX);
    uint32_t colour = GetStyleColour(dim, style.red, style.green, style.blue, true);
    if (bigAlpha) colour = WithAlpha(colour, g_interfaceColours.bigAlpha);
    // Keeps the colour and clears just the alpha, so the fade changes opacity without darkening
    // towards black.
    const uint32_t clear = colour & 0x00FFFFFFu;
    float right = g.aspect * kLargeCorner;
    if (Outward(x1, g.pixelWidth)) right = 0;
    const float c = kLargeCorner;
    // On a narrow tab the fade stops at the right corner. With x0 0, x1 0.04 and a corner of 0.009
    // it ends at 0.031 instead of 0.05, and the middle column is empty.
    const float fadeEnd = std::min(x0 + 0.05f, x1 - right);
    const float xs[4] = {x0 - 0.1f, fadeEnd, x1 - right, x1};
    const float ys[4] = {y0, y0 + c, y1 - c, y1};
    const float us[4] = {kCentreLow, kCentreLow, kCentreHigh, right > 0 ? 1.0f : kCentreHigh};
    const float vs[4] = {0, kCentreLow, kCentreHigh, 1};
    for (int32_t row = 0; row < 3; ++row)
        for (int32_t col = 0; col < 3; ++col) {
            if (xs[col] >= xs[col + 1] || ys[row] >= ys[row + 1]) continue;
            // The first column fades in from nothing at its left edge.
            const uint32_t leftColour = col == 0 ? clear : colour;
            const int32_t a = PushVertex2D(xs[col], ys[row], us[col], vs[row], leftColour);
            const int32_t b = PushVertex2D(xs[col + 1], ys[row], us[col + 1], vs[row], colour);
            const int32_t d = PushVertex2D(xs[col + 1], ys[row + 1], us[col + 1], vs[row + 1], colour);
            const int32_t e = PushVertex2D(xs[col], ys[row + 1], us[col], vs[row + 1], leftColour);
            PushQuad2D(a, b, d, e);
        }
}

// The title is only measured here, not drawn. The bar is three quads: a solid body, a soft rim
// below it and a soft rim along the slant.
void DrawTitleBar(const char* title, float bottom) {
    if (!ActiveDevice()) return;
    const InterfaceGeometry& g = GetInterfaceGeometry();
    // The text takes 0.6 of the bar's height: with `bottom` at -0.9 the bar is 0.1 high, h is 0.06
    // and the characters are measured at a width of 0.03.
    const float h = (bottom + 1) * 0.6f;
    const float w = MeasureText(title ? title : "", h / 2, TranslationCodePage()) + h / 8 + 0.01f;
    const float left = -1.0f - g.pixelWidth;
    const float top = -1.0f - g.pixelHeight;
    const float bottomRight = w - 1.0f;
    // The top reaches an eighth of the bar's height further right than the bottom, since 5/3
    // undoes the 0.6 above: 0.0125 for a bar 0.1 high.
    const float topRight = w + (5.0f / 3.0f) * (h / 8) - 1.0f;
    // A soft rim along the bottom and the slanted end, as wide on screen as it is high.
    const float rimX = 0.006f;
    const float rimY = 0.006f * g.inverseAspect;
    const uint32_t black = 0xFF000000u;
    UseMode(BATCH_SMALL_BOX);
    const float slant = (topRight - bottomRight) / (bottom - top); // x per unit of y, leaning right at the top
    const float innerBottom = bottom - rimY;
    const float innerTopRight = topRight - rimX;
    // At the height of innerBottom the slanted edge is already slant * rimY further right, so
    // adding that keeps the inner edge parallel to the outer one.
    const float innerBottomRight = bottomRight - rimX + slant * rimY;
    // The body, the texture's solid centre.
    int32_t a = PushVertex2D(left, top, 0.5f, 0.5f, black);
    int32_t b = PushVertex2D(innerTopRight, top, 0.5f, 0.5f, black);
    int32_t c = PushVertex2D(innerBottomRight, innerBottom, 0.5f, 0.5f, black);
    int32_t d = PushVertex2D(left, innerBottom, 0.5f, 0.5f, black);
    PushQuad2D(a, b, c, d);
    // The bottom rim: the texture's lower edge.
    a = PushVertex2D(left, innerBottom, 0.5f, 0.5f, black);
    b = PushVertex2D(innerBottomRight, innerBottom, 0.5f, 0.5f, black);
    c = PushVertex2D(bottomRight - rimX, bottom, 0.5f, 1.0f, black);
    d = PushVertex2D(left, bottom, 0.5f, 1.0f, black);
    PushQuad2D(a, b, c, d);
    // The slanted rim: the texture's right edge.
    a = PushVertex2D(innerTopRight, top, 0.5f, 0.5f, black);
    b = PushVertex2D(topRight, top, 1.0f, 0.5f, black);
    c = PushVertex2D(bottomRight, bottom, 1.0f, 1.0f, black);
    d = PushVertex2D(innerBottomRight, innerBottom, 0.5f, 0.5f, black);
    PushQuad2D(a, b, c, d);
}

void DrawFilledRect(float x0, float y0, float x1, float y1, uint32_t argb) {
    if (!ActiveDevice()) return;
    const InterfaceGeometry& g = GetInterfaceGeometry();
    Outward(x0, g.pixelWidth);
    Outward(x1, g.pixelWidth);
    Outward(y0, g.pixelHeight);
    Outward(y1, g.pixelHeight);
    UseMode(BATCH_PLAIN);
    // The texture coordinates can all be 0 because the plain mode has no texture.
    Quad(x0, y0, x1, y1, 0, 0, 0, 0, argb);
}

void DrawPanelBox(const RgbColour& style, bool dim, float x0, float y0, float x1, float y1, int32_t shape,
                  bool bigAlpha) {
    if (!ActiveDevice()) return;
    // Shapes already waiting must be drawn before blending is switched on, or they would be drawn
    // with it.
    FlushInterfaceBatch();
    SetRenderStateCached(RS_ALPHABLENDENABLE, 1);
    DrawInterfaceBox(style, dim, x0, y0, x1, y1, shape, bigAlpha);
    // The box is still only queued at this point; it has to be drawn before blending goes off.
    // Blending is left off whatever it was before.
    FlushInterfaceBatch();
    SetRenderStateCached(RS_ALPHABLENDENABLE, 0);
}

void DrawInterfaceIcon(int32_t icon, float x0, float y0, float x1, float y1) {
    if (!ActiveDevice() || icon < 0) return;
    UseMode(BATCH_ICONS);
    const float col = static_cast<float>(icon % 5), row = static_cast<float>(icon / 5);
    // Icon 7 is column 2, row 1: texels 95 to 142 across and 31 to 63 down, on a sheet taken as
    // 256 x 256. The colour draws it at about three quarters opacity.
    Quad(x0, y0, x1, y1, (48 * col - 1) / 256, (32 * row - 1) / 256, (48 * col + 46) / 256, (32 * row + 31) / 256,
         0xC0FFFFFFu);
}

} // namespace qv
