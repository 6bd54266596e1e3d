#include "ui/garage_drawing.h"

#include "core/fixed_point.h"
#include "gfx/render_engine.h"
#include "scene/camera.h"
#include "scene/car_drawing.h"
#include "ui/suspension_view.h"
#include "vehicle/car_object.h"
#include "world/world.h"

namespace qv {

namespace {

constexpr float kFlatViewPlaneWidth = 2.0f;
constexpr int32_t kFlatViewOne = kFixedOne;

// One flat view: the view axes' rows (right, up, forward) and the eye.
void DrawFlatView(CarObject& car, const FixedMat3& rows, const FixedVec3& eye) {
    Camera& camera = g_camera;
    camera.view = rows;
    camera.position = eye;
    ApplyViewRect(kFlatViewPlaneWidth);
    car.Draw(CAR_PASS_EXTERNAL);
}

} // namespace

void DrawCarSuspensionViews(CarObject& car) {
    if (ActiveDevice() == nullptr) return;
    World* savedWorld = g_world;
    g_world = nullptr;
    car.RunToClock();
    g_fullCarDrawing = 0;
    car.ApplyColours();
    // From the front, the car in the upper left; from the side, below it.
    FixedMat3 front;
    SetFixedMat3(front, -kFlatViewOne, 0, 0, 0, 0, kFlatViewOne, 0, -kFlatViewOne, 0);
    DrawFlatView(car, front, FixedVec3{-7 * kFlatViewOne / 2, 0, -2 * kFlatViewOne});
    FixedMat3 side;
    SetFixedMat3(side, 0, kFlatViewOne, 0, 0, 0, kFlatViewOne, -kFlatViewOne, 0, 0);
    DrawFlatView(car, side, FixedVec3{0, 7 * kFlatViewOne / 2, 0});
    SetViewportRect(0, 0, 0, 0);
    g_fullCarDrawing = 1;
    car.BuildWheelMeshes();
    // Each axle's live view right of the flat pictures, the front above.
    DrawLiveSuspensionView(car, 1, -0.2f, -0.96f, 0.9f, 0.66f);
    DrawLiveSuspensionView(car, 0, -0.2f, -0.28f, 0.9f, 0.66f);
    g_world = savedWorld;
}

} // namespace qv
