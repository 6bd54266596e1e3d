// Wheel and tyre drawing.
#include "scene/wheel_drawing.h"

#include "core/math_constants.h"
#include "gfx/draw_object.h"
#include "gfx/interface_textures.h"
#include "gfx/model_node.h"
#include "gfx/primitive_batch.h"
#include "gfx/transforms.h"
#include "gfx/vertex_lighting.h"
#include "scene/camera.h"
#include "scene/car_drawing.h"
#include "scene/car_wheel_model.h"
#include "vehicle/body_maths.h"
#include "vehicle/car_object.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace qv {
namespace {

constexpr int32_t kTyreVertsPerStep = 18;     // batch B's reservation per step in detail ...
constexpr int32_t kLowDetailVertsPerStep = 4; // ... and in low detail
constexpr RgbColour kTyreDark{32, 32, 32, 0};
constexpr RgbColour kLetteringLight{180, 180, 180, 0};
constexpr RgbColour kDiscGrey{128, 128, 128, 0};
// Wheel parts of kind 5 show within this distance (16.16).
constexpr int32_t kWheelPartReach = 32 * kFixedOne;

// A tyre takes its style's full segment count within 8 m + 8 x the view's
// cosine term (16.16).
int64_t FullDetailReach(int32_t cosTerm) {
    return int64_t{8} * kFixedOne + int64_t{8} * cosTerm;
}

bool Orthographic() {
    return g_camera.orthographicSize != 0;
}

FloatVec3 Unit(const FloatVec3& v) {
    const float length = Length(v);
    return length > 0 ? Scale(v, 1 / length) : FloatVec3{};
}

FixedNormal FixedNormalOf(const FloatVec3& n) {
    return {static_cast<int32_t>(std::lround(n.x * kFixedOne)),
            static_cast<int32_t>(std::lround(n.y * kFixedOne)),
            static_cast<int32_t>(std::lround(n.z * kFixedOne))};
}

FixedVec3 FixedOf(const FloatVec3& v) {
    return {static_cast<int32_t>(std::lround(v.x * kFixedOne)),
            static_cast<int32_t>(std::lround(v.y * kFixedOne)),
            static_cast<int32_t>(std::lround(v.z * kFixedOne))};
}

FloatVec3 Rows(const FixedMat3& m, const FloatVec3& v) {
    FloatMat3 f;
    f.FromFixed(m);
    return Mul(f, v);
}

// The camera's view of a world offset from the eye (metres).
FloatVec3 ViewOf(const FloatVec3& fromEye) {
    return Rows(g_camera.view, fromEye);
}

void PushQuadB(int32_t a, int32_t b, int32_t c, int32_t d, bool flip) {
    if (flip)
        PushQuad3DB(d, c, b, a);
    else
        PushQuad3DB(a, b, c, d);
}

void PushTriangleB(int32_t a, int32_t b, int32_t c, bool flip) {
    if (flip)
        PushTriangle3DB(c, b, a);
    else
        PushTriangle3DB(a, b, c);
}

void PushQuadC(int32_t a, int32_t b, int32_t c, int32_t d, bool flip) {
    if (flip)
        PushQuad3DC(d, c, b, a);
    else
        PushQuad3DC(a, b, c, d);
}

float TyreRow(const CarObject& car, const CarAxle& axle) {
    if (axle.tyreType >= 4) return static_cast<float>(axle.tyreType) * 0.125f;
    return car.vehicleClass == 10 ? 0.125f : 0.0f;
}

// A device world matrix whose rows are a node's three axes and its place (metres).
void SetWorldRows(Matrix4x4& world, const FloatVec3& x, const FloatVec3& y, const FloatVec3& z,
                  const FloatVec3& at) {
    world.SetIdentity();
    const FloatVec3* rows[4] = {&x, &y, &z, &at};
    for (size_t r = 0; r < 4; ++r) {
        world.m[r][0] = rows[r]->x;
        world.m[r][1] = rows[r]->y;
        world.m[r][2] = rows[r]->z;
    }
}

// The frame in view axes as a 16.16 transform from the node's axes (x along
// the axle, y and z in the wheel plane).
FixedTransform FixedFrame(const WheelFrame& frame) {
    FixedTransform t;
    FixedMat3FromColumns(t.matrix, FixedOf(frame.axis), FixedOf(frame.planeA), FixedOf(frame.planeB));
    t.position = FixedOf(frame.hub);
    return t;
}

// In an orthographic view the rim nodes draw themselves at once, 1000 m
// deeper. A mirrored wheel's frame turns the winding over: the cull mode is
// flipped for it.
void DrawRimNodeDirectly(ModelNode* node, const WheelFrame& frame) {
    if (!node) return;
    if (frame.mirrored) FlipCullMode();
    node->Draw(false, FixedFrame(frame), 0);
    if (frame.mirrored) FlipCullMode();
}

// Otherwise the rim node's mesh waits with the car's queued parts, placed in
// the world by the frame (its axes from view axes back to world axes).
void QueueRimNode(ModelNode* node, const WheelFrame& frame) {
    if (!node) return;
    FloatMat3 view;
    view.FromFixed(g_camera.view);
    Matrix4x4 world;
    SetWorldRows(world, MulTransposed(view, frame.axis), MulTransposed(view, frame.planeA),
                 MulTransposed(view, frame.planeB), Add(ToMetres(g_camera.position), MulTransposed(view, frame.hub)));
    QueueMirroredMesh(world, node->GetMesh(), 0, frame.mirrored);
}

// The dark 8-sided tyre of low detail.
void DrawLowDetailTyre(const WheelFrame& f, float hubOffset, const CarAxle& axle, float row, bool flip) {
    const float R = axle.tyreRadius;
    const float half = axle.tyreWidth / 2;
    const FloatVec3 inner = Add(f.hub, Scale(f.axis, hubOffset - half));
    const FloatVec3 outer = Add(f.hub, Scale(f.axis, hubOffset + half));
    const int32_t c0 = PushVertex3DB(inner.x, inner.y, inner.z, 0.5f, row, 0xFF000000u);
    const int32_t c1 = PushVertex3DB(outer.x, outer.y, outer.z, 0.5f, row + 0.125f, 0xFF000000u);
    int32_t last0 = 0, last1 = 0;
    for (int32_t i = 0; i <= 8; ++i) {
        const float angle = -static_cast<float>(i) * 2 * kPi / 8;
        const FloatVec3 r = Add(Scale(f.planeA, std::sin(angle)), Scale(f.planeB, std::cos(angle)));
        const uint32_t colour = LightWheelVertex(FixedNormalOf(r), kTyreDark);
        const FloatVec3 p0 = Add(inner, Scale(r, R));
        const FloatVec3 p1 = Add(outer, Scale(r, R));
        const float u = static_cast<float>(i) * 0.125f;
        const int32_t v0 = PushVertex3DB(p0.x, p0.y, p0.z, u, row, colour);
        const int32_t v1 = PushVertex3DB(p1.x, p1.y, p1.z, u, row + 0.125f, colour);
        if (i > 0) {
            PushQuadB(last0, v0, v1, last1, flip);
            PushTriangleB(c0, last0, v0, !flip);
            PushTriangleB(c1, last1, v1, flip);
        }
        last0 = v0;
        last1 = v1;
    }
}

// The wheel frame as a matrix of columns (axis, planeA, planeB) and back.
FloatMat3 MatrixOf(const WheelFrame& f) {
    FloatMat3 m;
    const FloatVec3 columns[3] = {f.axis, f.planeA, f.planeB};
    for (int c = 0; c < 3; ++c) {
        m.m[0][c] = columns[c].x;
        m.m[1][c] = columns[c].y;
        m.m[2][c] = columns[c].z;
    }
    return m;
}

WheelFrame FrameOf(const FloatMat3& m, const FloatVec3& hub, bool mirrored) {
    WheelFrame f;
    f.hub = hub;
    f.axis = {m.m[0][0], m.m[1][0], m.m[2][0]};
    f.planeA = {m.m[0][1], m.m[1][1], m.m[2][1]};
    f.planeB = {m.m[0][2], m.m[1][2], m.m[2][2]};
    f.mirrored = mirrored;
    return f;
}

// The colour of a lettering vertex: the hemisphere and sun light alone,
// scaled by 180 / 256.
uint32_t LetteringColour(const FloatVec3& normal) {
    return LightColourByNormal(FixedNormalOf(normal), kLetteringLight);
}

// A wheel steered, in car axes: its axis (pointing right, and outwards
// after the side's mirroring), forward and up at no spin, and its hub.
struct SteeredWheel {
    FloatVec3 axis, outwards, forward, up, hub;
    bool mirrored = false;
};

SteeredWheel SteerWheel(const CarObject& car, const CarWheel& wheel) {
    const CarAxle& axle = car.axles[static_cast<size_t>(wheel.axleIndex & 1)];
    FloatMat3 steer;
    const FloatVec3& s = wheel.steeringAxis;
    steer.SetAxisAngle(s.x, s.y, s.z, wheel.steerAngle);
    SteeredWheel w;
    w.axis = Unit(Mul(steer, wheel.wheelAxis));
    if (w.axis.x < 0) w.axis = Scale(w.axis, -1);
    const FloatVec3 ahead = Mul(steer, {0, 1, 0});
    w.forward = Unit(Sub(ahead, Scale(w.axis, Dot(ahead, w.axis))));
    w.up = Cross(w.axis, w.forward);
    w.mirrored = wheel.side < 0;
    w.outwards = w.mirrored ? Scale(w.axis, -1) : w.axis;
    // The suspension's hub offset leads from the pivot to the bottom of the
    // wheel's mid-plane (the tyre model's contact centre): up by the tyre
    // radius is the wheel's centre, in by the axle's hub offset its hub.
    const FloatVec3& a = wheel.wheelAxis;
    const FloatVec3 toCentre = Sub(wheel.hubOffset, Scale(FloatVec3{a.z, 0, -a.x}, axle.tyreRadius));
    const FloatVec3 centre = Add(wheel.pivotPoint, Mul(steer, toCentre));
    w.hub = Sub(centre, Scale(w.outwards, axle.hubOffset));
    return w;
}

// The steered wheel turned by its spin, in view axes. The spin is taken
// about the right-pointing axis; a mirrored wheel turns the same way unless
// the car keeps mirrored wheels' own direction.
WheelFrame FrameInView(const CarObject& car, const CarWheel& wheel, const SteeredWheel& w,
                       const FixedTransform& viewTransform) {
    float spin = kPi - wheel.rotation;
    if (w.mirrored && (car.flags & kCarFlagMirroredSpinKept)) spin = -spin;
    const float c = std::cos(spin), sn = std::sin(spin);
    const FloatVec3 planeA = Add(Scale(w.forward, c), Scale(w.up, sn));
    const FloatVec3 planeB = Sub(Scale(w.up, c), Scale(w.forward, sn));
    FloatMat3 toView;
    toView.FromFixed(viewTransform.matrix);
    WheelFrame frame;
    frame.hub = Add(Mul(toView, w.hub), ToMetres(viewTransform.position));
    frame.axis = Mul(toView, w.outwards);
    frame.planeA = Mul(toView, planeA);
    frame.planeB = Mul(toView, planeB);
    frame.mirrored = w.mirrored;
    return frame;
}

// The steered wheel in world axes: the rows of the given axes of the wheel
// (car axes), then the car's point `at` (metres) from the car's place `base`.
void SteeredWorldMatrix(const CarObject& car, const FloatVec3& x, const SteeredWheel& w,
                        const FloatVec3& base, const FloatVec3& at, Matrix4x4& world) {
    SetWorldRows(world, Mul(car.orientation, x), Mul(car.orientation, w.forward), Mul(car.orientation, w.up),
                 Add(base, Mul(car.orientation, at)));
}

// The shadow's matrix: the wheel's axis outwards, at its hub, with the
// body's move since its last re-base.
void StoreShadowMatrix(const CarObject& car, const SteeredWheel& w, Matrix4x4& world) {
    SteeredWorldMatrix(car, w.outwards, w, Add(ToMetres(car.position), car.offset), w.hub, world);
}

// The slot of CarVisual::wheelPartNodes for a wheel: its side, plus 3 on the front axle.
size_t WheelPartSlot(const CarWheel& wheel) {
    const size_t side = wheel.side < 0 ? 0 : wheel.side == 0 ? 1 : 2;
    return side + ((wheel.axleIndex & 1) ? 3 : 0);
}

// The wheel's parts of kind 1 (near a wheel drawn in detail, within its
// full-detail reach) and kind 5 (within 32 m), at the wheel's mid-plane,
// steered and not spinning. Each side has parts of its own, so they are
// placed by the plain rotation (axis to the right): the lit queue draws
// them without turning the cull mode over.
void DrawNearWheelParts(CarObject& car, const CarWheel& wheel, const SteeredWheel& w, bool detailed,
                        int32_t lodDistance, int64_t reach, bool full, const FixedTransform& viewTransform) {
    const CarAxle& axle = car.axles[static_cast<size_t>(wheel.axleIndex & 1)];
    const size_t slot = WheelPartSlot(wheel);
    ModelNode* near = car.visual.wheelPartNodes[0][slot];
    ModelNode* part = car.visual.wheelPartNodes[1][slot];
    if (!(detailed && lodDistance < reach)) near = nullptr;
    if (lodDistance >= kWheelPartReach) part = nullptr;
    if (!near && !part) return;
    const FloatVec3 centre = Add(w.hub, Scale(w.outwards, axle.hubOffset));
    Matrix4x4 world;
    FixedTransform inView;
    if (full) {
        // Placed as the body and the rims are drawn.
        SteeredWorldMatrix(car, w.axis, w, ToMetres(car.position), centre, world);
    } else {
        FloatMat3 toView;
        toView.FromFixed(viewTransform.matrix);
        WheelFrame frame;
        frame.hub = Add(Mul(toView, centre), ToMetres(viewTransform.position));
        frame.axis = Mul(toView, w.axis);
        frame.planeA = Mul(toView, w.forward);
        frame.planeB = Mul(toView, w.up);
        inView = FixedFrame(frame);
    }
    for (ModelNode* node : {near, part}) {
        if (!node) continue;
        if (full)
            QueueLitMatrix(car, *node, world);
        else
            node->Draw(false, inView, 0);
    }
}

// Generation state of one profile point within a step.
struct StepPoint {
    float lat = 0;
    float rad = 0;
    FloatVec3 position;
    int32_t vertex = -1; // in batch B
    int32_t letter = -1; // in batch C
};

} // namespace

