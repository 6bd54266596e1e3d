/*
 * Turns steering values into angles round a centre below the arc and builds the arc and needles
 * from coloured quads. DrawSteeringMeter opens the glyph sprites, pushes the arc, has
 * DrawMeterNeedle add both needles and closes them again; a caller using DrawMeterNeedle directly
 * has to open and close them itself. DrawPedalBars works with filled rectangles instead and
 * flushes the batch at its end.
 */
#include "ui/steering_meters.h"

#include "core/det_math.h"
#include "core/settings.h"
#include "gfx/colour_packing.h"
#include "gfx/primitive_batch.h"
#include "gfx/render_engine.h"
#include "gfx/text/font.h"
#include "gfx/text/text_layers.h"
#include "ui/interface_drawing.h"

namespace qv {

namespace {

// A plain glyph of the font serves as a solid texture.
constexpr int32_t kSolidGlyph = 411;
constexpr float kArcTopAbove = 0.19f;
constexpr float kNeedleHalfWidth = 0.009424779f; // 3 % of the arc's half-angle
constexpr float kNeedleOverreach = 0.0004f;      // needles reach slightly beyond the arc
constexpr float kCapHeight = 0.006f;

struct SolidPoint {
    float u = 0;
    float v = 0;
};

// The middle of the glyph, given to all vertices of a shape, so that the texture adds no pattern
// and the vertex colour shows evenly.
SolidPoint SolidGlyphPoint() {
    const Font* font = GameFont();
    if (font == nullptr) return {};
    const FontGlyph& glyph = font->glyphs[kSolidGlyph];
    return {(glyph.leftU + glyph.rightU) * 0.5f, (glyph.topV + glyph.bottomV) * 0.5f};
}

uint32_t Pack(const RgbColour& colour) {
    return PackColour(colour.red, colour.green, colour.blue);
}

// Height over width, or 1 while the engine has no width, which avoids a division by zero.
float ScreenAspect() {
    return g_renderEngine.width > 0
               ? static_cast<float>(g_renderEngine.height) / static_cast<float>(g_renderEngine.width)
               : 1.0f;
}

} // namespace

void DrawMeterNeedle(const SteeringMeter& meter, float value, uint32_t colour, float centreX, float centreY,
                     float innerYRadius, float innerXRadius, float outerYRadius, float outerXRadius) {
    const SolidPoint solid = SolidGlyphPoint();
    // The minus sign sends positive values left: half of full scale gives -0.157 radians, which at
    // radius 1.1 lies about 0.172 left of the centre.
    const float from = -(kMeterArcHalfAngle * value / meter.fullScale) - kNeedleHalfWidth;
    const float to = from + 2 * kNeedleHalfWidth;
    const auto push = [&](float angle, float xRadius, float yRadius) {
        return PushVertex2D(centreX + dmath::Sin(angle) * xRadius, centreY - dmath::Cos(angle) * yRadius,
                            solid.u, solid.v, colour);
    };
    const int32_t outerFrom = push(from, outerXRadius, outerYRadius);
    const int32_t outerTo = push(to, outerXRadius, outerYRadius);
    const int32_t innerTo = push(to, innerXRadius, innerYRadius);
    const int32_t innerFrom = push(from, innerXRadius, innerYRadius);
    PushQuad2D(outerFrom, outerTo, innerTo, innerFrom);
}

void DrawSteeringMeter(const SteeringMeter& meter, float y) {
    BeginGlyphSprites(kSolidGlyph, true);
    const SolidPoint solid = SolidGlyphPoint();
    const uint32_t colour = Pack(g_settings.clockText);
    const float centreY = y + kMeterArcRadius - kArcTopAbove;
    // The band's thickness follows the screen's shape: at 1920 x 1080 it is 0.5625 * 0.006 =
    // 0.003375.
    const float inner = kMeterArcRadius - ScreenAspect() * 0.006f;
    const auto push = [&](float angle, float radius) {
        return PushVertex2D(dmath::Sin(angle) * radius, centreY - dmath::Cos(angle) * radius, solid.u,
                            solid.v, colour);
    };
    float angle = -kMeterArcHalfAngle;
    int32_t outer = push(angle, kMeterArcRadius);
    int32_t innerPoint = push(angle, inner);
    for (int32_t quad = 0; quad < kMeterArcQuads; ++quad) {
        // A tenth of the half-angle per quad, so kMeterArcQuads must stay 20 for the arc to end at
        // +kMeterArcHalfAngle.
        angle += kMeterArcHalfAngle * 0.1f;
        const int32_t nextOuter = push(angle, kMeterArcRadius);
        const int32_t nextInner = push(angle, inner);
        PushQuad2D(outer, nextOuter, nextInner, innerPoint);
        // Neighbouring quads share an edge, so 20 quads take 42 vertices and leave no gaps.
        outer = nextOuter;
        innerPoint = nextInner;
    }
    const float outerY = kMeterArcRadius + kNeedleOverreach;
    // Black is pushed first, so the coloured needle comes later in the batch where the two
    // overlap.
    DrawMeterNeedle(meter, meter.valueB, PackColour(0, 0, 0), 0, centreY, inner - kNeedleOverreach, inner,
                    outerY, kMeterArcRadius);
    DrawMeterNeedle(meter, meter.valueA, Pack(g_settings.clockNeedle), 0, centreY, inner - kNeedleOverreach,
                    inner, outerY, kMeterArcRadius);
    EndGlyphSprites(true);
}

void DrawPedalBars(float handbrake, float clutch, float brake, float throttle, float rightX, float bottomY) {
    struct Bar {
        float value;
        uint32_t colour;
    };
    const Bar bars[] = {
        {throttle, PackColour(160, 255, 160)},
        {brake, PackColour(250, 140, 120)},
        {clutch, PackColour(160, 160, 255)},
        {handbrake, PackColour(148, 148, 148)},
    };
    float right = rightX;
    for (const Bar& bar : bars) {
        const float left = right - kPedalBarWidth;
        const float top = bottomY - bar.value * kPedalBarHeight;
        DrawFilledRect(left, top, right, bottomY, bar.colour);
        if (bar.value == 1.0f)
            DrawFilledRect(left, bottomY - kPedalBarHeight, right, bottomY - kPedalBarHeight + kCapHeight,
                           PackColour(255, 255, 255));
        // The next bar starts where this one ends, so the four together reach 0.08 to the left of
        // rightX.
        right = left;
    }
    FlushBatch2D();
}

} // namespace qv
