// The current camera for a test of world drawing: at the origin, looking
// along world z with a quarter-turn view and a 400 m far plane, distances
// unscaled for the level of detail, the depth sort empty. Everything comes
// back afterwards.
#pragma once

#include "gfx/depth_sort.h"
#include "gfx/draw_object.h"
#include "scene/camera.h"
#include "scene/scene_drawing.h"

namespace qv::test {

struct CameraAlongZ {
    CameraAlongZ() {
        g_camera.position = {};
        g_camera.view = kIdentityFixedMat3;
        g_camera.orthographicSize = 0;
        g_viewPlanes.nearDepth = kFixedOne / 4;
        g_viewPlanes.farDepth = 400 * kFixedOne;
        const int32_t d = 46341; // 1 / sqrt(2)
        g_viewPlanes.sides[0] = {d, 0, d};
        g_viewPlanes.sides[1] = {-d, 0, d};
        g_viewPlanes.sides[2] = {0, d, d};
        g_viewPlanes.sides[3] = {0, -d, d};
        g_lodDistanceScale = 1;
        ResetDepthSort();
    }
    ~CameraAlongZ() {
        g_camera = saved;
        g_viewPlanes = savedPlanes;
        g_lodDistanceScale = savedLodScale;
        ResetDepthSort();
    }
    CameraAlongZ(const CameraAlongZ&) = delete;
    CameraAlongZ& operator=(const CameraAlongZ&) = delete;

    Camera saved = g_camera;
    ViewPlanes savedPlanes = g_viewPlanes;
    float savedLodScale = g_lodDistanceScale;
};

} // namespace qv::test
