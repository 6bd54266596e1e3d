/*
 * Turns a wheel's slip, load and tyre heat into skid-mark segments and particles, and hands both
 * to a replaceable listener. A mark is a chain: the first call that qualifies just remembers the
 * contact point, later ones add a segment from the last point to the new one, and the state on the
 * wheel links them. When the slip, load or surface no longer qualifies, the chain is ended.
 * Particles run on a separate per-wheel counter that thins them out.
 */
#include "vehicle/car_marks.h"

#include "core/det_math.h"
#include "core/settings.h"
#include "gfx/track_materials.h"
#include "vehicle/body_maths.h"
#include "vehicle/car_object.h"
#include "vehicle/physics_object_list.h"
#include "world/surface_kind.h"

#include <algorithm>
#include <cmath>

namespace qv {
namespace {

// A do-nothing default that stands in when no listener is set, so callers never need a null check.
WheelMarkListener g_noWheelMarkListener;
WheelMarkListener* g_wheelMarkListener = &g_noWheelMarkListener;

// Values of `skidState` below zero: no mark, or a first point without a segment. From 0 up it is
// the listener's handle for the last segment.
constexpr int32_t kNoMark = -2;
constexpr int32_t kMarkStarting = -1;
constexpr float kLeastMarkStrength = 0.0625f;
constexpr int32_t kMarkLift = 1024; // 1/64 m

// The listener is told only if a segment was really added; a mark that had just its first point is
// dropped silently.
void EndMark(CarWheel& wheel) {
    if (wheel.skidState >= 0) GetWheelMarkListener().EndSkidMark(wheel.skidState);
    wheel.skidState = kNoMark;
}

void LaySkidMark(const CarObject& car, CarWheel& wheel) {
    // Marking starts above 1.2 times the slip limit and reaches full strength at 2.2 times. The
    // strength is also scaled by the wheel's share of the car's weight: 1.7 times the limit gives
    // k = 0.5, and a quarter of the weight makes that 0.125, above the least strength.
    const float k = std::min(1.0f, wheel.skid / wheel.slipLimit - 1.2f);
    const float strength = k * wheel.load / (car.mass * 9.81f);
    if (g_settings.noRubber > 1 || strength <= kLeastMarkStrength || car.pathNode < 0 ||
        wheel.ground.probe.otherBody || wheel.contactLength == 0 ||
        !IsPavedSurfaceKind(wheel.contactSurface)) {
        EndMark(wheel);
        return;
    }
    FixedVec3 P = FixedAdd(car.position, RoundToFixed(wheel.forcePoint));
    P.z = WrapAdd(P.z, kMarkLift);
    if (wheel.skidState == kNoMark) {
        wheel.skidState = kMarkStarting;
    } else {
        const FloatVec3 d = ToMetres(FixedSub(P, wheel.lastMarkPoint));
        const float length = Length(d);
        // A step too short has no usable direction, and one longer than the speed allows (0.9 m at
        // 50 m/s) means the car was moved or calls were skipped; either ends the mark.
        if (length > 0.02f && length < car.speed * 0.01f + 0.4f) {
            const FloatVec3 dn = Divide(d, length);
            const float a = std::fabs(Dot(dn, wheel.rollingDirection));
            // Half the strip's width in 16.16, as 39321.6 is 0.6 x 65536. Rolling along the mark
            // uses the contact's width, sliding sideways its length: a 0.2 m width gives 0.12 m to
            // either side.
            const float w = (a * wheel.contactWidth + (1 - a) * wheel.contactLength) * 39321.6f;
            const FloatVec3 n = wheel.ground.blendNormal;
            const FloatVec3 o = Scale(Cross(n, dn), w);
            const FixedVec3 offset{static_cast<int32_t>(std::lrint(o.x)),
                                   static_cast<int32_t>(std::lrint(o.y)),
                                   static_cast<int32_t>(std::lrint(o.z))};
            wheel.skidState = GetWheelMarkListener().AddSkidSegment(FixedAdd(P, offset), FixedSub(P, offset),
                                                                    strength, wheel.skidState, car.pathNode);
        } else {
            EndMark(wheel);
        }
    }
    wheel.lastMarkPoint = P;
}

void ThrowParticle(const CarObject& car, CarWheel& wheel) {
    if (!wheel.inContact) return;
    const TyreTypeInfo& type =
        TyreTypeTable()[static_cast<size_t>(std::clamp(car.axles[wheel.axleIndex].tyreType, 0, 7))];
    const CarAxle& axle = car.axles[wheel.axleIndex];
    // The mask wraps the rounded sixteenths of a turn, negative ones too, which requires a segment
    // count that is a power of two. A remote car uses segment 0.
    const int32_t segmentIndex =
        car.isRemote
            ? 0
            : static_cast<int32_t>(std::lrint(wheel.rotation * (16 / 6.28318531f))) & (kTyreSegmentCount - 1);
    const TyreSegment& segment = wheel.segments[static_cast<size_t>(segmentIndex)];
    // Used as heat per kelvin despite its name: the stored heat divided by it, less 273.15, is the
    // temperature in Celsius.
    const float surfaceMass = axle.bandArea * 2000 * 910 * axle.tyreRadius * 0.001f;
    float T = -273.15f;
    for (float heat : segment.surfaceHeat) T = std::max(T, heat / surfaceMass - 273.15f);
    const float limit = 2 * type.optimalTemperature;
    std::array<uint8_t, 4> colour{};
    float scale = 0;
    const TrackMaterial* surface = wheel.ground.probe.surface;
    if (T > limit) {
        // The opacity grows with the excess over the limit, up to 128: with a limit of 200, 240
        // degrees gives 306 - 255 = 51.
        int32_t alpha = static_cast<int32_t>(std::lrint(T * 255 / limit)) - 255;
        if (alpha > 127) alpha = 128;
        colour = {255, 255, 255, static_cast<uint8_t>(alpha)};
        scale = 6553.6f;
    } else if (wheel.skid > wheel.slipLimit && surface && (surface->flags & 1)) {
        colour = {surface->colour.red, surface->colour.green, surface->colour.blue, 255};
        scale = 65536;
    } else {
        return;
    }
    ++wheel.particleCounter;
    // One particle per `n` calls: detail 1 gives every 4th, 0.5 every 8th. The floor of 0.01
    // avoids dividing by zero.
    const int32_t n = std::max(1, static_cast<int32_t>(std::lrint(4 / std::max(g_settings.dustLod, 0.01f))));
    if (wheel.particleCounter % n != 0) return;
    const int32_t c = wheel.particleCounter;
    // The life steps up over a cycle of four particles, so puffs differ: with n = 4 it is 600,
    // 1200, 1800 and 2400, then the counter restarts.
    const int32_t life = c * static_cast<int32_t>(std::lrint(2400.0f / static_cast<float>(4 * n)));
    if (c >= 4 * n) wheel.particleCounter = 0;
    const float sinA = dmath::Sin(wheel.steerAngle);
    const float cosA = dmath::Cos(wheel.steerAngle);
    const FloatVec3 right{car.orientation.m[0][0], car.orientation.m[1][0], car.orientation.m[2][0]};
    const FloatVec3 forward{car.orientation.m[0][1], car.orientation.m[1][1], car.orientation.m[2][1]};
    const FloatVec3 up{car.orientation.m[0][2], car.orientation.m[1][2], car.orientation.m[2][2]};
    const FloatVec3 heading = Add(Scale(right, -sinA), Scale(forward, cosA));
    const float u = wheel.spin * axle.tyreRadius;
    const float lift = (car.speed * 0.3f + std::fabs(u)) * 0.04f;
    // Half the tyre's surface speed along its heading is taken off the car's velocity, so a
    // spinning wheel throws particles backwards while a locked one lets them travel with the car.
    const FloatVec3 v =
        Add(Scale(Sub(car.velocity, Scale(heading, u * 0.5f)), scale), Scale(up, lift * 65536));
    std::array<uint8_t, 4> doubled{};
    // Colour channels are doubled and capped at 255; the opacity is passed on unchanged.
    for (int i = 0; i < 3; ++i)
        doubled[static_cast<size_t>(i)] =
            static_cast<uint8_t>(std::min(255, colour[static_cast<size_t>(i)] * 2));
    doubled[3] = colour[3];
    GetWheelMarkListener().AddParticle(
        FixedAdd(car.position, RoundToFixed(wheel.forcePoint)),
        {static_cast<int32_t>(std::lrint(v.x)), static_cast<int32_t>(std::lrint(v.y)),
         static_cast<int32_t>(std::lrint(v.z))},
        {6554, static_cast<int32_t>(std::lrint(static_cast<float>(life) * lift * 65.536f))}, doubled, life);
}

} // namespace

// The listener is not owned: it has to stay alive until it is replaced, or null restores the
// default.
void SetWheelMarkListener(WheelMarkListener* listener) {
    g_wheelMarkListener = listener ? listener : &g_noWheelMarkListener;
}

WheelMarkListener& GetWheelMarkListener() {
    return *g_wheelMarkListener;
}

void LayWheelMarks(const CarObject& car, CarWheel& wheel) {
    // Returning here leaves an open mark as it is; the distance test in LaySkidMark ends it later
    // if the car has moved too far meanwhile.
    if (g_catchingUp || car.showroom) return;
    LaySkidMark(car, wheel);
    ThrowParticle(car, wheel);
}

} // namespace qv
