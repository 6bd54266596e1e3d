#include "scene/camera.h"

namespace qv {

Camera g_camera;

void SetCameraViewMatrix(const Matrix4x4& view) {
    g_camera.viewMatrix = view;
    SetViewMatrix(view);
}

} // namespace qv