int32_t WheelSegments(int32_t rimStyle, int32_t lodDistance, int32_t cosTerm, bool orthographic,
                      bool& lowDetail) {
    lowDetail = false;
    int32_t s = RimStyleSegments(rimStyle);
    const int64_t b = FullDetailReach(cosTerm);
    if (!orthographic && lodDistance > 0 && b < lodDistance) {
        s = static_cast<int32_t>(24 * b / lodDistance) & ~3;
        if (s < 8) {
            s = 8;
            lowDetail = true;
        }
    }
    return s;
}

void CountWheelBatch(int32_t segments, int32_t ringQuadsB, int32_t ringQuadsC, int32_t& vertsB,
                     int32_t& quadsB, int32_t& vertsC, int32_t& quadsC) {
    vertsB += (segments + 1) * ringQuadsB;
    quadsB += segments * ringQuadsB;
    vertsC += (segments + 1) * ringQuadsC;
    quadsC += segments * ringQuadsC;
}

FloatVec3 WheelHubPoint(const CarObject& car, const CarWheel& wheel) {
    return SteerWheel(car, wheel).hub;
}

WheelFrame PlaceWheel(const CarObject& car, const CarWheel& wheel, const FixedTransform& viewTransform) {
    return FrameInView(car, wheel, SteerWheel(car, wheel), viewTransform);
}

