// The camera as drawing reads it: where it is and how it looks, the view
// matrix drawing code restores after drawing in view space, the planes of
// the view test and the light of the selected scheme.
//
// The views that move it come with the scene; until then it is filled by
// whoever draws (tests, tools). Main thread only.
#pragma once

#include "core/colours.h"
#include "core/fixed_point.h"
#include "gfx/draw_object.h"
#include "gfx/transforms.h"
#include "gfx/vertex_lighting.h"

#include <cstdint>

namespace qv {

struct Camera {
    FixedVec3 position;          // 16.16 metres
    FixedMat3 view;              // world to view axes: view = matrix x (point - position)
    int32_t planeWidth = 0;      // 16.16: view plane width at distance 1
    // The light of the selected scheme (World::ApplyLightScheme).
    FixedVec3 sunDirection;      // unit 16.16, towards the sun, world axes
    RgbColour groundColour;      // light from below; the race view's clear colour
    RgbColour ambientColour;
    RgbColour sunColour;
    int32_t sunLevel[3] = {};     // 0..255 scale, 200 = full
    int32_t ambientLevel[3] = {};
    float headingSin = 0;        // the two heading terms
    float headingCos = 1;
    float heightScale = 1;
    int32_t orthographicSize = 0; // 16.16; 0 for a perspective view
    Matrix4x4 viewMatrix;         // restored after drawing in view space
};
extern Camera g_camera;

// The view matrix of the camera: world to view space (x right, y up, z depth).
void SetCameraViewMatrix(const Matrix4x4& view);

} // namespace qv
