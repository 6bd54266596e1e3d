// The contact half of the rigid bodies: once per step every contact point is
// probed at the pose predicted for the end of the step (against the world
// objects of the map squares under the body, other bodies' meshes and, where
// no world object is near, the plane z = 0); the hits become contact surfaces
// that blend from last step's over the sub-steps, where each point in contact
// feels a penalty spring and damper along the normal and a friction spring
// along the surface. The other body of a contact receives the reaction as an
// impulse for its next step.
//
// Probes work in 16.16 integers with 64-bit products, forces in floats.
#include "gfx/track_materials.h"
#include "race/lessons/lesson_state.h"
#include "race/race_state.h"
#include "vehicle/body_maths.h"
#include "vehicle/car_object.h"
#include "vehicle/physics_object_list.h"
#include "vehicle/rigid_body.h"
#include "world/world.h"
#include "world/world_object.h"
#include "world/world_units.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>

namespace qv {

namespace {

// Objects gathered from the map squares under a body; further ones are not tested that step.
constexpr int32_t kMaxNearObjects = 64;
// A probe along a vector that barely points into a surface finds nothing.
constexpr int64_t kLeastApproach = -64;
// Friction limits below this (squared, N²) hold nothing: the anchor follows the point.
constexpr float kContactLeastFrictionSquared = 0.0001f;
// The rate of change of a contact's depth that damping sees, m/s.
constexpr float kMostDepthRate = 4.0f;
// Contacts with these surface kinds count as wall contacts for the hot-lap check.
constexpr int32_t kWallKinds[] = {6, 10, 11};
// More wall contacts than this in one step spoil a hot lap.
constexpr int32_t kMostWallContacts = 2;
// A round obstacle's radius byte is in 1/100 m; this is one unit in 16.16.
constexpr int32_t kRoundObstacleUnit = 655;
// Bodies farther than this (squared metres: 80 m) cannot reach a point within a second.
constexpr float kFarthestReachSquared = 6400.0f;

// The strict overlap of an object's box with the square of half-side r round (x, y).
bool BoxOverlapsSquare(const WorldObject& object, int32_t x, int32_t y, int32_t r) {
    return object.boxMinX < int64_t{x} + r && object.boxMaxX > int64_t{x} - r &&
           object.boxMinY < int64_t{y} + r && object.boxMaxY > int64_t{y} - r;
}

// Each object once, up to the limit.
struct NearObjects {
    std::array<const WorldObject*, kMaxNearObjects> objects; // the first `count` in use
    int32_t count = 0;

