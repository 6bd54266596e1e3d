/*
 * Draws a car's suspension links as thin shaded cylinders and the forces on it as coloured fins,
 * in view space. DrawSuspensionLinks sets the camera's two highlight vectors for the car, finds
 * each link's ends from body points or wheel pivots and passes the link and its mirror image to
 * DrawCylinder, which colours every edge through ShineColourByNormal. DrawForceArrows goes through
 * the wheels and then the aero surfaces, one arrow each. Cylinders and discs take their sections
 * from g_cylinderTables, so BuildCylinderTables has to run first. Both drawing paths set the
 * identity view, flush the batch and only then put the camera's view matrix back.
 */
#include "scene/suspension_links.h"

#include "core/det_math.h"
#include "core/math_constants.h"
#include "gfx/colour_packing.h"
#include "gfx/interface_textures.h"
#include "gfx/primitive_batch.h"
#include "gfx/transforms.h"
#include "gfx/vertex_lighting.h"
#include "scene/camera.h"
#include "scene/wheel_drawing.h"
#include "vehicle/body_maths.h"
#include "vehicle/car_object.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace qv {

// All zero until BuildCylinderTables runs; a cylinder drawn before that would collapse onto its
// own axis, as its edge offsets are scaled by these entries.
CylinderTables g_cylinderTables;

namespace {

// A link whose wheel-end pair is past this distance share of its size is not
// drawn, and past the smaller one it is drawn in four sides.
constexpr float kLinkReach = 1800;
// Metres per metre of size: a round link of radius 0.02 is drawn within 36 m and has eight sides
// within 6 m.
constexpr float kLinkDetailReach = 300;
// A direction steeper than this (16.16, about 0.7085) takes y as its reference axis.
constexpr int32_t kSteepDirection = 46430;
// A flat cylinder whose wide axis has less than this along the car (16.16) is skipped.
constexpr int32_t kLeastFlatWidth = 256;
// An orthographic view draws the links this far (16.16) deeper: 1000 m.
constexpr int32_t kOrthographicDepth = 65536000;
// Vehicle classes whose links to the wheels' pivots are flat.
constexpr int32_t kFlatLinkClassA = 4;
constexpr int32_t kFlatLinkClassB = 10;
// Car flags: visible links, pivots on the axles other than 0, pivots on axle 0.
constexpr uint32_t kFlagOtherAxlePivots = 1u << 11;
constexpr uint32_t kFlagAxle0Pivots = 1u << 12;
// A link's flag: drawn.
constexpr int32_t kLinkVisible = 1;

// The arrows: the fins' half width, the wheel arrow's lift above the contact
// point and the force per metre of arrow per kg of car.
constexpr int32_t kFinHalfWidth = 4096;
// 1/64 m, about 16 mm, in 16.16.
constexpr int32_t kWheelArrowLift = 1024;
// For a car of 1000 kg the scale is 1600, so a force of 4800 gives an arrow 3 m long.
constexpr float kArrowForcePerKg = 1.6f;
constexpr RgbColour kArrowRed{255, 0, 0, 0};
constexpr RgbColour kTravelColour{255, 180, 60, 0};
constexpr RgbColour kAeroColourA{255, 255, 160, 0};
constexpr RgbColour kAeroColourB{160, 160, 255, 0};

// Nearest 16.16 value, halves away from zero: 0.02 becomes 1311. The result has to fit 32 bits, so
// metres must stay within about 32767 either way.
int32_t RoundFixed(float value) {
    return static_cast<int32_t>(std::lround(value * kFixedOne));
}

// The product of two 16.16 values has 32 fraction bits: 1.0 x 1.0 is 65536 x 65536 = 2^32, which
// no longer fits 32 bits, so it is taken in 64 and shifted back by 16.
int32_t Mul16(int64_t a, int64_t b) {
    return static_cast<int32_t>((a * b) >> 16);
}

FixedVec3 Scale16(const FixedVec3& v, int32_t k) {
    return {Mul16(v.x, k), Mul16(v.y, k), Mul16(v.z, k)};
}

FixedVec3 Plus(const FixedVec3& a, const FixedVec3& b) {
    return {a.x + b.x, a.y + b.y, a.z + b.z};
}

FixedVec3 Minus(const FixedVec3& a, const FixedVec3& b) {
    return {a.x - b.x, a.y - b.y, a.z - b.z};
}

// The products are subtracted before the shift, so each component is cut to 16.16 once. The result
// has unit length only when both inputs are unit and perpendicular; other callers normalise it.
FixedVec3 Cross16(const FixedVec3& a, const FixedVec3& b) {
    return {static_cast<int32_t>((int64_t{a.y} * b.z - int64_t{a.z} * b.y) >> 16),
            static_cast<int32_t>((int64_t{a.z} * b.x - int64_t{a.x} * b.z) >> 16),
            static_cast<int32_t>((int64_t{a.x} * b.y - int64_t{a.y} * b.x) >> 16)};
}

int32_t Dot16(const FixedVec3& a, const FixedVec3& b) {
    return static_cast<int32_t>((int64_t{a.x} * b.x + int64_t{a.y} * b.y + int64_t{a.z} * b.z) >> 16);
}

FixedVec3 MirroredX(const FixedVec3& p) {
    return {-p.x, p.y, p.z};
}

int32_t PushViewVertex(const FixedVec3& p, uint32_t colour) {
    return PushVertex3D(static_cast<float>(p.x) * kFixedToMetres, static_cast<float>(p.y) * kFixedToMetres,
                        static_cast<float>(p.z) * kFixedToMetres, 0, 0, colour);
}

// The fourth power of a 16.16 cosine above a half, else 0.
int64_t HighlightPower(int32_t cosine) {
    // Normals more than 60 degrees from the half vector get no highlight. A negative cosine must
    // stop here too, since an even power would make it positive. A cosine of 0.75 (49152) gives
    // 36864 squared and 20736 to the fourth, about 0.316.
    if (cosine <= kFixedOne / 2) return 0;
    const int64_t square = (int64_t{cosine} * cosine) >> 16;
    return (square * square) >> 16;
}

// Clamped while still a long, so that a share outside 0..1 saturates and does not wrap when cut to
// eight bits.
uint8_t ChannelOf(float share) {
    return static_cast<uint8_t>(std::clamp(std::lround(share * 255), 0L, 255L));
}

} // namespace

