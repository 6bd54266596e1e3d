/*
 * Sets up figure parts and moves whole figures between poses. A snapshot holds orientations in
 * fixed point while bodies keep them as floats, so each pose passes through a conversion. Entry i
 * belongs to body i, and arrays passed in must hold at least `bodyCount` entries.
 */
#include "vehicle/object_body.h"

#include <cmath>

namespace qv {

ObjectBody::ObjectBody() {
    InitBody(true, true, nullptr);
    stiffness = kFigureStiffness;
    friction = kFigureFriction;
    damping = kFigureDamping;
    AllocateMesh(kFigureContactPoints, 0);
}

void ModelBodySet::Free() {
    bodies.reset();
    bodyCount = 0;
}

std::unique_ptr<BodySnapshot[]> ModelBodySet::TakeSnapshot() const {
    auto snapshots = std::make_unique<BodySnapshot[]>(static_cast<size_t>(bodyCount));
    FillSnapshot(snapshots.get());
    return snapshots;
}

void ModelBodySet::FillSnapshot(BodySnapshot* out) const {
    for (int32_t i = 0; i < bodyCount; ++i) {
        bodies[i].orientation.ToFixed(out[i].orientation);
        out[i].position = bodies[i].position;
    }
}

void ModelBodySet::RestoreSnapshot(const BodySnapshot* snapshots) {
    for (int32_t i = 0; i < bodyCount; ++i) {
        bodies[i].orientation.FromFixed(snapshots[i].orientation);
        bodies[i].position = snapshots[i].position;
    }
}

void ModelBodySet::BlendSnapshots(const BodySnapshot* a, const BodySnapshot* b, float t) {
    // Works in float and rounds to the nearest unit: from 100 to 203 at t = 0.25 gives 125.75,
    // stored as 126.
    auto blend = [t](int32_t from, int32_t to) {
        const float f = static_cast<float>(from);
        return static_cast<int32_t>(std::lrint(f + t * (static_cast<float>(to) - f)));
    };
    for (int32_t i = 0; i < bodyCount; ++i) {
        FloatMat3 from;
        FloatMat3 to;
        from.FromFixed(a[i].orientation);
        to.FromFixed(b[i].orientation);
        FloatMat3& blended = bodies[i].orientation;
        for (int row = 0; row < 3; ++row) {
            for (int column = 0; column < 3; ++column) {
                const float m = from.m[row][column];
                // Blending elements shortens the rows between distant poses: (1, 0, 0) and (0, 1,
                // 0) at t = 0.5 give (0.5, 0.5, 0), of length about 0.71.
                blended.m[row][column] = m + (to.m[row][column] - m) * t;
            }
        }
        const FixedVec3& p = a[i].position;
        const FixedVec3& q = b[i].position;
        bodies[i].position = {blend(p.x, q.x), blend(p.y, q.y), blend(p.z, q.z)};
    }
}

} // namespace qv
