// Rigid bodies: every simulated body (the movable track objects a car can
// knock over, the limb parts of human figures, and the car, which derives its
// own step from this one).
//
// A body owns its mass properties, its pose in the world, its motion and its
// collision geometry: a triangle mesh whose corners are the body's contact
// points. The physics object list (vehicle/physics_object_list.h) drives one
// 10 ms step in three passes over its bodies: PrepareStep, DetectContacts,
// and the step itself, which integrates in 20 sub-steps of 0.5 ms. The step
// comes in three parts (BeginStep, StepMotion, EndStep) so that the list can
// run the bodies' motion side by side: StepMotion changes nothing but its own
// body, and what it does to another body (the reaction of a contact or a
// tyre) waits in `pushes` until the body's step is done.
//
// Positions are 16.16 metres in the world (z up). Within a step a body moves
// by a float `offset` in metres that RebasePosition folds into `position` at
// the end of the step, so floats only ever hold small distances. Physics
// values are SI; body axes are x right, y forward, z up; an orientation's
// columns are those axes in world coordinates. Inertia tensors hold their
// products with the minus sign. Every rotation comes from the deterministic
// maths module, so every build moves a body by the same bits (docs/physics.md).
//
// The contact half of the class (probes, contact surfaces, contact forces,
// round obstacles) is in vehicle/rigid_body_contacts.cpp.
//
// Main thread only, but for DetectContacts and StepMotion, which the list
// runs on its worker threads (docs/physics.md, "Steps in parallel").
#pragma once

#include "core/deferred_effects.h"
#include "core/fixed_point.h"
#include "core/float_math.h"
#include "vehicle/contact_point.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace qv {

class PlacedObject;
class RigidBody;
class WorldObject;

// GetBodyKind.
enum BodyKind : int32_t {
    BODY_PLAIN = 0,  // a movable track object
    BODY_CAR = 1,    // a car
    BODY_FIGURE = 2, // a figure part
};

inline constexpr int32_t kSubStepsPerStep = 20;
// Squared speed (m²/s²) above which a body with an owner counts as moving: 0.02 m/s.
inline constexpr float kMovingSpeedSquared = 0.0004f;
// Rotations of at most this many radians in a step or sub-step turn nothing.
inline constexpr float kSmallestTurn = 0.00001f;
// The air drag coefficient of every body, kg/m.
inline constexpr float kDragCoefficient = 1.0f;

// A push this body's step gives another body (the reaction of a contact or of
// a tyre on it), kept until the step is done and then added to the other's
// impulses: impulse += push, angularImpulse += arm × push, the arm from its
// predicted position to `point`.
struct BodyPush {
    RigidBody* target = nullptr;
    FixedVec3 point;
    FloatVec3 push;
};

// One face of the collision mesh.
struct BodyTriangle {
    FloatVec3 localNormal; // unit, outward
    FloatVec3 worldNormal; // localNormal turned by the orientation the step predicts
    // The contact points at its corners, ordered so that (second - first) x
    // (third - first) points along the normal.
    std::array<int32_t, 3> corners{};
};

class RigidBody {
public:
    RigidBody() = default;
    RigidBody(const RigidBody&) = delete;
    RigidBody& operator=(const RigidBody&) = delete;
    virtual ~RigidBody() = default;

    // --- The virtual operations, in slot order -------------------------------------------

