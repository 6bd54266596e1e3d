#include "scene/skid_marks.h"

#include <memory>

namespace qv {
namespace {

SkidMarkRing& Ring() {
    static const std::unique_ptr<SkidMarkRing> ring = std::make_unique<SkidMarkRing>();
    return *ring;
}

std::vector<Particle>& ParticleList() {
    static std::vector<Particle> list = [] {
        std::vector<Particle> v;
        v.reserve(kMaxParticles);
        return v;
    }();
    return list;
}

} // namespace

int32_t AddSkidSegment(const FixedVec3& left, const FixedVec3& right, float strength, int32_t previous,
                       int32_t pathNode) {
    SkidMarkRing& ring = Ring();
    const int32_t index = ring.next;
    SkidSegment& segment = ring.segments[static_cast<size_t>(index)];
    segment = {left, right, strength, previous, pathNode, 1, 0};
    ring.next = (index + 1) % kSkidSegmentCount;
    if (ring.count < kSkidSegmentCount) ++ring.count;
    return index;
}

void EndSkidMark(int32_t index) {
    if (index >= 0 && index < kSkidSegmentCount) Ring().segments[static_cast<size_t>(index)].endsMark = 1;
}

bool AddParticle(const FixedVec3& position, const std::array<int32_t, 3>& velocity,
                 const std::array<int32_t, 2>& shape, const std::array<uint8_t, 4>& colour, int32_t life) {
    std::vector<Particle>& list = ParticleList();
    if (static_cast<int32_t>(list.size()) >= kMaxParticles) return false;
    list.push_back({position, velocity, shape, colour, life});
    return true;
}

void ClearSkidMarksAndParticles() {
    SkidMarkRing& ring = Ring();
    ring.segments.fill(SkidSegment{});
    ring.next = ring.count = 0;
    ParticleList().clear();
}

const SkidMarkRing& SkidMarks() {
    return Ring();
}

const std::vector<Particle>& Particles() {
    return ParticleList();
}

} // namespace qv
