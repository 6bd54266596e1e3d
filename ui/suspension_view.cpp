/*
 * Draws an axle's suspension as a cross-section from the wheels' current geometry, with its angles
 * and track width as text. DrawLiveSuspensionView sets up a mapping from car axes to the screen,
 * then for each side updates a copy of the wheel, draws its links and outline and prints what
 * MeasureSuspensionWheel works out. Lines and discs share g_suspensionInk, a texture point
 * obtained through SolidPatch, and need an open 2D batch. DrawThickLine2D fetches the ink itself,
 * while the disc and marker helpers rely on it being set before.
 */
#include "ui/suspension_view.h"

#include "core/colours.h"
#include "core/math_constants.h"
#include "gfx/primitive_batch.h"
#include "gfx/text/text_layers.h"
#include "gfx/text/text_walk.h"
#include "ui/interface_boxes.h"
#include "ui/interface_geometry.h"
#include "ui/messages.h"
#include "vehicle/car_object.h"
#include "world/world.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>

namespace qv {

namespace {

// Packed with alpha in the top byte, then red, green and blue, the layout TemperatureColour builds
// too.
constexpr uint32_t kLinkRed = 0xFFFF0000u;
constexpr uint32_t kLinkYellow = 0xFFFFFF00u;
constexpr uint32_t kLinkBlue = 0xFF0000FFu;
constexpr uint32_t kJointBlack = 0xFF000000u;
constexpr uint32_t kSpringTeal = 0xFF008080u;
constexpr uint32_t kContactGrey = 0xFF404040u;
constexpr uint32_t kOutlineFree = 0xFFD0D0D0u;
constexpr uint32_t kAxisMarker = 0xFF202020u;
constexpr uint32_t kViewTextWhite = 0xFFFFFFFFu;
constexpr RgbColour kViewGrey{148, 148, 148, 0};
constexpr int32_t kJointSegments = 12;
constexpr int32_t kOutlineEndSegments = 6;

// A car-axes point (x across, z up) on the screen.
struct ViewMapping {
    float originX = 0, originY = 0;
    float scaleX = 0, scaleY = 0; // scaleY is negative: up is smaller y
    float aspect = 1;