    virtual int32_t GetBodyKind() const { return BODY_PLAIN; }
    // Probes the contact points against a world object; the flag that applies
    // to a point: `upper` above the centre of mass, else `front` ahead of the
    // origin, else `rear`.
    virtual void CollideWithObject(const WorldObject& object, bool upper, bool front, bool rear);
    // Probes the points facing the other body against its mesh; `relative` is
    // its predicted position less this body's (16.16).
    virtual void CollideWithBody(RigidBody& other, const FixedVec3& relative);
    // Probes the contact points against the plane z = 0.
    virtual void CollideWithGround();
    // Turns this step's probe results into contact surfaces.
    virtual void FinishContacts();
    // Applies collected impulses, pushes off round obstacles and predicts the
    // end-of-step pose, where the contact points are probed.
    virtual void PrepareStep(float dt);
    // Folds `offset` into `position`.
    virtual void RebasePosition();
    // The step's first part, on the main thread: what comes before the motion
    // and may read or change the race (a car's controls, pit lane and rest).
    // False when the step ends there.
    virtual bool BeginStep(float dt);
    // The motion in 20 sub-steps, gravity in m/s² along z: the body's own
    // state only, on any thread; pushes on other bodies go to `pushes`.
    virtual void StepMotion(float dt, float gravity);
    // The step's last part, on the main thread in the list's order (sleep,
    // skid marks, the race rules).
    virtual void EndStep(float dt);
    // The step starts only after every body before it in the list finished
    // its step: its first part may read what their steps change.
    virtual bool StepWaitsForEarlierBodies() const { return false; }
    // Every body after it in the list starts its step only after this one's
    // step is done: its last part may read or change what theirs read.
    virtual bool LaterBodiesWaitForStep() const;

    // The whole step: BeginStep, StepMotion and EndStep, then the pushes.
    void StepPhysics(float dt, float gravity);

    // --- Building a body -------------------------------------------------------------------

    // Sets the flags and the owner and zeroes the mass properties; the mesh stays.
    void InitBody(bool collidesWithBodies, bool startAwake, PlacedObject* ownerObject);
    // Room for a mesh: `pointCount` cleared contact points and `triangleCount` triangles.
    void AllocateMesh(int32_t pointCount, int32_t triangleCount);
    void FreeArrays();
    int32_t PointCount() const { return static_cast<int32_t>(points.size()); }
    int32_t TriangleCount() const { return static_cast<int32_t>(triangles.size()); }
    // The box limits from the contact points, each with 0 included.
    void ComputeBoundingBox();
    // Adds the mesh's mass properties as a thin shell of `density` kg/m² to the
    // zeroed fields, inverts the inertia and sets the radius.
    void ComputeMassFromMesh(float density);
    // The mass properties can be stepped: a positive, finite mass and an
    // inertia with a finite inverse.
    bool HasUsableMass() const;
    // Stops the body where it stands and clears its contacts.
    void ResetMotion();
    // Probes every contact point from the predicted pose: its 16.16 position
    // and the vector to it from the centre of mass; turns the triangle normals.
    void PlaceProbes();

    // --- Moving ----------------------------------------------------------------------------

    // World angular velocity R I⁻¹ Rᵀ L.
    FloatVec3 AngularVelocity() const;
    // Moves and turns the body by one sub-step; writes the angular velocity it used.
    void Integrate(float dt, FloatVec3& angularVelocityOut);
    // One sub-step of contact forces. A point out of touch changes nothing but
    // its anchor after a step's first sub-step, and only the last sub-step's
    // anchor is ever read (when it touches again): the sub-steps between pass
    // `outOfTouchToo` false and skip those points.
    void ApplyContactForces(float dt, bool outOfTouchToo = true);

    // --- Contacts (vehicle/rigid_body_contacts.cpp) ----------------------------------------

    // Probes every contact point against what lies near the predicted pose;
    // `recordNearObjects` asks a car to note the objects it passed.
    void DetectContacts(float dt, int32_t recordNearObjects);
    // The mesh as a probe target: the segment from `point` back along `vector`.
    bool ProbeMesh(const FixedVec3& point, const FixedVec3& vector, ProbeRecord& result);
    // False when the other body lies wholly beyond one side of this body's box
    // (x and y of this body's axes).
    bool MayTouch(const RigidBody& other) const;
    // Whether the body may reach the 16.16 point (x, y) within about a second.
    bool MayReachPoint(int32_t px, int32_t py, float extra) const;
    // Asks for the body to be stepped as awake (a touch of an awake body);
    // safe from every contact-detection thread at once.
    void RequestWake();
    // After contact detection, on the main thread and in list order: this
    // step's wall contacts to the hot-lap check, a car's touch of another car
    // to the training lesson.
    void ReportStepContacts();

