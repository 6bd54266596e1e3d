/*
 * Keeps the moving bodies packed in the first `count` entries of a fixed array and advances them
 * together. A step sets parked cars aside, prepares the listed bodies, wakes what they may touch,
 * and detects contacts before anything moves. Motion then runs in groups: work inside a body goes
 * to the pool, while effects on the outside run on the calling thread in list order. Resting
 * bodies are dropped at the end, so the list does not change while bodies are being moved.
 */
#include "vehicle/physics_object_list.h"

#include "core/deferred_effects.h"
#include "core/det_math.h"
#include "core/message_lines.h"
#include "core/worker_pool.h"
#include "race/race_state.h"
#include "vehicle/body_maths.h"
#include "vehicle/car_object.h"
#include "vehicle/car_sound_listener.h"
#include "vehicle/messages.h"
#include "vehicle/rigid_body.h"
#include "world/placed_object.h"
#include "world/world.h"
#include "world/world_units.h"

#include <algorithm>
#include <cmath>

namespace qv {

PhysicsObjectList* g_currentPhysicsList = nullptr;
bool g_catchingUp = false;

void PhysicsObjectList::Clear() {
    count = 0;
    listedBodies.fill(nullptr);
    warnFull = 1;
}

void PhysicsObjectList::AddRaceCars() {
    warnFull = 1;
    count = 0;
    listedBodies.fill(nullptr);
    for (int32_t i = 0; i < kMaxRacePlayers; ++i) {
        CarObject* car = RaceSlotCar(i);
        if (car && count < kMaxPhysicsBodies) listedBodies[static_cast<size_t>(count++)] = car;
    }
}

bool PhysicsObjectList::Push(RigidBody* body) {
    if (count == kMaxPhysicsBodies) return false;
    listedBodies[static_cast<size_t>(count++)] = body;
    return true;
}

bool PhysicsObjectList::Holds(const RigidBody* body) const {
    const auto listed = Bodies();
    return std::find(listed.begin(), listed.end(), body) != listed.end();
}

// Shifts the later entries down one place: taking B out of A, B, C, D leaves A, C, D and a null.
bool PhysicsObjectList::Remove(RigidBody* body) {
    const auto end = listedBodies.begin() + count;
    const auto found = std::find(listedBodies.begin(), end, body);
    if (found == end) return false;
    std::move(found + 1, end, found);
    listedBodies[static_cast<size_t>(--count)] = nullptr;
    return true;
}

// Needs an index below `count`. It takes constant time but changes the order: taking B out of A,
// B, C, D leaves A, D, C. For the last entry the copy is onto itself and only the clearing
// matters.
void PhysicsObjectList::RemoveAt(int32_t index) {
    listedBodies[static_cast<size_t>(index)] = listedBodies[static_cast<size_t>(count - 1)];
    listedBodies[static_cast<size_t>(--count)] = nullptr;
}

// Preparing here lets a body join after `Step` has prepared the others and still take part in the
// same step. The callers set `awake` on cars themselves, and only after this has succeeded.
bool PhysicsObjectList::Activate(RigidBody* body) {
    if (Holds(body)) return false;
    if (count < kMaxPhysicsBodies) {
        listedBodies[static_cast<size_t>(count++)] = body;
        body->PrepareStep(kPhysicsStepSeconds);
        return true;
    }
    if (warnFull) {
        AddSystemLine(msg::TooManyPhysicsObjects, kColourLightOrange);
        warnFull = 0;
    }
    return false;
}

namespace {

// The body of a mover list entry: only placed objects become movers.
RigidBody* MoverBody(WorldObject* object) {
    // The type is tested before the cast; a placed object without a body also gives null.
    if (!object || object->TypeId() != WOT_PLACED) return nullptr;
    return static_cast<PlacedObject*>(object)->body.get();
}

} // namespace

// False does not mean the bodies are apart: a body already listed, or one a full list refuses,
// gives false too.
bool PhysicsObjectList::WakeIfTouching(const RigidBody& body, RigidBody* other) {
    return BodiesMayTouch(body, *other) && Activate(other);
}

bool PhysicsObjectList::IsClearOfOthers(const RigidBody& body) const {
    for (const RigidBody* other : Bodies()) {
        if (other != &body && other->awake && BodiesMayTouch(body, *other)) return false;
    }
    return true;
}

namespace {

// A race car that may be parked: at rest with the ignition off, the engine
// stopped and the controls untouched. Never one halted for a reset: its step
// asks for the reset again until one comes (a place can be refused).
bool StaysParked(const CarObject& car) {
    // Widened first, so the difference cannot overflow 32 bits. A change of 511 either way still
    // counts as untouched; 512 does not.
    const int64_t change = int64_t{car.SumControlInputs()} - int64_t{car.controlSignature};
    return car.resetWaiting == 0 && car.controls[CTRL_IGNITION] == 0 && car.speed == 0 &&
           car.engine.engineSpeed == 0 && change < 512 && change > -512;
}

// The slipstream of every other race car into the car's aero surfaces.
void AddSlipstream(CarObject& car) {
    for (int32_t i = 0; i < kMaxRacePlayers; ++i) {
        const CarObject* leader = RaceSlotCar(i);
        if (!leader || leader == &car || !leader->contactsEnabled) continue;
        const FloatVec3& a = leader->airDirection;
        // Written as a negated comparison, here and below, so that a value that is not a number
        // skips the leader instead of reaching the sums.
        if (!(std::fabs(a.z) < 0.5f)) continue;
        const FloatVec3 d = ToMetres(FixedSub(car.predictedPosition, leader->predictedPosition));
        const float u = d.x * a.x + d.y * a.y + d.z * a.z;
        if (!(leader->wakeNear < u && u < leader->wakeFar)) continue;
        const float lateral = std::fabs(d.x * a.y - d.y * a.x);
        if (!(lateral < leader->wakeSide)) continue;
        // The range tests above keep the divisors from being zero: a positive `u` lies below
        // `wakeFar`, any other lies above a negative `wakeNear`. Both branches give a `v` from 0
        // up to 1.
        const float v = u > 0 ? u / leader->wakeFar : u / leader->wakeNear;
        const float w = lateral / leader->wakeSide;
        if (!(v * v + w * w < 1)) continue;
        // With `wakeFar` 20, `wakeSide` 2, `u` 10 and `lateral` 1, both `v` and `w` are 0.5, so
        // half of the leader's total is passed on.
        const float C = (1 - v * v - w * w) * leader->aeroTotals[0];
        for (AeroSurface& surface : car.aero) {
            if (!(surface.flags & 1)) continue;
            surface.localAir = Add(surface.localAir, Scale(leader->wakeVelocity, C * surface.share));
        }
    }
}

} // namespace

void PhysicsObjectList::Step(int32_t recordNearObjects) {
    dmath::SetFloatControl();
    WorkerPool& pool = SimulationPool();

    // 1. Parked cars stay out of the list until something touches them.
    parkedCount = 0;
    for (int32_t i = 0; i < kMaxRacePlayers; ++i) {
        CarObject* car = RaceSlotCar(i);
        if (!car || car->awake) continue;
        if (StaysParked(*car)) {
            // A parked car can still be in the list, for example after `AddRaceCars`; `StepGroup`
            // passes it over while it is not awake.
            if (parkedCount < kMaxRacePlayers) parked[static_cast<size_t>(parkedCount++)] = car;
        } else if (Holds(car) || Activate(car)) {
            car->awake = 1;
        }
    }

    for (RigidBody* body : Bodies()) body->PrepareStep(kPhysicsStepSeconds);
    WakeRestingBodies();
    // The gap between the two limits prevents repeated messages: falling from 80 to 40 and filling
    // again stays silent, falling to 32 allows another.
    if (count <= kPhysicsWarnAgainCount) warnFull = 1;

    // Contacts, every body in a task of its own: a touch wakes the other body
    // through a flag only; what the race hears of them (the wall count, a
    // touch between cars) is reported here, in list order.
    auto detect = [this, recordNearObjects](int32_t i) {
        RigidBody& body = *listedBodies[static_cast<size_t>(i)];
        if (body.collides) body.DetectContacts(kPhysicsStepSeconds, recordNearObjects);
    };
    pool.Run(count, detect);
    for (RigidBody* body : Bodies()) body->ReportStepContacts();

    const float gravity = g_world && g_world->IsLoaded() ? g_world->gravity : kNoWorldGravity;
    // Each group holds at least one body, so the loop always advances. With a single thread every
    // body is its own group.
    for (int32_t first = 0; first < count;) {
        const int32_t end = pool.ThreadCount() > 1 ? StepGroupEnd(first) : first + 1;
        StepGroup(pool, first, end, gravity);
        first = end;
    }

    // 8. The parked cars' upkeep.
    for (int32_t i = 0; i < parkedCount; ++i) {
        CarObject& car = *parked[static_cast<size_t>(i)];
        car.AdvanceIndicatorBlink();
        if (!car.isRemote) {
            car.ApplyToggleRequests();
            car.UpdateAtRest();
        }
        // Parked cars go on counting steps, as `StepGroup` does for the cars it moves.
        ++car.stepCount;
    }

    if (RaceStepCount() % kStepsPerKnockSecond == 0) ReturnKnockedObjects();
    DropRestingBodies();
    GetCarSoundListener().PhysicsStepEnded(recordNearObjects);
}

// If C waits for earlier bodies in A, B, C, D, the first group is A, B and the next starts at C.
// The first body's own wait is not tested, since everything before it has finished by then.
int32_t PhysicsObjectList::StepGroupEnd(int32_t first) const {
    if (listedBodies[static_cast<size_t>(first)]->LaterBodiesWaitForStep()) return first + 1;
    int32_t end = first + 1;
    while (end < count) {
        const RigidBody& body = *listedBodies[static_cast<size_t>(end)];
        if (body.StepWaitsForEarlierBodies()) break;
        ++end;
        if (body.LaterBodiesWaitForStep()) break;
    }
    return end;
}

void PhysicsObjectList::StepGroup(WorkerPool& pool, int32_t first, int32_t end, float gravity) {
    // Cars not awake are parked: kept up after the step and dropped at its end.
    const auto stepped = [](const RigidBody& body) { return body.GetBodyKind() != BODY_CAR || body.awake; };
    for (int32_t i = first; i < end; ++i) {
        RigidBody& body = *listedBodies[static_cast<size_t>(i)];
        if (stepped(body)) body.OpenStep();
    }
    int32_t moving = 0;
    for (int32_t i = first; i < end; ++i) {
        RigidBody& body = *listedBodies[static_cast<size_t>(i)];
        uint8_t& state = stepState[static_cast<size_t>(i)];
        // What the first part does outside the body waits for the body's turn below.
        DeferEffectsTo(&body.effects);
        // The result is stored because the last loop must treat the body the same way even if its
        // `awake` flag has changed by then. A begun body that does not move skips the motion and
        // `EndStep` but still gets its effects, close and pushes.
        state = !stepped(body) ? STEP_NONE : body.BeginStep(kPhysicsStepSeconds) ? STEP_MOVES : STEP_BEGUN;
        DeferEffectsTo(nullptr);
        // Packed without gaps, so the pool's indices run from 0 to `moving` - 1.
        if (state == STEP_MOVES) movingBodies[static_cast<size_t>(moving++)] = &body;
    }
    auto move = [this, gravity](int32_t i) {
        RigidBody& body = *movingBodies[static_cast<size_t>(i)];
        // Must come before `StepMotion`, so that the motion sees the leaders' wakes in the
        // surfaces' air.
        if (body.GetBodyKind() == BODY_CAR) AddSlipstream(static_cast<CarObject&>(body));
        body.StepMotion(kPhysicsStepSeconds, gravity);
    };
    pool.Run(moving, move);
    for (int32_t i = first; i < end; ++i) {
        RigidBody& body = *listedBodies[static_cast<size_t>(i)];
        const uint8_t state = stepState[static_cast<size_t>(i)];
        if (state == STEP_NONE) continue;
        // The effects held back from `BeginStep` run first, before this body closes its step and
        // before any later body in the group has its turn.
        body.effects.Run();
        body.CloseStep();
        if (state == STEP_MOVES) body.EndStep(kPhysicsStepSeconds);
        body.ApplyPushes();
        if (body.GetBodyKind() == BODY_CAR) {
            auto& car = static_cast<CarObject&>(body);
            ++car.stepCount;
            car.StartLayoutRunTiming();
        }
    }
}

void PhysicsObjectList::WakeRestingBodies() {
    const World* world = g_world;
    if (!world) {
        // Without a world there are no squares to search, but parked cars can still be woken.
        WakeParkedCars(count);
        return;
    }
    // Bodies woken here wake no others before the next step.
    const int32_t waking = count;
    for (int32_t i = 0; i < waking; ++i) {
        const RigidBody& body = *listedBodies[static_cast<size_t>(i)];
        if (!body.contactsEnabled) continue;
        int32_t firstColumn = 0, lastColumn = 0, firstRow = 0, lastRow = 0;
        const int32_t r = MetresToFixed(body.radius);
        if (!world->GetSquareRange(firstColumn, lastColumn, firstRow, lastRow, body.predictedPosition.x,
                                   body.predictedPosition.y, r)) {
            continue;
        }
        for (int32_t row = firstRow; row <= lastRow; ++row) {
            for (int32_t column = firstColumn; column <= lastColumn; ++column) {
                for (const MoverNode* node = world->MoverList(column, row); node; node = node->next) {
                    // `Activate` appends behind `waking`, so the outer loop is not disturbed. An
                    // object met again in another square is refused once it is listed.
                    if (RigidBody* resting = MoverBody(node->object)) WakeIfTouching(body, resting);
                }
            }
        }
    }
    WakeParkedCars(waking);
}

void PhysicsObjectList::WakeParkedCars(int32_t waking) {
    for (int32_t i = 0; i < waking; ++i) {
        const RigidBody& body = *listedBodies[static_cast<size_t>(i)];
        if (!body.contactsEnabled) continue;
        for (int32_t p = 0; p < parkedCount;) {
            CarObject* car = parked[static_cast<size_t>(p)];
            if (WakeIfTouching(body, car)) {
                car->awake = 1;
                // Closing the gap brings the next car to `p`, so `p` moves on only when nothing
                // was removed: waking A in A, B, C leaves B, C with `p` still at B. Leaving this
                // array also spares the car the parked upkeep of this step.
                std::move(parked.begin() + p + 1, parked.begin() + parkedCount, parked.begin() + p);
                --parkedCount;
            } else {
                ++p;
            }
        }
    }
}

// Works in two stages. With a counter starting at 0, the eighth look takes the body out of the
// list and marks it as waiting; the ninth is the earliest that can rebuild it. A blocked place is
// tried again at each later look.
void PhysicsObjectList::ReturnKnockedObjects() {
    World* world = g_world;
    if (!world) return;
    for (WorldObject* mover : world->movers) {
        if (mover->TypeId() != WOT_PLACED) continue;
        auto& object = static_cast<PlacedObject&>(*mover);
        RigidBody* body = object.body.get();
        if (!object.moved || !body) continue;
        if (object.waitingReset) {
            // Nothing listed, nor a parked car, may stand on its place.
            const float extra = std::trunc(body->radius);
            const auto mayReach = [&](const RigidBody* other) {
                return other->MayReachPoint(object.x, object.y, extra);
            };
            // Parked cars need their own test because they are usually not listed. The object's
            // own body left the list when the waiting began, so it does not block itself.
            if (std::any_of(Bodies().begin(), Bodies().end(), mayReach) ||
                std::any_of(parked.begin(), parked.begin() + parkedCount, mayReach))
                continue;
            // `body` must not be used after this, as the object gets a new one.
            object.FreeBody();
            object.CreateBody();
            // Creation may leave no body, and then there is nothing for the squares to find.
            if (object.body) world->AddMoverToSquares(object);
            object.waitingReset = 0;
            object.moved = 0;
        } else if (++body->knockedSeconds >= kKnockedSecondsBeforeReset) {
            object.waitingReset = 1;
            const auto listed = Bodies();
            const auto found = std::find(listed.begin(), listed.end(), body);
            if (found != listed.end()) RemoveAt(static_cast<int32_t>(found - listed.begin()));
            // A resting body left in the squares could be woken and listed again by
            // `WakeRestingBodies` while it waits.
            if (!body->awake) world->RemoveMoverFromSquares(object);
        }
    }
}

void PhysicsObjectList::DropRestingBodies() {
    for (int32_t i = 0; i < count;) {
        const RigidBody& body = *listedBodies[static_cast<size_t>(i)];
        // Height removes plain bodies only; cars and figure parts leave just by coming to rest.
        // The limits themselves are still inside the world.
        const bool leftWorld = body.GetBodyKind() == BODY_PLAIN &&
                               (body.position.z < kLowestBodyZ || body.position.z > kHighestBodyZ);
        if (!body.awake || leftWorld) {
            RemoveAt(i); // the last entry is examined next
        } else {
            ++i;
        }
    }
}

} // namespace qv
