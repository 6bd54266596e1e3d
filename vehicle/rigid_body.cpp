/*
 * Moves a rigid body whose mesh of points and triangles gives both its mass and the places where
 * it touches things. InitBody has to come before ComputeMassFromMesh, which adds to the zeros it
 * sets. In a step, PrepareStep spends the gathered impulses, predicts a pose and sets the probes
 * there, and StepMotion then advances the body in sub-steps under drag, weight and contact forces.
 * The movement collects in offset until EndStep adds it to the fixed-point position of an awake
 * body. Pushes on other bodies wait in a list until ApplyPushes turns them into impulses for the
 * target's next PrepareStep.
 */
#include "vehicle/rigid_body.h"

#include "race/game_session.h"
#include "race/race_state.h"
#include "vehicle/body_maths.h"
#include "world/layout.h"
#include "world/placed_object.h"
#include "world/wind.h"
#include "world/world.h"

#include <algorithm>
#include <atomic>
#include <cmath>

namespace qv {

namespace {

constexpr float kThird = 0.33333334f;
constexpr float kEighteenth = 0.055555556f; // a triangle's own spread about its centroid
constexpr float kSubStepShare = 0.05f;      // one sub-step of twenty

// The rotation that turns by the rotation vector `turn` (radians), or false
// when the turn is too small to count.
bool TurnMatrix(const FloatVec3& turn, FloatMat3& rotation) {
    const float angle = Length(turn);
    // Written as a negated comparison so that an angle that is not a number is refused too; it
    // also keeps the divisions below away from zero.
    if (!(angle > kSmallestTurn)) return false;
    rotation.SetAxisAngle(turn.x / angle, turn.y / angle, turn.z / angle, angle);
    return true;
}

} // namespace

// --- Building ---------------------------------------------------------------------------------

void RigidBody::InitBody(bool collidesWithBodies, bool startAwake, PlacedObject* ownerObject) {
    collides = collidesWithBodies ? 1 : 0;
    awake = startAwake ? 1 : 0;
    owner = ownerObject;
    mass = 0;
    centreOfMass = {};
    inertia = {};
}

void RigidBody::AllocateMesh(int32_t pointCount, int32_t triangleCount) {
    // Negative counts become zero, and old entries are replaced by fresh ones, so points and
    // normals must be filled in again.
    points.assign(static_cast<size_t>(std::max(pointCount, 0)), ContactPoint{});
    triangles.assign(static_cast<size_t>(std::max(triangleCount, 0)), BodyTriangle{});
}

void RigidBody::FreeArrays() {
    points = {};
    triangles = {};
}

void RigidBody::ComputeBoundingBox() {
    // Starting from zero keeps the origin inside the box: points with y from 1 to 2 still give a
    // boxMinY of 0. No lowest z is kept.
    boxMaxY = boxMinY = boxMaxX = boxMinX = boxMaxZ = 0;
    for (const ContactPoint& point : points) {
        boxMaxY = std::max(boxMaxY, point.local.y);
        boxMinY = std::min(boxMinY, point.local.y);
        boxMaxX = std::max(boxMaxX, point.local.x);
        boxMinX = std::min(boxMinX, point.local.x);
        boxMaxZ = std::max(boxMaxZ, point.local.z);
    }
}

// Treats the body as a thin shell: the density is mass per area, and the inside weighs nothing.
// The points and triangles must be final before the call.
void RigidBody::ComputeMassFromMesh(float density) {
    auto corner = [this](const BodyTriangle& triangle, int i) -> const FloatVec3& {
        return points[static_cast<size_t>(triangle.corners[static_cast<size_t>(i)])].local;
    };
    auto triangleMass = [&](const BodyTriangle& triangle, FloatVec3& centroid) {
        const FloatVec3& c1 = corner(triangle, 0);
        const FloatVec3& c2 = corner(triangle, 1);
        const FloatVec3& c3 = corner(triangle, 2);
        // Half the cross product is the area: a right-angled triangle with legs of 2 and 3 metres
        // has area 3, and at density 10 weighs 30.
        const float area = 0.5f * Length(Cross(Sub(c2, c1), Sub(c3, c1)));
        centroid = Scale(Add(Add(c1, c2), c3), kThird);
        return area * density;
    };

    // The centre of mass.
    for (const BodyTriangle& triangle : triangles) {
        FloatVec3 g;
        const float m = triangleMass(triangle, g);
        mass += m;
        centreOfMass = Add(centreOfMass, Scale(g, m));
    }
    // The weighted sum becomes a mean only here. A mesh without area has no mass to divide by,
    // which HasUsableMass reports afterwards.
    centreOfMass = Divide(centreOfMass, mass);

    // The inertia about the origin: each triangle's centroid, then its own spread.
    auto& I = inertia.m;
    for (const BodyTriangle& triangle : triangles) {
        FloatVec3 g;
        const float m = triangleMass(triangle, g);
        // First the triangle as a point mass at its centroid; the terms off the diagonal are
        // subtracted, as the inertia tensor defines them.
        I[0][0] += m * (g.y * g.y + g.z * g.z);
        I[1][1] += m * (g.x * g.x + g.z * g.z);
        I[2][2] += m * (g.x * g.x + g.y * g.y);
        I[0][1] -= m * g.x * g.y;
        I[1][0] -= m * g.x * g.y;
        I[0][2] -= m * g.x * g.z;
        I[2][0] -= m * g.x * g.z;
        I[1][2] -= m * g.y * g.z;
        I[2][1] -= m * g.y * g.z;

        const FloatVec3 d1 = Sub(corner(triangle, 0), g);
        const FloatVec3 d2 = Sub(corner(triangle, 1), g);
        const FloatVec3 d3 = Sub(corner(triangle, 2), g);
        // The corner offsets from the centroid add up to zero, so this is 1.5 times their sum of
        // squares. Offsets 2, -1, -1 give 6 + 3 = 9, and m * 9 / 18 equals the exact m * 6 / 12 of
        // a flat triangle.
        auto spread = [&](float FloatVec3::*a) {
            const float a1 = d1.*a, a2 = d2.*a, a3 = d3.*a;
            return a1 * a1 + a2 * a2 + a3 * a3 - (a1 * a2 + a1 * a3 + a2 * a3);
        };
        // The same sum for two different axes; with both axes equal it would reduce to spread.
        auto product = [&](float FloatVec3::*a, float FloatVec3::*b) {
            const float a1 = d1.*a, a2 = d2.*a, a3 = d3.*a;
            const float b1 = d1.*b, b2 = d2.*b, b3 = d3.*b;
            return a1 * b1 + a2 * b2 + a3 * b3 -
                   0.5f * (a1 * b2 + a1 * b3 + a2 * b1 + a2 * b3 + a3 * b1 + a3 * b2);
        };
        const float h = m * kEighteenth;
        const float sx = spread(&FloatVec3::x), sy = spread(&FloatVec3::y), sz = spread(&FloatVec3::z);
        I[0][0] += h * (sy + sz);
        I[1][1] += h * (sx + sz);
        I[2][2] += h * (sx + sy);
        const float pxy = h * product(&FloatVec3::x, &FloatVec3::y);
        const float pxz = h * product(&FloatVec3::x, &FloatVec3::z);
        const float pyz = h * product(&FloatVec3::y, &FloatVec3::z);
        I[0][1] -= pxy;
        I[1][0] -= pxy;
        I[0][2] -= pxz;
        I[2][0] -= pxz;
        I[1][2] -= pyz;
        I[2][1] -= pyz;
    }

    // The sums above are about the origin, while the body turns about its centre of mass. The
    // shift needs the finished mass and centre, and the inverse must be taken after it.
    ShiftInertiaToCentre(inertia, mass, centreOfMass);

    inverseInertia.SetInverse(inertia);

    // The radius is measured from the body's origin, not from its centre of mass.
    float largest = 0;
    for (const ContactPoint& point : points) largest = std::max(largest, LengthSquared(point.local));
    radius = std::sqrt(largest);
}

bool RigidBody::HasUsableMass() const {
    // The negated comparison also refuses a mass that is not a number.
    if (!(mass > 0) || !std::isfinite(mass)) return false;
    for (const auto& row : inverseInertia.m) {
        for (float element : row) {
            if (!std::isfinite(element)) return false;
        }
    }
    // A tensor of a real shell is positive definite: its inverse keeps a positive diagonal.
    return inverseInertia.m[0][0] > 0 && inverseInertia.m[1][1] > 0 && inverseInertia.m[2][2] > 0;
}

void RigidBody::ResetMotion() {
    wakeRequest = 0;
    contactsEnabled = 1;
    knockedSeconds = 0;
    velocity = angularMomentum = force = torque = impulse = angularImpulse = offset = {};
    for (ContactPoint& point : points) point.ClearContact();
    // Uses the current orientation, so that must be set before the call.
    for (BodyTriangle& triangle : triangles) triangle.worldNormal = Mul(orientation, triangle.localNormal);
}

// Puts the probes at the predicted pose. Each gets its point in world coordinates and the vector
// to it from the turned centre of mass; a fresh record drops the results of the step before.
void RigidBody::PlaceProbes() {
    FixedVec3 centre;
    predictedOrientation.TransformToFixed(centreOfMass, {}, centre);
    for (ContactPoint& point : points) {
        point.probe = ProbeRecord{};
        FixedVec3 turned;
        predictedOrientation.TransformToFixed(point.local, {}, turned);
        point.probe.point = FixedAdd(predictedPosition, turned);
        point.probe.vector = FixedSub(turned, centre);
    }
    for (BodyTriangle& triangle : triangles) {
        triangle.worldNormal = Mul(predictedOrientation, triangle.localNormal);
    }
}

// --- Moving -----------------------------------------------------------------------------------

FloatVec3 RigidBody::AngularVelocity() const {
    // Reads from right to left: the momentum is turned into the body's frame, where the inverse
    // inertia is constant, and the result is turned back to the world.
    return Mul(orientation, Mul(inverseInertia, MulTransposed(orientation, angularMomentum)));
}

void RigidBody::PrepareStep(float dt) {
    ReservePushes(points.size());
    if (!awake && !wakeRequest) {
        // A resting body sets no new probes, so surfaces and bodies found earlier are dropped or
        // they would still count as touched.
        for (ContactPoint& point : points) {
            point.probe.surface = nullptr;
            point.probe.otherBody = nullptr;
        }
        return;
    }
    wakeRequest = 0;
    if (awake && g_world && g_world->IsLoaded()) CollideWithRoundObstacles(dt);

    velocity = Add(velocity, Divide(impulse, mass));
    const FloatVec3 turnedCentre = Mul(orientation, centreOfMass);
    // Angular impulses are gathered about the body's origin; the cross product moves them to the
    // centre of mass. A push straight through the centre then gives no spin.
    angularMomentum = Add(angularMomentum, Sub(angularImpulse, Cross(turnedCentre, impulse)));
    impulse = angularImpulse = {};

    // Metres to 16.16 units: 20 metres a second over 0.01 seconds is 0.2 metres, or 13107 units.
    const float travel = dt * 65536.0f;
    predictedPosition = FixedAdd(position, {static_cast<int32_t>(std::lrint(travel * velocity.x)),
                                            static_cast<int32_t>(std::lrint(travel * velocity.y)),
                                            static_cast<int32_t>(std::lrint(travel * velocity.z))});
    FloatMat3 turn;
    if (TurnMatrix(Scale(AngularVelocity(), dt), turn)) {
        turn.Multiply(orientation, predictedOrientation);
        // Turned about the centre of mass, not the origin.
        const FloatVec3 shift = Sub(turnedCentre, Mul(predictedOrientation, centreOfMass));
        predictedPosition = FixedAdd(predictedPosition, RoundToFixed(shift));
    } else {
        predictedOrientation = orientation;
    }
    // StepMotion measures its movement from the position at the start of the step.
    offset = {};
    PlaceProbes();
}

void RigidBody::Integrate(float dt, FloatVec3& angularVelocityOut) {
    offset = Add(offset, Scale(velocity, dt));
    // Set before the early return, so the caller gets the spin even when the turn is too small to
    // apply.
    angularVelocityOut = AngularVelocity();
    FloatMat3 turn;
    if (!TurnMatrix(Scale(angularVelocityOut, dt), turn)) return;
    const FloatVec3 before = Mul(orientation, centreOfMass);
    turn.Multiply(orientation, orientation);
    // Velocity is that of the centre of mass but offset follows the origin, so the origin is moved
    // to keep the centre in place during the turn.
    offset = Add(offset, Sub(before, Mul(orientation, centreOfMass)));
}

// A false result would make StepPhysics skip the motion and EndStep, but not ApplyPushes.
bool RigidBody::BeginStep(float) {
    return true;
}

void RigidBody::StepMotion(float dt, float gravity) {
    const float h = dt * kSubStepShare;
    const FloatVec3 air = Sub(velocity, WindVelocity());
    // The force grows with the square of the speed through the air and points against it, so wind
    // pushes a body that stands still.
    const FloatVec3 drag = Scale(air, -(kDragCoefficient * Length(air))); // for the whole step
    for (int32_t k = 0; k < kSubStepsPerStep; ++k) {
        if (awake) {
            FloatVec3 spin;
            Integrate(h, spin);
        }
        // Contacts fade from the last step's values to the new ones: of twenty sub-steps, number 0
        // uses the old alone, number 5 takes 0.75 old and 0.25 new, and number 19 takes 0.05 and
        // 0.95.
        const float a = static_cast<float>(kSubStepsPerStep - k) * kSubStepShare;
        const float b = static_cast<float>(k) * kSubStepShare;
        for (ContactPoint& point : points) {
            if (!point.touching) continue;
            point.blendNormal = Add(Scale(point.lastNormal, a), Scale(point.normal, b));
            point.blendSurfacePoint = Add(Scale(point.lastSurfacePoint, a), Scale(point.surfacePoint, b));
            point.blendGrip = a * point.lastGrip + b * point.grip;
        }
        ApplyContactForces(h, k == 0 || k == kSubStepsPerStep - 1);
        // A sleeping body still has its contact forces worked out, but they change its velocity
        // only once a wake is requested.
        if (!awake && !wakeRequest) continue;

        force = drag;
        torque = {};
        for (const ContactPoint& point : points) {
            if (point.state == CONTACT_FREE) continue;
            force = Add(force, point.force);
            // Anchors are measured from the position at the start of the step, so the movement
            // since then is taken off to get the arm from the origin.
            torque = Add(torque, Cross(Sub(point.anchor, offset), point.force));
        }
        const FloatVec3 weight{0, 0, mass * gravity};
        const FloatVec3 turnedCentre = Mul(orientation, centreOfMass);
        force.z += weight.z;
        torque = Add(torque, Cross(turnedCentre, weight));
        velocity = Add(velocity, Divide(Scale(force, h), mass));
        // The torque so far is about the origin; subtracting the centre's arm times the whole
        // force moves it to the centre of mass, where the weight cancels out.
        angularMomentum = Add(angularMomentum, Scale(Sub(torque, Cross(turnedCentre, force)), h));
    }
}

void RigidBody::EndStep(float) {
    // Sleep is decided first, so a body that wakes here has its movement added at once.
    UpdateSleep();
    if (awake) RebasePosition();
}

bool RigidBody::LaterBodiesWaitForStep() const {
    // A resting body that starts to move reports the hit to a layout with its
    // own start, which looks for the car that hit it where the cars stand.
    return owner != nullptr && !awake && LayoutHasStartPosition();
}

void RigidBody::StepPhysics(float dt, float gravity) {
    if (BeginStep(dt)) {
        StepMotion(dt, gravity);
        EndStep(dt);
    }
    ApplyPushes();
}

void RigidBody::ApplyPushes() {
    for (const BodyPush& p : pushes) {
        RigidBody& other = *p.target;
        // The arm starts at the target's origin, which is what PrepareStep expects of an angular
        // impulse. Subtracting in fixed point first keeps precision far from the world's origin.
        const FloatVec3 arm = ToMetres(FixedSub(p.point, other.predictedPosition));
        other.impulse = Add(other.impulse, p.push);
        other.angularImpulse = Add(other.angularImpulse, Cross(arm, p.push));
    }
    // Emptied so that a push counts only once.
    pushes.clear();
}

void RigidBody::OpenStep() {
    stepOpen = 1;
    // Keeps the speed from before the step within reach while StepMotion changes velocity.
    velocityBeforeStep = velocity;
}

void RigidBody::CloseStep() {
    stepOpen = 0;
}

void RigidBody::RequestWake() {
    // The atomic store lets several threads request a wake at once; relaxed order is enough
    // because no other data is passed along with the flag.
    std::atomic_ref<uint8_t>(wakeRequest).store(1, std::memory_order_relaxed);
}

void RigidBody::UpdateSleep() {
    // Without an owner the body is neither put to sleep nor woken here.
    if (!owner) return;
    const bool moving = LengthSquared(velocity) > kMovingSpeedSquared;
    if (awake && !moving) {
        // PrepareStep returns early for a sleeping body and makes no new prediction, so the final
        // orientation is stored now.
        predictedOrientation = orientation;
        awake = 0;
        // A body is listed in the world's squares while it rests and taken out when it wakes, so
        // the two calls must stay paired.
        if (g_world) g_world->AddMoverToSquares(*owner);
    } else if (!awake && moving) {
        awake = 1;
        if (LayoutHasStartPosition()) ReportObjectHit(position, radius);
        if (HotLapCheckRunning()) InvalidateHotLap(HOTLAP_INVALID_OBJECT);
        owner->moved = 1;
        if (g_world) g_world->RemoveMoverFromSquares(*owner);
    }
    // Also runs for a body that stays asleep, so small impulses that arrive without a wake request
    // do not add up over the steps.
    if (!awake) velocity = angularMomentum = impulse = angularImpulse = {};
}

void RigidBody::RebasePosition() {
    // The offset itself is not cleared until the next PrepareStep, so a second call in the same
    // step would move the body twice.
    position = FixedAdd(position, RoundToFixed(offset));
    for (ContactPoint& point : points) {
        // Anchors and surface points are relative to the position, so they shift back by what it
        // gained and stay put in the world.
        point.anchor = Sub(point.anchor, offset);
        point.surfacePoint = Sub(point.surfacePoint, offset);
    }
}

} // namespace qv
