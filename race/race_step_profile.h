// Where a race's time goes, for the AI race benchmark's profile: off in the
// game, where it costs one test a call. Wall seconds, main thread only.
#pragma once

#include "platform/clock.h"

namespace qv {

struct RaceStepProfile {
    bool on = false;
    double physicsSeconds = 0; // the physics list's steps, the car steps' race bookkeeping included
    double rulesSeconds = 0;   // the car steps' race bookkeeping: laps, splits, the pit lane
};

extern RaceStepProfile g_raceStepProfile;

// Adds the wall time of its scope to `into` while the profile is on.
class RaceProfileScope {
public:
    explicit RaceProfileScope(double& into) : into_(g_raceStepProfile.on ? &into : nullptr) {
        if (into_ != nullptr) start_ = platform::WallSeconds();
    }
    ~RaceProfileScope() {
        if (into_ != nullptr) *into_ += platform::WallSeconds() - start_;
    }
    RaceProfileScope(const RaceProfileScope&) = delete;
    RaceProfileScope& operator=(const RaceProfileScope&) = delete;

private:
    double* into_;
    double start_ = 0;
};

} // namespace qv
