#include "world/path_follower.h"

#include "core/colours.h"
#include "core/message_lines.h"
#include "world/messages.h"

#include <algorithm>

namespace qv {

namespace {

// Mask entries name world objects; one outside the maps (from track data) is skipped.
bool InMap(int32_t objectIndex) {
    return objectIndex >= 0 && objectIndex < kVisibilityMapSize;
}

} // namespace

void PathFollower::ResetMaps(const FollowerWorld* world) {
    for (auto& map : visibility) map.fill(0);
    if (!world) return;
    const int32_t firstLayoutObject =
        std::clamp(world->objectCount - world->layoutObjectCount, 0, kVisibilityMapSize);
    for (auto& map : visibility) std::fill(map.begin() + firstLayoutObject, map.end(), uint8_t{255});
}

void PathFollower::Reset(const FollowerWorld* world) {
    path = nullptr;
    lost = false;
    ResetMaps(world);
    node = -1;
}

bool PathFollower::IsOnSegment(const DrivePath& path, int32_t i, const FixedVec3& p) {
    // An open run has no segment from its last node back to its first.
    const int32_t segments = path.IsClosedLoop() ? path.loopNodeCount : path.loopNodeCount - 1;
    if (i < 0 || i >= segments) return false;
    const PathNode& a = path.nodes[i];
    const PathNode& b = path.nodes[(i + 1) % path.loopNodeCount];
    const float ax = MetresBetween(p.x, a.position.x), ay = MetresBetween(p.y, a.position.y);
    const float bx = MetresBetween(p.x, b.position.x), by = MetresBetween(p.y, b.position.y);
    if (!(ax * a.direction.x + ay * a.direction.y >= 0.0f)) return false;
    if (!(bx * b.direction.x + by * b.direction.y < 0.0f)) return false;
    const float lateral = ax * a.direction.y - ay * a.direction.x;
    return a.leftRoadLimit - kFollowerRoadMargin < lateral &&
           lateral < a.rightRoadLimit + kFollowerRoadMargin;
}

int32_t PathFollower::Locate(const FollowerWorld* world, const FixedVec3& p, bool withVisibility) {
    Reset(world);
    if (!world) {
        lost = true;
        return -1;
    }
    if (!world->path) {
        if (world->configSelected) ShowErrorMessage(msg::NoPathToFollow);
        lost = true;
        return -1;
    }
    // The follower keeps the path also when it cannot be placed on it.
    path = world->path;
    if (world->path->images.size() != static_cast<size_t>(world->lightSchemeCount)) {
        ShowErrorMessage(msg::PathLightSchemeCount);
        lost = true;
        return -1;
    }
    if (path->loopNodeCount == 0) {
        lost = true;
        return -1;
    }
    if (withVisibility) {
        for (int32_t k = 0; k < kVisibilityMapCount; ++k) {
            for (const ObjectMaskEntry& entry : path->initialMasks[k].entries) {
                if (InMap(entry.objectIndex)) visibility[k][entry.objectIndex] = entry.mask;
            }
        }
    }
    // An open run has one segment fewer than nodes.
    const int32_t segments = path->IsClosedLoop() ? path->loopNodeCount : path->loopNodeCount - 1;
    for (int32_t i = 0; i < segments; ++i) {
        if (withVisibility) ApplyNodeMasks(i);
        if (IsOnSegment(*path, i, p)) {
            node = i;
            return i;
        }
    }
    if (withVisibility) AddSystemLine(msg::FollowerLost, kColourError);
    ResetMaps(world);
    lost = true;
    return -1;
}

bool PathFollower::EnsureLocated(const FollowerWorld* world, const FixedVec3& p) {
    if (lost) return true;
    if (node == -1) Locate(world, p, true);
    return lost;
}

int32_t PathFollower::NodeAfter(int32_t i) const {
    if (!path || path->loopNodeCount == 0) return -1;
    const int32_t n = path->loopNodeCount;
    return ((i + 1) % n + n) % n;
}

void PathFollower::ApplyNodeMasks(int32_t i) {
    if (!path || i < 0 || i >= path->NodeCount()) return;
    for (int32_t k = 0; k < kVisibilityMapCount; ++k) {
        for (const ObjectMaskEntry& entry : path->nodes[i].masks[k].entries) {
            if (InMap(entry.objectIndex)) visibility[k][entry.objectIndex] ^= entry.mask;
        }
    }
}

} // namespace qv
