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

// p lies past a's perpendicular and short of b's; with `withinRoad` also
// across a within its road limits widened by the margin.
bool Between(const PathNode& a, const PathNode& b, const FixedVec3& p, bool withinRoad) {
    const float ax = MetresBetween(p.x, a.position.x), ay = MetresBetween(p.y, a.position.y);
    const float bx = MetresBetween(p.x, b.position.x), by = MetresBetween(p.y, b.position.y);
    if (!(ax * a.direction.x + ay * a.direction.y >= 0.0f)) return false;
    if (!(bx * b.direction.x + by * b.direction.y < 0.0f)) return false;
    if (!withinRoad) return true;
    const float lateral = ax * a.direction.y - ay * a.direction.x;
    return a.leftRoadLimit - kFollowerRoadMargin < lateral && lateral < a.rightRoadLimit + kFollowerRoadMargin;
}

} // namespace

int32_t PathFollower::LoopSegmentBesidePitLane(const DrivePath& path, const FixedVec3& p) {
    const int32_t segments = path.IsClosedLoop() ? path.loopNodeCount : path.loopNodeCount - 1;
    for (int32_t i = path.loopNodeCount; i + 1 < path.NodeCount(); ++i) {
        if (!Between(path.nodes[i], path.nodes[i + 1], p, true)) continue;
        for (int32_t j = 0; j < segments; ++j) {
            if (Between(path.nodes[j], path.nodes[(j + 1) % path.loopNodeCount], path.nodes[i].position, false))
                return j;
        }
    }
    return -1;
}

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
    return Between(path.nodes[i], path.nodes[(i + 1) % path.loopNodeCount], p, true);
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
    if (withVisibility) ApplyInitialMasks();
    // An open run has one segment fewer than nodes.
    const int32_t segments = path->IsClosedLoop() ? path->loopNodeCount : path->loopNodeCount - 1;
    for (int32_t i = 0; i < segments; ++i) {
        if (withVisibility) ApplyNodeMasks(i);
        if (IsOnSegment(*path, i, p)) {
            node = i;
            return i;
        }
    }
    // A point in the pit lane (a pit place lies beyond the loop's road
    // limits) follows the loop beside it.
    const int32_t beside = LoopSegmentBesidePitLane(*path, p);
    if (beside >= 0) {
        if (withVisibility) {
            ResetMaps(world);
            ApplyInitialMasks();
            for (int32_t i = 0; i <= beside; ++i) ApplyNodeMasks(i);
        }
        node = beside;
        return beside;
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

void PathFollower::ApplyInitialMasks() {
    for (int32_t k = 0; k < kVisibilityMapCount; ++k) {
        for (const ObjectMaskEntry& entry : path->initialMasks[k].entries) {
            if (InMap(entry.objectIndex)) visibility[k][entry.objectIndex] = entry.mask;
        }
    }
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