void CarObject::DrawWheels(const FixedTransform& viewTransform, int32_t lodDistance, bool full, int32_t cosX,
                           int32_t cosY) {
    if (!visual.wheelMeshesBuilt) BuildWheelMeshes();
    const bool ortho = Orthographic();
    const int32_t rimStyle = modelBytes[3];
    bool lowDetail = false;
    const int32_t segments = WheelSegments(rimStyle, lodDistance, cosX, ortho, lowDetail);
    bool spareLow = false;
    const int32_t spareSegments = WheelSegments(rimStyle, lodDistance, cosY, ortho, spareLow);
    const int32_t tyreType = setup ? setup->tyreMaker : 0;
    const bool outerOnly = (flags & kCarFlagEnclosedWheels) != 0;
    const bool spare = (flags & kCarFlagSpareWheel) && axles[0].visual.rimNode && !wheels.empty();

    int32_t vertsB = 0, quadsB = 0, vertsC = 0, quadsC = 0;
    const int32_t letters = lowDetail || tyreType == 0 ? 0 : outerOnly ? 2 : 4;
    for (size_t i = 0; i < wheels.size(); ++i)
        CountWheelBatch(segments, lowDetail ? kLowDetailVertsPerStep : kTyreVertsPerStep, letters, vertsB,
                        quadsB, vertsC, quadsC);
    if (spare)
        CountWheelBatch(spareSegments, spareLow ? kLowDetailVertsPerStep : kTyreVertsPerStep,
                        spareLow || tyreType == 0 ? 0 : 2, vertsB, quadsB, vertsC, quadsC);
    if (vertsB) BeginBatch3DB(g_interfaceMaterials.tyre, vertsB, quadsB * 2);
    if (vertsC) BeginBatch3DC(g_interfaceMaterials.logo, vertsC, quadsC * 2);

    for (CarWheel& wheel : wheels) {
        const CarAxle& axle = axles[static_cast<size_t>(wheel.axleIndex & 1)];
        const SteeredWheel steered = SteerWheel(*this, wheel);
        StoreShadowMatrix(*this, steered, wheel.visual.worldMatrix);
        const WheelFrame frame = FrameInView(*this, wheel, steered, viewTransform);
        if (CullSphereAgainstView(FixedOf(frame.hub), axle.visual.boundingRadius) == kCullInvisible && !ortho)
            continue;
        const bool detailed =
            wheel.Draw(*this, MatrixOf(frame), frame.hub, axle.hubOffset, axle, true, tyreType, outerOnly,
                       lowDetail ? 0 : segments, frame.mirrored, frame.mirrored) != 0;
        DrawNearWheelParts(*this, wheel, steered, detailed, lodDistance, FullDetailReach(cosX), full,
                           viewTransform);
    }

    if (spare) {
        // Lying flat at the spare point, drawn with the first wheel's axle.
        CarWheel& first = wheels.front();
        const CarAxle& axle = axles[0];
        FloatMat3 toView;
        toView.FromFixed(viewTransform.matrix);
        WheelFrame frame;
        frame.hub = Add(Mul(toView, spareWheelPosition), ToMetres(viewTransform.position));
        frame.axis = Mul(toView, {0, 0, 1});
        frame.planeA = Mul(toView, {0, 1, 0});
        frame.planeB = Mul(toView, {-1, 0, 0});
        if (CullSphereAgainstView(FixedOf(frame.hub), axle.visual.boundingRadius) != kCullInvisible || ortho)
            first.Draw(*this, MatrixOf(frame), frame.hub, 0, axle, false, tyreType, true,
                       spareLow ? 0 : spareSegments, false, false);
    }

    SetViewIdentity();
    FlushBatches3DBC();
    SetCameraViewMatrix(g_camera.viewMatrix);
}