    float X(float x) const { return originX + x * scaleX; }
    float Y(float z) const { return originY + z * scaleY; }
};

// The font's solid patch the lines and discs are drawn with.
struct SolidInk {
    float u = 0, v = 0;
};
SolidInk g_suspensionInk;

int32_t InkVertex(float x, float y, uint32_t colour) {
    return PushVertex2D(x, y, g_suspensionInk.u, g_suspensionInk.v, colour);
}

float ViewDegrees(float radians) {
    return radians * (180.0f / kPi);
}

// A disc of `segments` into the open 2D batch, round on the screen.
void PushDisc(float cx, float cy, float radius, float aspect, uint32_t colour, int32_t segments) {
    const int32_t centre = InkVertex(cx, cy, colour);
    const int32_t first = InkVertex(cx + radius, cy, colour);
    int32_t previous = first;
    for (int32_t i = 1; i <= segments; ++i) {
        const float a = 2 * kPi * static_cast<float>(i) / static_cast<float>(segments);
        // The last step reuses the first rim vertex, so the disc closes without a rounding gap: 12
        // segments take 13 vertices, the centre included.
        const int32_t next =
            i == segments ? first : InkVertex(cx + radius * std::cos(a), cy - radius * aspect * std::sin(a), colour);
        // This order runs clockwise on the screen, the same way as the quads of DrawThickLine2D.
        PushTriangle2D(centre, next, previous);
        previous = next;
    }
}

// The wheel's radial direction towards the ground's opposite side (x, z), from its axis.
void WheelUp(const CarWheel& wheel, float& ux, float& uz) {
    // The axis turned by a quarter in the x-z plane. The flip below makes the result independent
    // of which way the axis points: (1, 0) and (-1, 0) both give (0, 1).
    ux = -wheel.wheelAxis.z;
    uz = wheel.wheelAxis.x;
    if (uz < 0) {
        ux = -ux;
        uz = -uz;
    }
    const float l = std::sqrt(ux * ux + uz * uz);
    if (l > 0) {
        ux /= l;
        uz /= l;
    } else {
        // An axis with no x or z part has no direction in this view, so straight up stands in and
        // nothing is divided by zero.
        ux = 0;
        uz = 1;
    }
}

// The wheel's axis pointing away from the car.
void WheelOutward(const CarWheel& wheel, float& ax, float& az) {
    ax = wheel.wheelAxis.x;
    az = wheel.wheelAxis.z;
    const float l = std::sqrt(ax * ax + az * az);
    if (l > 0) {
        ax /= l;
        az /= l;
    } else {
        ax = 1;
        az = 0;
    }
    // The side test comes after the fallback above, so that (1, 0) is turned for a left wheel too:
    // with side -1 it becomes (-1, 0).
    const float outward = wheel.side < 0 ? -1.0f : 1.0f;
    if (ax * outward < 0) {
        ax = -ax;
        az = -az;
    }
}

// The hub offset leads from the pivot to the bottom of the wheel's mid-plane;
// the tyre radius back across the axis is the wheel's centre.
void WheelCentre(const CarAxle& axle, const CarWheel& wheel, float& x, float& z) {
    // Unlike WheelUp, this takes the axis with its own sign and length. With a tyre radius of 0.3,
    // an axis of x = 1 puts the centre 0.3 above the bottom point, while x = -1 would put it 0.3
    // below.
    x = wheel.pivotPoint.x + wheel.hubOffset.x - axle.tyreRadius * wheel.wheelAxis.z;
    z = wheel.pivotPoint.z + wheel.hubOffset.z + axle.tyreRadius * wheel.wheelAxis.x;
}

void ViewLink(const ViewMapping& v, float thickness, float x0, float z0, float x1, float z1, uint32_t colour) {
    DrawThickLine2D(thickness, v.aspect, v.X(x0), v.Y(z0), v.X(x1), v.Y(z1), colour);
}

void Joint(const ViewMapping& v, float radius, float x, float z) {
    PushDisc(v.X(x), v.Y(z), radius, v.aspect, kJointBlack, kJointSegments);
}

// The links of the suspension type with their joints.
void DrawLinks(const ViewMapping& v, const CarAxle& axle, const CarWheel& w, float thickness, float joint) {
    // The upright reaches this far from the pivot along the steering axis in both directions; a
    // strut uses only the lower end, since its upper link runs to strutTop.
    const float M = axle.uprightHalfLength;
    const FloatVec3& p = w.pivotPoint;
    const FloatVec3& u = w.steeringAxis;
    const float jx = p.x - u.x * M, jz = p.z - u.z * M; // the lower joint
    if (w.suspensionType == SUSPENSION_STRUT) {
        ViewLink(v, thickness, w.lowerPivot.x, w.lowerPivot.z, jx, jz, kLinkYellow);
        ViewLink(v, thickness, jx, jz, w.strutTop.x, w.strutTop.z, kLinkBlue);
        ViewLink(v, thickness, p.x, p.z, w.strutTop.x, w.strutTop.z, kLinkRed);
        // Joints follow the links in the batch, so that the black discs cover the link ends.
        Joint(v, joint, w.lowerPivot.x, w.lowerPivot.z);
        Joint(v, joint, jx, jz);
        Joint(v, joint, w.strutTop.x, w.strutTop.z);
    } else if (w.suspensionType == SUSPENSION_DOUBLE_WISHBONE) {
        const float ux = p.x + u.x * M, uz = p.z + u.z * M; // the upper joint
        const float rodX = (w.lowerPivot.x + w.upperPivot.x) * 0.5f, rodZ = (w.lowerPivot.z + w.upperPivot.z) * 0.5f;
        ViewLink(v, thickness, w.upperPivot.x, w.upperPivot.z, ux, uz, kLinkRed);
        ViewLink(v, thickness, w.lowerPivot.x, w.lowerPivot.z, jx, jz, kLinkYellow);
        // A thinner rod from midway between the two inner pivots to the wheel's pivot, which tells
        // it apart from the wishbones.
        ViewLink(v, thickness * 0.5f, rodX, rodZ, p.x, p.z, kLinkYellow);
        ViewLink(v, thickness, jx, jz, ux, uz, kLinkBlue);
        for (const auto& [x, z] : std::array<std::array<float, 2>, 4>{
                 {{w.lowerPivot.x, w.lowerPivot.z}, {w.upperPivot.x, w.upperPivot.z}, {jx, jz}, {ux, uz}}})
            Joint(v, joint, x, z);
    }
    // This ends the batch the caller opened, so the caller has to begin another before it draws
    // more. For types other than the two above, nothing was pushed.
    FlushBatch2D();
}

// A triangle at the wheel centre pointing out along the axis, 1.2 tyre radii long.
void DrawWheelAxisMarker(const ViewMapping& v, const CarAxle& axle, const CarWheel& w) {
    float cx = 0, cz = 0, ax = 0, az = 0, upx = 0, upz = 0;
    WheelCentre(axle, w, cx, cz);
    WheelOutward(w, ax, az);
    WheelUp(w, upx, upz);
    const float R = axle.tyreRadius, half = 0.15f * axle.tyreRadius;
    const int32_t tip = InkVertex(v.X(cx + ax * 1.2f * R), v.Y(cz + az * 1.2f * R), kAxisMarker);
    const int32_t a = InkVertex(v.X(cx + upx * half), v.Y(cz + upz * half), kAxisMarker);
    const int32_t b = InkVertex(v.X(cx - upx * half), v.Y(cz - upz * half), kAxisMarker);
    // Either winding, whichever way the axis points.
    PushTriangle2D(tip, a, b);
    PushTriangle2D(tip, b, a);
}

// One outline edge with round ends.
void OutlineEdge(const ViewMapping& v, float thickness, float x0, float z0, float x1, float z1, uint32_t colour) {
    ViewLink(v, thickness, x0, z0, x1, z1, colour);
    // Half the thickness as radius makes the disc as wide as the line, which fills the notch where
    // two edges meet at an angle.
    PushDisc(v.X(x0), v.Y(z0), thickness * 0.5f, v.aspect, colour, kOutlineEndSegments);
    PushDisc(v.X(x1), v.Y(z1), thickness * 0.5f, v.aspect, colour, kOutlineEndSegments);
}

// The tyre's cross-section at the top and bottom of the wheel: each profile
// band gives two edges; those of the tread on the ground are black.
void DrawWheelOutline(const ViewMapping& v, const CarAxle& axle, const CarWheel& w, float thickness) {
    float cx = 0, cz = 0, ax = 0, az = 0, upx = 0, upz = 0;
    WheelCentre(axle, w, cx, cz);
    WheelOutward(w, ax, az);
    WheelUp(w, upx, upz);
    // Points are given as x, the distance outwards along the axis, and r, the distance from the
    // axis; the sign mirrors the edge from the top of the wheel to its bottom.
    auto edges = [&](float x0, float r0, float x1, float r1, bool tread) {
        for (const float sign : {1.0f, -1.0f}) {
            const uint32_t colour = tread && sign < 0 && w.inContact ? kJointBlack : kOutlineFree;
            OutlineEdge(v, thickness, cx + ax * x0 + upx * r0 * sign, cz + az * x0 + upz * r0 * sign,
                        cx + ax * x1 + upx * r1 * sign, cz + az * x1 + upz * r1 * sign, colour);
        }
    };
    // The tyre's sides seen from the front: its widest points from the top to the bottom.
    auto sides = [&](float x0, float r0, float x1, float r1) {
        OutlineEdge(v, thickness, cx + ax * x0 + upx * r0, cz + az * x0 + upz * r0, cx + ax * x0 - upx * r0,
                    cz + az * x0 - upz * r0, kOutlineFree);
        OutlineEdge(v, thickness, cx + ax * x1 + upx * r1, cz + az * x1 + upz * r1, cx + ax * x1 - upx * r1,
                    cz + az * x1 - upz * r1, kOutlineFree);
    };
    const auto& profile = axle.visual.profile;
    if (!axle.visual.rings.empty()) {
        const WheelProfilePoint* inner = nullptr;
        const WheelProfilePoint* outer = nullptr;
        for (const WheelProfileRing& ring : axle.visual.rings) {
            // A ring that names a point outside the profile is skipped; the negative test has to
            // come before the casts to an unsigned type.
            if (ring.a < 0 || ring.b < 0 || static_cast<size_t>(ring.a) >= profile.size() ||
                static_cast<size_t>(ring.b) >= profile.size())
                continue;
            const WheelProfilePoint& a = profile[static_cast<size_t>(ring.a)];
            const WheelProfilePoint& b = profile[static_cast<size_t>(ring.b)];
            edges(a.x, a.y, b.x, b.y, a.kind == 3 && b.kind == 3);
            for (const WheelProfilePoint* p : {&a, &b}) {
                // Finds the innermost and outermost points for the side lines. At equal x the
                // larger radius wins: of (-0.1, 0.25) and (-0.1, 0.3) the second is kept, so the
                // line spans the full height there.
                if (inner == nullptr || p->x < inner->x || (p->x == inner->x && p->y > inner->y)) inner = p;
                if (outer == nullptr || p->x > outer->x || (p->x == outer->x && p->y > outer->y)) outer = p;
            }
        }
        if (inner != nullptr && outer != nullptr) sides(inner->x, inner->y, outer->x, outer->y);
        // The box below is for an axle without any rings, so it is not added to a built profile.
        return;
    }
    // Without a built profile: the tyre's box from the rim to the tread.
    const float hw = axle.tyreWidth * 0.5f, R = axle.tyreRadius, r = std::min(axle.rimRadius, R);
    edges(-hw, R, hw, R, true);
    // The rim radius was capped at the tyre radius, so a side wall can shrink to nothing but never
    // points inwards.
    edges(-hw, r, -hw, R, false);
    edges(hw, r, hw, R, false);
    sides(-hw, R, hw, R);
}

void DrawWheelNumbers(const SuspensionWheelFigures& f, bool left, float x, float y, float width, float height) {
    const float cw = 0.02f * width, h = 0.04f * height;
    char line[64];
    const float values[] = {f.camberDegrees, f.inclinationDegrees, f.casterDegrees, f.scrub};
    const char* formats[] = {msg::SuspensionCamber, msg::SuspensionInclination, msg::SuspensionCaster,
                             msg::SuspensionScrub};
    for (int32_t i = 0; i < 4; ++i) {
        // The message texts serve as format strings, so each has to hold exactly one
        // floating-point conversion; a longer result is cut at 63 characters.
        std::snprintf(line, sizeof line, formats[i], static_cast<double>(values[i]));
        const float ty = y + 0.02f * height + static_cast<float>(i) * h;
        if (left)
            DrawTextAt(line, x + 0.02f * width, ty, cw, h, kViewTextWhite, -1, 0);
        else
            DrawTextRightAligned(line, x + width - 0.02f * width, ty, cw, h, kViewTextWhite, 0);
    }
}

void DrawCentredLine(const char* text, float centreX, float y, float cw, float h) {
    DrawTextAt(text, centreX - MeasureText(text, cw, 0) * 0.5f, y, cw, h, kViewTextWhite, -1, 0);
}

const char* SuspensionTypeName(int32_t type) {
    switch (type) {
    case SUSPENSION_RIGID:
        return msg::SuspensionRigid;
    case SUSPENSION_FRONT_FORK:
        return msg::SuspensionFrontFork;
    case SUSPENSION_STRUT:
        return msg::SuspensionStrut;
    case SUSPENSION_DOUBLE_WISHBONE:
        return msg::SuspensionDoubleWishbone;
    // Any value not listed above is named a trailing arm as well.
    default:
        return msg::SuspensionTrailingArm;
    }
}

// The car origin's height above the ground under the axle, m (the plane z = 0 without a world).
float OriginAboveGround(const CarObject& car, int32_t axleIndex) {
    FloatVec3 local;
    int32_t n = 0;
    for (const CarWheel& w : car.wheels) {
        if (w.axleIndex != axleIndex) continue;
        local.y += w.mountPoint.y;
        ++n;
    }
    // The mean mount position along the car tells where to probe. Without a wheel on the axle it
    // stays 0, which probes at the car's origin and avoids dividing by zero.
    if (n > 0) local.y /= static_cast<float>(n);
    FixedVec3 point;
    car.orientation.TransformToFixed(local, car.position, point);
    const int32_t ground = ProbeGroundHeight(point.x, point.y, point.z, false);
    // Positions are fixed point with 65536 to the metre, so a difference of 32768 gives 0.5. The
    // height is that of the car's origin, not of the probed point.
    return static_cast<float>(car.position.z - ground) * (1.0f / 65536.0f);
}

} // namespace

float ScreenShapeFactor() {
    return GetInterfaceGeometry().inverseAspect;
}

uint32_t TemperatureColour(float temperature, float optimum) {
    const float d = temperature - optimum;
    auto channel = [](float f) { return static_cast<uint32_t>(std::clamp(f, 0.0f, 1.0f) * 255.0f); };
    // Written as a negation so that NaN, which fails every ordered comparison, ends up here too.
    if (!(d >= -50)) return 0xFF000000u; // below, or no figure
    if (d < -25) return 0xFF000000u | channel((d + 50) * 0.04f);
    if (d < 0) {
        const float t = (d + 25) * 0.04f;
        return 0xFF000000u | channel(t) << 8 | channel(1 - t);
    }
    if (d < 25) {
        const float t = d * 0.04f;
        return 0xFF000000u | channel(t) << 16 | channel(1 - t) << 8;
    }
    return 0xFFFF0000u;
}

void DrawThickLine2D(float thickness, float aspect, float x0, float y0, float x1, float y1, uint32_t colour) {
    // Refreshes the shared ink at each call; without a solid patch nothing is pushed. The vertices
    // go into the batch the caller has open.
    if (SolidPatch(g_suspensionInk.u, g_suspensionInk.v) == nullptr) return;
    // The perpendicular on the screen as the eye sees it, back in screen units.
    const float dx = x1 - x0, dy = (y1 - y0) / aspect;
    const float length = std::sqrt(dx * dx + dy * dy);
    // Two equal end points have no direction to offset from, and the division by length below
    // would fail.
    if (!(length > 0)) return;
    // Turned so that every quad winds the way the 2D batch draws (a line
    // to the right is offset upwards first).
    const float ox = dy / length * thickness * 0.5f, oy = -dx / length * thickness * 0.5f * aspect;
    // A line to the right with thickness 0.01 and aspect 1.6 has ox = 0 and oy = -0.008, so a and
    // b lie above it, c and d below.
    const int32_t a = InkVertex(x0 + ox, y0 + oy, colour);
    const int32_t b = InkVertex(x1 + ox, y1 + oy, colour);
    const int32_t c = InkVertex(x1 - ox, y1 - oy, colour);
    const int32_t d = InkVertex(x0 - ox, y0 - oy, colour);
    PushQuad2D(a, b, c, d);
}

SuspensionWheelFigures MeasureSuspensionWheel(const CarAxle& axle, const CarWheel& wheel) {
    SuspensionWheelFigures f;
    const float side = wheel.side < 0 ? -1.0f : 1.0f;
    // The side's sign makes both wheels read alike: a camberSine of 0.05 gives about +2.87 degrees
    // on the left and -2.87 on the right. The clamp keeps a sine rounded just past 1 from turning
    // into NaN.
    f.camberDegrees = -side * ViewDegrees(std::asin(std::clamp(wheel.camberSine, -1.0f, 1.0f)));
    const FloatVec3& axis = wheel.steeringAxis;
    float inclination = 0;
    // An axis without a vertical part leaves inclination and caster at 0, since both divide by z.
    if (axis.z != 0) {
        // Positive when the axis leans towards the car's middle at the top: x/z of -0.2 on the
        // right and +0.2 on the left both give about 11.3 degrees.
        inclination = std::atan2(-(axis.x / axis.z) * side, 1.0f);
        f.casterDegrees = ViewDegrees(std::atan2(-(axis.y / axis.z), 1.0f));
    }
    f.inclinationDegrees = ViewDegrees(inclination);
    float cx = 0, cz = 0, upx = 0, upz = 0;
    WheelCentre(axle, wheel, cx, cz);
    WheelUp(wheel, upx, upz);
    // One tyre radius down from the centre along the wheel's own plane, whether or not the wheel
    // touches the ground.
    f.contactX = cx - upx * axle.tyreRadius;
    f.contactZ = cz - upz * axle.tyreRadius;
    // The contact point's outward distance from the pivot, less the inclination's sine times the
    // pivot's height above it: 0.10 outwards, 0.3 high and a sine of 0.2 give 0.10 - 0.06 = 0.04.
    f.scrub = (f.contactX - wheel.pivotPoint.x) * side - std::sin(inclination) * (wheel.pivotPoint.z - f.contactZ);
    return f;
}

void DrawLiveSuspensionView(const CarObject& car, int32_t axleIndex, float x, float y, float width, float height) {
    if (axleIndex < 0 || axleIndex > 1) return;
    const CarAxle& axle = car.axles[static_cast<size_t>(axleIndex)];
    DrawPanelBox(kViewGrey, false, x, y, x + width, y + height, 0, false);
    Material* solid = SolidPatch(g_suspensionInk.u, g_suspensionInk.v);
    ViewMapping map;
    map.aspect = ScreenShapeFactor();
    // The car's full width, taken as at least 0.5, fills 0.4 of the box. A box 0.9 wide and a half
    // width of 0.9 give 0.36 / 1.8 = 0.2 per metre.
    map.scaleX = width * 0.4f / std::max(car.halfWidth * 2, 0.5f);
    // Scaled by the aspect so that lengths look equal in both directions. At 0.2 per metre and an
    // aspect of 1.6 this is -0.32, so an origin 0.5 m above the ground is placed 0.16 above the
    // ground line.
    map.scaleY = -map.scaleX * map.aspect;
    map.originX = x + width * 0.5f;
    // The ground under the axle (the origin's height below it) at 0.9 of the box.
    map.originY = y + 0.9f * height + OriginAboveGround(car, axleIndex) * map.scaleY;
    const float thickness = 0.006f * width, joint = 0.012f * width, outline = 0.004f * width;
    const float cw = 0.02f * width, h = 0.04f * height;
    std::array<SuspensionWheelFigures, 2> drawn{};
    int32_t count = 0;
    // The first pass takes the wheel with side -1 and the second one with any other side; a side
    // without a wheel on this axle is left out.
    for (int32_t i = 0; i < 2; ++i) {
        const CarWheel* found = nullptr;
        for (const CarWheel& w : car.wheels)
            if (w.axleIndex == axleIndex && ((w.side == -1) == (i == 0))) {
                found = &w;
                break;
            }
        if (found == nullptr) continue;
        // The geometry is updated on a copy, because the car is const and must stay as the
        // simulation left it.
        CarWheel wheel = *found;
        wheel.UpdateSuspensionGeometry(axle);
        if (solid != nullptr) {
            BeginBatch2D(solid);
            DrawLinks(map, axle, wheel, thickness, joint);
            // DrawLinks has flushed its batch, so the outline needs a new one.
            BeginBatch2D(solid);
            // DrawLinks pushes nothing for these types; a single line from the mount to the
            // wheel's centre stands for the suspension.
            if (wheel.suspensionType != SUSPENSION_STRUT && wheel.suspensionType != SUSPENSION_DOUBLE_WISHBONE) {
                float cx = 0, cz = 0;
                WheelCentre(axle, wheel, cx, cz);
                ViewLink(map, thickness, wheel.mountPoint.x, wheel.mountPoint.z, cx, cz, kLinkBlue);
            }
            if (!car.isRemote) DrawWheelAxisMarker(map, axle, wheel);
            DrawWheelOutline(map, axle, wheel, outline);
        }
        const SuspensionWheelFigures f = MeasureSuspensionWheel(axle, wheel);
        // A remote car gets neither this spring line nor the contact line or axis marker, but its
        // links, outline and figures are drawn.
        if (solid != nullptr && !car.isRemote) {
            ViewLink(map, thickness * 0.5f, wheel.mountPoint.x, wheel.mountPoint.z, wheel.pivotPoint.x, wheel.pivotPoint.z,
                 kSpringTeal);
            if (wheel.inContact) {
                // The grey line is at least as wide as the tread, even when the contact width is
                // smaller.
                const float half = std::max(wheel.contactWidth, axle.treadWidth) * 0.5f;
                ViewLink(map, thickness * 0.5f, f.contactX - half, f.contactZ, f.contactX + half, f.contactZ, kContactGrey);
            }
        }
        // The shapes are flushed before the text is drawn; the figures are printed even when there
        // was no solid patch.
        if (solid != nullptr) FlushBatch2D();
        DrawWheelNumbers(f, i == 0, x, y, width, height);
        // The count moves on only for a wheel that was found, so the track width below is printed
        // only when both entries are filled.
        drawn[static_cast<size_t>(count++)] = f;
    }
    char line[64];
    std::snprintf(line, sizeof line, msg::SuspensionTitle, axleIndex == 1 ? msg::AxleFront : msg::AxleRear,
                  SuspensionTypeName(axle.suspensionType));
    DrawCentredLine(line, x + width * 0.5f, y + 0.02f * height, cw, h);
    if (count == 2) {
        // The straight distance between the contact points, so a difference in their heights
        // counts as well.
        const float dx = drawn[1].contactX - drawn[0].contactX, dz = drawn[1].contactZ - drawn[0].contactZ;
        std::snprintf(line, sizeof line, msg::SuspensionTrack, static_cast<double>(std::sqrt(dx * dx + dz * dz)));
        DrawCentredLine(line, x + width * 0.5f, y + 0.02f * height + 2 * h, cw, h);
    }
}

void DrawLiveSuspensionPanel(const CarObject& car) {
    // The garage's size and spacing, at the right of the race view.
    constexpr float kWidth = 0.9f, kHeight = 0.66f, kX = 0.05f, kTop = -0.95f, kGap = 0.68f;
    DrawLiveSuspensionView(car, 1, kX, kTop, kWidth, kHeight);
    // The front box ends at -0.95 + 0.66 = -0.29 and this one starts at -0.27, which leaves 0.02
    // between them; kGap has to stay above kHeight to keep them apart.
    DrawLiveSuspensionView(car, 0, kX, kTop + kGap, kWidth, kHeight);
}

} // namespace qv