    // --- Steps in parallel -----------------------------------------------------------------

    // Adds the pushes of the step to their bodies, in order, and empties the list.
    void ApplyPushes();
    // From the list's step pass until this body's step is done, other bodies'
    // race rules see its velocity (and a car's speed and pit-lane area) as it
    // was before its step, as they would with the bodies stepped one by one.
    virtual void OpenStep();
    virtual void CloseStep();
    const FloatVec3& VelocitySeenByOthers() const { return stepOpen ? velocityBeforeStep : velocity; }

    // --- The record ------------------------------------------------------------------------

    uint8_t collides = 0;        // takes part in contact detection
    uint8_t awake = 0;           // moves and is integrated
    uint8_t wakeRequest = 0;     // touched by an awake body: stepped as awake for one step
    uint8_t contactsEnabled = 0; // 0: neither detects contacts nor is found by others
    int32_t knockedSeconds = 0;  // whole seconds since a movable object was knocked
    float radius = 0;            // about the origin, metres
    float mass = 0;              // kg
    // The local box of the contact points, each limit with 0 included; no lower z.
    float boxMaxY = 0;
    float boxMinY = 0;
    float boxMaxX = 0;
    float boxMinX = 0;
    float boxMaxZ = 0;
    FloatVec3 centreOfMass;    // body coordinates
    FloatMat3 inertia;         // about the centre of mass, body axes
    FloatMat3 inverseInertia;  //
    FixedVec3 position;        // the origin in the world
    FloatMat3 orientation;     // body to world
    FloatVec3 offset;          // metres moved since the last re-base
    FloatVec3 velocity;        // of the centre of mass, world axes
    FloatVec3 angularMomentum; // about the centre of mass, world axes
    FixedVec3 predictedPosition;
    FloatMat3 predictedOrientation;
    FloatVec3 force;           // sum of the current sub-step, N
    FloatVec3 torque;          // about the origin
    FloatVec3 impulse;         // collected for the next PrepareStep, N s
    FloatVec3 angularImpulse;  // about the origin
    float stiffness = 0;       // contact spring, N/m
    float friction = 0;        // coefficient
    float damping = 0;         // N s/m
    std::vector<ContactPoint> points;
    std::vector<BodyTriangle> triangles;
    PlacedObject* owner = nullptr; // the placed object whose body this is; null for cars and figures
    std::vector<BodyPush> pushes;  // of the step under way, on other bodies
    EffectQueue effects;           // of the step's first part when it ran ahead of its turn
    uint8_t wallContacts = 0;      // this step's contacts with walls (FinishContacts)
    RigidBody* touchedCar = nullptr; // a car that this car touched this step (FinishContacts)
    uint8_t stepOpen = 0;          // the list's step pass started and this body's step is not done
    FloatVec3 velocityBeforeStep;  // while stepOpen

    // Keeps a push on `other` for ApplyPushes.
    void PushOther(RigidBody& other, const FixedVec3& point, const FloatVec3& push) {
        pushes.push_back({&other, point, push});
    }
    // Room for a step's pushes from `sources` contacts, one a sub-step each,
    // so that the step allocates nothing.
    void ReservePushes(std::size_t sources) {
        if (pushes.capacity() < sources * kSubStepsPerStep) pushes.reserve(sources * kSubStepsPerStep);
    }

protected:
    // The round obstacles of the map squares under the body push it (impulses).
    void CollideWithRoundObstacles(float dt);
    // Sleeping and waking of a body with an owner, after the sub-steps.
    void UpdateSleep();
};

// Two bodies at their predicted poses: their spheres overlap and neither lies
// wholly beyond a side of the other's box.
bool BodiesMayTouch(const RigidBody& a, const RigidBody& b);

// The plane z = 0 as a probe target.
bool ProbeGroundPlane(ProbeRecord& result);

} // namespace qv
