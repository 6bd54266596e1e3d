// The race rules a car's step calls: its race slot, the standstill watch,
// the gear requests once the car has warmed up, the attitude limits beyond
// which a car is halted, and the path follower that locates the car on the
// driving path. The rules of a full race (pit lane, penalties, parking,
// network bookkeeping) come with the race.
#include "race/race_state.h"
#include "vehicle/car_object.h"
#include "world/surface_kind.h"
#include "world/world.h"

#include <cmath>

namespace qv {
namespace {

constexpr int32_t kWarmUpSteps = 100;
constexpr float kStandstillBelow = 0.6f; // m/s
constexpr float kMovingAbove = 1.0f;     //
constexpr int32_t kLowestZ = -20 * 65536;
constexpr int32_t kHighestZ = 80 * 65536;
constexpr float kFastest = 200; // m/s

} // namespace

int32_t CarObject::FindRacePlayer() {
    raceSlot = -1;
    for (int32_t i = 0; i < kMaxRacePlayers; ++i) {
        if (RaceSlotCar(i) == this) {
            raceSlot = i;
            break;
        }
    }
    return raceSlot;
}

int32_t CarObject::CheckStandstillAndFalseStart() {
    if (standstillWarmUp < kWarmUpSteps) ++standstillWarmUp;
    if (speed < kStandstillBelow)
        standstill = 1;
    else if (speed > kMovingAbove)
        standstill = 0;
    return standstill;
}

void CarObject::RunRaceRules(float /*dt*/, int32_t /*standstill*/) {
    if (standstillWarmUp >= kWarmUpSteps) RequestGearChanges();
}

bool CarObject::IsOnTrack() const {
    for (const CarWheel& wheel : wheels) {
        if (wheel.inContact && IsPavedSurfaceKind(wheel.contactSurface)) return true;
    }
    return wheels.empty() || contactsTouching == 0;
}

void CarObject::CheckAttitude() {
    if (position.z < kLowestZ || position.z > kHighestZ || speed > kFastest) HaltForReset();
}

void CarObject::UpdateSpeedometer() {}

void CarObject::UpdateRaceProgress(float /*dt*/, int32_t /*fullMode*/) {
    const World* world = g_world;
    if (!world || !world->IsLoaded() || !pathFollower) {
        pathNode = -1;
        return;
    }
    const FollowerWorld context = world->FollowerContext();
    PathFollower& follower = *pathFollower;
    if (!context.path || context.path->loopNodeCount < 2) {
        pathNode = -1;
        return;
    }
    if (follower.path != context.path) follower.Reset(&context);
    if (follower.node < 0) {
        follower.lost = false;
        follower.Locate(&context, position, false);
    } else if (!PathFollower::IsOnSegment(*context.path, follower.node, position)) {
        const int32_t next = follower.NextNode();
        const int32_t count = context.path->loopNodeCount;
        const int32_t previous = (follower.node + count - 1) % count;
        if (next >= 0 && PathFollower::IsOnSegment(*context.path, next, position)) {
            follower.ApplyNodeMasks(next);
            follower.node = next;
        } else if (PathFollower::IsOnSegment(*context.path, previous, position)) {
            follower.ApplyNodeMasks(follower.node);
            follower.node = previous;
        } else {
            follower.Locate(&context, position, false);
        }
    }
    pathNode = follower.node;
}

} // namespace qv
