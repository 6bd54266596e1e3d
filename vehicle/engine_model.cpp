/*
 * Turns an engine's few design values and its vehicle class row into a torque curve, friction,
 * turbo and clutch figures, then advances the running engine and stores or restores its design and
 * sound. Configure must succeed before the steps run, because they divide by values it derives.
 * StepFree and StepCoupled share one combustion calculation and meet StepClutch through the twist
 * between crankAngle and clutchAngle and through clutchTorque. Read replaces only stored values,
 * so the derived ones are out of date until Configure runs again.
 */
#include "vehicle/engine_model.h"

#include "core/colours.h"
#include "core/data_file.h"
#include "core/det_math.h"
#include "core/math_constants.h"
#include "core/message_lines.h"
#include "race/vehicle_class_table.h"
#include "vehicle/messages.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <utility>

namespace qv {

namespace {

// Turbo drive per watt of engine power.
constexpr float kTurboPowerScale = 6.711e-7f;
// The cube root as the derived values are defined (a hair under 1/3): peers
// compare them bit for bit.
constexpr float kCubeRootExponent = 0.33333299f;

// The torque curve: a peak of `peakTorque` at `peakSpeed` falling off over
// `curveWidth`, faded in below 1.5 × idle, held under the torque cap.
struct TorqueCurve {
    float peakTorque;
    float peakSpeed;
    float curveWidth;
    float idleSpeed;
    float frictionCoeff;
    float torqueCap;
    float boostFactor; // b: maxBoost + 1 when turbocharged, else 1

    // The torque opposes rotation, so it is negative: a part growing with the square of the speed
    // plus a constant 1.5 percent of the peak torque. At or below zero speed it is 0, so friction
    // can't drive a stopped engine backwards.
    float Friction(float w) const { return w > 0 ? -(frictionCoeff * w * w) - 0.015f * peakTorque : 0; }