void BuildCylinderTables() {
    CylinderTables& t = g_cylinderTables;
    const float step = 2 * kPi / 8;
    float angle = 0;
    for (size_t i = 0; i < 8; ++i) {
        // The step is added first, so entry 0 is 45 degrees and entry 7 is the full turn, which
        // equals angle 0. The drawing loops rely on this: they start from the unturned axis
        // themselves and use entries 0 to 6.
        angle += step;
        float s = 0, c = 0;
        dmath::SinCos(angle, s, c);
        t.sin[i] = RoundFixed(s);
        t.cos[i] = RoundFixed(c);
        // The flat section is (0.5 cos, 2 sin), so its normal runs along (2 cos, 0.5 sin), here
        // brought to unit length. At 45 degrees that is about (0.970, 0.243): the normal leans
        // towards the thin axis. The length cannot be zero, as sine and cosine are never both
        // zero.
        const float length = std::sqrt((2 * c) * (2 * c) + (0.5f * s) * (0.5f * s));
        t.flatNormalCos[i] = RoundFixed(2 * c / length);
        t.flatNormalSin[i] = RoundFixed(0.5f * s / length);
    }
}

// Reads the half vectors last stored in g_camera, which DrawSuspensionLinks sets for each car.
// With both vectors zero the cosines are zero and the colour is black.
uint32_t ShineColourByNormal(const FixedVec3& normal) {
    const int64_t sun = HighlightPower(Dot16(normal, g_camera.sunHalfVector));
    const int64_t sky = HighlightPower(Dot16(normal, g_camera.skyHalfVector));
    // One more bit is dropped when the environment's modulate2x is on, which halves the result. At
    // full highlight a sun level of 400 adds 100 without it and 50 with it; an ambient level of
    // 400 adds 200 or 100, as the sky's weight is double the sun's.
    const int32_t shift = g_lightEnvironment.modulate2x ? 9 : 8;
    uint32_t channel[3];
    for (size_t c = 0; c < 3; ++c) {
        const int64_t sum =
            ((sun * 64 * g_camera.sunLevel[c]) >> 16) + ((sky * 128 * g_camera.ambientLevel[c]) >> 16);
        channel[c] = static_cast<uint32_t>(std::clamp<int64_t>(sum >> shift, 0, 255));
    }
    return PackColour(channel[0], channel[1], channel[2]);
}

// The caller has to flush the batch and then restore the camera's view matrix, as
// DrawSuspensionLinks does at its end.
void BeginLinkBatch() {
    SetViewIdentity();
    BeginBatch3D(g_interfaceMaterials.white, 0, 0);
}