int32_t CarWheel::Draw(CarObject& car, const FloatMat3& matrix, const FloatVec3& centre, float hubOffset,
                       const CarAxle& axle, bool withRim, int32_t tyreType, bool outerOnly, int32_t segments,
                       bool flipWinding, bool mirrored) {
    const bool ortho = Orthographic();
    const WheelFrame f = FrameOf(matrix, centre, mirrored);
    const std::vector<WheelProfilePoint>& points = axle.visual.profile;
    const std::vector<WheelProfileRing>& rings = axle.visual.rings;
    if (points.size() < 16 || rings.size() < static_cast<size_t>(kTyreRingCount)) return 0;

    // 1. The sun's highlight for this wheel.
    const float centreDistance = Length(f.hub);
    FloatVec3 half{};
    if (!ortho && centreDistance > 0.1f) {
        const FloatVec3 sun = ToMetres(g_camera.sunDirectionView);
        half = Unit(Sub(sun, Scale(f.hub, 1 / centreDistance)));
    }
    g_camera.sunHalfVector = FixedOf(half);
    g_lightEnvironment.highlight = FixedNormalOf(half);

    // 2. Where the eye is along the wheel axis.
    const float eyeSide = -Dot(f.axis, f.hub) - hubOffset;
    const float eyeDistance = ortho ? 0 : Length(Add(f.hub, Scale(f.axis, eyeSide)));
    const float row = TyreRow(car, axle);

    // 9. The brake disc (before the tyre, which may leave early); the spare wheel has none.
    uint8_t discQuad = 0;
    if (axle.discBytes[0] != 0 && withRim) {
        const int32_t o = static_cast<int8_t>(axle.discBytes[1]);
        FloatVec3 normal{};
        float along = 0;
        if (eyeSide > (o + 10) * 0.001f) {
            discQuad = side < 0 ? 2 : 1;
            normal = f.axis;
            along = (o + 10) * 0.001f;
        } else if (eyeSide < (o - 10) * 0.001f && !outerOnly) {
            discQuad = side < 0 ? 1 : 2;
            normal = Scale(f.axis, -1);
            along = (o - 10) * 0.001f;
        }
        if (discQuad) {
            visual.discColour = LightColourByNormal(FixedNormalOf(normal), kDiscGrey);
            const float d = axle.discBytes[0] * 66.0f / kFixedOne;
            const FloatVec3 centre = Add(f.hub, Scale(f.axis, along));
            const float signs[4][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
            for (size_t k = 0; k < 4; ++k)
                visual.discCorners[k] = FixedOf(
                    Add(centre, Add(Scale(f.planeA, signs[k][0] * d), Scale(f.planeB, signs[k][1] * d))));
        }
    }

    const ptrdiff_t index = this - car.wheels.data();
    if (withRim && index >= 0 && index < static_cast<ptrdiff_t>(car.visual.brakeDiscQuads.size()))
        car.visual.brakeDiscQuads[static_cast<size_t>(index)] = discQuad;

    // 4. Low detail.
    if (segments == 0) {
        DrawLowDetailTyre(f, hubOffset, axle, row, flipWinding);
        return 0;
    }

    // 3. The ground the tyre is pressed on.
    const bool pressing = withRim && inContact && segments > 11;
    FloatVec3 cp{}, gn{};
    if (pressing) {
        const FixedVec3 contact = FixedAdd(car.position, RoundToFixed(ground.point));
        cp = ViewOf(ToMetres(FixedSub(contact, g_camera.position)));
        if (ortho) cp.z += 1000;
        gn = ViewOf(ground.normal);
    }

    // 5. The rings that can face the eye mark their points.
    std::array<bool, kTyreRingCount> ringVisible{};
    std::vector<uint8_t> marked(points.size(), 0);
    for (int32_t r = 0; r < kTyreRingCount; ++r) {
        const WheelProfileRing& ring = rings[static_cast<size_t>(r)];
        ringVisible[static_cast<size_t>(r)] = ortho || (eyeSide - ring.apex) * ring.slope < eyeDistance;
        if (ringVisible[static_cast<size_t>(r)])
            marked[static_cast<size_t>(ring.a)] = marked[static_cast<size_t>(ring.b)] = 1;
    }

    // 6. The steps round the wheel.
    const bool lettering = tyreType > 0;
    const float letterRow = static_cast<float>(tyreType - 1) / 16;
    const float letterSign = withRim && side < 0 ? -1.0f : 1.0f;
    const float R = axle.tyreRadius;
    std::vector<StepPoint> previous(points.size()), current(points.size());
    for (int32_t i = 0; i <= segments; ++i) {
        const float angle = -static_cast<float>(i) * 2 * kPi / static_cast<float>(segments);
        const FloatVec3 r = Add(Scale(f.planeA, std::sin(angle)), Scale(f.planeB, std::cos(angle)));
        const auto at = [&](float lat, float rad) {
            return Add(Add(f.hub, Scale(f.axis, lat)), Scale(r, rad));
        };
        float pLeft = 0, pRight = 0;
        for (size_t j = 0; j < points.size(); ++j) {
            const WheelProfilePoint& p = points[j];
            StepPoint& s = current[j];
            s = StepPoint();
            const bool pressed = pressing && (p.kind == WHEEL_POINT_SIDEWALL || p.kind == WHEEL_POINT_TREAD);
            if (!marked[j] && !pressed) continue;
            s.lat = hubOffset + p.x;
            s.rad = p.y;
            s.position = at(s.lat, s.rad);
            if (!pressed) continue;
            const float d = Dot(Sub(s.position, cp), gn);
            const float k = (2 * R - d) / (2 * R) * lateralDeflection;
            if (j == 1 || j == 6) s.lat += 0.3f * k;
            if (j >= 2 && j <= 5) s.lat += k;
            if (j == 8 || j == 9 || j == 14 || j == 15) s.lat += 0.7f * k;
            if (j >= 2 && j <= 5 && d < 0) {
                s.rad += d;
                if (j <= 4) pLeft = std::max(pLeft, -d);
                if (j >= 3) pRight = std::max(pRight, -d);
            }
        }
        if (pressing && pLeft != 0) {
            current[1].lat -= 0.5f * pLeft;
            current[1].rad -= 0.3f * pLeft;
            current[8].lat -= 0.5f * pLeft;
            current[8].rad -= 0.7f * pLeft;
            current[14].lat = current[8].lat;
            current[14].rad = current[8].rad;
        }
        if (pressing && pRight != 0) {
            current[6].lat += 0.5f * pRight;
            current[6].rad -= 0.3f * pRight;
            current[9].lat += 0.5f * pRight;
            current[9].rad -= 0.7f * pRight;
            current[15].lat = current[9].lat;
            current[15].rad = current[9].rad;
        }
        const float u = static_cast<float>(i) / static_cast<float>(segments);
        for (size_t j = 0; j < points.size(); ++j) {
            if (!marked[j]) continue;
            const WheelProfilePoint& p = points[j];
            StepPoint& s = current[j];
            const bool pressed = pressing && (p.kind == WHEEL_POINT_SIDEWALL || p.kind == WHEEL_POINT_TREAD);
            if (pressed) s.position = at(s.lat, s.rad);
            FloatVec3 normal = Add(Scale(f.axis, p.normal[0]), Scale(r, p.normal[1]));
            if (pressed && p.kind == WHEEL_POINT_SIDEWALL) {
                const StepPoint& a = current[p.neighbours[0]];
                const StepPoint& b = current[p.neighbours[1]];
                FloatVec2 n{-(b.rad - a.rad), b.lat - a.lat};
                if (n.LengthSquared() > 0) {
                    n.Normalise();
                    normal = Add(Scale(f.axis, n.x), Scale(r, n.y));
                }
            }
            s.vertex = PushVertex3DB(s.position.x, s.position.y, s.position.z, u, p.v,
                                     LightWheelVertex(FixedNormalOf(normal), p.colour));
            // 8. The sidewall lettering's vertices.
            const bool negativeSide = j == 1 || j == 8;
            const bool positiveSide = j == 6 || j == 9;
            if (lettering && (positiveSide || (negativeSide && !outerOnly))) {
                const float v = (j == 1 || j == 6) ? letterRow + 1.0f / 16 : letterRow;
                const float lu = (negativeSide ? -u : u) * letterSign;
                s.letter =
                    PushVertex3DC(s.position.x, s.position.y, s.position.z, lu, v, LetteringColour(normal));
            }
        }
        // 7. The bands between this step and the last.
        if (i > 0) {
            for (int32_t rIndex = 0; rIndex < kTyreRingCount; ++rIndex) {
                if (!ringVisible[static_cast<size_t>(rIndex)]) continue;
                const WheelProfileRing& ring = rings[static_cast<size_t>(rIndex)];
                const auto a = static_cast<size_t>(ring.a);
                const auto b = static_cast<size_t>(ring.b);
                PushQuadB(previous[a].vertex, current[a].vertex, current[b].vertex, previous[b].vertex,
                          flipWinding);
                const bool letterRing = (rIndex == 7) || (rIndex == 1 && !outerOnly);
                if (lettering && letterRing)
                    PushQuadC(previous[a].letter, current[a].letter, current[b].letter, previous[b].letter,
                              flipWinding);
            }
        }
        std::swap(previous, current);
    }

    // 10. and 11. The rim barrel and the rim model.
    if (ortho) {
        DrawRimNodeDirectly(axle.visual.barrelNode.get(), f);
        DrawRimNodeDirectly(axle.visual.rimNode.get(), f);
        return 1;
    }
    QueueRimNode(axle.visual.barrelNode.get(), f);
    const bool eyeInside = eyeSide < 0;
    if (!axle.visual.rimModelAlways && eyeInside) return !outerOnly && segments > 8 ? 1 : 0;
    QueueRimNode(axle.visual.rimNode.get(), f);
    return segments > 8 ? 1 : 0;
}

} // namespace qv
