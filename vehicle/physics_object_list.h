// The physics object list: the bodies that move in the current game (the
// race cars, and the movable track objects and figure parts that have been
// woken). Step advances every listed body by one 10 ms step: it prepares,
// wakes, collides and steps them, returns knocked track objects to their
// places and drops the bodies that came to rest or left the world.
//
// The list refers to bodies it does not own. Bodies at rest are out of it and
// cost nothing: the map squares' mover lists find them when a moving body
// comes near. One list exists per game, reached through g_currentPhysicsList
// (null outside a game), which contact detection reads to find other bodies.
//
// Race cars at rest with their ignition off stay out of the list (parked)
// until a listed body may touch them; every car collects the slipstream of the
// cars ahead of it before its step.
//
// The contact probes and the bodies' motion run on the simulation's worker
// threads (core/worker_pool.h) and give the same bits as one body after the
// other, for any number of threads (docs/physics.md, "Steps in parallel").
// Main thread only otherwise.
#pragma once

#include "race/race_state.h"

#include <array>
#include <cstdint>
#include <span>

namespace qv {

class CarObject;
class RigidBody;
class WorkerPool;

inline constexpr int32_t kMaxPhysicsBodies = 80;
// A full list warns once, then again after it fell to this many bodies.
inline constexpr int32_t kPhysicsWarnAgainCount = 32;
inline constexpr float kPhysicsStepSeconds = 0.01f;
inline constexpr float kNoWorldGravity = -9.81f;
// Knocked objects are looked at once a second (every 100 steps of the race)
// and put back on the eighth.
inline constexpr int32_t kStepsPerKnockSecond = 100;
inline constexpr int32_t kKnockedSecondsBeforeReset = 8;
// Plain bodies below or above these heights (16.16) left the world.
inline constexpr int32_t kLowestBodyZ = -20 * 65536;
inline constexpr int32_t kHighestBodyZ = 80 * 65536;

class PhysicsObjectList {
public:
    // Empties the list; the next full list warns again.
    void Clear();
    // Empties the list and lists the race cars in slot order.
    void AddRaceCars();
    // Appends a body with no checks and no prepare step; false when the list is full.
    bool Push(RigidBody* body);
    // Takes a body out, keeping the order of the rest; false when it was not listed.
    bool Remove(RigidBody* body);
    // Appends a body that is not listed yet and prepares its step at once.
    // False when it is listed already, or when the list is full ("Too many
    // physics objects", shown once until the list empties again).
    bool Activate(RigidBody* body);
    // Activates `other` when it may touch `body` at their predicted poses.
    bool WakeIfTouching(const RigidBody& body, RigidBody* other);
    // No other listed body that is awake may touch this one.
    bool IsClearOfOthers(const RigidBody& body) const;
    // One 10 ms step of every listed body; `recordNearObjects` (0, 1 or 2,
    // non-zero in the last steps before a frame is drawn) goes on to contact
    // detection and to the car-sound stream.
    void Step(int32_t recordNearObjects);

    bool Holds(const RigidBody* body) const;
    std::span<RigidBody* const> Bodies() const { return {listedBodies.data(), static_cast<size_t>(count)}; }

    int32_t warnFull = 1; // the full-list message may still be shown
    int32_t count = 0;
    std::array<RigidBody*, kMaxPhysicsBodies> listedBodies{};
    // The race cars kept out of this step, parked.
    int32_t parkedCount = 0;
    std::array<CarObject*, kMaxRacePlayers> parked{};
    // The step's working lists.
    std::array<uint8_t, kMaxPhysicsBodies> stepState{};
    std::array<RigidBody*, kMaxPhysicsBodies> movingBodies{};

private:
    // What a body's step did in a group (StepGroup).
    enum : uint8_t { STEP_NONE = 0, STEP_BEGUN = 1, STEP_MOVES = 2 };

    // The bodies from `first` on that step side by side: up to one whose
    // step waits for the earlier bodies, and through one the later bodies
    // wait for.
    int32_t StepGroupEnd(int32_t first) const;
    // Steps the bodies [first, end): each one's first part in order, the
    // motions in the pool, then each one's last part and pushes in order.
    void StepGroup(WorkerPool& pool, int32_t first, int32_t end, float gravity);
    void WakeRestingBodies();
    // Activates the parked cars the first `waking` listed bodies may touch.
    void WakeParkedCars(int32_t waking);
    void ReturnKnockedObjects();
    void DropRestingBodies();
    // Takes the body at `index` out; the last entry moves into its place.
    void RemoveAt(int32_t index);
};

// Set while a car re-runs steps to catch up with a received state: no
// body-to-body contacts, no air-flow update, no tyre heat, marks or progress.
extern bool g_catchingUp;

// The list of the running game, or null.
extern PhysicsObjectList* g_currentPhysicsList;

} // namespace qv
