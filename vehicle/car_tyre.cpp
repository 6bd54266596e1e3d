// The tyre of one wheel, once per sub-step: contact with the ground, vertical
// load, the tread's elastic deflection, slip and friction from the friction
// curves, contact with the side of the wheel, the suspension force along the
// travel with its bump stops and damage, and the wheel's spin. Heating, grip,
// wear and dirt of the tread are worked out in the same pass; the heat
// exchange between the tread's layers, the air and the rim runs once a step.
//
// Positions are world axes in metres relative to the car's 16.16 position.
#include "core/cubic_curve.h"
#include "core/det_math.h"
#include "core/math_constants.h"
#include "gfx/track_materials.h"
#include "vehicle/body_maths.h"
#include "vehicle/car_object.h"
#include "vehicle/physics_object_list.h"
#include "vehicle/tyre_friction.h"
#include "world/surface_kind.h"

#include <algorithm>
#include <cmath>

namespace qv {
namespace {

// Turns a wheel's position, spin and ground contact into the force the car's body feels.
// UpdateTyre works from memory: the last centre, the deflections and the spin step left by one
// call are the input of the next, so it has to run in every sub-step, also in the air. Friction
// comes from the sampled curves, scaled by a grip that depends on each tread band's heat, load and
// dirt. UpdateTyre puts heat into the tread segments; UpdateTyreThermal spreads it once a step,
// and the air temperature it leaves sets the pressure, and so the stiffness, of later sub-steps.
constexpr float kBurstTemperature = 473.15f;
constexpr float kMostCompressionRate = 16;
constexpr float kMaxDirt = 0.16f;
constexpr float kTyreLeastFrictionSquared = 0.0001f;

// t runs from 0 to 1, and the slopes m0 and m1 are per unit of t, so a caller with a piece of
// another width multiplies its slope by that width.
float Hermite(float t, float p0, float m0, float p1, float m1) {
    FloatCubic cubic;
    cubic.SetHermite(p0, p1, m0, m1);
    return ((cubic.a * t + cubic.b) * t + cubic.c) * t + cubic.d;
}

// The grip of a band at temperature T (K) for an optimum Topt (K).
float BandGrip(float T, float optimum) {
    // 1 at the optimum, 0.75 when 60 K away on either side, 0.6 at 120 K, and never below 0.5.
    const float x = (T - optimum) / 60;
    return 0.5f / (x * x + 1) + 0.5f;
}

// A zero vector comes back as zero instead of dividing by its length, for instance when the
// wheel's axis is parallel to the ground normal.
FloatVec3 Normalise(const FloatVec3& v) {
    const float length = Length(v);
    return length > 0 ? Divide(v, length) : FloatVec3{};
}

bool LooseKind(int32_t kind) {
    return IsLooseSurfaceKind(kind);
}

} // namespace

// --- Friction curves ---------------------------------------------------------------------------

void TyreFrictionCurve::Build(float a, float b, float c, float d, float e, float f) {
    // Two cubic pieces meet at slip b and friction d with the common slope c, then level out at f
    // for slip e. Sample i belongs to slip (i + 1) x step; the zero at slip 0 is not stored, and
    // Lookup supplies it.
    peakSlip = b;
    maxSlip = e;
    peakScale = a * b;
    step = e / 64;
    for (int32_t i = 0; i < 64; ++i) {
        const float x = static_cast<float>(i + 1) * step;
        samples[static_cast<size_t>(i)] =
            x <= b ? Hermite(x / b, 0, a, d, b * c) : Hermite((x - b) / (e - b), d, c * (e - b), f, 0);
    }
}

float TyreFrictionCurve::Lookup(float x) const {
    // In units of step, sample i - 1 sits at v = i. For v = 2.3 the rounding gives i = 2, and the
    // result lies 0.3 of the way from samples[1] to samples[2]. Below the first sample the line
    // runs from the origin; past the last one its value holds.
    const float v = x / step;
    if (v <= 1) return v * samples[0];
    const auto i = static_cast<int32_t>(std::lrint(v - 0.499999f));
    if (i >= 64) return samples[63];
    const float w = v - static_cast<float>(i);
    const float s0 = samples[static_cast<size_t>(i - 1)];
    return s0 + (samples[static_cast<size_t>(i)] - s0) * w;
}

const std::array<TyreFrictionCurve, 4>& TyreFrictionCurves() {
    // Built on first use, by whichever thread comes first.
    static const std::array<TyreFrictionCurve, 4> curves = [] {
        std::array<TyreFrictionCurve, 4> built;
        // The paved curves fall after their join, so a sliding tyre loses friction; the loose ones
        // go on rising to their end.
        built[CURVE_LONGITUDINAL_PAVED].Build(1.5f, 1.2f, 0, 1.15f, 2.4f, 0.95f);
        built[CURVE_LONGITUDINAL_LOOSE].Build(1.5f, 2.6666667f, 0.15f, 0.85f, 5.3333335f, 1.0f);
        built[CURVE_LATERAL_PAVED].Build(1.5f, 1.14f, 0, 0.95f, 2.4f, 0.95f);
        built[CURVE_LATERAL_LOOSE].Build(1.5f, 2.6666667f, 0.2f, 0.9f, 5.3333335f, 1.1f);
        return built;
    }();
    return curves;
}

// --- The tyre's sub-step -----------------------------------------------------------------------

float CarWheel::Pressure() const {
    // Pressure above the atmosphere. The absolute pressure grows with the air's temperature: a
    // cold pressure of 2 atmospheres with the air 10% hotter gives 1.1 x 3 - 1 = 2.3. A flat tyre
    // has a tenth of its cold pressure whatever the heat.
    if (flat) return 0.1f * coldPressure;
    const float Ta = airMass > 0 ? airHeat / (airMass * kAirHeat) : kAmbient;
    return (Ta / kAmbient) * (kAtmosphericPressure + coldPressure) - kAtmosphericPressure;
}

// A spring from the wheel to an anchor in the ground, limited to drag x load. Past the limit the
// anchor is dragged along at the distance where the spring just gives the limit: with a stiffness
// of 100000 and a limit of 500 it trails by 5 mm.
FloatVec3 SoftGroundPull(FloatVec3& anchor, const FloatVec3& centre, float stiffness, float drag, float load,
                         bool inContact) {
    const float limit = drag * load;
    if (!inContact || drag == 0 || limit * limit < kTyreLeastFrictionSquared) {
        // Off the ground, or with no load to hold it: the anchor goes with the wheel.
        anchor = centre;
        return {};
    }
    FloatVec3 v = Scale(Sub(anchor, centre), stiffness);
    if (LengthSquared(v) > limit * limit) {
        v = Scale(v, limit / Length(v));
        anchor = Add(centre, Divide(v, stiffness));
    }
    return v;
}

// A null steerSink selects the simple mode, in which the suspension takes up the whole penetration
// and the tyre does not deflect vertically. external comes in as the outside force on the wheel
// and leaves with the wheel's weight and the tread's force added. driveTorque must be set before
// the call, as this method takes rolling losses and the tread's reaction from it.
void CarWheel::UpdateTyre(const CarAxle& axle, const FloatMat3& bodyOrientation, const FloatVec3& pivot,
                          float brakeTorque, float* steerSink, float h, float gravity, CarObject& car,
                          FloatVec3& external) {
    const bool full = steerSink != nullptr;
    const bool catchingUp = g_catchingUp;
    const bool remote = car.isRemote != 0;
    const float inverseH = 1 / h;
    const TyreTypeInfo& type = TyreTypeTable()[static_cast<size_t>(std::clamp(axle.tyreType, 0, 7))];
    const auto& curves = TyreFrictionCurves();

    // 1, 2.
    const FloatVec3 entry{external.x, external.y, external.z + gravity * mass};
    // entry keeps the outside force and the weight alone; external grows below, and the final
    // wheelForce needs the value without the tyre.
    external = entry;
    pressure = Pressure();
    const float P = pressure;
    // Stiffness against sideways deflection; forwards the tread is taken as twice as stiff. It is
    // proportional to the pressure, so a flat tyre is soft in every direction.
    const float k = axle.contactStiffnessFactor * P * 1.8f / 2.0f;

    // 3. The steered frame and the bottom of the wheel.
    FloatMat3 steer;
    if (steerAngle != 0) {
        // The sine and cosine are recomputed when the angle changes, since a wheel often keeps it
        // for many sub-steps.
        if (!(cachedSteerAngle == steerAngle)) {
            dmath::SinCos(steerAngle, steerSine, steerCosine);
            cachedSteerAngle = steerAngle;
        }
        steer.SetAxisCosSin(steeringAxis.x, steeringAxis.y, steeringAxis.z, steerCosine, steerSine);
    } else {
        steer = {};
        steer.m[0][0] = steer.m[1][1] = steer.m[2][2] = 1;
    }
    FloatMat3 W;
    bodyOrientation.Multiply(steer, W);
    const FloatVec3 C0 = Add(pivot, Mul(W, hubOffset));

    // 4. The axis tilted by the lateral deflection.
    const float R = axle.tyreRadius;
    // A tyre pushed sideways leans its axis, which changes the camber: a deflection of 0.03 at a
    // radius of 0.3 gives a sine of 0.05, nearly 3 degrees.
    const float s = lateralDeflection / (2 * R);
    const float c = std::sqrt(std::max(0.0f, 1 - s * s));
    const FloatVec3 a = Mul(W, {c * wheelAxis.x - s * wheelAxis.z, 0, s * wheelAxis.x + c * wheelAxis.z});
    tiltedAxis = a;

    // 5.
    const float hw = 0.5f * axle.tyreWidth;
    const float hs = R - axle.rimRadius;
    // Thickness of a new tread, 3% of the radius. The wear limits and wearBytes are measured
    // against it.
    const float t0 = 0.03f * R;
    // The vertical deflection at which the rim begins to bear, 2 cm short of the sidewall's
    // height.
    const float db = hs - 0.02f;
    // The distance the tread turns in this sub-step, from the spin left by the previous call.
    const float dr = R * spinStep;
    const float absDr = std::fabs(dr);
    load = 0;
    const float oldContactWidth = contactWidth;
    contactWidth = 0;
    skid = 0;
    const float hv = (std::fabs(lateralDeflection) + std::fabs(forwardDeflection)) * 0.4f;

    // 6. The segment on the ground and the dirt.
    const int32_t kind = contactSurface;
    const bool loose = LooseKind(kind);
    // The mask also brings negative angles into range, -1 becoming the last segment, which
    // requires a power of two as the count. Remote cars keep just segment 0 up to date, as does
    // the heat exchange.
    const int32_t segmentIndex =
        remote ? 0 : static_cast<int32_t>(std::lrint(rotation * (16 / kTwoPi))) & (kTyreSegmentCount - 1);
    TyreSegment& segment = segments[static_cast<size_t>(segmentIndex)];
    // Dirt costs grip on firm ground alone: at the cap of 0.16 it leaves 84%.
    const float dirtFactor = loose ? 1.0f : 1 - segment.dirt;
    const float meanThickness =
        (segment.thickness[0] + segment.thickness[1] + segment.thickness[2]) * (1.0f / 3);

    // 7. Ground contact.
    FloatVec3 n{0, 0, 1};
    FloatVec3 f, l;
    FloatVec3 C = C0;
    float surfaceFriction = 0;
    if (ground.valid) {
        n = ground.blendNormal;
        surfaceFriction = ground.blendFriction;
        f = Normalise(Cross(n, a));
        l = Cross(f, n);
        camberSine = Dot(a, n);
        const float q = std::fabs(camberSine);
        const float cq = std::sqrt(std::max(0.0f, 1 - q * q));
        // The tread is round across its width, so a leaning wheel touches away from its centre
        // line. The shift is capped at half the width and fades out from a camber sine of 0.866 to
        // 1, where the wheel lies flat; the factor 7.46 makes it begin at 1.
        FloatVec3 o = Scale(Sub(Sub(Scale(n, cq), Scale(l, camberSine)), n), axle.crownRadius);
        const float across = std::fabs(Dot(o, l));
        if (across > hw) o = Scale(o, hw / across);
        if (q > 0.866f) o = Scale(o, (1 - q) * 7.4626865f);
        C = Add(C0, o);
        // Penetration along the normal. A new tread adds nothing; a worn one has a negative last
        // term and reaches the ground later.
        float d = Dot(Sub(ground.blendPoint, C), n) + (meanThickness - t0);
        if (!full) {
            if (flat) d -= db;
            // The penetration goes straight into the spring's compression. If the result is not
            // above 0, contactWidth stays 0 and the wheel counts as being in the air.
            compression += d;
            if (compression > 0) {
                compressionRate =
                    inContact ? std::clamp(d * inverseH, -kMostCompressionRate, kMostCompressionRate) * 0.333f
                              : 0;
                UpdateSuspensionGeometry(axle);
                contactWidth = axle.tyreWidth;
                forcePoint = Add(C, Scale(n, d));
                load = springStiffness * compression - gravity * mass;
                verticalDeflection = 0;
            }
        } else if (d > 0) {
            // The damping force needs an earlier deflection: at the first touch the whole depth
            // would pass for one sub-step's movement and give a spike.
            if (verticalDeflection != 0) load = (d - verticalDeflection) * axle.treadDamping * inverseH;
            verticalDeflection = d;
            contactWidth = axle.tyreWidth;
            forcePoint = Add(C, Scale(n, d));
        }
    }
    contactCentre = C;
    (void)oldContactWidth;

    // 8. No contact.
    if (contactWidth == 0) {
        if (!full) {
            compression = compressionRate = 0;
            UpdateSuspensionGeometry(axle);
        }
        // Clears the tread's memory, so a landing starts without old deflection. lastCentre still
        // follows the wheel, or the first motion after a jump would span the whole flight. In full
        // mode the compression is kept, for the spring to extend by itself.
        lateralDeflection = forwardDeflection = verticalDeflection = 0;
        tyreForce = rollingDirection = deflection = {};
        grip = frictionLimit = mu = 0;
        contactLength = 0;
        slip = 0;
        forcePoint = lastCentre = C0;
        inContact = 0;
    } else {
        // 9. Heating and grip.
        const float optimum = type.optimalTemperature + 273.15f;
        float heat = 0;
        const float bandMass = axle.bandArea * kRubberDensity * kRubberHeat;
        if (!full) {
            float sum = 0;
            for (int b = 0; b < 3; ++b) {
                const float T = segment.bulkHeat[b] / (segment.thickness[b] * bandMass);
                sum += BandGrip(T, optimum) * surfaceFriction;
            }
            grip = sum * dirtFactor * 0.333f;
        } else {
            // Camber shifts load from one shoulder to the other. With a width of 0.2, a deflection
            // of 0.02 and a camber sine of 0.05, over is 0.0256 and the bands get 0.0306, 0.02 and
            // 0.0206.
            const float over = (verticalDeflection - 0.02f * axle.tyreWidth) * 1.6f;
            bandLoads = {std::max(0.0f, hw * camberSine + over), verticalDeflection,
                         std::max(0.0f, over - hw * camberSine)};
            const bool heats = !catchingUp && !flat;
            float G = 0, L = 0;
            for (int b = 0; b < 3; ++b) {
                if (heats) {
                    const float Qb = (bandLoads[b] + hv) * segment.thickness[b] * type.heatingFactor *
                                     axle.tyreWidth * absDr * 260;
                    segment.bulkHeat[b] += Qb;
                    heat += Qb;
                }
                const float T = segment.bulkHeat[b] / (segment.thickness[b] * bandMass);
                G += BandGrip(T, optimum) * bandLoads[b] * surfaceFriction;
                L += bandLoads[b];
            }
            // Uneven loading lowers the load-weighted grip: equal bands keep all of it, and a
            // single band carrying everything keeps 75%.
            const float mean = L / 3;
            float spreadSum = 0;
            for (float bl : bandLoads) spreadSum += (bl - mean) * (bl - mean);
            const float spread = std::sqrt(spreadSum / 6);
            grip = L > 0 ? (G / L) * (1 - spread / mean * 0.25f) * dirtFactor : 0;
            if (heats) {
                const float Qs = absDr * type.heatingFactor * 280 * R * 0.015f;
                const float q0 = (hv + bandLoads[0]) * Qs;
                const float q2 = (hv + bandLoads[2]) * Qs;
                segment.sidewallHeat[0] += q0;
                segment.sidewallHeat[1] += q2;
                heat += q0 + q2;
            }
            // The heat put into the rubber is work taken from the wheel, so divided by the angle
            // turned it is a torque against the rotation. A wheel that barely turns is left out,
            // as the division would blow up.
            if (absDr > 1e-6f) driveTorque -= heat / spinStep;
        }

        // 10.
        const FloatVec3 motion = Sub(C0, lastCentre);
        lastCentre = C0;
        // Keeps the sideways deflection, force / k, just below the height of the sidewall.
        const float Fmax = hs * k * 0.999f;

        // 11. Vertical force.
        float Fp = 0;
        float gripUsed = 0;
        if (full) {
            // The patch grows with the deflection while its pressure rises from nearly 0 towards
            // P, so the force sets in gently. With crownRadius x R = 0.1, a deflection of 0.01
            // gives half of P.
            const float A = axle.patchAreaFactor * verticalDeflection;
            const float Pe =
                P / ((axle.crownRadius * R / (verticalDeflection * verticalDeflection)) * 0.001f + 1);
            Fp = Pe * A;
            load += Fp;
            if (verticalDeflection <= db) {
                contactLength = A / axle.tyreWidth;
                // Grip falls as pressure rises: the factor is 1 at 260000 and about 1.07 at
                // 200000.
                gripUsed = grip * 960000.06f / (Pe + 700000);
            } else {
                // On the rim the load climbs steeply with the extra depth. The zero contactLength
                // also sends the wheel through the low-speed branch below at any speed.
                load += (verticalDeflection - db) * mass * 50000;
                contactLength = 0;
                gripUsed = 0.25f;
            }
        } else {
            Fp = load;
            gripUsed = grip * 960000.06f / (P + 700000);
            contactLength = flat ? 0 : contactWidth;
        }

        // 12, 13.
        tyreForce = Scale(n, load);
        const float L0 = Fp * gripUsed;
        const TyreFrictionCurve& longCurve =
            curves[loose ? CURVE_LONGITUDINAL_LOOSE : CURVE_LONGITUDINAL_PAVED];
        const TyreFrictionCurve& latCurve = curves[loose ? CURVE_LATERAL_LOOSE : CURVE_LATERAL_PAVED];
        // The slip at which the paved friction peaks: slip / sigma is scaled by peakSlip before
        // the lookup, so slip = sigma lands on the curve's join. It grows with load and shrinks
        // with stiffness, and the floor of 0.001 keeps the divisions finite.
        const float sigma =
            std::max(0.001f, std::sqrt(std::max(0.0f, Fp) / (2.0f * R * k)) * longCurve.peakScale * 0.35f);
        slipLimit = sigma;
        spinThreshold = loose ? 2 * sigma : sigma;

        // 14. Slip and friction.
        const FloatVec3 oldDeflection = deflection;
        const float oldF = Dot(oldDeflection, f);
        const float oldL = Dot(oldDeflection, l);
        const float mf = Dot(motion, f);
        const float ml = Dot(motion, l);
        const float speedForward = std::fabs(mf);
        const float omegaR = speedForward * inverseH / R;
        float V = 0;
        float Fused = 0;
        // Slip ratios divide by the ground speed, so below one wheel turn per second (about 1.9
        // m/s at a radius of 0.3) the tread is a spring instead. Its deflection adds up the
        // difference between rolling and travel, and rolling sheds a share absDr / R of it. A
        // standing wheel sheds nothing, so it can hold a car on a slope.
        if (omegaR < kTwoPi || contactLength == 0) {
            const float r = absDr / R;
            forwardDeflection = (1 - r) * oldF + dr - mf;
            lateralDeflection = (1 - r) * oldL - ml;
            const float Ff = 2.0f * k * forwardDeflection;
            const float Fl = k * lateralDeflection;
            mu = loose ? 1.0f : 0.95f;
            frictionLimit = std::min(mu * L0, Fmax);
            const float F2 = Ff * Ff + Fl * Fl;
            if (F2 > frictionLimit * frictionLimit) {
                skid = 2.0f * sigma;
                const float F = std::sqrt(F2);
                // Beyond the friction limit both deflections shrink to what the limit can hold,
                // and the part cut off becomes V, the sliding distance for wear and heat.
                const float share = frictionLimit / F;
                V = (1 - share) * F / k;
                forwardDeflection *= share;
                lateralDeflection *= share;
                Fused = frictionLimit;
            } else {
                Fused = std::sqrt(F2);
            }
            slip = 0;
        } else {
            const float sl = dr - mf;
            // The forward ratio is doubled because the tread is twice as stiff that way; the side
            // ratio also gets a small thrust from the camber.
            const float kappa = 2.0f * sl / speedForward;
            const float alpha = -0.1f * camberSine - ml / speedForward;
            slip = std::sqrt(kappa * kappa + alpha * alpha);
            float x = kappa;
            if (!loose) {
                spinThreshold = sigma;
                // On paved ground the doubling fades out as the tyre slides, smoothly over 3
                // sigma. With sigma 0.1 and slip 0.25, t is 0.5 and x is three quarters of kappa,
                // halfway to x0.
                if (slip > sigma) {
                    const float x0 = sl / speedForward;
                    const float e = slip - sigma;
                    if (e < 3 * sigma) {
                        const float t = e / (3 * sigma);
                        x = (x0 - kappa) * (3 - 2 * t) * t * t + kappa;
                    } else {
                        x = x0;
                    }
                    slip = std::sqrt(x * x + alpha * alpha);
                }
            }
            V = speedForward * slip;
            skid = std::min(slip, 2.0f * sigma);
            const float u = longCurve.peakSlip * slip / sigma;
            const float muLong = longCurve.Lookup(u);
            const float muLat = latCurve.Lookup(u);
            const float w = full ? 0.05f : 0.2f;
            if (slip >= 0.0001f) {
                const float ratio = alpha / slip;
                // Blends the curves by direction: pure sideways slip takes muLat, pure forward
                // slip muLong.
                mu = muLong + (muLat - muLong) * ratio * ratio;
                if (u > 0.001f) {
                    // lambda is what the curve's first straight piece would give at this slip. The
                    // share of it that mu reaches is elastic stretch, and just the rest of V
                    // counts as sliding.
                    const float lambda = u * longCurve.samples[0] / longCurve.step;
                    V *= (lambda - mu) / lambda;
                }
                Fused = std::min(mu * L0, Fmax);
                frictionLimit = Fused;
                const float r = Fused / slip;
                // Moves the deflection a share w towards the one that yields the friction force.
                // Full mode takes 5% per sub-step, about 64% over a whole step; simple mode takes
                // 20% at once.
                forwardDeflection = oldF + (r * x / k / 2.0f - oldF) * w;
                lateralDeflection = oldL + (r * alpha / k - oldL) * w;
            } else {
                mu = muLong;
                frictionLimit = std::min(mu * L0, Fmax);
                V = 0;
                Fused = 0;
                forwardDeflection = oldF * (1 - w);
                lateralDeflection = oldL * (1 - w);
            }
        }

        // 15. Wear and dirt.
        if (full && !catchingUp) {
            if (!loose) {
                segment.dirt -= (6e-8f / axle.bandArea) * frictionLimit * segment.dirt * absDr;
                if (segment.dirt < 0.01f) segment.dirt = 0;
                float L = bandLoads[0] + bandLoads[1] + bandLoads[2];
                if (!flat && L > 0) {
                    const float tmin = 0.3f * t0;
                    // Read once: the segment's stores below might otherwise alias them.
                    const float heatingFactor = type.heatingFactor;
                    const float wearFactor = type.wearFactor;
                    const float dirtLoss = 1e-6f / axle.bandArea;
                    for (int b = 0; b < 3; ++b) {
                        // The band's share of the sliding work, by load. It heats the surface,
                        // rubs off dirt and wears the tread. Remote cars do not wear here, so the
                        // tread limit cannot puncture their tyres.
                        const float e = bandLoads[b] * Fused * V / L;
                        segment.surfaceHeat[b] += e * heatingFactor * 0.00032f;
                        segment.dirt -= dirtLoss * segment.dirt * e;
                        if (segment.dirt < 0.01f) segment.dirt = 0;
                        if (!remote) {
                            segment.thickness[b] -= e * wearFactor;
                            if (segment.thickness[b] < tmin) {
                                segment.thickness[b] = tmin;
                                flat = 1;
                            }
                        }
                    }
                }
            } else {
                const float target =
                    static_cast<float>(SurfaceKinds()[static_cast<size_t>(kind)].looseDepth) * 0.01f;
                // Loose ground dirties the tread up to a level set by its looseDepth: a depth of
                // 10 aims at 0.1. Dirt above the target is left as it is.
                if (segment.dirt < target) {
                    segment.dirt = std::min(kMaxDirt, segment.dirt + (4e-6f / axle.bandArea) * frictionLimit *
                                                                         target * absDr);
                }
            }
        }

        // 16. The tread's force.
        FloatVec3 Ft = Add(Scale(f, 2.0f * k * forwardDeflection), Scale(l, k * lateralDeflection));
        const FloatVec3 D = Add(Scale(l, lateralDeflection), Scale(f, forwardDeflection));
        if (full) Ft = Add(Ft, Scale(Sub(D, oldDeflection), inverseH * axle.treadDamping));
        deflection = D;
        rollingDirection = f;
        tyreForce = Add(tyreForce, Ft);
        // From here external is the full load on the suspension; the push on the wheel's side
        // comes later and is left out of it.
        external = Add(external, tyreForce);
        driveTorque -= Dot(Ft, f) * R;
        // In simple mode a slow wheel's torque fades to nothing at a standstill, in proportion to
        // its turns per second.
        if (!full && omegaR < kTwoPi) driveTorque *= omegaR / kTwoPi;

        // 17. A movable body under the wheel takes the reaction.
        if (RigidBody* other = ground.probe.otherBody)
            car.PushOther(*other, ground.probe.hitPoint, Scale(tyreForce, -h));

        // 18.
        forcePoint = Add(forcePoint, D);
        inContact = 1;
    }

    // 19. The side of the wheel.
    const FloatVec3 Q = Add(pivot, Scale(a, side * (hw + kShoulderOffset)));
    sideContact = 0;
    if (shoulder.valid && side != 0) {
        const FloatVec3 ns = shoulder.blendNormal;
        const float depth = Dot(Sub(shoulder.blendPoint, Q), ns);
        if (depth > 0) {
            const FloatVec3 Q2 = Add(Q, Scale(ns, depth));
            const RigidBody* other = shoulder.probe.otherBody;
            const float ks = other ? std::min(car.stiffness, other->stiffness) : car.stiffness;
            const float cs = other ? std::min(car.damping, other->damping) : car.damping;
            // Friction on the wheel's side holds to an anchor, as SoftGroundPull does, with a
            // limit set by the normal force. Against another body the softer of the two
            // stiffnesses and dampings is used.
            FloatVec3 v = Scale(Sub(sideAnchor, Q2), ks);
            const float rate = std::clamp((depth - sideDepth) * inverseH, -4.0f, 4.0f);
            const float N = ks * depth + rate * cs;
            const float limit = car.friction * shoulder.blendFriction * N;
            if (limit * limit >= kTyreLeastFrictionSquared) {
                if (LengthSquared(v) > limit * limit) {
                    v = Scale(v, limit / Length(v));
                    sideAnchor = Add(Q2, Divide(v, ks));
                }
            } else {
                v = {};
                sideAnchor = Q2;
            }
            const FloatVec3 push = Add(Scale(ns, N), v);
            tyreForce = Add(tyreForce, push);
            if (RigidBody* body = shoulder.probe.otherBody)
                car.PushOther(*body, shoulder.probe.hitPoint, Scale(push, -h));
            sideContact = 1;
            sideDepth = depth;
        }
    }
    // Without contact the anchor goes with the wheel, so the next touch starts with no stored
    // pull.
    if (!sideContact) {
        sideAnchor = Q;
        sideDepth = 0;
    }

    // 20. The suspension along its travel.
    const FloatVec3 T = Mul(bodyOrientation, travelDirection);
    const float Fs = (compressionRate > 0 ? bumpDamping : reboundDamping) * compressionRate +
                     springStiffness * compression - antiRollForce;
    // What the spring and damper do not carry accelerates the wheel along its travel and is
    // withheld from the body. With 5000 from outside and Fs at 4000, the body gets 4000 and the
    // other 1000 changes compressionRate. At either end of the travel the excess is zeroed, and
    // the body takes the full force.
    float excess = Dot(external, T) - Fs;
    if (excess > 0 && compression >= maxTravel) excess = 0;
    if (excess <= 0 && compression <= 0) excess = 0;
    tyreForce = Sub(tyreForce, Scale(T, excess));
    if (full) {
        compressionRate =
            std::clamp(compressionRate + excess / mass * h, -kMostCompressionRate, kMostCompressionRate);
        // Damage.
        if (condition[0] != CONDITION_BROKEN && springStrength > 0) {
            const float along = Dot(T, tyreForce);
            if (along > springStrength) {
                // Overload counts by its square: 1.5 times the strength gives 0.25, twice gives 1.
                // The damage builds up over sub-steps until it reaches 3% of the radius and the
                // spring breaks.
                const float x = along / springStrength - 1;
                travelDamage += x * x * springDamageRate * R * h;
                if (travelDamage > 0.03f * R) {
                    travelDamage = 0.03f * R;
                    BreakSpring();
                } else {
                    condition[0] = CONDITION_DAMAGED;
                }
            }
        }
        if (side != 0 && armStrength > 0) {
            // The force pressing the wheel inwards along its axis, for either side of the car.
            // Arms are loaded by it even without a side contact; toe is bent just by a hit on the
            // side.
            const float FL = -Dot(Scale(a, side), tyreForce);
            if (FL > armStrength) {
                const float x = FL / armStrength - 1;
                const float y = x * x;
                float lowerShare = 1, upperShare = 0;
                if (sideContact && condition[3] != CONDITION_BROKEN) {
                    const FloatVec3 forward{bodyOrientation.m[0][1], bodyOrientation.m[1][1],
                                            bodyOrientation.m[2][1]};
                    const FloatVec3 up{bodyOrientation.m[0][2], bodyOrientation.m[1][2],
                                       bodyOrientation.m[2][2]};
                    const FloatVec3& hitNormal = shoulder.probe.hitNormal;
                    toe -= Dot(hitNormal, forward) * (3.14159265f / 3) * y * h;
                    constexpr float kMostToe = 3.14159265f / 8;
                    if (toe >= kMostToe || toe <= -kMostToe) {
                        toe = std::clamp(toe, -kMostToe, kMostToe);
                        condition[3] = CONDITION_BROKEN;
                    } else {
                        condition[3] = CONDITION_DAMAGED;
                    }
                    if (suspensionType == SUSPENSION_DOUBLE_WISHBONE) {
                        // A level hit loads both arms equally; one whose normal points straight up
                        // loads the lower arm alone.
                        upperShare = (1 - Dot(hitNormal, up)) * 0.5f;
                        lowerShare = 1 - upperShare;
                    }
                }
                auto damageArm = [&](float share, float length, float& damage, uint8_t& state) {
                    if (!(share > 0) || state == CONDITION_BROKEN) return;
                    damage += y * armDamageRate * share * h * length;
                    // An arm breaks when its damage reaches a third of its length, and a broken
                    // one takes no more.
                    if (damage > length * 0.333f) {
                        damage = length * 0.333f;
                        state = CONDITION_BROKEN;
                    } else {
                        state = CONDITION_DAMAGED;
                    }
                };
                if (suspensionType == SUSPENSION_STRUT || suspensionType == SUSPENSION_DOUBLE_WISHBONE)
                    damageArm(lowerShare, axle.lowerArmLength, lowerArmDamage, condition[2]);
                if (suspensionType == SUSPENSION_DOUBLE_WISHBONE)
                    damageArm(upperShare, axle.upperArmLength, upperArmDamage, condition[1]);
            }
        }
    }

    // 21, 22.
    wheelForce = Add(tyreForce, entry);
    const float drag = (inContact && kind >= 0 && kind < kSurfaceKindCount)
                           ? SurfaceKinds()[static_cast<size_t>(kind)].tyreValueB
                           : 0.0f;
    // Called even with no drag or contact, because that call is what brings the anchor back to the
    // wheel.
    wheelForce = Add(wheelForce, SoftGroundPull(softAnchor, C0, k, drag, load, inContact != 0));

    // 23. Steering feedback.
    if (full && axleIndex == 1) {
        // The moment of the wheel's force about the steering axis. It is added to the sink, so the
        // wheels of the axle sum up and the caller has to clear it.
        const FloatVec3 axis = Mul(bodyOrientation, steeringAxis);
        *steerSink += Dot(Cross(Sub(forcePoint, pivot), wheelForce), axis);
    }

    // 24. Spin.
    const float q = h / spinInertia;
    spin += q * driveTorque;
    const float b = q * brakeTorque;
    // The brake can stop the wheel but not turn it backwards: a spin of 0.3 against a b of 0.5
    // becomes 0.
    if (std::fabs(spin) > b) {
        spin -= spin > 0 ? b : -b;
    } else {
        spin = 0;
    }
    spinStep = h * spin;
    if (!axle.lockedDrive) {
        rotation += spinStep;
        // Wraps by 32 whole turns, which keeps the angle precise and leaves the segment index
        // unchanged.
        if (rotation > 32 * 3.14159265f) rotation -= 64 * 3.14159265f;
        if (rotation < -32 * 3.14159265f) rotation += 64 * 3.14159265f;
    }
}

// --- Heat exchange, once a step ----------------------------------------------------------------

void CarWheel::UpdateTyreThermal(const CarAxle& axle, float dt, float airflow, int32_t remote) {
    const float R = axle.tyreRadius;
    if (!(R > 0) || !(axle.bandArea > 0)) return;
    const float bandMass = axle.bandArea * kRubberDensity * kRubberHeat;
    const float surfaceMass = bandMass * R * 0.001f;
    const float sidewallMass = R * 0.015f * axle.sidewallArea * kRubberDensity * kRubberHeat;
    const float rimMass = axle.rimVolume * kRimHeatPerVolume;
    // The air and rim temperatures are read once, before the loop changes airHeat, so the order of
    // the segments does not matter to the exchange.
    const float Ta = airMass > 0 ? airHeat / (airMass * kAirHeat) : kAmbient;
    const float Tr = rimMass > 0 ? rimHeat / rimMass : kAmbient;
    const float pr = (kAtmosphericPressure + pressure) / kAtmosphericPressure;
    const float k = dt * axle.bandArea * 10;
    const float kcool = k * airflow;
    const float kair = k * pr;
    const float kc = (axle.bandArea / (R * 0.001f)) * dt * 0.15f;
    const float ks = dt * axle.sidewallArea * 10;
    const float kscool = ks * airflow;
    const float ksair = ks * pr;

    const int32_t count = remote ? 1 : kTyreSegmentCount;
    std::array<float, 3> bandT{}, thickness{};
    std::array<float, 2> wallT{};
    float dirt = 0;
    for (int32_t i = 0; i < count; ++i) {
        TyreSegment& segment = segments[static_cast<size_t>(i)];
        for (int b = 0; b < 3; ++b) {
            const float T = segment.bulkHeat[b] / (segment.thickness[b] * bandMass);
            const float Ts = segment.surfaceHeat[b] / surfaceMass;
            // Positive when the surface is hotter than the core. The same amount leaves one and
            // enters the other, so conduction creates no heat; toAir is balanced with airHeat in
            // the same way.
            const float conduction = (Ts - T) * kc;
            const float toAir = (T - Ta) * kair;
            segment.surfaceHeat[b] += (kAmbient - Ts) * kcool - conduction;
            segment.bulkHeat[b] += conduction - toAir;
            airHeat += toAir;
            bandT[b] += T;
            thickness[b] += segment.thickness[b];
        }
        for (int w = 0; w < 2; ++w) {
            const float Tw = segment.sidewallHeat[w] / sidewallMass;
            const float toAir = (Tw - Ta) * ksair;
            segment.sidewallHeat[w] += (kAmbient - Tw) * kscool - toAir;
            airHeat += toAir;
            wallT[w] += Tw;
        }
        dirt += segment.dirt;
    }
    const float share = 1.0f / static_cast<float>(count);
    // The mean of a band over the whole tyre has to pass 200 degrees Celsius to burst it; one hot
    // segment is not enough.
    for (float T : bandT) {
        if (T * share > kBurstTemperature) flat = 1;
    }
    // Scales 0 to 180 K above the ambient temperature to 0 to 63.
    auto level = [](float T) { return static_cast<uint8_t>(std::lrint((T - kAmbient) * 63 / 180)); };
    for (int b = 0; b < 3; ++b) temperatureBytes[static_cast<size_t>(b)] = level(bandT[b] * share);
    temperatureBytes[3] = level(Ta);
    temperatureBytes[4] = level(wallT[0] * share);
    temperatureBytes[5] = level(wallT[1] * share);
    temperatureBytes[6] = level(Tr);
    const float t0 = 0.03f * R;
    const float tmin = 0.3f * t0;
    // 7 stands for a new tread and 0 for one at the limit where UpdateTyre makes the tyre flat.
    for (int b = 0; b < 3; ++b)
        wearBytes[static_cast<size_t>(b)] =
            static_cast<uint8_t>(std::lrint((thickness[b] * share - tmin) * 7 / (t0 - tmin)));
    dirtByte = static_cast<uint8_t>(std::lrint(dirt * share * 7 / kMaxDirt));

    const float kr = axle.rimWidth * axle.rimRadius * kTwoPi * dt * 10;
    const float toAir = kr * pr * (Tr - Ta);
    // The rim cools to the outside at a tenth of the rate and trades the rest with the air in the
    // tyre, so a hot rim raises the pressure.
    rimHeat += (kAmbient - Tr) * kr * airflow * 0.1f - toAir;
    airHeat += toAir;
}

} // namespace qv
