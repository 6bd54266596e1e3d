// The skid-mark ring and the particle list the cars' wheels feed: a ring of
// 8192 linked skid-mark segments whose marks can be ended, and a list of at
// most 1024 particles (sparks, smoke, dust) that refuses new ones when full.
// Drawing and ageing come with the scene's drawing.
//
// Main thread only.
#pragma once

#include "core/fixed_point.h"

#include <array>
#include <cstdint>
#include <span>

namespace qv {

inline constexpr int32_t kSkidSegmentCount = 8192;
inline constexpr int32_t kMaxParticles = 1024;

struct SkidSegment {
    FixedVec3 left;
    FixedVec3 right;
    float strength = 0;
    int32_t previous = -1; // the segment before it in its mark, -1 none
    int32_t pathNode = -1;
    uint8_t used = 0;
    uint8_t endsMark = 0;
};

struct Particle {
    FixedVec3 position;
    std::array<int32_t, 3> velocity{};
    std::array<int32_t, 2> shape{};
    std::array<uint8_t, 4> colour{}; // red, green, blue, alpha
    int32_t life = 0;
};

struct SkidMarkRing {
    std::array<SkidSegment, kSkidSegmentCount> segments{};
    int32_t next = 0;  // the slot the next segment takes
    int32_t count = 0; // segments added, at most the ring's size
};

// Adds a segment linked to `previous`; returns its index (the ring's oldest
// slot is taken over when it is full).
int32_t AddSkidSegment(const FixedVec3& left, const FixedVec3& right, float strength, int32_t previous,
                       int32_t pathNode);
// Marks a segment as the end of its mark.
void EndSkidMark(int32_t index);
// False (nothing added) when the list is full.
bool AddParticle(const FixedVec3& position, const std::array<int32_t, 3>& velocity,
                 const std::array<int32_t, 2>& shape, const std::array<uint8_t, 4>& colour, int32_t life);
// Empties both.
void ClearSkidMarksAndParticles();

const SkidMarkRing& SkidMarks();
std::span<const Particle> Particles();

} // namespace qv
