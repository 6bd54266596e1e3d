// A point followed along the selected configuration's driving path: a car, a
// camera, an area's camera point or the layout editor's cursor.
//
// The follower knows the node behind the point and keeps three visibility
// maps of the world's objects up to date as the point passes nodes. Its
// owners advance it node by node: passing from node i to node i + 1 they call
// ApplyNodeMasks(i + 1) and set the node; going back they apply the masks of
// the node they leave again (the masks are toggles). Locate places a point
// afresh by walking the whole driven run.
#pragma once

#include "core/fixed_point.h"
#include "world/drive_path.h"

#include <array>
#include <cstdint>

namespace qv {

// One byte per world object index.
inline constexpr int32_t kVisibilityMapSize = 16384;

// What a follower needs of the loaded world.
struct FollowerWorld {
    const DrivePath* path = nullptr; // the selected configuration's path
    bool configSelected = false;
    int32_t lightSchemeCount = 0;
    int32_t objectCount = 0;
    int32_t layoutObjectCount = 0; // the last objects of the list
};

// Within this margin beyond the road limits a point still counts as on the path.
inline constexpr float kFollowerRoadMargin = 2.0f;

class PathFollower {
public:
    const DrivePath* path = nullptr;
    int32_t node = -1; // the node behind the point; -1 unknown
    bool lost = false; // the point could not be placed; stays set until a reset
    // Map k byte o: bit b set = object o is visible from lateral band b.
    std::array<std::array<uint8_t, kVisibilityMapSize>, kVisibilityMapCount> visibility{};

    // Forgets the point. Layout-added objects are visible from everywhere:
    // nothing on the path switches them. A null world is no loaded world.
    void Reset(const FollowerWorld* world);
    // Finds the segment of the driven run that holds p (else the one beside
    // the pit-lane segment that holds it) and returns its first node, or -1
    // (lost). With visibility the maps are built from the path's
    // initial lists and the masks of the nodes up to the one found.
    int32_t Locate(const FollowerWorld* world, const FixedVec3& p, bool withVisibility);
    // Locates p when no node is known yet; true when the follower is lost.
    bool EnsureLocated(const FollowerWorld* world, const FixedVec3& p);
    // The node after the current one, round the driven run; -1 without one.
    int32_t NextNode() const { return NodeAfter(node); }
    int32_t NodeAfter(int32_t i) const;
    // Toggles the visibility maps by node i's mask lists.
    void ApplyNodeMasks(int32_t i);

    // Whether p lies on the segment from loop node i to the next: past node
    // i's perpendicular, short of the next node's, and across node i within
    // the road limits widened by the margin.
    static bool IsOnSegment(const DrivePath& path, int32_t i, const FixedVec3& p);
    // For a point on no loop segment: the loop segment beside the pit-lane
    // segment that holds it by the same test (the loop segment whose
    // perpendiculars enclose that pit node), or -1.
    static int32_t LoopSegmentBesidePitLane(const DrivePath& path, const FixedVec3& p);

private:
    void ResetMaps(const FollowerWorld* world);
    void ApplyInitialMasks();
};

} // namespace qv
