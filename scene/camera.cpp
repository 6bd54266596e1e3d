/*
 * Turns the camera's position, angles and view rectangle into the view matrix, projection, culling
 * planes and light directions used for drawing. The functions share g_camera and must run in
 * order: CameraDirectionFromAngles sets the direction, BuildCameraMatrix makes the view from it,
 * and SetViewportAndProjection, directly or through ApplyViewRect, derives the rest from that
 * view. A direction changed later has no effect on the view until the matrix is built again.
 * WorldToScreen uses the plane width left by the last projection set. Positions and directions are
 * 16.16 fixed point, while the device matrices are floats in metres.
 */
#include "scene/camera.h"

#include "core/settings.h"
#include "core/trig_tables.h"
#include "gfx/draw_object.h"
#include "gfx/render_engine.h"
#include "gfx/vertex_lighting.h"

#include <algorithm>
#include <cmath>

namespace qv {

Camera g_camera;
ViewRect g_viewRect;
MainViewEdges g_mainViewEdges;
int32_t g_viewportTop = 0;
int32_t g_viewportBottom = 0;

namespace {

// Near and far of the perspective projection: the far plane sits past the
// sky dome's 4096 m.
constexpr float kNearPlane = 0.25f;
constexpr float kFarPlane = 4096.0f + 64.0f;
// The orthographic view: plane width 2, depth 0..1024 m, the eye 128 m back.
constexpr float kOrthoFar = 1024.0f;
constexpr int32_t kOrthoEyeBack = 128;
// WorldToScreen projects nothing nearer than 0.25 m.
constexpr int32_t kNearestProjected = kFixedOne / 4;

// (a << 16) / b in 64 bits.
int32_t FixedDiv(int64_t a, int64_t b) {
    // Multiplying instead of shifting also suits a negative `a`. The quotient is cut towards zero
    // and must fit 32 bits, and `b` must not be 0.
    return static_cast<int32_t>(a * kFixedOne / b);
}

FixedVec3 Turned(const FixedMat3& m, const FixedVec3& v) {
    FixedVec3 out;
    MulFixedMat3Vec(m, v, out);
    return out;
}

FixedNormal AsNormal(const FixedVec3& v) {
    return {v.x, v.y, v.z};
}

FixedVec3 UnitPlane(int32_t x, int32_t y, int32_t z) {
    FixedVec3 v{x, y, z};
    NormaliseFixedVec(v);
    return v;
}

// The fixed view matrix as the device's: rows of `view` become columns, then
// the translation takes `eye` to the origin.
Matrix4x4 DeviceViewMatrix(const FixedMat3& view, const FixedVec3& eye) {
    Matrix4x4 m;
    for (int row = 0; row < 3; ++row) {
        for (int column = 0; column < 3; ++column)
            m.m[column][row] = static_cast<float>(view.m[row][column]) * kFixedToMetres;
    }
    const float ex = static_cast<float>(eye.x) * kFixedToMetres;
    const float ey = static_cast<float>(eye.y) * kFixedToMetres;
    const float ez = static_cast<float>(eye.z) * kFixedToMetres;
    // Reads the rotation cells filled above, so it has to come after them.
    for (int column = 0; column < 3; ++column)
        m.m[3][column] = -(ex * m.m[0][column] + ey * m.m[1][column] + ez * m.m[2][column]);
    return m;
}

} // namespace

void InitCamera(Camera& camera, const FixedVec3& position, const FixedVec3& direction, int32_t planeWidth,
                const FixedVec3& sunDirection) {
    // Clears the whole camera, so fields not set below fall back to their defaults, heading and
    // roll among them if they were set before.
    camera = Camera();
    camera.position = position;
    camera.direction = direction;
    camera.planeWidth = planeWidth;
    NormalisedFixedVec(sunDirection, camera.sunDirection);
    camera.sunColour = {255, 255, 255, 0};
    for (int32_t& level : camera.sunLevel) level = 255;
    camera.headingSin = 0;
    camera.headingCos = 0;
    camera.heightScale = 1;
}

void InitMainCamera() {
    FixedVec3 direction;
    NormalisedFixedVec({10 * kFixedOne, 10 * kFixedOne, 5 * kFixedOne}, direction);
    FixedVec3 sun;
    NormalisedFixedVec({kFixedOne / 2, -kFixedOne, 2 * kFixedOne}, sun);
    InitCamera(g_camera, {10 * kFixedOne, 10 * kFixedOne, 3 * kFixedOne}, direction, kFixedOne, sun);
}

void SetWorldLightingTerms() {
    const Camera& camera = g_camera;
    LightEnvironment& light = g_lightEnvironment;
    const uint8_t ground[3] = {camera.groundColour.red, camera.groundColour.green, camera.groundColour.blue};
    for (int c = 0; c < 3; ++c) {
        // The range is taken from the capped base, so a face looking straight
        // up gets the ambient level even under a very bright ground.
        const int32_t base = std::min(255, ground[c] * 255 / 200);
        light.ambientBase[c] = static_cast<uint8_t>(base);
        // Levels are scaled so that 200 becomes 255. Ground 100 and ambient 160 give a base of 127
        // and a range of 204 - 127 = 77; the range turns negative when the ground is brighter than
        // the ambient light.
        light.ambientScale[c] = static_cast<int32_t>(int64_t{camera.ambientLevel[c]} * 255 / 200 - base);
        light.sunColour[c] = static_cast<int32_t>(int64_t{camera.sunLevel[c]} * 255 / 200);
    }
    light.sunWorld = AsNormal(camera.sunDirection);
}

void ApplyCameraLightColours() {
    Camera& camera = g_camera;
    // The sun comes from the settings, but the ground and ambient colours must already be in the
    // camera. The levels have to be filled before SetWorldLightingTerms reads them.
    camera.sunColour = g_settings.sunColour;
    camera.sunLevel[0] = camera.sunColour.red;
    camera.sunLevel[1] = camera.sunColour.green;
    camera.sunLevel[2] = camera.sunColour.blue;
    camera.ambientLevel[0] = camera.ambientColour.red;
    camera.ambientLevel[1] = camera.ambientColour.green;
    camera.ambientLevel[2] = camera.ambientColour.blue;
    SetWorldLightingTerms();
}

void CameraDirectionFromAngles() {
    FixedMat3 turn;
    // Zero heading and pitch leave the direction at +y. The view matrix is not touched here.
    FixedRotationZX(turn, g_camera.heading, g_camera.pitch);
    g_camera.direction = Turned(turn, kFixedUnitY);
}

void BuildCameraMatrix() {
    Camera& camera = g_camera;
    const FixedVec3& b = camera.direction;
    const int32_t g = IntLength2D(b.x, b.y);
    // The horizontal direction (x, y) as a unit: from the direction itself,
    // or, looking straight up or down, from the heading.
    int32_t hx = 0;
    int32_t hy = 0;
    if (g != 0) {
        hx = FixedDiv(b.x, g);
        hy = FixedDiv(b.y, g);
    } else {
        // This is +y turned by the heading, the same horizontal direction the angles give, so the
        // view keeps its bearing at the vertical.
        hx = -FixedSin(camera.heading);
        hy = FixedCos(camera.heading);
    }
    FixedMat3& v = camera.view;
    // The rows are the view's right, up and depth axes, and they are unit vectors only if
    // `direction` is one. Depth is the negated direction: the camera looks against `direction`,
    // which points from the scene back past the eye. For direction (0, 1, 0) the rows are (-1, 0,
    // 0), (0, 0, 1) and (0, -1, 0), so a point 5 m towards -y has depth +5.
    SetFixedMat3(v, -hy, hx, 0, -FixedMul(hx, b.z), -FixedMul(hy, b.z), g, -b.x, -b.y, -b.z);
    if (camera.roll != 0) {
        FixedMat3 roll;
        // Applied on top of the finished view, the roll turns the picture about the line of sight.
        FixedRotationZ(roll, camera.roll);
        MulFixedMat3(roll, v, v);
    }
}

void SetViewportAndProjection(int32_t left, int32_t top, int32_t right, int32_t bottom, float offsetX,
                              float offsetY, float planeWidth, float zoom) {
    Camera& camera = g_camera;
    const int32_t width = right - left;
    const int32_t height = bottom - top;
    g_viewportTop = top;
    g_viewportBottom = bottom;
    // The engine widens a zero-sized viewport to the back buffer; an empty
    // view keeps the last one and draws nothing (its callers skip it).
    if (width > 0 && height > 0)
        SetViewportRect(static_cast<uint32_t>(std::max(left, 0)), static_cast<uint32_t>(std::max(top, 0)),
                        static_cast<uint32_t>(width), static_cast<uint32_t>(height));

    // `zoom` must not be 0; a zoom of 2 brings the near plane to 0.125 m.
    const float nearZ = kNearPlane / zoom;
    if (camera.orthographicSize != 0) {
        SetPerspectiveProjection(2.0f, 0.0f, kOrthoFar, offsetX, offsetY);
        // Must follow both the viewport and the perspective call: it takes its shape from the
        // viewport and puts its own matrix in place of the perspective one.
        SetOrthoProjection(static_cast<float>(camera.orthographicSize) * kFixedToMetres);
    } else {
        SetPerspectiveProjection(planeWidth, nearZ, kFarPlane, offsetX, offsetY);
    }

    // Offsets run from -1 to 1 across the view: with left 100 and width 800, offset 0 gives 500
    // and offset 1 gives 900.
    camera.centreX = left + Nearest((offsetX + 1) * 0.5f * static_cast<float>(width));
    camera.centreY = top + Nearest((offsetY + 1) * 0.5f * static_cast<float>(height));
    if (width != 0) {
        camera.planeWidth = Nearest(planeWidth * 65536.0f);
        // Keeps pixels square: a plane 2.0 wide in an 800 × 600 view is 1.5 high.
        camera.planeHeight = static_cast<int32_t>(int64_t{camera.planeWidth} * height / width);
    } else {
        camera.planeWidth = 2 * kFixedOne;
        camera.planeHeight = 2 * kFixedOne;
    }
    camera.halfPlaneWidth = static_cast<float>(camera.planeWidth) * kFixedToMetres * 0.5f;
    // Pixels per unit of sideways slope, a plain integer: 1280 pixels over a plane of 2.0 (131072)
    // give 640.
    camera.focalPixels = camera.planeWidth != 0 ? FixedDiv(width, camera.planeWidth) : 0;

    // The light in view axes.
    camera.sunDirectionView = Turned(camera.view, camera.sunDirection);
    // Like the sun above, this uses camera.view, so a stale matrix would light the scene from the
    // wrong side.
    camera.upView = Turned(camera.view, kFixedUnitZ);
    LightEnvironment& light = g_lightEnvironment;
    light.sunWorld = AsNormal(camera.sunDirection);
    light.sunView = AsNormal(camera.sunDirectionView);
    light.upView = AsNormal(camera.upView);
    g_defaultConstants.lightDirection = {static_cast<float>(camera.sunDirectionView.x) * kFixedToMetres,
                                         static_cast<float>(camera.sunDirectionView.y) * kFixedToMetres,
                                         static_cast<float>(camera.sunDirectionView.z) * kFixedToMetres};

    // The planes of the view test, through the eye, facing in.
    ViewPlanes& planes = g_viewPlanes;
    const int64_t pw = camera.planeWidth;
    const int64_t ph = camera.planeHeight;
    if (width != 0) {
        // A point lies inside when its dot product with the normal is positive. In a centred view
        // with a plane width of 2.0 the left normal is (1, 0, 1) before scaling: (-3, 0, 3) lies
        // on the edge and (-2, 0, 3) inside. An off-centre view gets a different slope on either
        // side.
        planes.sides[0] = UnitPlane(kFixedOne, 0, static_cast<int32_t>(pw * (camera.centreX - left) / width));
        planes.sides[1] = UnitPlane(-kFixedOne, 0, static_cast<int32_t>(pw * (right - camera.centreX) / width));
    } else {
        planes.sides[0] = UnitPlane(kFixedOne, 0, kFixedOne);
        planes.sides[1] = UnitPlane(-kFixedOne, 0, kFixedOne);
    }
    if (height != 0) {
        // View y points up while pixel rows count down, so the plane facing up belongs to the
        // bottom edge.
        planes.sides[2] = UnitPlane(0, kFixedOne, static_cast<int32_t>(ph * (bottom - camera.centreY) / height));
        planes.sides[3] = UnitPlane(0, -kFixedOne, static_cast<int32_t>(ph * (camera.centreY - top) / height));
    } else {
        planes.sides[2] = UnitPlane(0, kFixedOne, kFixedOne);
        planes.sides[3] = UnitPlane(0, -kFixedOne, kFixedOne);
    }
    planes.nearDepth = Nearest(nearZ * 65536.0f);
    // Culling stops at the camera's own far distance, not at the projection's far plane.
    planes.farDepth = camera.farDistance;

    // The device view: the eye at the origin, an orthographic eye moved back.
    FixedVec3 eye = camera.position;
    if (camera.orthographicSize != 0) {
        // The view's depth row, which points into the scene; subtracting 128 times it moves the
        // eye back.
        const FixedVec3 forward{camera.view.m[2][0], camera.view.m[2][1], camera.view.m[2][2]};
        eye = {WrapSub(eye.x, kOrthoEyeBack * forward.x), WrapSub(eye.y, kOrthoEyeBack * forward.y),
               WrapSub(eye.z, kOrthoEyeBack * forward.z)};
    }
    SetCameraViewMatrix(DeviceViewMatrix(camera.view, eye));
    SetWorldIdentity();
}

void ApplyViewRect(float planeWidth) {
    const float w = static_cast<float>(g_renderEngine.width);
    const float h = static_cast<float>(g_renderEngine.height);
    const ViewRect& r = g_viewRect;
    const float rw = w * r.widthFraction;
    const float rh = h * r.heightFraction;
    // Centres run from -1 to 1 and sizes are fractions of the back buffer: at 1280 wide, centre
    // 0.5 and fraction 0.5 give 960 - 320 = 640, the right half.
    const float left = w * 0.5f * (r.centreX + 1) - rw * 0.5f;
    const float top = h * 0.5f * (r.centreY + 1) - rh * 0.5f;
    const int32_t l = std::max(Nearest(left), 0);
    const int32_t t = std::max(Nearest(top), 0);
    const int32_t right = std::min(Nearest(left + rw), g_renderEngine.width);
    const int32_t bottom = std::min(Nearest(top + rh), g_renderEngine.height);
    // A rectangle wholly off the buffer arrives here with no area, and then the device viewport
    // stays as it was.
    SetViewportAndProjection(l, t, right, bottom, 0, 0, planeWidth, planeWidth);
}

void SetOrthoProjection(float halfWidth) {
    const Viewport& v = g_renderEngine.viewport;
    const float width = halfWidth * g_transforms.viewWidth;
    // A viewport without width counts as square, which avoids a division by zero.
    const float ratio = v.width == 0 ? 1.0f : static_cast<float>(v.height) / static_cast<float>(v.width);
    SetProjectionMatrix(OrthographicMatrix(width, width * ratio, 0.0f, kOrthoFar));
}

bool WorldToScreen(const FixedVec3& point, float& x, float& y) {
    const Camera& camera = g_camera;
    const int32_t w = g_renderEngine.width;
    const int32_t h = g_renderEngine.height;
    if (w <= 0 || h <= 0 || camera.halfPlaneWidth <= 0) return false;
    const FixedVec3 relative{WrapSub(point.x, camera.position.x), WrapSub(point.y, camera.position.y),
                             WrapSub(point.z, camera.position.z)};
    const FixedVec3 v = Turned(camera.view, relative);
    if (v.z < kNearestProjected) return false;
    // Scales so that the view's side edges fall on -1 and 1: 5 m aside at 10 m depth with a half
    // width of 1 gives 0.5.
    const float k = 1.0f / (static_cast<float>(v.z) * kFixedToMetres * camera.halfPlaneWidth);
    x = static_cast<float>(v.x) * kFixedToMetres * k;
    y = -static_cast<float>(v.y) * kFixedToMetres * k * static_cast<float>(w) / static_cast<float>(h);
    // Tested before the edges are applied, as -1 and 1 mean the view's own sides here. `x` and `y`
    // are already written when this returns false.
    if (x < -1 || x > 1) return false;
    const float l = static_cast<float>(g_mainViewEdges.left);
    const float r = static_cast<float>(g_mainViewEdges.right);
    const float fw = static_cast<float>(w);
    // Moves the result from the view to the whole buffer: with edges 0 and 640 of 1280, 0.5
    // becomes 0.5 - 1 + 0.5 × 0.5 = -0.25.
    x = (r + l) / fw - 1 + (r - l) / fw * x;
    y = (r - l) / fw * y;
    return y >= -1 && y < 1;
}

void SetCameraViewMatrix(const Matrix4x4& view) {
    // The camera keeps a copy, so both must be set together to stay equal.
    g_camera.viewMatrix = view;
    SetViewMatrix(view);
}

} // namespace qv
