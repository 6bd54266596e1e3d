// A contact point of a rigid body: a corner of its collision mesh that is
// probed against the world and other bodies once per step, and the penalty
// spring, damper and friction spring it feels while it is in contact.
//
// Surface points and anchors are metres relative to the body's 16.16
// `position`, so they stay small and are moved when the body re-bases.
#pragma once

#include "core/float_math.h"
#include "world/probe_record.h"

#include <cstdint>

namespace qv {

enum ContactState : uint8_t {
    CONTACT_FREE = 0,
    CONTACT_GROWING = 1,      // in contact, the depth still growing
    CONTACT_HOLDING = 2,      // in contact after the depth stopped growing
    CONTACT_IMPACT_TAKEN = 3, // holding, its impact already judged for a dent (a car with a race slot)
};

// What `touching` says about this step's surface.
enum ContactTouch : uint8_t {
    TOUCH_NONE = 0,
    TOUCH_SURFACE = 1,
    TOUCH_FLAGGED_SURFACE = 2, // a world material with flag bit 0
};

struct ContactPoint {
    FloatVec3 local;  // body coordinates, metres; fixed for the body's life
    FloatVec3 force;  // contact force of the current sub-step, world axes, N
    FloatVec3 anchor; // friction anchor, relative to `position`
    float lastDepth = 0;
    uint8_t state = CONTACT_FREE;
    uint8_t sliding = 0; // friction was at its limit in this sub-step
    uint8_t touching = TOUCH_NONE;
    ProbeRecord probe; // this step's probe, at the predicted pose
    FloatVec3 lastSurfacePoint;
    FloatVec3 surfacePoint;
    FloatVec3 blendSurfacePoint;
    float lastGrip = 0;
    float grip = 0; // 1 once probed; the car sets its wheels' from the tyre grip table
    float blendGrip = 0;
    FloatVec3 lastNormal;
    FloatVec3 normal;
    FloatVec3 blendNormal;

    // Zeroes everything but the local position (a cleared point has no grip
    // until its first probe).
    void ClearContact() {
        const FloatVec3 keep = local;
        *this = ContactPoint{};
        local = keep;
    }
};

} // namespace qv