    float Torque(float w) const {
        // The curve halves one width away from the peak: with off = 1 or -1 the divisor is 2.
        const float off = (w - peakSpeed) / curveWidth;
        float t = peakTorque / (1 + off * off);
        if (w < 1.5f * idleSpeed) {
            if (w <= 0) return 0;
            // x runs from 0 to about 1 at 1.5 × idle, and the smoothstep x²(3 - 2x) joins the full
            // curve there without a visible jump. At idle x is 0.667 and about 74 percent of the
            // torque remains. Getting here means 0 < w < 1.5 × idle, so idleSpeed can't be zero in
            // the division.
            const float x = w * 0.667f / idleSpeed;
            t = t * x * x * (3 - 2 * x);
        }
        if (torqueCap != 0) {
            const float f = Friction(w);
            // Solves f + boostFactor × t = torqueCap for t, so the cap applies to the net torque
            // at full boost. With f = -20, a boost factor of 2 and a cap of 400, t is held at 210,
            // since 2 × 210 - 20 = 400.
            if (f + boostFactor * t > torqueCap) t = (torqueCap - f) / boostFactor;
        }
        return t;
    }
};

// Firing orders of the common engines (cylinders numbered from 1).
constexpr uint8_t kFiringInline4[] = {1, 3, 4, 2};
constexpr uint8_t kFiringFlat4[] = {1, 3, 2, 4};
constexpr uint8_t kFiringInline6[] = {1, 5, 3, 6, 2, 4};
constexpr uint8_t kFiringFlat6[] = {1, 6, 3, 2, 5, 4};
constexpr uint8_t kFiringCrossPlaneV8[] = {1, 8, 4, 3, 6, 5, 7, 2};
constexpr uint8_t kFiringFlatPlaneV8[] = {1, 8, 5, 4, 7, 2, 3, 6};
constexpr uint8_t kFiringOther8[] = {1, 6, 2, 5, 8, 3, 7, 4};
constexpr uint8_t kFiring12[] = {1, 7, 5, 11, 3, 9, 6, 12, 2, 8, 4, 10};

// An empty span means there is no special order, and Configure then keeps plain cylinder order. A
// four or six that isn't flat takes the inline order, V layouts included; crossPlane matters only
// for a V8.
std::span<const uint8_t> FiringOrderFor(int32_t cylinders, int32_t layout, bool crossPlane) {
    switch (cylinders) {
    case 4:
        return layout == ENGINE_FLAT ? kFiringFlat4 : kFiringInline4;
    case 6:
        return layout == ENGINE_FLAT ? kFiringFlat6 : kFiringInline6;
    case 8:
        if (layout != ENGINE_V) return kFiringOther8;
        return crossPlane ? kFiringCrossPlaneV8 : kFiringFlatPlaneV8;
    case 12:
        return kFiring12;
    default:
        return {};
    }
}

// x within lowest..highest; a NaN stays NaN, so Configure refuses it.
float ClampFloat(float x, float lowest, float highest) {
    return x < lowest ? lowest : x > highest ? highest : x;
}

const char* LayoutWord(int32_t cylinders, int32_t layout) {
    // One cylinder has no arrangement to name, so the layout is ignored.
    if (cylinders == 1) return "";
    switch (layout) {
    case ENGINE_INLINE:
        return msg::EngineInline;
    case ENGINE_FLAT:
        return msg::EngineFlat;
    case ENGINE_V:
        return msg::EngineV;
    default:
        return "";
    }
}

// Counts such as 7, 9 and 11 pass the range check in Read but have no word here, so they get the
// unknown text.
const char* CylinderWord(int32_t cylinders) {
    switch (cylinders) {
    case 1:
        return msg::EngineSingle;
    case 2:
        return msg::EngineTwin;
    case 3:
        return msg::EngineTriple;
    case 4:
        return msg::EngineFour;
    case 5:
        return msg::EngineFive;
    case 6:
        return msg::EngineSix;
    case 8:
        return msg::EngineEight;
    case 10:
        return msg::EngineTen;
    case 12:
        return msg::EngineTwelve;
    default:
        return msg::EngineCylindersUnknown;
    }
}

// Keeps the crank angle within ±32π; the clutch angle moves with it when given.
void WrapCrankAngle(float& crankAngle, float* clutchAngle) {
    // The shift is 32 whole turns, so the crank's phase is unchanged: 33π becomes -31π. Both
    // angles must move by the same amount, because StepClutch takes its torque from their
    // difference. One call shifts at most once.
    float turn = 0;
    if (crankAngle > 32 * kPi) {
        turn = -64 * kPi;
    } else if (crankAngle < -32 * kPi) {
        turn = 64 * kPi;
    }
    if (turn == 0) return;
    crankAngle += turn;
    if (clutchAngle) *clutchAngle += turn;
}

// The sound part of a stored engine after its waves: which sound values each
// stored version holds, in order (first < 0: floats that are skipped).
struct StoredSoundItem {
    int8_t first; // index of the first sound value, or -1
    int8_t count;
    int8_t fromVersion; // present when fromVersion <= iv < belowVersion
    int8_t belowVersion;
};
// The upper bound is exclusive, so this is one above the newest version, the highest that Read
// accepts.
constexpr int8_t kAnyVersion = kEngineStoredVersion + 1;
// The items stand in stream order, so moving one would misplace every float after it. For the
// newest version the skipped items drop out and the rest run through the value indices in
// ascending order, which is how Write puts them out.
constexpr StoredSoundItem kStoredSoundItems[] = {
    {0, 1, 0, kAnyVersion},  {1, 1, 12, kAnyVersion}, {2, 5, 0, kAnyVersion},   {7, 1, 9, kAnyVersion},
    {-1, 1, 0, 6},           {8, 1, 5, kAnyVersion},  {9, 2, 0, kAnyVersion},   {11, 2, 6, kAnyVersion},
    {-1, 3, 5, 8},           {13, 1, 5, kAnyVersion}, {14, 3, 3, kAnyVersion},  {17, 1, 6, kAnyVersion},
    {18, 2, 7, kAnyVersion}, {20, 2, 8, kAnyVersion}, {-1, 1, 0, 10},           {22, 1, 0, kAnyVersion},
    {23, 1, 9, kAnyVersion}, {24, 2, 6, kAnyVersion}, {26, 3, 11, kAnyVersion},
};

// Versions 6 and 7 hold as many waves as their number, older ones 4, and from version 8 on 8. Read
// indexes its wave array with this count.
int32_t StoredWaveCount(int32_t iv) {
    if (iv >= 8) return 8;
    if (iv >= 6) return iv;
    return 4;
}

// The stream is marked failed here because a value can be read without trouble and still be
// refused. The constant false lets Read refuse and return in one statement.
bool RefuseEngine(DataFile& stream) {
    stream.failed = true;
    AddSystemLine(msg::CouldNotReadEngine, kColourError);
    return false;
}

// A float of the stored engine part: it must be a number.
bool ReadFiniteFloat(DataFile& stream, float& out) {
    out = ReadDataFloat(stream);
    return std::isfinite(out);
}

} // namespace

EngineModel::EngineModel() {
    // Set here because the sound's SetDefaults assigns only the header, collector and tail pitch
    // bytes.
    sound.soundBytes[SOUNDBYTE_SPARE] = 0xFF;
}

// Leaves revLimit and turboInertiaFactor as they were, and derives nothing. Both design values
// must be in place before Configure, which sweeps speeds up to revLimit. With the flags cleared
// the engine isn't turbocharged, so maxBoost has no effect until ENGINE_TURBO is set.
void EngineModel::SetDefaults() {
    engineFlags = 0;
    sound.SetDefaults();
    inertiaFactor = 1;
    speedFactor = 1;
    hasClutch = 1;
    displacement = 2800;
    cylinders = 4;
    layout = ENGINE_INLINE;
    maxBoost = 1;
    torqueFactor = 1;
    widthFactor = 1;
    torqueCap = 0;
    ResetState();
    ResetCondition();
}

// Wear and clutch heat survive this; ResetCondition clears them.
void EngineModel::ResetState() {
    engineSpeed = 0;
    smoothSpeed = 0;
    crankAngle = 0;
    clutchAngle = 0;
    turboSpeed = 0;
    boost = 0;
    manifold = 0;
    running = 0;
    clutchPedal = 0;
    clutchSlipping = 0;
    clutchTorque = 0;
    throttle = 0.05f;
}

void EngineModel::ResetCondition() {
    condition = 1;
    clutchHeat = 0;
}

// The engine is marked running in either case, but one already turning at a quarter of idle or
// faster keeps its speed. With an idle of 100 rad/s, a standing engine is raised to 25.
bool EngineModel::StartWithStarter() {
    running = 1;
    const float cranking = idleSpeed * 0.25f;
    if (engineSpeed >= cranking) return false;
    engineSpeed = cranking;
    return true;
}

void EngineModel::StartAtIdle() {
    running = 1;
    engineSpeed = idleSpeed;
}

// Only combustion ends; the speed is left alone and runs down through friction and clutch load in
// StepFree.
void EngineModel::Stop() {
    running = 0;
}

namespace {

// The braces fill TorqueCurve by position, so this list must follow the order of its fields, as
// must the one in Configure.
TorqueCurve CurveOf(const EngineModel& e) {
    const float b = e.IsTurbocharged() ? e.maxBoost + 1 : 1;
    return {e.peakTorque, e.peakSpeed, e.curveWidth, e.idleSpeed, e.frictionCoeff, e.torqueCap, b};
}

} // namespace

float EngineModel::TorqueAt(float w) const {
    return CurveOf(*this).Torque(w);
}

float EngineModel::FrictionTorqueAt(float w) const {
    return CurveOf(*this).Friction(w);
}

bool EngineModel::Configure(const VehicleClass& row) {
    // Everything is derived into locals and taken only when the result is a
    // working engine, so a refused configuration changes nothing.
    const float newMaxBoost = ClampFloat(maxBoost, 0, kMaxEngineBoost);
    const float V = ClampFloat(displacement, row.lowestDisplacement, row.highestDisplacement);
    int32_t N = cylinders;
    if (N < row.lowestCylinders) N = row.lowestCylinders;
    if (N > row.highestCylinders) N = row.highestCylinders;
    // Written as !(V > 0) so that a NaN displacement is refused together with zero and negative
    // ones.
    if (N < 1 || !(V > 0)) return false;

    const float v = V / static_cast<float>(N);
    const float r = dmath::Pow(v, kCubeRootExponent);
    const float k = V * v * row.frictionFactor;
    const float inertia = r * r * row.inertiaFactor * inertiaFactor * V;
    // N × v is V again apart from float rounding. Simplifying it could change the last bits, which
    // peers compare.
    const float peak = row.torqueFactor * torqueFactor * static_cast<float>(N) * v;
    // Smaller cylinders rev higher: 2000 cm³ in four cylinders gives v = 500, r ≈ 7.94 and s ≈ 586
    // rad/s with a class factor of 1. The width is then about 322 rad/s when widthFactor is 1.
    const float s = 4654 / r * row.speedFactor;
    const float width = s * widthFactor * 0.55f;
    const float peakAt = s * speedFactor;
    const float b = IsTurbocharged() ? newMaxBoost + 1 : 1;
    const TorqueCurve curve{peak, peakAt, width, row.idleSpeed, k, torqueCap, b};

    // The turbo's reference drive: the scaled power, before boost, at 40 percent of s. The turbo's
    // inertia and drag are both proportional to it.
    const float q = curve.Torque(0.4f * s) * kTurboPowerScale * 0.4f * s;

    float bestTorque = 0, bestTorqueSpeed = 0, bestPower = 0, bestPowerSpeed = 0;
    // Samples 255 speeds, leaving out zero and the rev limit itself; a limit of 700 rad/s gives
    // steps of about 2.7. The torque is at full boost and net of friction. If it never rises above
    // zero, or is NaN throughout, bestTorque stays 0 and the design is refused below.
    for (int32_t i = 1; i < 256; ++i) {
        const float w = static_cast<float>(i) * revLimit / 256;
        const float t = b * curve.Torque(w) + curve.Friction(w);
        if (t > bestTorque) {
            bestTorque = t;
            bestTorqueSpeed = w;
        }
        if (t * w > bestPower) {
            bestPower = t * w;
            bestPowerSpeed = w;
        }
    }

    // The steps divide by the curve width, the inertia, the clutch stiffness
    // (4 × the best torque) and, with a turbo, the turbo's inertia.
    const float newTurboInertia = q * turboInertiaFactor;
    const bool turboRuns = !IsTurbocharged() || (std::isfinite(newTurboInertia) && newTurboInertia != 0);
    const bool runs = std::isfinite(width) && width != 0 && std::isfinite(peakAt) && std::isfinite(k) &&
                      std::isfinite(inertia) && inertia > 0 && std::isfinite(bestPower) && bestTorque > 0 &&
                      turboRuns;
    if (!runs) return false;

    idleSpeed = row.idleSpeed;
    maxBoost = newMaxBoost;
    displacement = V;
    cylinders = N;
    frictionCoeff = k;
    engineInertia = inertia;
    peakTorque = peak;
    curveWidth = width;
    peakSpeed = peakAt;
    turboScale = q;
    turboInertia = newTurboInertia;
    // Chosen so that the drag at full turbo speed equals q.
    turboDrag = q / kTurboFullSpeed;
    maxTorque = bestTorque;
    maxTorqueSpeed = bestTorqueSpeed;
    maxPower = bestPower;
    maxPowerSpeed = bestPowerSpeed;
    clutchCapacity = 1.4f * maxTorque;
    // The capacity is the larger of 1.4 × the best torque and 2800 × the inertia. With 200 N m and
    // 0.15 kg m² these are 280 and 420, so 420 is taken.
    if (engineInertia * 2800 > clutchCapacity) clutchCapacity = engineInertia * 2800;
    // At this stiffness the best torque twists the clutch by a quarter of a radian.
    clutchStiffness = 4 * maxTorque;

    // Other counts fire in cylinder order. The synthesis takes the bytes as
    // cylinder numbers from 1, so they count from 1 too.
    for (size_t i = 0; i < firingOrder.size(); ++i) firingOrder[i] = static_cast<uint8_t>(i + 1);
    const std::span<const uint8_t> order = FiringOrderFor(N, layout, (engineFlags & ENGINE_CROSS_PLANE) != 0);
    // Overwrites only the first N entries: an inline four ends up with 1, 3, 4, 2 followed by 5 to
    // 12. No order may be longer than the array.
    std::copy(order.begin(), order.end(), firingOrder.begin());
    return true;
}

namespace {

// Steps 1 and 2 of both engine steps: the manifold, the full-throttle torque
// through it (its power into `powerOut`) and the combustion torque the engine
// gets after the rev limiter, which cuts it linearly over the last 1 percent.
float CombustionTorque(EngineModel& engine, float& powerOut, float& cutOut) {
    engine.manifold = (engine.boost + 1) * engine.throttle - 1;
    // Wear enters the power once through g, but the returned torque through g twice and condition
    // once. At condition 0.5, g is 0.75 and the torque is 0.75 × 0.75 × 0.5 ≈ 0.28 of a new
    // engine's.
    const float g = (engine.condition + 1) * 0.5f;
    const float T = engine.TorqueAt(engine.engineSpeed) * (engine.manifold + 1) * g;
    powerOut = T * engine.engineSpeed;
    if (!engine.running || engine.engineSpeed >= engine.revLimit) {
        cutOut = 0;
        return 0;
    }
    const float x = engine.engineSpeed - 0.99f * engine.revLimit;
    // Below the limiter's range cutOut isn't written, so the caller must give it a value
    // beforehand.
    if (x <= 0) return T * g * engine.condition;
    // Falls from 1 at 99 percent of the limit to 0 at the limit. With a limit of 700, a speed of
    // 696.5 gives x = 3.5 and a cut of 0.5.
    const float cut = 1 - x * 100 / engine.revLimit;
    cutOut = cut;
    return cut * T * g * engine.condition;
}

} // namespace

void EngineModel::StepFree(float dt, float& powerOut, float& cutOut) {
    // Uses the boost left by the previous step, since the turbo is advanced at the end of this
    // one.
    const float c = CombustionTorque(*this, powerOut, cutOut);

    // clutchTorque is the load StepClutch last left. It is subtracted, so a negative value speeds
    // the engine up.
    engineSpeed += (FrictionTorqueAt(engineSpeed) + c - clutchTorque) / engineInertia * dt;
    // Snaps a nearly stopped engine to rest, which also keeps the speed from going negative. The
    // torque curve gives nothing at zero speed, so it then stays stalled until it is started or
    // the clutch turns it.
    if (engineSpeed < 1) {
        engineSpeed = 0;
        smoothSpeed = 0;
        manifold = 0;
    } else {
        // With a 10 ms step a fifth of the gap closes each time.
        smoothSpeed += (engineSpeed - smoothSpeed) * dt * 20;
    }

    if (engineSpeed > revLimit) {
        const float over = (engineSpeed - revLimit) / revLimit;
        // Wear grows with the square of the excess: 10 percent over the limit costs 0.01 of
        // condition per second.
        condition -= dt * (over * over);
        if (condition < 0) condition = 0;
    }

    crankAngle += dt * engineSpeed;
    WrapCrankAngle(crankAngle, &clutchAngle);

    if (IsTurbocharged()) {
        boost = turboSpeed * maxBoost / kTurboFullSpeed;
        // The waste gate opens over the last 5 percent of the boost.
        float wasteGate = 0;
        // Testing this first also covers a maxBoost of 0, which would otherwise divide by zero
        // below. With a maxBoost of 1, a boost of 0.975 opens the gate halfway.
        if (boost >= maxBoost) {
            wasteGate = 1;
        } else if (boost > 0.95f * maxBoost) {
            wasteGate = (boost - 0.95f * maxBoost) / (0.05f * maxBoost);
        }
        // Drag counts twice while the waste gate is shut, so the turbo settles where its drive is
        // twice the drag. With the gate fully open only one drag term is left and the turbo slows
        // down.
        const float drag = turboDrag * turboSpeed;
        turboSpeed +=
            dt * ((1 - wasteGate) * (powerOut * kTurboPowerScale - drag) - drag) * 3000 / turboInertia;
    }
}

void EngineModel::StepCoupled(float /*dt*/, float& powerOut, float& cutOut) {
    // Under load the turbo follows the throttle at once.
    if (IsTurbocharged()) {
        // Must come before CombustionTorque, which builds the manifold value from boost.
        turboSpeed = kTurboFullSpeed * throttle;
        boost = throttle * maxBoost;
    }
    const float c = CombustionTorque(*this, powerOut, cutOut);
    smoothSpeed = engineSpeed;
    // The clutch angle needs no shift because the next statement derives it from the wrapped crank
    // angle.
    WrapCrankAngle(crankAngle, nullptr);
    // Sets the twist at which the clutch spring carries exactly the engine's net torque, so
    // StepClutch passes that torque on unless it slips. A net 200 N m at a stiffness of 1000 puts
    // the clutch 0.2 rad behind the crank.
    clutchAngle = crankAngle - (FrictionTorqueAt(engineSpeed) + c) / clutchStiffness;
}

// Treats the clutch as a torsion spring between crankAngle and clutchAngle whose torque is limited
// by pedal and heat. Beyond the limit the clutch angle is dragged along, so the stored twist never
// exceeds what the clutch can hold.
void EngineModel::StepClutch() {
    if (hasClutch == 0) {
        clutchTorque = 0;
        clutchSlipping = 0;
        return;
    }
    const float engaged = (1 - clutchPedal) * (1 - clutchHeat);
    float limit = engaged * clutchCapacity;
    // A slipping clutch grips again only below 90 percent of the limit, which stops it flickering
    // between the two states. With a limit of 400 N m it starts slipping above 400 and holds again
    // at 360.
    if (clutchSlipping) limit *= 0.9f;
    const float spring = (crankAngle - clutchAngle) * clutchStiffness;
    if (spring > limit) {
        const float slip = (spring - limit) / clutchStiffness;
        // Takes up just the excess twist: a spring torque of 500 against a limit of 400 at a
        // stiffness of 1000 moves the angle by 0.1 rad, leaving 400.
        clutchAngle += slip;
        clutchTorque = limit;
        clutchSlipping = 1;
        // The heat lowers the engaged share in the next step, so a clutch that goes on slipping
        // carries less and less.
        clutchHeat += engaged * slip * 0.0002f;
    } else if (spring < -limit) {
        const float slip = (-limit - spring) / clutchStiffness;
        clutchAngle -= slip;
        clutchTorque = -limit;
        clutchSlipping = 1;
        clutchHeat += engaged * slip * 0.0002f;
    } else {
        clutchTorque = spring;
        clutchSlipping = 0;
    }
    // Heat decays only while the clutch holds. Small remainders are cut to zero, since multiplying
    // alone would keep them lingering.
    if (!clutchSlipping && clutchHeat != 0) clutchHeat = clutchHeat > 0.0002f ? clutchHeat * 0.999998f : 0;
}

void EngineModel::CoolClutch() {
    // Loses heat about twenty times as fast per call as StepClutch does.
    if (clutchHeat != 0) clutchHeat = clutchHeat > 0.0002f ? clutchHeat * 0.99996f : 0;
}

TachoScale EngineModel::GetTachoScale() const {
    TachoScale scale{};
    scale.step = revLimit > 2000 ? 2 : 1;
    const float thousands = revLimit * 0.009549305f;
    // Marks lie half a step apart: every 500 rpm with step 1, every 1000 with step 2.
    const float marks = scale.step == 1 ? 2 * thousands : thousands;
    // Taking off just under a half makes the rounding go down. A limit of 700 rad/s is about 6.68
    // thousand rpm, so 13.37 becomes 13 marks, and top is 7 + 1 = 8.
    scale.markCount = static_cast<int32_t>(std::lrint(marks - 0.499999f));
    scale.top = static_cast<int32_t>(std::lrint(thousands)) + scale.step;
    return scale;
}

FloatVec3 EngineModel::GetBoxSize(bool turned) const {
    // Every side scales with the cube root of the whole displacement, so the box's volume grows in
    // proportion to it. For 2000 cm³ a is about 12.6, and a V engine's half-width about 0.30 m.
    const float a = dmath::Pow(displacement, kCubeRootExponent);
    FloatVec3 half{0, 0.026f * a, 0};
    switch (layout) {
    case ENGINE_FLAT:
        half.x = 0.032f * a;
        half.z = 0.012f * a;
        break;
    case ENGINE_V:
        half.x = 0.024f * a;
        half.z = 0.016f * a;
        break;
    default:
        half.x = 0.016f * a;
        half.y = 0.034f * a;
        half.z = 0.018f * a;
        break;
    }
    if (turned) std::swap(half.x, half.y);
    return half;
}

// The figures are the maxima found by Configure. Each text is cut to its span's size.
void EngineModel::Describe(std::span<char> engineText, std::span<char> torqueText,
                           std::span<char> powerText) const {
    const char* turbo = IsTurbocharged() ? msg::EngineTurbocharged : "";
    const char* layoutWord = LayoutWord(cylinders, layout);
    const char* cylinderWord = CylinderWord(cylinders);
    if (displacement >= 1000) {
        std::snprintf(engineText.data(), engineText.size(), msg::EngineTextLitres, displacement / 1000, turbo,
                      layoutWord, cylinderWord);
    } else {
        std::snprintf(engineText.data(), engineText.size(), msg::EngineTextCc, displacement, turbo,
                      layoutWord, cylinderWord);
    }
    const float rpmPerRadian = 60 / kTwoPi;
    std::snprintf(torqueText.data(), torqueText.size(), msg::EngineTorqueText, maxTorque,
                  maxTorque / 1.35582f, maxTorqueSpeed * rpmPerRadian);
    std::snprintf(powerText.data(), powerText.size(), msg::EnginePowerText, maxPower * 0.001f,
                  maxPower * 0.0013413f, maxPowerSpeed * rpmPerRadian);
}

void EngineModel::Write(DataFile& stream, bool engineOnly) {
    // Always the newest layout, so the version block and both speed values
    // are marked present whatever flags the engine was given.
    WriteDataU32(stream, static_cast<uint32_t>((engineFlags & kEngineStoredFlags) | ENGINE_SPEEDS_STORED |
                                               ENGINE_VERSION_STORED));
    // The version byte and three filler bytes form the block that Read consumes when
    // ENGINE_VERSION_STORED is set. A change to the fields below needs the same change in Read,
    // under a new version number.
    WriteDataU8(stream, kEngineStoredVersion);
    WriteDataU8(stream, 0);
    WriteDataU8(stream, 0);
    WriteDataU8(stream, 0);
    WriteDataFloat(stream, displacement);
    WriteDataU8(stream, static_cast<uint32_t>(cylinders));
    WriteDataU8(stream, static_cast<uint32_t>(layout));
    WriteDataU16(stream, 0);
    WriteDataFloat(stream, maxBoost);
    WriteDataFloat(stream, turboInertiaFactor);
    WriteDataFloat(stream, torqueFactor);
    WriteDataFloat(stream, widthFactor);
    WriteDataFloat(stream, torqueCap);
    WriteDataFloat(stream, revLimit);
    WriteDataFloat(stream, speedFactor);
    if (engineOnly) return;

    if (!IsTurbocharged()) {
        // This empties the engine's own waves, not just the stored copy, which is why Write isn't
        // const.
        waves[ENGINEWAVE_TURBO].Free(false);
        waves[ENGINEWAVE_DUMP_VALVE].Free(false);
    }
    for (const EngineWave& wave : waves) wave.Write(stream);
    for (float value : sound.soundValues) WriteDataFloat(stream, value);
}

bool EngineModel::Read(DataFile& stream, int32_t version, EngineModel& soundTarget, bool engineOnly) {
    // The engine part and the sound are read into locals and taken only when
    // the whole stored engine was read, so a refused engine changes nothing.
    int32_t flags = ReadDataI32(stream);
    int32_t iv = 0;
    if (flags & ENGINE_VERSION_STORED) {
        iv = ReadDataU8(stream);
        for (int i = 0; i < 3; ++i) ReadDataU8(stream);
        if (iv > kEngineStoredVersion) return RefuseEngine(stream);
    } else {
        flags |= ENGINE_VERSION_STORED;
    }
    // Older engines without the speed values keep the ones they have.
    bool speedsStored = true;
    // In the newest version the speed values are read whatever the flag says; only older versions
    // may lack them.
    if (iv < kEngineStoredVersion && !(flags & ENGINE_SPEEDS_STORED)) {
        flags |= ENGINE_SPEEDS_STORED;
        speedsStored = false;
    }

    float newDisplacement = 0, newMaxBoost = 0, newTorqueFactor = 0, newSpeedFactor = 0;
    // Fields that some versions lack start from the current values and so keep them when nothing
    // is read.
    float newTurboInertiaFactor = turboInertiaFactor, newWidthFactor = widthFactor;
    float newTorqueCap = torqueCap, newRevLimit = revLimit;
    // The results are joined with &=, which doesn't short-circuit, so a bad float doesn't stop the
    // later reads and the stream stays in step.
    bool finite = ReadFiniteFloat(stream, newDisplacement);
    const int32_t newCylinders = ReadDataU8(stream);
    const int32_t newLayout = ReadDataU8(stream);
    ReadDataI16(stream);
    finite &= ReadFiniteFloat(stream, newMaxBoost);
    if (iv > 12) finite &= ReadFiniteFloat(stream, newTurboInertiaFactor);
    finite &= ReadFiniteFloat(stream, newTorqueFactor);
    if (speedsStored) finite &= ReadFiniteFloat(stream, newWidthFactor);
    if (iv >= 14) finite &= ReadFiniteFloat(stream, newTorqueCap);
    if (speedsStored) finite &= ReadFiniteFloat(stream, newRevLimit);
    finite &= ReadFiniteFloat(stream, newSpeedFactor);
    if (iv < 2) ReadDataI32(stream);
    // The torque curve divides by the width, the engine steps by the rev
    // limit, and a zero torque factor leaves the clutch without stiffness.
    if (DataFileFailed(stream) || !finite || newCylinders < 1 || newCylinders > kMaxEngineCylinders ||
        newLayout > ENGINE_V || newTorqueFactor == 0 ||
        (speedsStored && (newWidthFactor == 0 || newRevLimit == 0)))
        return RefuseEngine(stream);

    // Before version 8 the sound is read, and passed to soundTarget, even with engineOnly.
    const bool readSound = !(engineOnly && iv > 7);
    std::array<EngineWave, kEngineWaveCount> newWaves;
    const int32_t waveCount = StoredWaveCount(iv);
    // Starting from the target's values lets those an older version doesn't hold stay as they are.
    std::array<float, kEngineSoundValueCount> newValues = soundTarget.sound.soundValues;
    if (readSound) {
        if (iv < 2) ReadDataFloat(stream);
        for (int32_t i = 0; i < waveCount; ++i) {
            if (!newWaves[i].Read(stream, version)) return false; // the wave reported it
        }
        for (const StoredSoundItem& item : kStoredSoundItems) {
            if (iv < item.fromVersion || iv >= item.belowVersion) continue;
            for (int32_t i = 0; i < item.count; ++i) {
                const float value = ReadDataFloat(stream);
                // The check follows the read because a skipped float must still be consumed.
                if (item.first < 0) continue;
                const int32_t index = item.first + i;
                if (!IsUsableEngineSoundValue(index, value)) return RefuseEngine(stream);
                newValues[index] = value;
            }
        }
        if (DataFileFailed(stream)) return RefuseEngine(stream);
    }

    engineFlags = flags;
    displacement = newDisplacement;
    cylinders = newCylinders;
    layout = newLayout;
    maxBoost = newMaxBoost;
    turboInertiaFactor = newTurboInertiaFactor;
    torqueFactor = newTorqueFactor;
    widthFactor = newWidthFactor;
    torqueCap = newTorqueCap;
    revLimit = newRevLimit;
    speedFactor = newSpeedFactor;
    if (readSound) {
        soundTarget.soundState = {};
        soundTarget.sound.soundValues = newValues;
        // An older engine with fewer waves leaves the target's remaining ones in place.
        for (int32_t i = 0; i < waveCount; ++i) soundTarget.waves[i] = std::move(newWaves[i]);
    }
    return true;
}

bool EngineModel::WriteEngineFile(const char* path, Screen* screen) {
    DataFile stream;
    if (!CreateDataFile(stream, screen, path, kEngineFileMagic, kEngineFileVersion)) return false;
    Write(stream, false);
    return CloseDataFile(stream);
}

// The design goes into this engine and the sound into soundTarget. The file is closed whether or
// not Read succeeds, and the result is Read's alone.
bool EngineModel::ReadEngineFile(const char* path, Screen* screen, EngineModel& soundTarget) {
    DataFile stream;
    int32_t version = 0;
    if (!OpenDataFile(stream, screen, path, kEngineFileMagic, version, kEngineFileVersion)) return false;
    const bool read = Read(stream, version, soundTarget, false);
    CloseDataFile(stream);
    return read;
}

} // namespace qv
