/*
 * Divides the back buffer among the configured screens and gives each a projection that continues
 * its neighbour's. The layout first settles the mode and the main screen's share of the width,
 * from which the external views' edges and the interface rectangle follow. It then clamps the
 * field of view, sets the main view from it and works outward, each side screen starting from the
 * finished edge of its inner neighbour. Results are kept in shared globals, and a total field of
 * view of zero marks a layout that was not completed.
 */
#include "scene/view_layout.h"

#include "core/settings.h"
#include "gfx/primitive_batch.h"
#include "gfx/render_engine.h"
#include "race/game_session.h"
#include "scene/camera.h"
#include "scene/custom_views.h"
#include "scene/view_modes.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace qv {

ViewLayout g_viewLayout;
ViewRect g_interfaceRect;

namespace {

// A side screen whose inner edge ray would need a plane this far turned away is not laid out.
constexpr float kLeastEdgeRatio = 0.1f;
// Given to main and side screens alike, so it cancels out and only the equal proportions remain.
constexpr float kEqualScreenWidth = 1024;

float Radians(float degrees) {
    return degrees * std::numbers::pi_v<float> / 180.0f;
}

// A side screen laid out beside its inner neighbour: turned by `yaw`, its
// inner edge ray on the neighbour's outer one (`sign` 1 left, -1 right).
// False when the screen is turned too far for that.
bool LayOutSideScreen(ScreenView& view, const ScreenView& inner, float yaw, float sign) {
    const float innerEdge = sign > 0 ? inner.edgeAngle1 : inner.edgeAngle2;
    // Beside the main screen this is the distance of the turned screen's plane, the main plane
    // being at distance 1. With edge and yaw both 45 degrees it is about 1.41, so the same
    // physical width spans a narrower plane at distance 1.
    const float ratio = std::cos(yaw - innerEdge) / std::cos(innerEdge);
    if (ratio < kLeastEdgeRatio) return false;
    const float widthRatio =
        static_cast<float>(view.right - view.left) / static_cast<float>(std::max(inner.right - inner.left, 1));
    const float s = widthRatio * (inner.planeWidth / 2) / ratio;
    view.yaw = yaw;
    view.planeWidth = 2 * s;
    // Puts the inner edge at tan(innerEdge - yaw) on this screen's own plane, so its edge angle
    // below comes out equal to the neighbour's and the picture joins.
    view.centreOffset = std::tan(innerEdge - yaw) / s + sign;
    view.edgeAngle1 = std::atan(s * (view.centreOffset + 1)) + yaw;
    view.edgeAngle2 = std::atan(s * (view.centreOffset - 1)) + yaw;
    return true;
}

} // namespace

// The result refers to the stored setting, which is itself overwritten by the clamped value;
// callers can change it through the reference. The limits depend on `wide` and `viewCount`, so
// those must be current.
float& ClampFieldOfView(float* minimum, float* maximum) {
    ViewLayout& layout = g_viewLayout;
    float& value = CurrentViewMode() == VIEW_CUSTOM && HasCustomViewFile()
                       ? (layout.wide ? g_customViews.fovWide : g_customViews.fovSingle)
                       : layout.Settings().fieldOfView;
    const int32_t n = std::max(layout.viewCount, 1);
    const float least = static_cast<float>(Nearest(30.0f / static_cast<float>(n)));
    // Three screens allow 10 to 90 degrees, five allow 6 to 72.
    const float most = n == 1 ? 160.0f : std::min(360.0f / static_cast<float>(n), 90.0f);
    // Not a number fails every comparison: it takes the least.
    value = value >= least ? std::min(value, most) : least;
    if (minimum != nullptr) *minimum = least;
    if (maximum != nullptr) *maximum = most;
    return value;
}

// With one screen each side, a main width of 1920 and side widths of 960, the total is 3840 and
// the main screen spans 0.25 to 0.75.
void MainScreenFraction(int32_t left, int32_t right, float& leftFraction, float& rightFraction) {
    const ViewSettings& s = g_viewLayout.Settings();
    const float m = s.equalWidths ? kEqualScreenWidth : static_cast<float>(s.mainWidth);
    const float side = s.equalWidths ? kEqualScreenWidth : static_cast<float>(s.sideWidth);
    const float k = 1 / (static_cast<float>(right) * side + static_cast<float>(left) * side + m);
    leftFraction = static_cast<float>(left) * side * k;
    rightFraction = 1 - static_cast<float>(right) * side * k;
}