    void Add(const WorldObject* object) {
        if (count == kMaxNearObjects) return;
        const auto end = objects.begin() + count;
        if (std::find(objects.begin(), end, object) == end) objects[static_cast<size_t>(count++)] = object;
    }
};

// (a × b) in 16.16, kept in 64 bits.
struct Fixed64 {
    int64_t x, y, z;
};
Fixed64 FixedCross(const FixedVec3& a, const FixedVec3& b) {
    return {(int64_t{a.y} * b.z - int64_t{a.z} * b.y) >> 16, (int64_t{a.z} * b.x - int64_t{a.x} * b.z) >> 16,
            (int64_t{a.x} * b.y - int64_t{a.y} * b.x) >> 16};
}
int64_t FixedDot(const FixedVec3& a, const Fixed64& b) {
    return a.x * b.x + a.y * b.y + a.z * b.z;
}

} // namespace

// --- Detection ----------------------------------------------------------------------------------

void RigidBody::DetectContacts(float /*dt*/, int32_t recordNearObjects) {
    wallContacts = 0;
    touchedCar = nullptr;
    if (!contactsEnabled) return;
    const World* world = g_world;
    if (!world || !world->IsLoaded()) {
        CollideWithGround();
        FinishContacts();
        return;
    }

    // The solid objects whose boxes reach the body's square at the predicted
    // pose; a car recording its near objects notes those it is probed against.
    CarObject* recording =
        recordNearObjects && GetBodyKind() == BODY_CAR ? static_cast<CarObject*>(this) : nullptr;
    if (recording) recording->ClearNearObjectLists();
    const int32_t r = MetresToFixed(radius);
    const int32_t px = predictedPosition.x;
    const int32_t py = predictedPosition.y;
    NearObjects near;
    int32_t firstColumn = 0, lastColumn = 0, firstRow = 0, lastRow = 0;
    if (world->GetSquareRange(firstColumn, lastColumn, firstRow, lastRow, px, py, r)) {
        for (int32_t row = firstRow; row <= lastRow; ++row) {
            for (int32_t column = firstColumn; column <= lastColumn; ++column) {
                for (const WorldObject* object : world->SolidObjects(row * kMapSquaresPerSide + column)) {
                    if (BoxOverlapsSquare(*object, px, py, r)) near.Add(object);
                }
            }
        }
    }
    if (near.count == 0) {
        CollideWithGround();
    } else {
        for (int32_t i = 0; i < near.count; ++i) {
            const WorldObject& object = *near.objects[static_cast<size_t>(i)];
            if (!object.TouchesCircle(px, py, r)) continue;
            CollideWithObject(object, true, true, true);
            if (recording) recording->AddNearObject(object);
        }
    }

    // Other bodies, when one of the two moves; none while a car re-runs steps
    // to catch up with a received state.
    if (const PhysicsObjectList* list = g_catchingUp ? nullptr : g_currentPhysicsList) {
        for (RigidBody* other : list->Bodies()) {
            if (other == this || !other->contactsEnabled || (!awake && !other->awake)) continue;
            if (BodiesMayTouch(*this, *other)) {
                CollideWithBody(*other, FixedSub(other->predictedPosition, predictedPosition));
            }
        }
    }
    FinishContacts();
}

void RigidBody::CollideWithObject(const WorldObject& object, bool upper, bool front, bool rear) {
    for (ContactPoint& point : points) {
        const bool probe = point.local.z > centreOfMass.z ? upper : point.local.y > 0 ? front : rear;
        if (probe) object.ProbeCollision(point.probe.point, point.probe.vector, point.probe, nullptr);
    }
}

void RigidBody::CollideWithBody(RigidBody& other, const FixedVec3& relative) {
    for (ContactPoint& point : points) {
        if (FixedDot64(point.probe.vector, relative) > 0) {
            other.ProbeMesh(point.probe.point, point.probe.vector, point.probe);
        }
    }
}

void RigidBody::CollideWithGround() {
    for (ContactPoint& point : points) ProbeGroundPlane(point.probe);
}

// --- Probe targets -------------------------------------------------------------------------------

bool RigidBody::ProbeMesh(const FixedVec3& point, const FixedVec3& vector, ProbeRecord& result) {
    bool hit = false;
    for (const BodyTriangle& triangle : triangles) {
        const FixedVec3 n = RoundToFixed(triangle.worldNormal);
        const int64_t b = FixedDot64(n, vector);
        if (!(b < kLeastApproach)) continue;
        const auto& corner = [&](int i) -> const FixedVec3& {
            return points[static_cast<size_t>(triangle.corners[static_cast<size_t>(i)])].probe.point;
        };
        const int64_t v = FixedDot64(n, FixedSub(point, corner(0)));
        if (!(v < 0 && b < v)) continue;
        const int64_t w = v * 65536 / b; // the part of the vector back to the face, 0 to 1 in 16.16
        if (w <= result.fraction) continue;
        const FixedVec3 h{static_cast<int32_t>(point.x - ((w * vector.x) >> 16)),
                          static_cast<int32_t>(point.y - ((w * vector.y) >> 16)),
                          static_cast<int32_t>(point.z - ((w * vector.z) >> 16))};
        // Strictly inside every edge: a point on an edge misses.
        bool inside = true;
        for (int e = 0; e < 3 && inside; ++e) {
            const FixedVec3& start = corner(e);
            const FixedVec3 edge = FixedSub(corner((e + 1) % 3), start);
            inside = (FixedDot(n, FixedCross(edge, FixedSub(h, start))) >> 16) > 0;
        }
        if (!inside) continue;
        result.hitNormal = triangle.worldNormal;
        result.hitPoint = h;
        result.surface = nullptr;
        result.otherBody = this;
        result.fraction = static_cast<int32_t>(w);
        hit = true;
    }
    return hit;
}

bool ProbeGroundPlane(ProbeRecord& result) {
    const int32_t vz = result.vector.z;
    const int32_t pz = result.point.z;
    if (!(vz < kLeastApproach && pz < 0 && pz > vz)) return false;
    const auto w = static_cast<int32_t>(int64_t{pz} * 65536 / vz);
    if (w <= result.fraction) return false;
    result.hitNormal = {0, 0, 1};
    result.hitPoint = {result.point.x, result.point.y, 0};
    result.surface = nullptr;
    result.otherBody = nullptr;
    result.fraction = w;
    return true;
}

// --- Contact surfaces ----------------------------------------------------------------------------

void RigidBody::FinishContacts() {
    int32_t walls = 0;
    for (ContactPoint& point : points) {
        const ProbeRecord& probe = point.probe;
        if (probe.fraction < 1) {
            point.touching = TOUCH_NONE;
            continue;
        }
        if (point.state != CONTACT_FREE) {
            point.lastSurfacePoint = point.surfacePoint;
            point.lastNormal = point.normal;
        }
        point.surfacePoint = ToMetres(FixedSub(probe.hitPoint, position));
        point.normal = probe.hitNormal;
        if (point.state == CONTACT_FREE) {
            // A new contact starts from this step's surface.
            point.lastSurfacePoint = point.surfacePoint;
            point.lastNormal = point.normal;
        }
        point.lastGrip = point.grip;
        point.grip = 1.0f;

        RigidBody* other = probe.otherBody;
        if (other && (awake || other->awake)) {
            // Kept for the main thread's report: a training lesson fails on a touch between cars.
            if (touchedCar == nullptr && GetBodyKind() == BODY_CAR && other->GetBodyKind() == BODY_CAR)
                touchedCar = other;
            if (collides) RequestWake();
            if (other->collides) other->RequestWake();
            point.touching = TOUCH_SURFACE;
        } else if (probe.surface) {
            point.touching = (probe.surface->flags & 1) ? TOUCH_FLAGGED_SURFACE : TOUCH_SURFACE;
            const int32_t kind = probe.surface->surfaceKind;
            if (std::find(std::begin(kWallKinds), std::end(kWallKinds), kind) != std::end(kWallKinds)) {
                ++walls;
            }
        } else {
            point.touching = TOUCH_SURFACE;
        }
    }
    wallContacts = static_cast<uint8_t>(std::min<int32_t>(walls, UINT8_MAX));
}

void RigidBody::ReportStepContacts() {
    if (wallContacts > kMostWallContacts && HotLapCheckRunning()) InvalidateHotLap(HOTLAP_INVALID_WALL);
    wallContacts = 0;
    if (touchedCar != nullptr)
        NoteLessonCarContact(static_cast<const CarObject&>(*this), static_cast<const CarObject&>(*touchedCar));
    touchedCar = nullptr;
}

// --- Forces ---------------------------------------------------------------------------------------

void RigidBody::ApplyContactForces(float dt, bool outOfTouchToo) {
    for (ContactPoint& point : points) {
        if (!point.touching && !outOfTouchToo) continue;
        point.sliding = 0;
        const FloatVec3 q = Add(Mul(orientation, point.local), offset);
        const float depth = point.touching ? Dot(point.blendNormal, Sub(point.blendSurfacePoint, q)) : 0;
        if (!(depth > 0)) {
            point.lastDepth = 0;
            point.force = {};
            point.anchor = q;
            point.state = CONTACT_FREE;
            continue;
        }
        const FloatVec3 surface = Add(q, Scale(point.blendNormal, depth));

        RigidBody* other = point.probe.otherBody;
        const float k = other ? std::min(stiffness, other->stiffness) : stiffness;
        const float c = other ? std::min(damping, other->damping) : damping;
        const float deeper = depth - point.lastDepth;
        const float rate = std::clamp(deeper / dt, -kMostDepthRate, kMostDepthRate);
        const bool growing = deeper > 0;
        point.lastDepth = depth;

        // The normal force may pull: a separating contact is damped too.
        const float normalForce = c * rate + k * depth;
        point.force = Scale(point.blendNormal, normalForce);

        FloatVec3 pull = Scale(Sub(point.anchor, surface), k);
        const float limit = normalForce * point.blendGrip * friction;
        if (limit * limit < kContactLeastFrictionSquared) {
            point.anchor = surface;
            pull = {};
        } else if (LengthSquared(pull) > limit * limit) {
            // Slides at the limit (reversed with a pulling normal force).
            pull = Divide(Scale(pull, limit), Length(pull));
            point.anchor = Add(surface, Divide(pull, k));
            point.sliding = 1;
        }
        point.force = Add(point.force, pull);

        // The other body takes the opposite push (negating is exact: the
        // same bits as taking the reaction away).
        if (other) PushOther(*other, point.probe.point, Scale(Scale(point.force, dt), -1.0f));
        if (growing) {
            point.state = CONTACT_GROWING;
        } else if (point.state == CONTACT_GROWING) {
            point.state = CONTACT_HOLDING;
        }
    }
}

// --- Round obstacles ------------------------------------------------------------------------------

void RigidBody::CollideWithRoundObstacles(float dt) {
    const World& world = *g_world;
    const int32_t r = MetresToFixed(radius);
    NearObjects near;
    int32_t firstColumn = 0, lastColumn = 0, firstRow = 0, lastRow = 0;
    if (!world.GetSquareRange(firstColumn, lastColumn, firstRow, lastRow, position.x, position.y, r)) return;
    for (int32_t row = firstRow; row <= lastRow; ++row) {
        for (int32_t column = firstColumn; column <= lastColumn; ++column) {
            for (const WorldObject* object : world.RoundObjects(row * kMapSquaresPerSide + column)) {
                const int64_t half = int64_t{object->radiusByte} * kRoundObstacleUnit;
                if (object->x - half < int64_t{position.x} + r &&
                    object->x + half > int64_t{position.x} - r &&
                    object->y - half < int64_t{position.y} + r &&
                    object->y + half > int64_t{position.y} - r) {
                    near.Add(object);
                }
            }
        }
    }

    FixedVec3 centre;
    orientation.TransformToFixed(centreOfMass, position, centre);
    for (int32_t i = 0; i < near.count; ++i) {
        const WorldObject& object = *near.objects[static_cast<size_t>(i)];
        const float obstacleRadius = static_cast<float>(object.radiusByte) * 0.01f;
        const float reach = obstacleRadius + radius;
        const float dx = MetresBetween(centre.x, object.x);
        const float dy = MetresBetween(centre.y, object.y);
        const float distanceSquared = dx * dx + dy * dy;
        if (!(distanceSquared > 0.0001f)) continue;
        const float distance = std::sqrt(distanceSquared);
        const float nx = dx / distance;
        const float ny = dy / distance;

        // The body's own surface on the side that faces the obstacle.
        ProbeRecord probe;
        const FixedVec3 toward{static_cast<int32_t>(std::lrint(reach * 65536.0f * nx)),
                               static_cast<int32_t>(std::lrint(reach * 65536.0f * ny)), 0};
        if (!ProbeMesh(centre, toward, probe)) continue;
        const float extent = static_cast<float>(probe.fraction) * kFixedToMetres * reach;
        float facing = probe.hitNormal.x * nx + probe.hitNormal.y * ny;
        if (!(facing < 0)) continue;
        facing = std::max(-facing, 0.5f);
        const float depth = extent - distance + obstacleRadius / facing;
        if (!(depth > 0)) continue;

        const float approach = nx * velocity.x + ny * velocity.y;
        const FloatVec3 push = Add(Scale(probe.hitNormal, depth * stiffness * dt),
                                   Scale(FloatVec3{nx, ny, 0}, approach * damping * dt));
        impulse = Sub(impulse, push);
        const FloatVec3 arm = ToMetres(FixedSub(probe.hitPoint, position));
        angularImpulse = Add(angularImpulse, Cross(arm, Scale(push, -1.0f)));
    }
}

// --- Reach ------------------------------------------------------------------------------------------

bool RigidBody::MayTouch(const RigidBody& other) const {
    const FloatVec3 axisX{orientation.m[0][0], orientation.m[1][0], orientation.m[2][0]};
    const FloatVec3 axisY{orientation.m[0][1], orientation.m[1][1], orientation.m[2][1]};
    // The sides of the box a point lies beyond.
    enum : uint8_t { BEYOND_MAX_Y = 1, BEYOND_MIN_Y = 2, BEYOND_MAX_X = 4, BEYOND_MIN_X = 8 };
    auto beyond = [&](const FixedVec3& p) {
        const FloatVec3 d = ToMetres(FixedSub(p, predictedPosition));
        const float x = Dot(d, axisX);
        const float y = Dot(d, axisY);
        return static_cast<uint8_t>((y > boxMaxY ? BEYOND_MAX_Y : 0) | (y < boxMinY ? BEYOND_MIN_Y : 0) |
                                    (x > boxMaxX ? BEYOND_MAX_X : 0) | (x < boxMinX ? BEYOND_MIN_X : 0));
    };
    uint8_t apart = beyond(other.predictedPosition);
    if (apart == 0) return true;
    for (const ContactPoint& point : other.points) {
        apart &= beyond(point.probe.point);
        if (apart == 0) return true;
    }
    return false;
}

bool BodiesMayTouch(const RigidBody& a, const RigidBody& b) {
    const float reach = a.radius + b.radius;
    return reach * reach > LengthSquared(ToMetres(FixedSub(b.predictedPosition, a.predictedPosition))) &&
           a.MayTouch(b) && b.MayTouch(a);
}

bool RigidBody::MayReachPoint(int32_t px, int32_t py, float extra) const {
    const float dx = MetresBetween(px, position.x);
    const float dy = MetresBetween(py, position.y);
    const float distanceSquared = dx * dx + dy * dy;
    if (distanceSquared > kFarthestReachSquared) return false;
    if (distanceSquared < 1) return true;
    const float distance = std::sqrt(distanceSquared);
    // The speed toward the point carries the body that far in a second.
    const float approach = std::max(dx * velocity.x + dy * velocity.y, 0.0f);
    return distance - radius - extra - approach / distance < 0;
}

} // namespace qv
