/*
 * Builds flat marker shapes as lists of corners and triangles and draws them through the 3D batch.
 * The shape functions work in world metres and touch no graphics state; the matching draw
 * functions build the shape afresh and hand it to one shared routine that sets culling, fills the
 * batch and flushes it. World shapes and measuring posts take another path: their points are first
 * taken relative to the eye in fixed point, then turned by the camera's view matrix.
 */
#include "scene/editor_markers.h"

#include "gfx/model_node.h"
#include "gfx/primitive_batch.h"
#include "gfx/render_state_cache.h"
#include "scene/camera.h"
#include "scene/suspension_links.h"
#include "world/object_shape.h"
#include "world/world.h"

#include <algorithm>
#include <cmath>

namespace qv {

namespace {

constexpr float kAngleToRadians = 6.2831853f / 65536.0f;
constexpr int32_t kMeasurePostHeight = 2 * kFixedOne;
constexpr float kMeasurePostRadius = 0.04f;
// Multiplied before it is divided, as 4 / 100 alone would be 0 in integers; the result is 2621.
constexpr int32_t kMeasureDotRadius = kFixedOne * 4 / 100; // a dot 0.08 m across
constexpr uint32_t kMeasureDotColour = 0xFF000000u;

FloatVec3 MarkerMetres(const FixedVec3& p) {
    return {static_cast<float>(p.x) * kFixedToMetres, static_cast<float>(p.y) * kFixedToMetres,
            static_cast<float>(p.z) * kFixedToMetres + kMarkerRise};
}

FloatVec3 MarkerAlong(const FloatVec3& p, float a, const FloatVec3& f, float b, const FloatVec3& l) {
    return {p.x + a * f.x + b * l.x, p.y + a * f.y + b * l.y, p.z};
}

// The heading's forward direction (-sin, cos) and its left-right axis (cos, sin).
void MarkerAxes(uint16_t heading, FloatVec3& f, FloatVec3& l) {
    // Headings grow anticlockwise seen from above: 16384, a quarter turn, gives f = (-1, 0) and l
    // = (0, 1), so l points to the right of f.
    const float a = static_cast<float>(heading) * kAngleToRadians;
    f = {-std::sin(a), std::cos(a), 0};
    l = {std::cos(a), std::sin(a), 0};
}

void DrawMarkerShape(const MarkerShape& shape, const RgbColour& colour) {
    const uint32_t argb = 0xFF000000u | uint32_t{colour.red} << 16 | uint32_t{colour.green} << 8 | colour.blue;
    // Seen from above or below alike.
    SetRenderStateCached(RS_CULLMODE, CULL_NONE);
    BeginBatch3D(nullptr, 0, 0);
    // A shape's triangles count from its own corner 0, the batch from its own first vertex. If the
    // first corner lands at 12, triangle {0, 1, 3} is pushed as 12, 13, 15; this relies on the
    // corners getting consecutive numbers.
    int32_t first = -1;
    for (const FloatVec3& c : shape.corners) {
        const int32_t i = PushVertex3D(c.x, c.y, c.z, 0, 0, argb);
        if (first < 0) first = i;
    }
    for (const auto& t : shape.triangles) PushTriangle3D(first + t[0], first + t[1], first + t[2]);
    // The flush must come before culling is switched back, or the triangles would be drawn with
    // one side culled.
    FlushBatch3D();
    SetRenderStateCached(RS_CULLMODE, CULL_CCW);
}

} // namespace

// The position is where the head meets the shaft, not the tail: the tip lies `length` ahead and
// the shaft ends `length` behind. With heading 0, length 2 and halfWidth 1 the arrow runs from y
// -2 to y 2, its shaft from x -0.5 to 0.5.
MarkerShape ArrowMarkerShape(const FixedVec3& position, uint16_t heading, float length, float halfWidth) {
    FloatVec3 f, l;
    MarkerAxes(heading, f, l);
    const FloatVec3 p = MarkerMetres(position);
    MarkerShape s;
    s.corners = {
        MarkerAlong(p, length, f, 0, l),                  // 0 tip
        MarkerAlong(p, 0, f, -halfWidth, l),              // 1, 2 base corners
        MarkerAlong(p, 0, f, halfWidth, l),
        MarkerAlong(p, 0, f, -halfWidth / 2, l),          // 3, 4 shaft corners at the base
        MarkerAlong(p, 0, f, halfWidth / 2, l),
        MarkerAlong(p, -length, f, -halfWidth / 2, l),    // 5, 6 the shaft's end
        MarkerAlong(p, -length, f, halfWidth / 2, l),
    };
    // The head as a fan from the tip; the shaft as two triangles.
    s.triangles = {{0, 1, 3}, {0, 3, 4}, {0, 4, 2}, {3, 5, 6}, {3, 6, 4}};
    return s;
}

// The position lies on the bar's back edge. With thickness 1 and halfWidth 5 at heading 0, the
// bar's front edge is at y 1 and the legs reach back to y -1, their inner edges at x -4 and 4.
// halfWidth must exceed thickness, or the inner edges cross.
MarkerShape GateMarkerShape(const FixedVec3& position, uint16_t heading, float thickness, float halfWidth) {
    FloatVec3 f, l;
    MarkerAxes(heading, f, l);
    const FloatVec3 p = MarkerMetres(position);
    const float a = thickness, b = halfWidth;
    MarkerShape s;
    // The bracket's outline: the bar's front edge, down the right leg, its
    // foot, up its inner edge, along the bar's back edge, the left leg.
    s.corners = {
        MarkerAlong(p, a, f, -b, l),     MarkerAlong(p, a, f, b, l),      MarkerAlong(p, -a, f, b, l),
        MarkerAlong(p, -a, f, b - a, l), MarkerAlong(p, 0, f, b - a, l),  MarkerAlong(p, 0, f, -(b - a), l),
        MarkerAlong(p, -a, f, -(b - a), l), MarkerAlong(p, -a, f, -b, l),
    };
    s.triangles = {{0, 1, 4}, {0, 4, 5}, {1, 2, 3}, {1, 3, 4}, {0, 5, 6}, {0, 6, 7}};
    return s;
}

MarkerShape RingMarkerShape(const FixedVec3& position, float radius) {
    const FloatVec3 p = MarkerMetres(position);
    // A radius of 1 m or less leaves no hole: the inner corners fall together at the centre.
    const float inner = std::max(radius - 1.0f, 0.0f);
    MarkerShape s;
    for (int32_t i = 0; i < kRingSegments; ++i) {
        const float a = 6.2831853f * static_cast<float>(i) / kRingSegments;
        const float c = std::cos(a), sn = std::sin(a);
        s.corners.push_back({p.x + inner * c, p.y + inner * sn, p.z});
        s.corners.push_back({p.x + radius * c, p.y + radius * sn, p.z});
    }
    for (int32_t i = 0; i < kRingSegments; ++i) {
        // Even corners are inner, odd ones outer. The remainder closes the ring: segment 23 joins
        // corners 46 and 47 to 0 and 1.
        const int32_t j = (i + 1) % kRingSegments;
        s.triangles.push_back({2 * i, 2 * i + 1, 2 * j + 1});
        s.triangles.push_back({2 * i, 2 * j + 1, 2 * j});
    }
    return s;
}

void DrawArrowMarker(const FixedVec3& position, uint16_t heading, float length, float halfWidth,
                     const RgbColour& colour) {
    DrawMarkerShape(ArrowMarkerShape(position, heading, length, halfWidth), colour);
}

void DrawGateMarker(const FixedVec3& position, uint16_t heading, float thickness, float halfWidth,
                    const RgbColour& colour) {
    DrawMarkerShape(GateMarkerShape(position, heading, thickness, halfWidth), colour);
}

void DrawRingMarker(const FixedVec3& position, float radius, const RgbColour& colour) {
    DrawMarkerShape(RingMarkerShape(position, radius), colour);
}

void DrawShapeAt(World& world, int32_t shape, const FixedVec3& point, const FixedMat3& orientation) {
    if (shape < 0 || shape >= static_cast<int32_t>(world.shapes.size())) return;
    ObjectShape& record = world.shapes[static_cast<size_t>(shape)];
    if (!record.drawable) record.BuildMesh(world.materials, world.CellsHoldFourIndices());
    if (!record.drawable) return;
    const Camera& camera = g_camera;
    const FixedVec3 relative{WrapSub(point.x, camera.position.x), WrapSub(point.y, camera.position.y),
                             WrapSub(point.z, camera.position.z)};
    FixedTransform inView;
    MulFixedMat3(camera.view, orientation, inView.matrix);
    MulFixedMat3Vec(camera.view, relative, inView.position);
    record.drawable->Draw(true, inView, 0); // with the model's parts
}

void DrawMeasurePost(const FixedVec3& point) {
    // Points taken from the eye, turned into the view's axes.
    const FixedTransform toView{g_camera.view, kZeroFixedVec};
    const FixedVec3 foot{WrapSub(point.x, g_camera.position.x), WrapSub(point.y, g_camera.position.y),
                         WrapSub(point.z, g_camera.position.z)};
    // Raised along the world's z before the turn into view axes, so the post stands upright
    // however the camera is tilted.
    const FixedVec3 top{foot.x, foot.y, WrapAdd(foot.z, kMeasurePostHeight)};
    BeginLinkBatch();
    DrawCylinder(toView, foot, top, kMeasurePostRadius, false, true);
    FixedVec3 dot;
    TransformFixedPoint(toView, foot, dot);
    DrawCameraDisc(dot, kMeasureDotRadius, kMeasureDotColour);
    FlushBatch3D();
    SetCameraViewMatrix(g_camera.viewMatrix);
}

} // namespace qv
