// Skid marks and tyre particles: after a car's step each wheel may lay a
// skid-mark segment and throw smoke (an overheated tread) or dust (a dusty
// surface) into the scene's ring and list, which the race step ages.
//
// The ring and the list are the scene's: the wheels reach them through a
// listener that the scene fills in (scene/skid_marks.h) and app/ wires.
// Unwired, nothing is laid, thrown or aged, and no wheel's mark ever gets a
// segment. Main thread only.
#pragma once

#include "core/fixed_point.h"
#include "core/float_math.h"

#include <array>
#include <cstdint>

namespace qv {

class CarObject;
struct CarWheel;

void LayWheelMarks(const CarObject& car, CarWheel& wheel);

class WheelMarkListener {
public:
    virtual ~WheelMarkListener() = default;
    // Adds a segment linked to `previous`; returns its index, or -1 when none was laid.
    virtual int32_t AddSkidSegment(const FixedVec3& /*left*/, const FixedVec3& /*right*/, float /*strength*/,
                                   int32_t /*previous*/, int32_t /*pathNode*/) {
        return -1;
    }
    // Marks segment `index` as the end of its mark.
    virtual void EndSkidMark(int32_t /*index*/) {}
    // False when nothing was added.
    virtual bool AddParticle(const FixedVec3& /*position*/, const std::array<int32_t, 3>& /*velocity*/,
                             const std::array<int32_t, 2>& /*shape*/,
                             const std::array<uint8_t, 4>& /*colour*/, int32_t /*life*/) {
        return false;
    }
    // One 10 ms step of every particle in the wind (m/s).
    virtual void UpdateParticles(const FloatVec3& /*wind*/) {}
};

// Null: nobody listens.
void SetWheelMarkListener(WheelMarkListener* listener);
WheelMarkListener& GetWheelMarkListener();

} // namespace qv