void DrawCylinder(const FixedTransform& transform, const FixedVec3& a, const FixedVec3& b, float radius,
                  bool flat, bool detailed) {
    FixedTransform t = transform;
    // The move is made on a copy, so the caller's transform stays as it was. Depth does not change
    // the size of anything in an orthographic view.
    if (g_camera.orthographicSize != 0) t.position.z += kOrthographicDepth;
    FixedVec3 dir = Minus(b, a);
    // A link of no length has no direction to build its section on.
    if (!NormaliseFixedVec(dir)) return;
    // The reference must not be nearly parallel to the link, or the cross product would shrink
    // towards zero and lose its precision. With the switch near 0.7085 the product is at least
    // about 0.7 long before it is normalised.
    const FixedVec3 reference = std::abs(dir.z) > kSteepDirection ? kFixedUnitY : kFixedUnitZ;
    FixedVec3 s1 = Cross16(dir, reference);
    NormaliseFixedVec(s1);
    // Already of unit length, because dir and s1 are unit vectors at right angles.
    const FixedVec3 s2 = Cross16(dir, s1);

    const CylinderTables& tables = g_cylinderTables;
    FixedVec3 a1, a2;
    const std::array<int32_t, 8>* normalCos = &tables.cos;
    const std::array<int32_t, 8>* normalSin = &tables.sin;
    if (!flat) {
        const int32_t r = RoundFixed(radius);
        a2 = Scale16(s2, r);
        a1 = Scale16(s1, r);
    } else {
        // Half the radius along s2 and twice the radius along s1, in 16.16: a radius of 0.02 gives
        // 655 and 2621.
        a2 = Scale16(s2, static_cast<int32_t>(std::lround(radius * 32768)));
        a1 = Scale16(s1, static_cast<int32_t>(std::lround(radius * 131072)));
        // The wide axis is replaced by one purely along y whose projection on the old axis keeps
        // the old length: across 1000 and along 2000 give 2000 + 1000000 / 2000 = 2500. The limit
        // below also keeps the division away from zero. A link steep enough to take y as its
        // reference has no y part in s1, so a flat one returns here.
        const int64_t across = a1.x, along = a1.y;
        if (std::abs(along) < kLeastFlatWidth) return;
        // The wide semi-axis turned into the car's length.
        a1 = {0, static_cast<int32_t>(along + across * across / along), 0};
        normalCos = &tables.flatNormalCos;
        normalSin = &tables.flatNormalSin;
    }

    int32_t firstA = -1, firstB = -1, previousA = -1, previousB = -1;
    // Adds one lengthwise edge, a vertex at each end, and joins it to the edge before with a quad.
    // The first edge has nothing to join to and is remembered for the closing quad. Neighbouring
    // sides share their vertices, and both ends take one colour because the normal is the same
    // along the link.
    const auto edge = [&](const FixedVec3& offset, const FixedVec3& normal) {
        FixedVec3 viewNormal;
        MulFixedMat3Vec(t.matrix, normal, viewNormal);
        const uint32_t colour = ShineColourByNormal(viewNormal);
        FixedVec3 pa, pb;
        TransformFixedPoint(t, Plus(a, offset), pa);
        TransformFixedPoint(t, Plus(b, offset), pb);
        const int32_t ia = PushViewVertex(pa, colour);
        const int32_t ib = PushViewVertex(pb, colour);
        if (previousA >= 0)
            PushQuad3D(previousA, ia, ib, previousB);
        else
            firstA = ia, firstB = ib;
        previousA = ia;
        previousB = ib;
    };
    // The offset uses the plain sine and cosine on the scaled axes, while the normal uses the unit
    // axes with the table chosen above, since an ellipse's normal does not point along its offset.
    const auto tableEdge = [&](size_t i) {
        const FixedVec3 offset = Plus(Scale16(a2, tables.cos[i]), Scale16(a1, tables.sin[i]));
        const FixedVec3 normal = Plus(Scale16(s2, (*normalCos)[i]), Scale16(s1, (*normalSin)[i]));
        edge(offset, normal);
    };
    // Eight edges: angle 0 straight from the axis, then 45 to 315 degrees from entries 0 to 6.
    // Entry 7 would repeat the first edge.
    if (detailed) {
        edge(a2, s2);
        for (size_t i = 0; i < 7; ++i) tableEdge(i);
    } else {
        // Four edges at 315, 45, 135 and 225 degrees. They must follow one another round the
        // section, or the quads would cross.
        for (size_t i : {6, 0, 2, 4}) tableEdge(i);
    }
    // Closes the tube from the last edge back to the first, with the same corner order as the
    // quads in between.
    PushQuad3D(previousA, firstA, firstB, previousB);
}

