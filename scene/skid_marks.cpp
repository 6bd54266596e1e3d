#include "scene/skid_marks.h"

namespace qv {
namespace {

// Fixed storage: adding a mark or a particle never allocates.
SkidMarkRing g_ring;
std::array<Particle, kMaxParticles> g_particles;
int32_t g_particleCount = 0;

} // namespace

int32_t AddSkidSegment(const FixedVec3& left, const FixedVec3& right, float strength, int32_t previous,
                       int32_t pathNode) {
    const int32_t index = g_ring.next;
    g_ring.segments[static_cast<size_t>(index)] = {left, right, strength, previous, pathNode, 1, 0};
    g_ring.next = (index + 1) % kSkidSegmentCount;
    if (g_ring.count < kSkidSegmentCount) ++g_ring.count;
    return index;
}

void EndSkidMark(int32_t index) {
    if (index >= 0 && index < kSkidSegmentCount) g_ring.segments[static_cast<size_t>(index)].endsMark = 1;
}

bool AddParticle(const FixedVec3& position, const std::array<int32_t, 3>& velocity,
                 const std::array<int32_t, 2>& shape, const std::array<uint8_t, 4>& colour, int32_t life) {
    if (g_particleCount >= kMaxParticles) return false;
    g_particles[static_cast<size_t>(g_particleCount++)] = {position, velocity, shape, colour, life};
    return true;
}

void ClearSkidMarksAndParticles() {
    g_ring.segments.fill(SkidSegment{});
    g_ring.next = g_ring.count = 0;
    g_particleCount = 0;
}

const SkidMarkRing& SkidMarks() {
    return g_ring;
}

std::span<const Particle> Particles() {
    return {g_particles.data(), static_cast<size_t>(g_particleCount)};
}

} // namespace qv
