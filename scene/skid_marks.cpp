/*
 * Keeps the tyre marks and dust particles of the race and draws both. Marks are segments in a
 * ring, each naming the slot of the one before it, and a quad joins two linked segments. Particles
 * fill a dense array that UpdateParticles ages, moves and thins out by one step per call. Marks
 * are pushed in world metres and need the camera's view matrix in place, while particles are
 * turned into view space and pushed under the identity. The car code reaches the storage through
 * the listener at the end, which forwards to the free functions.
 */
#include "scene/skid_marks.h"

#include "core/settings.h"
#include "gfx/interface_textures.h"
#include "gfx/primitive_batch.h"
#include "gfx/transforms.h"
#include "scene/camera.h"
#include "vehicle/car_marks.h"

#include <algorithm>
#include <cmath>

namespace qv {
namespace {

// Fixed storage: adding a mark or a particle never allocates.
SkidMarkRing g_ring;
std::array<Particle, kMaxParticles> g_particles;
// Entries below this count are live; a removal moves the last one forward, so a particle's index
// is not stable.
int32_t g_particleCount = 0;

// A particle whose fade falls below this (16.16) dies.
constexpr int64_t kLeastParticleFade = 1025;
// 0.01 s in 16.16.
constexpr int64_t kStepSeconds = 655;
// The oldest marks of a full ring fade in over this many segments.
constexpr int32_t kFadingSegments = 512;
constexpr int32_t kUnfadedSegments = kSkidSegmentCount - kFadingSegments;
// Quads in one batch of marks (four vertices and six indices each fit the batch).
constexpr int32_t kQuadsPerBatch = 2048;

// The batch that holds each segment's two vertices, and where.
std::array<uint32_t, kSkidSegmentCount> g_segmentBatch{};
std::array<int32_t, kSkidSegmentCount> g_segmentVertex{};
// Raised before each batch, so the zeros in g_segmentBatch match no batch at the start.
uint32_t g_markBatch = 0;

float ToMetres(int32_t fixed) {
    return static_cast<float>(fixed) * kFixedToMetres;
}

// Age order in the ring: 0 the oldest segment still held.
int32_t RingAge(int32_t index) {
    // In a full ring with next at 10, slot 10 has age 0 and slot 9 the highest age.
    const int32_t oldest = g_ring.count < kSkidSegmentCount ? 0 : g_ring.next;
    return (index - oldest + kSkidSegmentCount) % kSkidSegmentCount;
}

// The segment continues a mark whose previous segment is still held (a
// slot written over since is younger than the segment).
bool Linked(int32_t index) {
    const SkidSegment& segment = g_ring.segments[static_cast<size_t>(index)];
    const int32_t p = segment.previous;
    return segment.used && p >= 0 && p < kSkidSegmentCount && g_ring.segments[static_cast<size_t>(p)].used &&
           RingAge(p) < RingAge(index);
}

// The window 0, 0 accepts every node. The last node is excluded, and a window may wrap: 90 to 10
// accepts 95 and 5 but not 10. With -1, -1 every node from 0 up passes as well.
bool NodeInWindow(int32_t node, int32_t first, int32_t last) {
    if (first == 0 && last == 0) return true;
    if (first < last) return node >= first && node < last;
    return node >= first || node < last;
}

// Only the alpha byte is set, the colour bytes stay 0. Strength 0.6 at full fade gives 153, and a
// strength above 1 stops at 255.
uint32_t MarkColour(const SkidSegment& segment, float fade) {
    const float alpha = std::clamp(std::nearbyint(segment.strength * 255.0f * fade), 0.0f, 255.0f);
    return static_cast<uint32_t>(alpha) << 24;
}

// The segment's two ends in the current batch (pushed once per batch).
int32_t MarkVertices(int32_t index, uint32_t colour) {
    if (g_segmentBatch[static_cast<size_t>(index)] != g_markBatch) {
        const SkidSegment& s = g_ring.segments[static_cast<size_t>(index)];
        g_segmentBatch[static_cast<size_t>(index)] = g_markBatch;
        // Only the left vertex's index is kept. The right one must be pushed directly after it,
        // since callers reach it as index + 1.
        g_segmentVertex[static_cast<size_t>(index)] =
            PushVertex3D(ToMetres(s.left.x), ToMetres(s.left.y), ToMetres(s.left.z), 0, 0.5f, colour);
        PushVertex3D(ToMetres(s.right.x), ToMetres(s.right.y), ToMetres(s.right.z), 1, 0.5f, colour);
    }
    return g_segmentVertex[static_cast<size_t>(index)];
}

void BeginMarkBatch() {
    // Vertex indices belong to one batch; a new number makes every remembered index stale at once.
    ++g_markBatch;
    BeginBatch3D(g_interfaceMaterials.raceLine, 0, 0);
}

// (a . b) >> 16 for 16.16 vectors.
int32_t RowDot(const std::array<int32_t, 3>& row, const FixedVec3& v) {
    return static_cast<int32_t>((int64_t{row[0]} * v.x + int64_t{row[1]} * v.y + int64_t{row[2]} * v.z) >>
                                16);
}

} // namespace

int32_t AddSkidSegment(const FixedVec3& left, const FixedVec3& right, float strength, int32_t previous,
                       int32_t pathNode) {
    // A full ring overwrites its oldest segment. The returned slot is what the next segment of the
    // same mark passes as its previous; a negative previous starts a new mark.
    const int32_t index = g_ring.next;
    g_ring.segments[static_cast<size_t>(index)] = {left, right, strength, previous, pathNode, 1, 0};
    g_ring.next = (index + 1) % kSkidSegmentCount;
    if (g_ring.count < kSkidSegmentCount) ++g_ring.count;
    return index;
}

void EndSkidMark(int32_t index) {
    // Any index outside the ring is ignored, so -1 can stand for no mark.
    if (index >= 0 && index < kSkidSegmentCount) g_ring.segments[static_cast<size_t>(index)].endsMark = 1;
}

bool AddParticle(const FixedVec3& position, const std::array<int32_t, 3>& velocity,
                 const std::array<int32_t, 2>& shape, const std::array<uint8_t, 4>& colour, int32_t life) {
    // When the array is full the new particle is dropped and the living ones stay.
    if (g_particleCount >= kMaxParticles) return false;
    g_particles[static_cast<size_t>(g_particleCount++)] = {position, velocity, shape, colour, life};
    return true;
}

// Slot numbers handed out before this no longer name a mark; their slots count as unused until
// they are filled again.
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

namespace qv {

void UpdateParticles(const FloatVec3& wind) {
    const int64_t w[3] = {std::lround(wind.x * 65536.0f), std::lround(wind.y * 65536.0f),
                          std::lround(wind.z * 65536.0f)};
    for (int32_t i = 0; i < g_particleCount;) {
        Particle& p = g_particles[static_cast<size_t>(i)];
        // One call is a step of 0.01 s, so age and life count milliseconds.
        p.age += 10;
        int64_t fade = 0;
        if (p.life > 0 && p.age < p.life) {
            // The share of life left, squared. Life 1000 at age 500 gives 32768 and a fade of
            // 16384, a quarter. The fade passes the limit when about an eighth of the life is
            // left, here at age 880.
            const int64_t left = 65536 - (int64_t{p.age} << 16) / p.life;
            fade = (left * left) >> 16;
        }
        // A particle without a positive life keeps fade 0 and is removed here too.
        if (fade < kLeastParticleFade) {
            // The last takes its place and is stepped in this same pass.
            p = g_particles[static_cast<size_t>(--g_particleCount)];
            continue;
        }
        int32_t* position[3] = {&p.position.x, &p.position.y, &p.position.z};
        for (size_t k = 0; k < 3; ++k) {
            // The speed slides from the particle's own to the wind's as it fades: velocity 4 in
            // wind 2 moves at 2.5 when the fade is a quarter. The stored velocity does not change.
            const int64_t drift = w[k] + (((p.velocity[k] - w[k]) * fade) >> 16);
            *position[k] = WrapAdd(*position[k], static_cast<int32_t>((drift * kStepSeconds) >> 16));
        }
        ++i;
    }
}

void DrawSkidMarks(int32_t firstNode, int32_t lastNode) {
    const int32_t n = g_ring.count;
    if (n == 0) return;
    // A full ring fades its oldest segments in from nothing.
    const int32_t fading = n - kUnfadedSegments;
    const auto colour = [fading](int32_t index) {
        if (!Linked(index)) return 0u; // a mark's first end is clear
        const int32_t age = RingAge(index);
        // With a full ring age 0 gives 0, age 256 gives 0.5 and age 512 or more gives 1. With 100
        // segments over the limit the oldest still has about 0.8, so fading sets in gradually.
        const float fade = age >= fading ? 1.0f : 1.0f - static_cast<float>(fading - age) / kFadingSegments;
        return MarkColour(g_ring.segments[static_cast<size_t>(index)], fade);
    };
    BeginMarkBatch();
    int32_t quads = 0;
    for (int32_t k = 0; k < n; ++k) {
        const int32_t i = ((n < kSkidSegmentCount ? 0 : g_ring.next) + k) % kSkidSegmentCount;
        const SkidSegment& segment = g_ring.segments[static_cast<size_t>(i)];
        // Only the segment's own node is tested. Its previous one may lie outside the window and
        // still gets its vertices, so a mark is not cut short at the edge.
        if (!Linked(i) || !NodeInWindow(segment.pathNode, firstNode, lastNode)) continue;
        // After the split MarkVertices pushes the shared end again into the new batch, so the mark
        // goes on without a gap.
        if (quads == kQuadsPerBatch) {
            FlushBatch3D();
            BeginMarkBatch();
            quads = 0;
        }
        const int32_t a = MarkVertices(segment.previous, colour(segment.previous));
        const int32_t b = MarkVertices(i, colour(i));
        PushQuad3D(a + 1, a, b, b + 1); // previous right, previous left, left, right
        ++quads;
    }
    FlushBatch3D();
}

void DrawParticles() {
    if (g_particleCount == 0) return;
    SetViewIdentity();
    BeginBatch3D(g_interfaceMaterials.dust, 0, 0);
    // A higher setting makes the dust thinner: 0 starts from 255, 1 from 159.
    const int32_t base = 255 - static_cast<int32_t>(std::lround(g_settings.dustLod * 96.0f));
    const FixedMat3& view = g_camera.view;
    for (int32_t i = 0; i < g_particleCount; ++i) {
        const Particle& p = g_particles[static_cast<size_t>(i)];
        const FixedVec3 r{WrapSub(p.position.x, g_camera.position.x),
                          WrapSub(p.position.y, g_camera.position.y),
                          WrapSub(p.position.z, g_camera.position.z)};
        const int32_t t = RowDot(view.m[2], r);
        // Drops what is behind the eye or within 1 m of it, and keeps a life of 0 from the
        // division below.
        if (t <= kFixedOne || p.life <= 0) continue;
        const float x = ToMetres(RowDot(view.m[0], r));
        const float y = ToMetres(RowDot(view.m[1], r));
        const int64_t c = (int64_t{std::min(p.age, p.life)} << 16) / p.life;
        // The half size runs evenly from shape[0] at birth to shape[1] at the end of life.
        const float s =
            ToMetres(static_cast<int32_t>(p.shape[0] + (((int64_t{p.shape[1]} - p.shape[0]) * c) >> 16)));
        // Between 1 m and 2 m ahead the particle fades towards the eye.
        const int64_t b = t < 2 * kFixedOne ? (int64_t{base} * (t - kFixedOne)) >> 16 : base;
        // The product is negative until life ends, and the outer minus turns it back. With b 255,
        // half the life gone and colour[3] 255, the inner shift gives -127 and alpha becomes 126;
        // at the end of life it is 0.
        const int64_t alpha = -((((b * (c - 65536) + 65535) >> 16) * p.colour[3] + 255) >> 8);
        const uint32_t colour = static_cast<uint32_t>(std::clamp<int64_t>(alpha, 0, 255)) << 24 |
                                uint32_t{p.colour[0]} << 16 | uint32_t{p.colour[1]} << 8 | p.colour[2];
        const float z = ToMetres(t);
        // The corners are offset in view space, so the square faces the screen however the camera
        // is turned.
        const int32_t v0 = PushVertex3D(x - s, y - s, z, 0, 0, colour);
        const int32_t v1 = PushVertex3D(x + s, y - s, z, 1, 0, colour);
        const int32_t v2 = PushVertex3D(x - s, y + s, z, 0, 1, colour);
        const int32_t v3 = PushVertex3D(x + s, y + s, z, 1, 1, colour);
        // Clockwise on the screen: the face towards the eye.
        PushQuad3D(v2, v3, v1, v0);
    }
    FlushBatch3D();
    SetCameraViewMatrix(g_camera.viewMatrix);
}

namespace {

// Holds no data of its own. The calls need the qv:: prefix, because the plain name would find the
// member itself and recurse without end.
class SceneWheelMarks final : public WheelMarkListener {
public:
    int32_t AddSkidSegment(const FixedVec3& left, const FixedVec3& right, float strength, int32_t previous,
                           int32_t pathNode) override {
        return qv::AddSkidSegment(left, right, strength, previous, pathNode);
    }
    void EndSkidMark(int32_t index) override { qv::EndSkidMark(index); }
    bool AddParticle(const FixedVec3& position, const std::array<int32_t, 3>& velocity,
                     const std::array<int32_t, 2>& shape, const std::array<uint8_t, 4>& colour,
                     int32_t life) override {
        return qv::AddParticle(position, velocity, shape, colour, life);
    }
    void UpdateParticles(const FloatVec3& wind) override { qv::UpdateParticles(wind); }
};
SceneWheelMarks g_sceneWheelMarks;

} // namespace

// The one static instance, so the reference stays good for the whole run.
WheelMarkListener& SkidMarksAndParticles() {
    return g_sceneWheelMarks;
}

} // namespace qv
