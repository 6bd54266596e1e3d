// The view pose the drawing reads: the eye, the environment reflection's turn
// and vertical scale, an orthographic view's size and the device view matrix
// that passes drawing in view space restore. The scene's camera is one
// (scene/camera.h), placed by the scene every frame; the program makes it the
// pose in use (app/subsystem_wiring.cpp). Main thread only.
#pragma once

#include "core/fixed_point.h"
#include "gfx/transforms.h"

#include <cstdint>

namespace qv {

struct ViewPose {
    FixedVec3 position; // eye, 16.16 metres
    // The environment reflection's turn (sine and cosine of the sun's
    // azimuth) and vertical scale, set by the light scheme.
    float headingSin = 0;
    float headingCos = 1;
    float heightScale = 1;
    int32_t orthographicSize = 0; // 16.16 half width in metres; 0 for a perspective view
    Matrix4x4 viewMatrix;         // the device view matrix, restored after drawing in view space
};

// Null: a pose of its own, at the origin.
void SetViewPose(const ViewPose* pose);
const ViewPose& CurrentViewPose();

} // namespace qv
