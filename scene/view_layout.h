// The view layout of the frame: the picture spread over one screen or over
// several screens side by side on a wide back buffer.
//
// `ComputeViewLayout` turns the screen settings in use (scene/view_settings.h,
// the wide record when the back buffer is at least three times as wide as it
// is high) into the main view's pixel edges, the preview rectangle and one
// `ScreenView` per physical screen, left to right, each with its own yaw and
// projection so that neighbouring screens' edge rays meet. It runs after a
// display change, a view-mode change or a settings change. Angles are
// radians, yaw positive to the left. Main thread only.
#pragma once

#include "scene/camera.h"
#include "scene/view_settings.h"

#include <array>
#include <cstdint>

namespace qv {

inline constexpr int32_t kMaxScreenViews = 11;

struct ScreenView {
    int32_t left = 0; // pixel columns
    int32_t right = 0;
    float yaw = 0;
    float planeWidth = 0;   // width of the view plane at distance 1
    float centreOffset = 0; // horizontal projection centre, screen units
    float edgeAngle1 = 0;   // directions of the left and right edges relative to the main view
    float edgeAngle2 = 0;
};

// When the external views (helicopter, TV cameras) cannot use the layout as it is.
enum ExternalViewFallback : int32_t {
    EXTERNAL_FALLBACK_NONE = 0,
    EXTERNAL_FALLBACK_NARROW = 1,     // not wide enough for the screens
    EXTERNAL_FALLBACK_16_9 = 2,       // a centred 16:9 area
    EXTERNAL_FALLBACK_THREE = 3,      // an assumed three-screen display
};
enum ViewLayoutMode : int32_t {
    VIEW_LAYOUT_SINGLE = 0,
    VIEW_LAYOUT_ASSUMED_THREE = 1,
    VIEW_LAYOUT_MULTI_SCREEN = 2,
};

struct ViewLayout {
    int32_t width = 0;              // the back buffer laid out for
    int32_t height = 0;
    bool wide = false;
    int32_t viewCount = 1;          // screens laid out, main view at index screensLeft
    int32_t mainIndex = 0;
    int32_t fallback = EXTERNAL_FALLBACK_NONE;
    int32_t mode = VIEW_LAYOUT_SINGLE;
    float mainLeft = 0;             // the main screen's edges as fractions of the width
    float mainRight = 1;
    float totalFieldOfView = 0;     // radians; 0 when the layout is invalid
    std::array<ScreenView, kMaxScreenViews> views{};

    bool Valid() const { return totalFieldOfView != 0; }
    ViewSettings& Settings() const { return g_viewSettings[wide ? kWideScreenSettings : kSingleScreenSettings]; }
};
extern ViewLayout g_viewLayout;

// Where the interface is drawn: its centre and size in screen units of the
// back buffer, within the main screen and scaled by "SCREEN_XMUL " and
// "SCREEN_YMUL ", moved by "SCREEN_CX " and "SCREEN_CY " (the layout sets it).
extern ViewRect g_interfaceRect;
// Maps the interface's screen units onto g_interfaceRect for this frame's drawing.
void ApplyInterfaceRect();

// The field of view in use, degrees, clamped to what the layout allows (one
// screen 30..160, n screens round(30 / n)..min(360 / n, 90)): the custom
// view's own in the custom view mode once a car's values are loaded, else the
// settings record's. The limits go to `minimum` and `maximum` when given.
float& ClampFieldOfView(float* minimum = nullptr, float* maximum = nullptr);
// For the back buffer's size (g_renderEngine). An invalid layout (a side
// screen turned too far) keeps only the views before it.
void ComputeViewLayout();
// The main screen's edges as fractions of the width with `left` and `right` side screens.
void MainScreenFraction(int32_t left, int32_t right, float& leftFraction, float& rightFraction);

} // namespace qv