// The rim is spanned by two unit axes at right angles to the line from the eye to the centre: s,
// which lies across the view, and u. The vertex at angle 0 is pushed first, entries 0 to 6 add the
// other seven, and the last triangle returns to the first vertex, making eight in all.
void DrawCameraDisc(const FixedVec3& centre, int32_t radius, uint32_t colour) {
    FixedVec3 d;
    NormalisedFixedVec(centre, d);
    FixedVec3 s{d.y, -d.x, 0};
    // Straight ahead of the eye any direction across the view will do.
    if (!NormaliseFixedVec(s)) s = kFixedUnitX;
    const FixedVec3 u = Cross16(s, d);
    const CylinderTables& tables = g_cylinderTables;
    const int32_t middle = PushViewVertex(centre, colour);
    const int32_t first = PushViewVertex(Plus(centre, Scale16(s, radius)), colour);
    int32_t previous = first;
    for (size_t i = 0; i < 7; ++i) {
        const FixedVec3 rim = Plus(centre, Plus(Scale16(u, Mul16(tables.sin[i], radius)),
                                                Scale16(s, Mul16(tables.cos[i], radius))));
        const int32_t current = PushViewVertex(rim, colour);
        PushTriangle3D(middle, previous, current);
        previous = current;
    }
    PushTriangle3D(middle, previous, first);
}

// --- The car's links -------------------------------------------------------------------

void CarObject::GetWheelPivotPoints(const CarWheel& wheel, FixedVec3& lower, FixedVec3& upper,
                                    FixedVec3& hub) const {
    const FloatVec3 h = WheelHubPoint(*this, wheel);
    hub = {RoundFixed(h.x), RoundFixed(h.y), RoundFixed(h.z)};
    // The pivots lie half an upright's length to either side of the hub along the steering axis.
    // The mask keeps the index to the two axles' entries.
    const float k = axles[static_cast<size_t>(wheel.axleIndex & 1)].uprightHalfLength * kFixedOne;
    const FloatVec3& axis = wheel.steeringAxis;
    const FixedVec3 d{static_cast<int32_t>(std::lround(k * axis.x)), static_cast<int32_t>(std::lround(k * axis.y)),
                      static_cast<int32_t>(std::lround(k * axis.z))};
    lower = Minus(hub, d);
    upper = Plus(hub, d);
}

