// A car's wheels: construction, reset and repair, the suspension geometry of
// the six suspension types, and the tyre's starting state. The per-step work
// (travel, tyre forces, heat) runs in the car step.
#include "core/data_file.h"
#include "core/det_math.h"
#include "vehicle/car_object.h"
#include "vehicle/messages.h"

#include <algorithm>
#include <cmath>

namespace qv {
namespace {

// A zero vector comes back as zero instead of dividing by zero, so the result has length 1 or 0.
FloatVec3 Normalised(float x, float y, float z) {
    const float length = std::sqrt(x * x + y * y + z * z);
    if (length == 0) return {0, 0, 0};
    return {x / length, y / length, z / length};
}

} // namespace

// Rows are picked by an axle's tyreType, so their order must match its values.
const std::array<TyreTypeInfo, kTyreTypeCount>& TyreTypeTable() {
    static const std::array<TyreTypeInfo, kTyreTypeCount> table = {{
        {&msg::TyreSlickR1, 1.0f, 70, 980, 4.1e-8f},
        {&msg::TyreSlickR2, 1.0f, 85, 910, 2.6e-8f},
        {&msg::TyreSlickR3, 1.0f, 100, 840, 1.6e-8f},
        {&msg::TyreSlickR4, 1.0f, 115, 780, 1.0e-8f},
        {&msg::TyreRoadSuper, 0.6f, 60, 450, 1.2e-8f},
        {&msg::TyreRoadNormal, 0.5f, 50, 300, 9e-9f},
        {&msg::TyreHybrid, 0.6f, 50, 450, 1.5e-8f},
        {&msg::TyreKnobbly, 0.5f, 40, 300, 9e-9f},
    }};
    return table;
}

CarWheel::CarWheel() {
    // Zeroed first because ResetDamage copies it into mountPoint.
    designMountPoint = {};
    Reset();
    ResetDamage();
}

// Clears the running state only. Damage is ResetDamage's, and the tyre segments' heat, thickness
// and dirt are set by InitTyreState.
void CarWheel::Reset() {
    slipLimit = spinThreshold = afterSpinThreshold = 1;
    pressure = kAtmosphericPressure;
    skidState = -1;
    rotation = 3.14159265f;
    bandLoads = {};
    temperatureBytes = {};
    wearBytes = {};
    dirtByte = 0;
    contactSurface = 0;
    contactGrip = 0;
    steerAngle = 0;
    spin = 0;
    compression = 0;
    compressionRate = 0;
    antiRollForce = 0;
    particleCounter = 0;
    // Every probe, force, deflection and contact value: kept, they gave the
    // car a kick in its first step after the reset.
    ground = WheelContact{};
    shoulder = WheelContact{};
    spinStep = driveTorque = aeroShare = 0;
    lateralDeflection = forwardDeflection = verticalDeflection = 0;
    deflection = {};
    slip = skid = mu = frictionLimit = grip = load = 0;
    contactWidth = contactLength = sideDepth = 0;
    rollingDirection = lastCentre = forcePoint = softAnchor = sideAnchor = contactCentre = {};
    inContact = sideContact = 0;
    tyreForce = wheelForce = {};
}

// Undoes bent arms, lost travel and a flat, and puts the mount point back to the design one.
// Spring and damper figures zeroed by BreakSpring are not restored here.
void CarWheel::ResetDamage() {
    travelDamage = 0;
    upperArmDamage = 0;
    lowerArmDamage = 0;
    condition = {};
    flat = 0;
    mountPoint = designMountPoint;
}

// Fills the design point only; mountPoint takes it over at the next ResetDamage.
void CarWheel::ReadMountPoint(DataFile& stream) {
    designMountPoint.x = ReadDataFloat(stream);
    designMountPoint.y = ReadDataFloat(stream);
    designMountPoint.z = ReadDataFloat(stream);
}

void CarWheel::BreakSpring() {
    condition[0] = CONDITION_BROKEN;
    springStiffness = 0;
    bumpDamping = 0;
    reboundDamping = 0;
}

// Works out where the wheel's pivot stands for the present compression plus travel damage. The
// strut and double wishbone also get their steering axis, wheel axis, hub offset and travel
// direction here; the other types keep the ones they have.
void CarWheel::UpdateSuspensionGeometry(const CarAxle& axle) {
    const float t = compression + travelDamage;
    const float s = side;
    const float R = axle.tyreRadius;
    const float hub = axle.hubOffset;
    switch (suspensionType) {
    case SUSPENSION_RIGID:
        pivotPoint = {mountPoint.x, mountPoint.y, staticHeight};
        return;
    case SUSPENSION_TRAILING_ARM:
    case SUSPENSION_FRONT_FORK:
    case SUSPENSION_TRAILING_ARM_2:
        pivotPoint = {mountPoint.x + t * travelDirection.x, mountPoint.y + t * travelDirection.y,
                      staticHeight + t * travelDirection.z};
        return;
    case SUSPENSION_STRUT:
    case SUSPENSION_DOUBLE_WISHBONE:
        break;
    default:
        return;
    }
    const float M = axle.uprightHalfLength;
    const float Ll = axle.lowerArmLength - lowerArmDamage;
    // Travel is taken as an arc at the lower arm's end: 0.04 of travel on a 0.4 arm turns it by
    // 0.1 radians from rest.
    const float theta = t / Ll + lowerArmRestAngle;
    float sinT, cosT;
    dmath::SinCos(theta, sinT, cosT);
    const float p1 = camberP1;
    const float p2 = camberP2;
    // Takes the upright's unit direction in the x-z plane and turns it by the camber terms into
    // the wheel axis.
    auto setAxisAndOffset = [&](float mx, float mz) {
        wheelAxis = {s * (mx * p1 + mz * p2), 0, s * (mz * p1 - mx * p2)};
        // Goes hub along the wheel axis and the tyre radius at right angles to it: axis (1, 0, 0)
        // on side 1 gives (hub, 0, -R).
        hubOffset = {s * hub * wheelAxis.x + R * wheelAxis.z, 0, s * hub * wheelAxis.z - R * wheelAxis.x};
    };
    if (suspensionType == SUSPENSION_STRUT) {
        // J is the lower arm's outer end; the pivot lies M from it towards the strut top.
        const FloatVec3 J{lowerPivot.x + s * Ll * cosT, mountPoint.y, lowerPivot.z + Ll * sinT};
        const FloatVec3 u = Normalised(strutTop.x - J.x, strutTop.y - J.y, strutTop.z - J.z);
        steeringAxis = u;
        pivotPoint = {J.x + u.x * M, J.y + u.y * M, J.z + u.z * M};
        const FloatVec3 m2 = Normalised(u.x, 0, u.z);
        setAxisAndOffset(m2.x, m2.z);
        const FloatVec3 W{pivotPoint.x + hubOffset.x, 0, pivotPoint.z + hubOffset.z};
        // Cosine between lower arm and strut in x-z. Near zero, the arm is parallel to the line
        // square to the strut, and the two have no usable crossing.
        const float C = sinT * u.z + s * cosT * u.x;
        if (C > 0.001f || C < -0.001f) {
            // Distance along the lower arm's line to the instant centre, where it crosses the line
            // square to the strut through lowerPivot plus reference.
            const float k = (u.x * reference.x + u.z * reference.z) / C;
            const float ix = lowerPivot.x + s * cosT * k;
            const float iz = lowerPivot.z + sinT * k;
            // The wheel moves at right angles to the line from the instant centre to W. The centre
            // changes sides as C changes sign, so the order of subtraction swaps to keep the
            // direction from reversing.
            const FloatVec3 d = C > 0 ? Normalised(W.z - iz, 0, ix - W.x) : Normalised(iz - W.z, 0, W.x - ix);
            travelDirection = {s * d.x, 0, s * d.z};
        } else {
            // With the centre at infinity the wheel moves square to the lower arm.
            travelDirection = {-s * sinT, 0, cosT};
        }
        return;
    }
    // Double wishbone.
    if (!(axle.cachedCaster == axle.caster)) {
        // The caster's sine and cosine are kept on the axle and worked out again only when the
        // angle differs from the cached one.
        axle.casterSine = dmath::Sin(axle.caster);
        axle.casterCosine = dmath::Cos(axle.caster);
        axle.cachedCaster = axle.caster;
    }
    const float sinC = axle.casterSine;
    const float cosC = axle.casterCosine;
    const FloatVec3 J{lowerPivot.x + s * Ll * cosT, mountPoint.y + M * sinC, lowerPivot.z + Ll * sinT};
    const float ex = J.x - upperPivot.x;
    const float ez = J.z - upperPivot.z;
    const float l = std::sqrt(ex * ex + ez * ez);
    if (l == 0) return;
    const float ux = ex / l;
    const float uz = ez / l;
    const float Lu = axle.upperArmLength - upperArmDamage;
    // The upright's length as seen in the x-z plane, shortened by caster.
    const float c = 2 * M * cosC;
    // The upper ball joint is where two circles cross: radius Lu about the upper pivot and c about
    // J. With l 0.5, Lu 0.3 and c 0.4, lambda is 0.18 and root 0.24.
    const float lambda = (l * l + Lu * Lu - c * c) / (2 * l);
    const float q = Lu * Lu - lambda * lambda;
    if (q < 0.001f) return; // the arms cannot meet: keep the geometry
    const float root = std::sqrt(q);
    // The circles cross twice; the side's sign picks the matching crossing on left and right
    // wheels.
    const FloatVec3 U{upperPivot.x + lambda * ux - s * root * uz, mountPoint.y - M * sinC,
                      upperPivot.z + lambda * uz + s * root * ux};
    pivotPoint = {(J.x + U.x) * 0.5f, (J.y + U.y) * 0.5f, (J.z + U.z) * 0.5f};
    // J and U are 2 * M apart with caster included, so this is already a unit vector.
    steeringAxis = {(U.x - J.x) / (2 * M), (U.y - J.y) / (2 * M), (U.z - J.z) / (2 * M)};
    setAxisAndOffset((U.x - J.x) / c, (U.z - J.z) / c);
    const FloatVec3 W{pivotPoint.x + hubOffset.x, 0, pivotPoint.z + hubOffset.z};
    const float ax = (U.x - upperPivot.x) / Lu;
    const float az = (U.z - upperPivot.z) / Lu;
    const float F = sinT * ax - s * cosT * az;
    if (F > 0.001f || F < -0.001f) {
        // Here the instant centre is where the lines of both arms cross, reference serving as the
        // upper pivot's offset from the lower one.
        const float k = (ax * reference.z - az * reference.x) / F;
        const float ix = lowerPivot.x + s * cosT * k;
        const float iz = lowerPivot.z + sinT * k;
        travelDirection = F < 0 ? Normalised(iz - W.z, 0, W.x - ix) : Normalised(W.z - iz, 0, ix - W.x);
    } else {
        travelDirection = {-s * sinT, 0, cosT};
    }
}

// Starts the tyre evenly warm, unworn and clean. The axle's volumes and areas and the wheel's
// airMass must be set before, as the heats are products of them.
void CarWheel::InitTyreState(const CarAxle& axle, int32_t single) {
    const TyreTypeInfo& type = TyreTypeTable()[std::clamp(axle.tyreType, 0, kTyreTypeCount - 1)];
    flat = 0;
    // Kelvin, 20 degrees below the type's optimum but never below ambient, which also keeps the
    // level from going negative.
    const float T0 = std::max(kAmbient, type.optimalTemperature - 20 + 273.15f);
    // 63 steps span 180 degrees: 40 above ambient gives 14.
    const auto level = static_cast<uint8_t>(std::lround((T0 - kAmbient) * 63 / 180));
    temperatureBytes.fill(level);
    wearBytes.fill(7);
    dirtByte = 0;
    const float R = axle.tyreRadius;
    const float t0 = 0.03f * R;
    rimHeat = T0 * axle.rimVolume * kRimHeatPerVolume;
    airHeat = T0 * airMass * kAirHeat;
    // With single set only segment 0 is filled; SplitTyreSegments later copies it to the others.
    const int32_t count = single ? 1 : kTyreSegmentCount;
    for (int32_t i = 0; i < count; ++i) {
        TyreSegment& segment = segments[i];
        for (int b = 0; b < 3; ++b) {
            segment.thickness[b] = t0;
            segment.bulkHeat[b] = T0 * axle.bandArea * kRubberHeat * t0 * kRubberDensity;
            segment.surfaceHeat[b] = T0 * R * 0.001f * axle.bandArea * kRubberHeat * kRubberDensity;
        }
        for (float& heat : segment.sidewallHeat)
            heat = T0 * R * 0.015f * axle.sidewallArea * kRubberHeat * kRubberDensity;
        segment.dirt = 0;
    }
}

// Heat is an amount and is shared out among the segments; thickness and dirt are copied whole.
void CarWheel::SplitTyreSegments() {
    TyreSegment& first = segments[0];
    for (int b = 0; b < 3; ++b) {
        first.bulkHeat[b] /= kTyreSegmentCount;
        first.surfaceHeat[b] /= kTyreSegmentCount;
    }
    for (float& heat : first.sidewallHeat) heat /= kTyreSegmentCount;
    for (int32_t i = 1; i < kTyreSegmentCount; ++i) segments[i] = first;
}

// Segment 0 stands for the whole tyre again; the other segments are not read.
void CarWheel::MergeTyreSegments() {
    TyreSegment& first = segments[0];
    for (int b = 0; b < 3; ++b) {
        first.bulkHeat[b] *= kTyreSegmentCount;
        first.surfaceHeat[b] *= kTyreSegmentCount;
    }
    for (float& heat : first.sidewallHeat) heat *= kTyreSegmentCount;
}

// Effective pressure times patch area. A deflection of zero or less carries nothing.
float TyreVerticalForce(const CarAxle& axle, float pressure, float deflection, float unsprungMass,
                        float& contactLength) {
    contactLength = 0;
    if (!(deflection > 0)) return 0;
    const float R = axle.tyreRadius;
    const float bottoming = R - axle.rimRadius - 0.02f;
    const float area = axle.patchAreaFactor * deflection;
    float load = TyreEffectivePressure(axle, pressure, deflection) * area;
    if (deflection <= bottoming) {
        contactLength = area / axle.tyreWidth;
    } else {
        // Within 2 cm of the rim a stiff term joins in: 0.01 too deep with an unsprung mass of 20
        // adds 10000.
        load += (deflection - bottoming) * unsprungMass * 50000;
    }
    return load;
}

// Rises from near zero towards the full pressure as the tyre is pressed flatter. With crown radius
// 0.5 and tyre radius 0.3, a deflection of 0.01 gives pressure / 2.5.
float TyreEffectivePressure(const CarAxle& axle, float pressure, float deflection) {
    if (!(deflection > 0)) return 0;
    return pressure / ((axle.crownRadius * axle.tyreRadius / (deflection * deflection)) * 0.001f + 1);
}

// Inverts TyreVerticalForce by halving the range 40 times, which relies on force growing with
// deflection. A load beyond reach ends at the rim, the upper bound.
float TyreDeflectionUnder(const CarAxle& axle, float pressure, float load, float unsprungMass) {
    float low = 0;
    float high = axle.tyreRadius - axle.rimRadius;
    float length = 0;
    for (int32_t i = 0; i < 40; ++i) {
        const float middle = (low + high) * 0.5f;
        if (TyreVerticalForce(axle, pressure, middle, unsprungMass, length) < load)
            low = middle;
        else
            high = middle;
    }
    return (low + high) * 0.5f;
}

int32_t CarWheel::NeedsRepair(int32_t level) const {
    // Turns a percentage into the 0 to 7 wear scale: level 60 gives 3, so a band at 3 or less asks
    // for repair. Level 0 gives 7, which even new tyres meet.
    const auto n = static_cast<int32_t>(std::lround((100 - level) * 0.07f));
    for (uint8_t wear : wearBytes) {
        if (wear <= n) return 1;
    }
    return flat ? 1 : 0;
}

float CarWheel::UsedGrip() const {
    const FloatVec3& f = tyreForce;
    // What is left of the force once the load is taken out: 5000 in all with a load of 4000 leaves
    // 3000. The max guards the root against a negative difference.
    const float tread = std::sqrt(std::max(0.0f, f.x * f.x + f.y * f.y + f.z * f.z - load * load));
    // Without a friction limit there is nothing to divide by, so any tread force counts as full
    // use.
    if (frictionLimit <= 0) return tread > 0 ? 1.0f : 0.0f;
    return std::min(tread, frictionLimit) / frictionLimit;
}

} // namespace qv
