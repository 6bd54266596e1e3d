// The camera: every 3D picture is seen through the one `Camera` record, g_camera.
//
// The record holds the eye (16.16 metres, z up) and the direction pointing
// from the viewed point back to the eye, the projection of the viewport it is
// drawn into and the light the scene is lit with. A pass places the camera
// (the view modes, a preview, a tool), calls `BuildCameraMatrix` and then
// `SetViewportAndProjection` (or `ApplyViewRect`), which sends the view and
// projection to the engine and fills the planes of the view test and the
// view-space light directions.
//
// View axes: x right, y up, z into the screen; every matrix is built that way
// and only the OpenGL backend turns it into its own convention. The view
// matrix and planes are 16.16 with 64-bit products, computed once per pass.
// Main thread only.
#pragma once

#include "core/colours.h"
#include "core/fixed_point.h"
#include "gfx/transforms.h"
#include "gfx/view_pose.h"

#include <cmath>
#include <cstdint>

namespace qv {

inline constexpr int32_t kCameraFarDistance = 400 * kFixedOne;

// The nearest whole number (halves away from zero): the views' 16.16 and pixel figures.
inline int32_t Nearest(float value) {
    return static_cast<int32_t>(std::lround(value));
}

// The pose the drawing reads (gfx/view_pose.h: the eye, the reflection's
// turn and scale, the orthographic size, the view matrix) and the rest.
struct Camera : ViewPose {
    FixedVec3 direction;         // unit, from the viewed point back to the eye
    FixedVec3 sunDirection;      // unit, towards the sun, world axes
    FixedVec3 sunDirectionView;  // the same in view axes (set with the projection)
    FixedVec3 upView;            // world up in view axes (set with the projection)
    FixedVec3 sunHalfVector;     // specular half vectors of the object being drawn
    FixedVec3 skyHalfVector;
    int32_t planeWidth = 0;      // 16.16: view plane width at distance 1
    int32_t planeHeight = 0;     // 16.16
    int32_t centreX = 0;         // projection centre on the back buffer, pixels
    int32_t centreY = 0;
    int32_t focalPixels = 0;     // 16.16 pixels per unit of view plane
    float halfPlaneWidth = 0;
    uint16_t heading = 0xE800;   // 65536 per turn
    int16_t pitch = 0x0C00;
    uint16_t roll = 0;
    RgbColour groundColour;      // light from below; the race view's clear colour
    RgbColour ambientColour;
    RgbColour sunColour;
    int32_t sunLevel[3] = {};     // 0..255 scale, 200 = full
    int32_t ambientLevel[3] = {};
    int32_t farDistance = kCameraFarDistance;
    FixedMat3 view;               // rows: right, up, forward in world axes
};
extern Camera g_camera;

// A rectangle of the back buffer for preview screens: fractions of the
// height and width and its centre in screen units (-1..1).
struct ViewRect {
    float heightFraction = 1;
    float widthFraction = 1;
    float centreY = 0;
    float centreX = 0;
};
extern ViewRect g_viewRect;

// The main view's left and right pixel columns on the back buffer (the view layout sets them).
struct MainViewEdges {
    int32_t left = 0;
    int32_t right = 0;
};
extern MainViewEdges g_mainViewEdges;

// The viewport's top and bottom pixel rows, for interface layers that clip to the 3D view.
extern int32_t g_viewportTop;
extern int32_t g_viewportBottom;

// Clears the record and fills it (sun white at full level, the start angles,
// 400 m far distance); planeWidth is 16.16, sunDirection is normalised.
void InitCamera(Camera& camera, const FixedVec3& position, const FixedVec3& direction, int32_t planeWidth,
                const FixedVec3& sunDirection);
// The main camera as the program starts it: at (10, 10, 3) m looking towards the origin.
void InitMainCamera();
// For preview scenes without a world: the cfg.txt sun colour and the camera's
// ambient colour become the light levels and the vertex lighting terms.
void ApplyCameraLightColours();
// The vertex-lighting terms of the camera's light, set before building and
// drawing lit meshes: the hemisphere's base min(255, ground x 255 / 200) and
// range ambient level x 255 / 200 - base per channel, and the sun (its world
// direction and level x 255 / 200).
void SetWorldLightingTerms();

// The view matrix from the camera's direction and roll. A direction with no
// horizontal part takes its right axis from the camera's heading.
void BuildCameraMatrix();
// direction = Rz(heading) Rx(pitch) (0, 1, 0).
void CameraDirectionFromAngles();
// The viewport (pixels), the projection (offsets in screen units, 0 centred;
// the near plane at 0.25 / zoom metres), the planes of the view test and the
// view-space light. A viewport without width or height takes fixed planes.
void SetViewportAndProjection(int32_t left, int32_t top, int32_t right, int32_t bottom, float offsetX,
                              float offsetY, float planeWidth, float zoom);
// g_viewRect as a pixel rectangle of the back buffer, then SetViewportAndProjection.
void ApplyViewRect(float planeWidth);
// A flat projection `halfWidth` x 2 metres wide (after a projection of plane width 2).
void SetOrthoProjection(float halfWidth);
// The point's place in screen units of the whole back buffer (x right, y
// down); false when it is not in front of the eye by more than 0.25 m or
// falls outside the main view.
bool WorldToScreen(const FixedVec3& point, float& x, float& y);

// Sets the device view matrix alone (drawing that restores it after a pass in view space).
void SetCameraViewMatrix(const Matrix4x4& view);

} // namespace qv