// lodDistance and cosZ are 16.16. `all` overrides only the links' visible flag; the distance
// limits and the test for filled pivots still apply.
void CarObject::DrawSuspensionLinks(bool all, int32_t lodDistance, int32_t cosZ) {
    const FixedTransform& t = visual.viewTransform;
    // 1. The highlights: none in an orthographic view, so the links draw black.
    if (g_camera.orthographicSize != 0) {
        g_camera.sunHalfVector = kZeroFixedVec;
        g_camera.skyHalfVector = kZeroFixedVec;
    } else {
        // v points from the eye to the car, so subtracting it adds the direction back to the eye:
        // sun or up direction plus eye direction, normalised, is the half vector. One pair serves
        // the whole car, and it has to be stored before the first cylinder is shaded.
        FixedVec3 v;
        NormalisedFixedVec(t.position, v);
        g_camera.sunHalfVector = Minus(g_camera.sunDirectionView, v);
        NormaliseFixedVec(g_camera.sunHalfVector);
        g_camera.skyHalfVector = Minus(g_camera.upView, v);
        NormaliseFixedVec(g_camera.skyHalfVector);
    }

    // 2. The pivot slots of the axles whose flag bit is set; a link naming a
    // slot left empty is not drawn.
    std::array<FixedVec3, 12> slots{};
    std::array<bool, 12> filled{};
    if (flags & (kFlagOtherAxlePivots | kFlagAxle0Pivots)) {
        for (const CarWheel& wheel : wheels) {
            const bool axle0 = wheel.axleIndex == 0;
            if (!(flags & (axle0 ? kFlagAxle0Pivots : kFlagOtherAxlePivots))) continue;
            const size_t right = wheel.side == 1.0f ? 1 : 0;
            // Slots 0 to 3 hold axle 0's pivots and 4 to 7 the other axle's, lower before upper,
            // with the side whose value is 1 in the second pair. Hubs follow in 8 to 11. That
            // side's wheel on the other axle fills 6, 7 and 11.
            const size_t pivot = (axle0 ? 0 : 4) + 2 * right;
            const size_t hub = (axle0 ? 8 : 10) + right;
            GetWheelPivotPoints(wheel, slots[pivot], slots[pivot + 1], slots[hub]);
            filled[pivot] = filled[pivot + 1] = filled[hub] = true;
        }
    }

    // 3.
    const bool flatCar = vehicleClass == kFlatLinkClassA || vehicleClass == kFlatLinkClassB;
    const float m = static_cast<float>(lodDistance) * kFixedToMetres;
    const float c = static_cast<float>(cosZ) * kFixedToMetres;

    // 4. End codes -6..-1: hubs of axle 0 and the other axle, then the lower
    // and upper pivots of each; the first slot for the link's own copy, the
    // second for its mirror.
    static constexpr int32_t kCodeSlots[6][2] = {{9, 8}, {11, 10}, {2, 0}, {3, 1}, {6, 4}, {7, 5}};
    const int32_t pointCount = static_cast<int32_t>(pointInfo.size());
    bool begun = false;
    const auto cylinder = [&](const FixedVec3& p, const FixedVec3& q, float r, bool flat, bool detailed) {
        // The batch is opened by the first cylinder, so a car with no link to draw leaves the view
        // matrix and the batch alone.
        if (!begun) BeginLinkBatch();
        begun = true;
        DrawCylinder(t, p, q, r, flat, detailed);
    };
    for (const BodyPointLink& link : links) {
        if (!all && !(link.flags & kLinkVisible)) continue;
        const float r = link.strength;
        const int16_t ends[2] = {link.first, link.second};
        // A link is left out when an end is past the last body point or below the lowest code,
        // since both are used as indices further down.
        if (ends[0] >= pointCount || ends[1] >= pointCount || ends[0] < -6 || ends[1] < -6) continue;
        if (ends[0] >= 0 && ends[1] >= 0) {
            if (!(m < r * kLinkReach)) continue;
            const bool detailed = m < r * kLinkDetailReach;
            const FixedVec3& p = pointInfo[static_cast<size_t>(ends[0])].position;
            const FixedVec3& q = pointInfo[static_cast<size_t>(ends[1])].position;
            // A link from a point to itself stands for a rod across the car, from the point to its
            // mirror image; mirroring that again would draw the same rod twice.
            if (ends[0] == ends[1]) {
                cylinder(p, MirroredX(p), r, false, detailed);
            } else {
                cylinder(p, q, r, false, detailed);
                cylinder(MirroredX(p), MirroredX(q), r, false, detailed);
            }
            continue;
        }
        bool flat = flatCar;
        FixedVec3 own[2], mirrored[2];
        bool complete = true;
        for (size_t e = 0; e < 2; ++e) {
            if (ends[e] >= 0) {
                own[e] = pointInfo[static_cast<size_t>(ends[e])].position;
                mirrored[e] = MirroredX(own[e]);
                continue;
            }
            // A link that ends at a hub is round even on a car with flat links.
            if (ends[e] == -6 || ends[e] == -5) flat = false;
            const int32_t* pair = kCodeSlots[6 + ends[e]];
            // Both sides' slots are needed: if either wheel's are empty, neither the link nor its
            // mirror is drawn.
            if (!filled[static_cast<size_t>(pair[0])] || !filled[static_cast<size_t>(pair[1])]) complete = false;
            own[e] = slots[static_cast<size_t>(pair[0])];
            mirrored[e] = slots[static_cast<size_t>(pair[1])];
        }
        if (!complete) continue;
        // A flat link's apparent size follows the view angle: with c at 1 it counts as 2r, its
        // wide half, and with c at 0 as 0.5r, its thin half.
        const float size = flat ? (1.5f * c + 0.5f) * r : r;
        if (!(m < size * kLinkReach)) continue;
        const bool detailed = m < size * kLinkDetailReach;
        cylinder(own[0], own[1], r, flat, detailed);
        cylinder(mirrored[0], mirrored[1], r, flat, detailed);
    }

    // 5.
    if (begun) {
        // The flush comes before the matrix is restored, because the pushed points are already in
        // view space and would otherwise be turned by the camera a second time.
        FlushBatch3D();
        SetCameraViewMatrix(g_camera.viewMatrix);
    }
}

// --- Force arrows ------------------------------------------------------------------------