void ComputeViewLayout() {
    const int32_t w = g_renderEngine.width;
    const int32_t h = g_renderEngine.height;
    ViewLayout& layout = g_viewLayout;
    layout.width = w;
    layout.height = h;
    // Must precede Settings(), which picks the settings record by this flag.
    layout.wide = int64_t{w} >= 3 * int64_t{h};
    const ViewSettings& s = layout.Settings();
    const int32_t sides = s.screensLeft + s.screensRight;
    layout.viewCount = sides + 1;
    layout.mainIndex = s.screensLeft;
    layout.fallback = EXTERNAL_FALLBACK_NONE;
    layout.mode = VIEW_LAYOUT_SINGLE;
    layout.mainLeft = 0;
    layout.mainRight = 1;

    if (sides > 0) {
        // Each screen needs to be at least as wide as high: three screens at height 1080 need 3240
        // columns. The products are 64-bit so large sizes cannot overflow.
        if (int64_t{w} < int64_t{sides + 1} * h) {
            layout.fallback = EXTERNAL_FALLBACK_NARROW;
        } else {
            layout.mode = VIEW_LAYOUT_MULTI_SCREEN;
            MainScreenFraction(s.screensLeft, s.screensRight, layout.mainLeft, layout.mainRight);
        }
    }
    if ((sides == 0 || layout.fallback == EXTERNAL_FALLBACK_NARROW) && 16 * int64_t{h} < 9 * int64_t{w}) {
        if (layout.wide) {
            layout.fallback = EXTERNAL_FALLBACK_THREE;
            layout.mode = VIEW_LAYOUT_ASSUMED_THREE;
            MainScreenFraction(1, 1, layout.mainLeft, layout.mainRight);
        } else {
            layout.fallback = EXTERNAL_FALLBACK_16_9;
            // At 2560 by 1080 the 16:9 area takes 0.75 of the width, leaving 0.125 on either side.
            const float m = (1 - 16.0f * static_cast<float>(h) / (9.0f * static_cast<float>(w))) / 2;
            layout.mainLeft = m;
            layout.mainRight = 1 - m;
        }
    }

    const float fw = static_cast<float>(w);
    if (layout.fallback == EXTERNAL_FALLBACK_NONE && layout.mode == VIEW_LAYOUT_SINGLE) {
        g_mainViewEdges = {0, w};
    } else if (s.externalFullWidth) {
        g_mainViewEdges = {0, w};
    } else {
        g_mainViewEdges = {Nearest(fw * layout.mainLeft), Nearest(fw * layout.mainRight)};
    }

    ViewRect& rect = g_interfaceRect;
    rect.heightFraction = g_settings.screenYmul;
    rect.centreY = g_settings.screenCy;
    // Fractions 0..1 become screen units -1..1: a main screen from 0.5 to 1 has its centre at 0.5.
    // The user's shift is scaled by the main screen's share.
    rect.centreX = (layout.mainRight + layout.mainLeft - 1) + g_settings.screenCx * (layout.mainRight - layout.mainLeft);
    rect.widthFraction = g_settings.screenXmul * (layout.mainRight - layout.mainLeft);
    g_viewRect = rect;

    // Cleared before the early returns below, so each of them leaves the layout invalid.
    layout.totalFieldOfView = 0;
    if (w <= 0) return;
    const float fov = ClampFieldOfView();
    const float t = std::tan(Radians(fov) / 2);
    const bool ownWidths = layout.mode == VIEW_LAYOUT_MULTI_SCREEN && !s.equalWidths;
    const float m = ownWidths ? static_cast<float>(s.mainWidth) : kEqualScreenWidth;
    const float side = ownWidths ? static_cast<float>(s.sideWidth) : kEqualScreenWidth;
    const float g = fw * side / (m + side * static_cast<float>(sides));

    auto& views = layout.views;
    for (int32_t i = 0; i < s.screensLeft; ++i) {
        views[static_cast<size_t>(i)] = ScreenView();
        views[static_cast<size_t>(i)].left = Nearest(static_cast<float>(i) * g);
        // Computed exactly as the next screen's left edge, so rounding leaves no gap or overlap.
        views[static_cast<size_t>(i)].right = Nearest(static_cast<float>(i + 1) * g);
    }
    for (int32_t k = 0; k < s.screensRight; ++k) {
        ScreenView& view = views[static_cast<size_t>(layout.viewCount - 1 - k)];
        view = ScreenView();
        view.right = w - Nearest(static_cast<float>(k) * g);
        view.left = w - Nearest(static_cast<float>(k + 1) * g);
    }
    ScreenView& main = views[static_cast<size_t>(layout.mainIndex)];
    main = ScreenView();
    main.left = Nearest(static_cast<float>(s.screensLeft) * g);
    main.right = w - Nearest(static_cast<float>(s.screensRight) * g);
    main.planeWidth = 2 * t;
    main.centreOffset = s.centreOffset;
    main.edgeAngle1 = std::atan((s.centreOffset + 1) * t);
    main.edgeAngle2 = std::atan((s.centreOffset - 1) * t);

    const float angle = Radians(std::min(s.screenAngle, fov));
    for (int32_t k = 1; k <= s.screensLeft; ++k) {
        const size_t at = static_cast<size_t>(layout.mainIndex - k);
        // Runs outward from the main screen because each step reads the neighbour's finished edge
        // angle and plane width.
        if (!LayOutSideScreen(views[at], views[at + 1], static_cast<float>(k) * angle, 1)) return;
    }
    for (int32_t k = 1; k <= s.screensRight; ++k) {
        const size_t at = static_cast<size_t>(layout.mainIndex + k);
        if (!LayOutSideScreen(views[at], views[at - 1], -static_cast<float>(k) * angle, -1)) return;
    }
    layout.totalFieldOfView = views[0].edgeAngle1 - views[static_cast<size_t>(layout.viewCount - 1)].edgeAngle2;

    if (layout.mode == VIEW_LAYOUT_MULTI_SCREEN && s.bezel != 0) {
        // The narrower plane pulls both edges in, while dividing the offset keeps its product with
        // the width, and so the plane's middle, unchanged. The edge angles and total keep their
        // values from before the bezel.
        const float b = 1 - s.bezel * 0.01f;
        for (int32_t i = 0; i < layout.viewCount; ++i) {
            views[static_cast<size_t>(i)].planeWidth *= b;
            views[static_cast<size_t>(i)].centreOffset /= b;
        }
    }
}

void ApplyInterfaceRect() {
    const ViewRect& r = g_interfaceRect;
    SetScreenCoordinateScale(r.centreX, r.centreY, r.widthFraction, r.heightFraction);
}

} // namespace qv
