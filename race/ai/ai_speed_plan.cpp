// The AI knowledge's speed plan: the car's figures and the target speeds
// along the line, from the car's grip (docs/ai-knowledge.md).
//
// Grips are accelerations (m/s²) an axle's tyres can give at a line point:
// the normal acceleration (gravity, downforce and the road's vertical
// curvature, ± a longitudinal load transfer x) times the axle's friction,
// scaled by the grip factor k and the point's bank factor.
#include "race/ai/ai_knowledge.h"

#include "core/math_constants.h"
#include "race/vehicle_class_table.h"
#include "vehicle/car_ai_figures.h"
#include "vehicle/car_object.h"
#include "world/surface_kind.h"
#include "world/world.h"

#include <algorithm>
#include <cmath>

namespace qv {

namespace {

// The rolling loss of a tyre per unit of normal acceleration (the surface's
// drag comes on top).
constexpr float kRollingLoss = 0.015f;
// A braking or accelerating pass goes round a closed line until nothing
// changes, but never more than this many times.
constexpr int32_t kMaxPlanRounds = 4;

// The friction of a tyre type on a surface kind as the planner sees it.
float KindFactor(int32_t kind) {
    switch (kind) {
    case 1:
    case 16:
        return 0.92f;
    case 14:
        return 0.96f;
    case 15:
        return 0.84f;
    default:
        return 1;
    }
}

// The mean grip of the tread's three bands for their temperature (1 for a
// tyre without tread).
float TemperatureFactor(const CarWheel& wheel, const CarAxle& axle) {
    const float optimum = TyreTypeTable()[static_cast<size_t>(std::clamp(axle.tyreType, 0, kTyreTypeCount - 1))]
                              .optimalTemperature +
                          273.15f;
    const float bandMass = axle.bandArea * kRubberDensity * kRubberHeat;
    float sum = 0;
    int32_t count = 0;
    for (const TyreSegment& segment : wheel.segments) {
        for (int32_t b = 0; b < 3; ++b) {
            const float mass = segment.thickness[b] * bandMass;
            if (!(mass > 0)) continue;
            const float x = (segment.bulkHeat[b] / mass - optimum) / 60;
            sum += 0.5f / (x * x + 1) + 0.5f;
            ++count;
        }
    }
    return count > 0 ? sum / static_cast<float>(count) : 1.0f;
}

// The share of the car's weight on axle 0 (the rear).
float RearWeightShare(const CarObject& car) {
    if (!(car.wheelbase > 0)) return 0.5f;
    return std::clamp((car.frontAxleY - car.centreOfMass.y) / car.wheelbase, 0.05f, 0.95f);
}

// The centre of mass above the ground: the ground lies below each wheel's
// pivot by its hub offset.
float CentreOfMassHeight(const CarObject& car) {
    float sum = 0;
    int32_t count = 0;
    for (const CarWheel& wheel : car.wheels) {
        sum += wheel.pivotPoint.z + wheel.hubOffset.z;
        ++count;
    }
    const float ground = count > 0 ? sum / static_cast<float>(count) : -0.3f;
    return std::max(car.centreOfMass.z - ground, 0.05f);
}

float RollShare(float own, float other) {
    return own + other > 0 ? 2 * own / (own + other) : 1.0f;
}

} // namespace

void AiKnowledge::MeasureCar() {
    if (car == nullptr) return;
    tankCapacity = car->fuelCapacity;
    const float mass = EffectiveMass();
    float braking = 0;
    for (const CarAxle& axle : car->axles)
        if (axle.tyreRadius > 0) braking += axle.brakeTorque / axle.tyreRadius;
    brakeCapacity = mass > 0 ? 2 * braking / mass : 0;
    const float f = RearWeightShare(*car);
    float rear = 0, front = 0;
    car->GetDownforceSplit(rear, front);
    downforce0 = car->mass > 0 ? rear / (f * car->mass) : 0;
    downforce1 = car->mass > 0 ? front / ((1 - f) * car->mass) : 0;
    car->GetRollStiffness(rollStiffness0, rollStiffness1);
}

float AiKnowledge::EffectiveMass() const {
    if (car == nullptr) return 0;
    float mass = car->mass;
    for (const CarWheel& wheel : car->wheels)
        if (wheel.tyreRadius > 0) mass += wheel.spinInertia / (wheel.tyreRadius * wheel.tyreRadius);
    return mass;
}

// --- Grips --------------------------------------------------------------------------

namespace {

struct AxleLoads {
    float n0, n1;
};

// Each axle's grip: the normal acceleration with x moved onto axle 0 (or off
// it, x negative), times the axle's friction, at least 1. The normal
// accelerations are per unit of the axle's own weight, x per unit of the
// whole car's: each axle feels x over its share of the weight.
AxleLoads Loads(const AiKnowledge& k, const AiLinePoint& p, float s, float x) {
    const float f = k.car != nullptr ? RearWeightShare(*k.car) : 0.5f;
    const float n0 =
        std::max(((k.downforce0 + p.verticalCurvature) * s + kGravity + x / f) * p.axleGrip0, 1.0f);
    const float n1 =
        std::max(((k.downforce1 + p.verticalCurvature) * s + kGravity - x / (1 - f)) * p.axleGrip1, 1.0f);
    return {n0, n1};
}

} // namespace

float AiKnowledge::CorneringGrip(const AiLinePoint& p, float k, float s) const {
    const AxleLoads n = Loads(*this, p, s, 0);
    return k * p.bankFactor * std::min(n.n0, n.n1);
}

float AiKnowledge::CorneringGripShifted(const AiLinePoint& p, float k, float s, float x) const {
    // Braking moves load off axle 0 onto axle 1.
    const AxleLoads n = Loads(*this, p, s, -x);
    return k * p.bankFactor * std::min(n.n0, n.n1);
}

float AiKnowledge::AxleGrip(const AiLinePoint& p, float k, float s) const {
    return k * p.bankFactor * Loads(*this, p, s, 0).n0;
}

float AiKnowledge::DriveGripAxle0(const AiLinePoint& p, float k, float s, float x, float w0, float w1,
                                  float& share) const {
    const AxleLoads n = Loads(*this, p, s, x);
    const float total = w0 * n.n0 + w1 * n.n1;
    share = total > 0 ? w0 * n.n0 / total : 0;
    return k * p.bankFactor * n.n0;
}

float AiKnowledge::DriveGripAxle1(const AiLinePoint& p, float k, float s, float x, float w0, float w1,
                                  float& share) const {
    const AxleLoads n = Loads(*this, p, s, x);
    const float total = w1 * n.n1 + w0 * n.n0;
    share = total > 0 ? w1 * n.n1 / total : 0;
    return k * p.bankFactor * n.n1;
}

float AiKnowledge::DriveGripBoth(const AiLinePoint& p, float k, float s, float x) const {
    const AxleLoads n = Loads(*this, p, s, x);
    return k * p.bankFactor * std::min(n.n0, n.n1);
}

namespace {

// The lateral load transfer for a lateral demand e, 0..1.
float LateralTransfer(const CarObject& car, float e) {
    const float halfTrack = CarHalfTrack(car);
    if (!(halfTrack > 0)) return 0;
    return std::min(e * CentreOfMassHeight(car) / (halfTrack * kGravity), 1.0f);
}

// How much more than the cornering grip the brakes and the drive may ask.
// Off loose ground a tyre's friction along its rolling direction peaks at
// 1.15 against the 0.95 it slides at; on loose ground it only rises to the
// 1 it slides at, which the axle grips already hold, so there is nothing
// more to ask. Paved ground keeps 1 (docs/ai-knowledge.md, "The speed plan").
float SurfaceBoost(const AiLinePoint& p) {
    return p.surfacePaved || IsLooseSurfaceKind(p.usedKind) ? 1.0f : 1.15f / 0.95f;
}

// What is left of grip g after the lateral demand e.
float Remaining(float g, float e) {
    const float q = e / g;
    return g * std::sqrt(1 - q * q);
}

} // namespace

float AiKnowledge::BrakingDecel(const AiLinePoint& p, float k, float s) const {
    if (car == nullptr || !(car->wheelbase > 0)) return 0;
    const float e = std::fabs(p.curvature) * s;
    const float t = LateralTransfer(*car, e);
    float r = CorneringGripShifted(p, k, s, 0);
    if (r <= e) return 0;
    const float A = (1 - RollShare(rollStiffness1, rollStiffness0) * t) * SurfaceBoost(p);
    r = A * Remaining(r, e);
    const float height = CentreOfMassHeight(*car);
    for (int32_t i = 0; i < 5; ++i) {
        const float x = height * std::min(r, brakeCapacity) / car->wheelbase;
        const float H = CorneringGripShifted(p, k, s, x);
        if (H <= e) return 0;
        r = A * Remaining(H, e);
    }
    return std::min(r, brakeCapacity * k);
}

float AiKnowledge::TractionAccel(const AiLinePoint& p, float k, float s, float w0, float w1,
                                 float engineAccel) const {
    if (car == nullptr || !(car->wheelbase > 0)) return 0;
    const float e = std::fabs(p.curvature) * s;
    const float t = LateralTransfer(*car, e);
    const float l = SurfaceBoost(p);
    float o = 1, lock = 0;
    const int32_t driven = car->driveAxles == DRIVE_REAR ? 0 : car->driveAxles == DRIVE_FRONT ? 1 : -1;
    if (driven >= 0) {
        o = driven == 0 ? RollShare(rollStiffness0, rollStiffness1) : RollShare(rollStiffness1, rollStiffness0);
        if (car->setup != nullptr && car->setup->axle[driven].diffType == DIFF_CLUTCH_PACK)
            lock = static_cast<float>(car->setup->axle[driven].lockPower) / 100;
    }
    const auto drive = [&](float x, float& share) {
        share = 1;
        if (driven == 0) return DriveGripAxle0(p, k, s, x, w0, w1, share);
        if (driven == 1) return DriveGripAxle1(p, k, s, x, w0, w1, share);
        return DriveGripBoth(p, k, s, x);
    };
    const auto limit = [&](float u) {
        const float r = (1 - o * t) * u;
        return lock > 0 ? std::min(r + r * lock * 0.5f, u) : r;
    };
    float share = 1;
    const float m = drive(0, share);
    if (m <= e) return 0;
    float r = limit(Remaining(m, e) * share * l);
    const float height = CentreOfMassHeight(*car);
    for (int32_t i = 0; i < 5; ++i) {
        r = std::min(r, engineAccel);
        const float x = height * r / car->wheelbase;
        const float C = drive(x, share);
        if (C <= e) return 0;
        r = limit(Remaining(C, e) * share * l);
    }
    return std::min(r, engineAccel);
}

float AiKnowledge::CorneringDrag(AiPlanMode mode, const AiLinePoint& p, float s, float w0) const {
    if (car == nullptr) return 0;
    const CarAxle& axle = car->axles[0];
    if (axle.leftWheel == nullptr || axle.rightWheel == nullptr) return 0;
    const float e = std::fabs(p.curvature) * s;
    const float t = LateralTransfer(*car, e);
    const float g = (RollShare(rollStiffness0, rollStiffness1) * t + 1) * 0.5f;
    const CarWheel& wheel = *(p.curvature > 0 ? axle.rightWheel : axle.leftWheel);
    // The wheel's load now (live), but never under its static share: the
    // drag grows without bound as the load goes to zero, and a wheel lifted
    // for a moment (over a kerb, unloaded by a turn or by braking) would
    // stand for every bend the plan looks at.
    const float staticLoad = car->mass * kGravity * RearWeightShare(*car) * 0.5f;
    const float load = mode == AI_PLAN_LIVE ? std::max(wheel.load, staticLoad) : staticLoad;
    const float o = AxleGrip(p, 1, s);
    const float stiffness = 1.8f * axle.tyreWidth * load / 2.0f * axle.tyreRadius;
    if (!(o > 0) || !(stiffness > 0)) return 0;
    const float q = SurfaceKinds()[p.usedKind].tyreValueA;
    const float drag = e * std::sqrt(o * car->mass * g * w0 / (2.0f * stiffness)) * q * 0.35f * (e / o);
    return std::isfinite(drag) ? drag : 0;
}

// --- The plan --------------------------------------------------------------------------

void AiKnowledge::PlanTargetSpeeds(AiPlanMode mode, float k, int32_t limitNode, bool closed,
                                   const std::vector<AiLinePoint>* mainLine) {
    const int32_t n = NodeCount();
    if (car == nullptr || n == 0) return;
    const float top = car->topSpeedEstimate > 1 ? car->topSpeedEstimate : 100.0f;
    const float f = RearWeightShare(*car);
    const bool limited = limitNode >= 0;
    const int32_t lowest = g_world != nullptr ? g_world->GetLowestSpeedLimit() : 255;
    const float pitLimit = static_cast<float>(lowest - 1) * 0.2777778f;

    // Friction per axle and side for the surface kind, recomputed where it changes.
    std::array<std::array<float, 2>, 2> grip{}; // [axle][0 left, 1 right]
    int32_t gripKind = -1;
    const auto takeGrips = [&](int32_t kind) {
        grip = {};
        const bool loose = IsLooseSurfaceKind(kind);
        for (const CarWheel& wheel : car->wheels) {
            const int32_t a = std::clamp(wheel.axleIndex, 0, 1);
            const CarAxle& axle = car->axles[static_cast<size_t>(a)];
            float mu = TyreGrip(std::clamp(axle.tyreType, 0, kTyreTypeCount - 1), kind) * KindFactor(kind);
            if (mode == AI_PLAN_LIVE) mu *= TemperatureFactor(wheel, axle);
            // The tread's friction falls as it presses harder on the ground:
            // the tyre's effective pressure under its share of the weight,
            // at its pressure now (live) or its cold pressure (setup).
            const float load = car->mass * kGravity * (a == 0 ? f : 1 - f) * 0.5f;
            const float pressure = mode == AI_PLAN_LIVE ? wheel.pressure : wheel.coldPressure;
            const float contact =
                TyreEffectivePressure(axle, pressure, TyreDeflectionUnder(axle, pressure, load, wheel.mass));
            mu = mu * 960000.0625f / (contact + 700000);
            // The tyre itself grips at 0.95 of this off loose ground, fully on it.
            if (!loose) mu *= 0.95f;
            if (wheel.side > 0) {
                grip[a][1] = mu;
            } else if (wheel.side < 0) {
                grip[a][0] = mu;
            } else {
                grip[a] = {mu, mu};
            }
        }
    };

    // Cornering speeds.
    int32_t slowest = 0;
    for (int32_t i = 0; i < n; ++i) {
        AiLinePoint& p = points[static_cast<size_t>(i)];
        p.brake = p.throttle = 0;
        if (p.usedKind != gripKind) takeGrips(gripKind = p.usedKind);
        const int32_t side = p.curvature > 0 ? 1 : 0;
        p.axleGrip0 = grip[0][side];
        p.axleGrip1 = grip[1][side];
        const float bend = std::fabs(p.curvature);
        const float G = CorneringGrip(p, k, 0);
        if (bend <= G / (top * top)) {
            p.targetSpeed = top;
        } else {
            float s = G / bend;
            for (int32_t j = 0; j < 8 && s < top * top; ++j) s = CorneringGrip(p, k, s) / bend;
            p.targetSpeed = s >= top * top ? top : std::sqrt(s);
        }
        if (p.targetSpeed < points[static_cast<size_t>(slowest)].targetSpeed) slowest = i;
    }
    if (limited && g_world != nullptr) {
        for (int32_t i = 0; i < n; ++i) {
            AiLinePoint& p = points[static_cast<size_t>(i)];
            if (g_world->FindSpeedLimitArea(p.position.x, p.position.y) == nullptr) continue;
            p.targetSpeed = std::min(p.targetSpeed, pitLimit);
            AiLinePoint& before = points[static_cast<size_t>(i > 0 ? i - 1 : (closed ? n - 1 : 0))];
            before.targetSpeed = std::min(before.targetSpeed, pitLimit);
        }
    }
    if (!closed) {
        if (limited && mainLine != nullptr && limitNode < static_cast<int32_t>(mainLine->size())) {
            points.back().targetSpeed = (*mainLine)[static_cast<size_t>(limitNode)].targetSpeed;
        } else if (!limited) {
            points.front().targetSpeed = points.back().targetSpeed = 1;
        }
        slowest = n - 1;
    }

    BrakeBackFrom(mode, k, slowest, closed);
    if (mode != AI_PLAN_SETUP) return;

    // Accelerating: forwards, each point no faster than the car can reach from the one before.
    const PlanFigures figures = TakePlanFigures();
    if (!(figures.mass > 0)) return;
    const float mass = figures.mass, driveFactor = figures.driveFactor, frictionPower = figures.frictionPower;
    const auto loss = [&](const AiLinePoint& p, float s, float dt) { return PlanLoss(mode, figures, p, s, dt); };
    const auto fraction = [](float value) { return static_cast<uint8_t>(std::lround(value * 255)); };
    const int32_t extent = closed ? n : n - 1;
    const float power = EnginePowerValue(*car);
    const int32_t first = closed ? slowest : 0;
    bool changed = true;
    for (int32_t round = 0; changed && round < kMaxPlanRounds; ++round) {
        changed = false;
        for (int32_t step = 0; step < extent; ++step) {
            const int32_t i = (first + step) % n;
            const int32_t j = closed ? (i + 1) % n : i + 1;
            if (j >= n) break;
            AiLinePoint& pi = points[static_cast<size_t>(i)];
            AiLinePoint& pj = points[static_cast<size_t>(j)];
            const float vi = std::max(pi.targetSpeed, 0.1f);
            const float s = vi * vi;
            const float engine = driveFactor * power / vi / mass;
            const float traction = TractionAccel(pi, k, s, f, 1 - f, engine);
            const float dt = pi.distance / vi;
            const float lost = loss(pi, s, dt);
            const float reach = vi + dt * traction - lost;
            float share = 0;
            if (pj.targetSpeed > reach) {
                pj.targetSpeed = reach;
                share = engine > 0 ? traction / engine : 0;
                changed = true;
            } else {
                const float rest = pj.targetSpeed - (frictionPower / vi / mass * dt + vi + lost);
                share = rest <= 0 || !(engine > 0) || !(dt > 0) ? 0 : std::min(rest / dt / engine, 1.0f);
            }
            if (share > 0) {
                pi.brake = 0;
                pi.throttle = fraction(std::min(share, 1.0f));
            }
        }
        if (!closed) break;
    }
}

AiKnowledge::PlanFigures AiKnowledge::TakePlanFigures() const {
    PlanFigures figures;
    if (car == nullptr) return figures;
    figures.mass = EffectiveMass();
    figures.drag = CarDragCoefficient(*car);
    figures.driveFactor = CarDriveFactor(*car);
    figures.axle0Share = RearWeightShare(*car);
    const float gridSpeed = EngineFirstGridSpeed(*car);
    figures.frictionPower = figures.driveFactor > 0
                                ? car->engine.FrictionTorqueAt(gridSpeed) * gridSpeed / figures.driveFactor
                                : 0;
    return figures;
}

float AiKnowledge::PlanLoss(AiPlanMode mode, const PlanFigures& figures, const AiLinePoint& p, float s,
                            float dt) const {
    const float f = figures.axle0Share;
    const float z0 = std::max((downforce0 + p.verticalCurvature) * s + kGravity, 0.0f);
    const float z1 = std::max((downforce1 + p.verticalCurvature) * s + kGravity, 0.0f);
    const float rolling = (kRollingLoss + p.surfaceDrag) * z1 * (1 - f) + (kRollingLoss + p.surfaceDrag) * z0 * f;
    return (p.slopeTerm * kGravity + s * figures.drag / figures.mass + CorneringDrag(mode, p, s, f) + rolling) *
           dt;
}

void AiKnowledge::BrakeBackFrom(AiPlanMode mode, float k, int32_t from, bool closed) {
    const int32_t n = NodeCount();
    const PlanFigures figures = TakePlanFigures();
    if (n == 0 || !(figures.mass > 0)) return;
    const float mass = figures.mass, frictionPower = figures.frictionPower;
    const auto fraction = [](float value) { return static_cast<uint8_t>(std::lround(value * 255)); };
    const int32_t extent = closed ? n : n - 1;
    // Backwards from `from`, each point no faster than it can brake down to the next.
    bool changed = true;
    for (int32_t round = 0; changed && round < kMaxPlanRounds; ++round) {
        changed = false;
        for (int32_t step = 0; step < extent; ++step) {
            const int32_t i = ((from - step) % n + n) % n;
            const int32_t j = closed ? (i + n - 1) % n : i - 1;
            if (j < 0) break;
            const AiLinePoint& pi = points[static_cast<size_t>(i)];
            AiLinePoint& pj = points[static_cast<size_t>(j)];
            const float vi = std::max(pi.targetSpeed, 0.1f);
            if (!(vi < pj.targetSpeed)) continue;
            const float s = vi * vi;
            const float decel = BrakingDecel(pi, k, s);
            const float dt = pj.distance / vi;
            const float lost = PlanLoss(mode, figures, pi, s, dt);
            const float reach = dt * decel + vi + lost;
            if (pj.targetSpeed > reach) {
                pj.targetSpeed = reach;
                pj.brake = brakeCapacity > 0 ? fraction(std::min(decel / brakeCapacity, 1.0f)) : 0;
                changed = true;
            } else {
                const float rest = pj.targetSpeed - (frictionPower / vi / mass * dt + vi + lost);
                pj.brake = rest <= 0 || !(brakeCapacity > 0) || !(dt > 0)
                               ? 0
                               : fraction(std::min(rest / dt / brakeCapacity, 1.0f));
            }
        }
        if (!closed) break;
    }
}

void AiKnowledge::CapTargetSpeed(AiPlanMode mode, float gripFactor, int32_t node, float speed, bool closed) {
    if (node < 0 || node >= NodeCount() || !(speed < points[static_cast<size_t>(node)].targetSpeed)) return;
    points[static_cast<size_t>(node)].targetSpeed = speed;
    BrakeBackFrom(mode, gripFactor, node, closed);
}

} // namespace qv