void PushArrowTriangle(const FixedVec3& root, const FixedVec3& p1, const FixedVec3& p2, uint32_t colour) {
    const int32_t r = PushViewVertex(root, colour);
    const int32_t a = PushViewVertex(p1, colour);
    const int32_t b = PushViewVertex(p2, colour);
    PushTriangle3D(b, a, r);
}

void DrawForceArrow(FixedTransform& transform, const FixedVec3& anchor, const FloatVec3& vector, float scale,
                    const RgbColour& colourA, const RgbColour& colourB) {
    const int32_t x = RoundFixed(vector.x / scale);
    const int32_t y = RoundFixed(vector.y / scale);
    const int32_t z = RoundFixed(vector.z / scale);
    // The camera's position is subtracted in 16.16 before the rotation. Only the translation is
    // replaced; the matrix still turns the car's axes into the view.
    MulFixedMat3Vec(g_camera.view, Minus(anchor, g_camera.position), transform.position);
    const FixedVec3 root = transform.position;
    SetViewIdentity();
    BeginBatch3D(nullptr, 0, 0);
    const auto fin = [&](FixedVec3 p1, FixedVec3 p2, bool flip, const RgbColour& colour) {
        // The swap keeps the fin's winding the same when its component is negative, since the
        // mirrored triangle would otherwise face the other way.
        if (flip) std::swap(p1, p2);
        FixedVec3 v1, v2;
        TransformFixedPoint(transform, p1, v1);
        TransformFixedPoint(transform, p2, v2);
        // The triangle is (p2, p1, root): named from the far corner back.
        PushArrowTriangle(root, v2, v1, PackColour(colour));
    };
    fin({x, kFinHalfWidth, 0}, {x, -kFinHalfWidth, 0}, x < 0, colourA);
    fin({-kFinHalfWidth, y, 0}, {kFinHalfWidth, y, 0}, y < 0, colourA);
    // The z fin stands upright and can be seen from either side, so it is pushed twice with
    // opposite windings.
    fin({-kFinHalfWidth, 0, z}, {kFinHalfWidth, 0, z}, false, colourB);
    fin({-kFinHalfWidth, 0, z}, {kFinHalfWidth, 0, z}, true, colourB);
    FlushBatch3D();
    SetCameraViewMatrix(g_camera.viewMatrix);
}

void CarWheel::DrawForceArrow(FixedTransform& transform, const FixedVec3& anchor, const FloatVec3& vector,
                              float scale) const {
    RgbColour a = kArrowRed;
    // Past the slip limit the arrow is red. Up to it the colour runs from blue to green: half the
    // limit gives 128 of each. A limit of zero with no skid gives plain blue and avoids the
    // division.
    if (!(skid > slipLimit)) {
        const float l = slipLimit > 0 ? skid / slipLimit : 0;
        a = {0, ChannelOf(l), ChannelOf(1 - l), 0};
    }
    // The z fin turns red only when the compression equals the full travel exactly.
    const RgbColour b = compression == maxTravel ? kArrowRed : kTravelColour;
    qv::DrawForceArrow(transform, anchor, vector, scale, a, b);
}

void CarObject::DrawForceArrows() {
    FixedTransform& t = visual.viewTransform;
    // Each arrow overwrites the translation of the car's own view transform, so it is kept here
    // and put back after the last one.
    const FixedVec3 saved = t.position;
    FloatMat3 toCar;
    toCar.SetInverse(orientation);
    const float scale = mass * kArrowForcePerKg;
    for (const CarWheel& wheel : wheels) {
        // The contact point is an offset from the car's position already in world axes, so it is
        // only added; the aero positions below are in car axes and are turned by the orientation
        // first.
        const FloatVec3& contact = wheel.ground.point;
        const FixedVec3 anchor{RoundFixed(contact.x) + position.x, RoundFixed(contact.y) + position.y,
                               RoundFixed(contact.z) + position.z + kWheelArrowLift};
        wheel.DrawForceArrow(t, anchor, Mul(toCar, wheel.tyreForce), scale);
    }
    for (const AeroSurface& surface : aero) {
        const FloatVec3 p = Mul(orientation, surface.position);
        const FixedVec3 anchor{RoundFixed(p.x) + position.x, RoundFixed(p.y) + position.y,
                               RoundFixed(p.z) + position.z};
        FloatVec3 force = Mul(toCar, Add(surface.force, surface.verticalForce));
        force.z = -force.z;
        qv::DrawForceArrow(t, anchor, force, scale, kAeroColourA, kAeroColourB);
    }
    t.position = saved;
}

} // namespace qv
