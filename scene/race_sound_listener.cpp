/*
 * Tells the car sound mixer where the race is heard from: the camera's position and axes, a
 * velocity, and whether the ear is inside the viewed car. The view mode and the car's cockpit
 * decide the kind of listener.
 */
#include "scene/race_sound_listener.h"

#include "race/game_session.h"
#include "scene/camera.h"
#include "scene/view_modes.h"
#include "sound/car_sound_mixer.h"
#include "vehicle/car_object.h"
#include "vehicle/car_sound_inputs.h"

#include <cmath>

namespace qv {

namespace {

// The camera's axes as rows (right, up, forward), from its direction back to the eye.
FloatMat3 ListenerAxes(const Camera& camera) {
    const float bx = static_cast<float>(camera.direction.x) / 65536.0f;
    const float by = static_cast<float>(camera.direction.y) / 65536.0f;
    const float bz = static_cast<float>(camera.direction.z) / 65536.0f;
    // The horizontal length of the direction. It is zero when the camera looks straight up or
    // down, and the heading then stays at (0, 1) instead of dividing by zero.
    const float g = std::sqrt(bx * bx + by * by);
    float hx = 0, hy = 1;
    if (g > 0) {
        hx = bx / g;
        hy = by / g;
    }
    // For a direction of (0, -1, 0) the rows come out as right (1, 0, 0), up (0, 0, 1) and forward
    // (0, 1, 0).
    FloatMat3 m;
    m.m[0] = {-hy, hx, 0};
    m.m[1] = {-hx * bz, -hy * bz, g};
    m.m[2] = {-bx, -by, -bz};
    return m;
}

} // namespace

void PlaceRaceSoundListener(const GameSession& session) {
    CarObject* car = session.viewedCar;
    const int32_t mode = session.viewMode;
    int32_t kind = LISTENER_NORMAL, inCar = 0;
    if (mode == VIEW_HELI || mode == VIEW_CAM) {
        kind = LISTENER_FAR;
    } else if (car != nullptr && (mode == VIEW_DRIVER || (mode == VIEW_CUSTOM && g_viewCamera.eyeInside))) {
        inCar = 1;
        kind = GatherCarSoundInputs(*car).cockpitOpen ? LISTENER_NORMAL : LISTENER_CLOSED_CAR;
    }
    if (session.freeView) inCar = 0;
    // A missing car counts as still, which also keeps the velocity below from being read through a
    // null pointer. The helicopter view is not still by itself and takes the car's velocity.
    const bool still = mode == VIEW_CAM || session.freeView || car == nullptr;
    PlaceCarSoundListener(g_camera.position, ListenerAxes(g_camera), still ? FloatVec3{} : car->velocity, inCar,
                          kind, car);
}

} // namespace qv
