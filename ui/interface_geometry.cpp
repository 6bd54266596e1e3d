/*
 * Converts between pixels and interface units, which run from -1 to 1 across g_interfaceRect, and
 * keeps the sizes derived from it. UpdateInterfaceGeometry must run again after the back buffer or
 * the rectangle changes; the two conversions read both afresh.
 */
#include "ui/interface_geometry.h"

#include "gfx/render_engine.h"
#include "gfx/text/text_layers.h"
#include "gfx/text/text_walk.h"
#include "scene/view_layout.h"

namespace qv {

namespace {

InterfaceGeometry g_geometry;

// The 2D batch maps x to pixel half * (scale x + centre + 1), half being
// half the back buffer in whole pixels.
float HalfWidth() {
    return static_cast<float>(g_renderEngine.width / 2);
}
float HalfHeight() {
    return static_cast<float>(g_renderEngine.height / 2);
}

// A fraction of 0 counts as full size, which also keeps the conversion from dividing by zero.
float Scale(float fraction) {
    return fraction != 0 ? fraction : 1.0f;
}

} // namespace

void UpdateInterfaceGeometry() {
    const ViewRect& r = g_interfaceRect;
    InterfaceGeometry& g = g_geometry;
    const float width = static_cast<float>(g_renderEngine.width) * Scale(r.widthFraction);
    const float height = static_cast<float>(g_renderEngine.height) * Scale(r.heightFraction);
    // An empty back buffer leaves the previous geometry in place.
    if (width <= 0 || height <= 0) return;
    g.viewWidth = width;
    g.viewHeight = height;
    g.aspect = height / width;
    g.inverseAspect = width / height;
    // The width spans two units, so at 1600 pixels one pixel is 0.00125.
    g.pixelWidth = 2.0f / width;
    g.pixelHeight = 2.0f / height;
    // The factor is 1 on a 4:3 view.
    g_textAspectFactor = g.aspect / 0.75f;
    SetScreenShape(g.inverseAspect, g.pixelWidth, g.pixelHeight);
}

const InterfaceGeometry& GetInterfaceGeometry() {
    return g_geometry;
}

void PixelToInterfaceUnits(float px, float py, float& x, float& y) {
    const ViewRect& r = g_interfaceRect;
    const float hw = HalfWidth(), hh = HalfHeight();
    // Inverse of InterfaceUnitsToPixel: with a full, centred rectangle 1600 wide, pixel 1200 gives
    // 1200 / 800 - 1 = 0.5.
    x = hw > 0 ? (px / hw - 1.0f - r.centreX) / Scale(r.widthFraction) : 0.0f;
    y = hh > 0 ? (py / hh - 1.0f - r.centreY) / Scale(r.heightFraction) : 0.0f;
}

void InterfaceUnitsToPixel(float x, float y, float& px, float& py) {
    const ViewRect& r = g_interfaceRect;
    px = HalfWidth() * (Scale(r.widthFraction) * x + r.centreX + 1.0f);
    py = HalfHeight() * (Scale(r.heightFraction) * y + r.centreY + 1.0f);
}

} // namespace qv
