// The skid-mark ring and the particle list the cars' wheels feed: a ring of
// 8192 linked skid-mark segments whose marks can be ended, and a list of at
// most 1024 particles (sparks, smoke, dust) that refuses new ones when full.
// The race step ages the particles; the world's alpha pass draws both, the
// marks on the ground without depth writes, the particles last, facing the
// eye. Neither store allocates after start-up.
//
// Main thread only.
#pragma once

#include "core/fixed_point.h"
#include "core/float_math.h"

#include <array>
#include <cstdint>
#include <span>

namespace qv {

class WheelMarkListener;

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
    std::array<int32_t, 3> velocity{}; // 16.16 m/s
    std::array<int32_t, 2> shape{};    // half size at birth and at the end of its life, 16.16 m
    std::array<uint8_t, 4> colour{};   // red, green, blue, alpha
    int32_t life = 0;                  // ms
    int32_t age = 0;                   // ms since birth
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

// One 10 ms step of every particle in the wind (m/s): it drifts from its own
// velocity towards the wind as it fades, and dies once its fade
// (1 - age / life)^2 falls below 1025 / 65536.
void UpdateParticles(const FloatVec3& wind);

// The marks whose path node lies in first..last (wrapping when first is not
// below last; 0 and 0 for every node), black, faded by their strength, in
// batches of 2048 quads; the oldest 512 of a full ring fade out.
void DrawSkidMarks(int32_t firstNode, int32_t lastNode);
// The particles more than 1 m ahead of the eye as quads facing it, fainter
// nearer than 2 m, with age and with "Dust LOD ". Drawn in view axes; the
// camera's view transform is put back afterwards.
void DrawParticles();

// The listener the program wires into the wheels (vehicle/car_marks.h).
WheelMarkListener& SkidMarksAndParticles();

} // namespace qv
