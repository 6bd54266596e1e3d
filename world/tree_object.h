// Trees (world object type 11): a tree generated from a handful of numbers (a
// trunk, branches that split in two at every level, leaves at the tips) over
// the foliage sphere all trees share (world/foliage.h). Nothing of the tree is
// stored: its bounds and its drawing walk the same generation from its seed.
// The trunk can be a round obstacle of the map squares.
//
// Generation: segment 0 is the trunk; segments 1 .. 2 x branches - 2 follow
// level by level, segment j the child of (j - 1) / 2, each level's length the
// one before times the length factor. The last `branches` segments are the
// tips and carry the leaves; when the branch count is not a power of two the
// deeper tips' leaves are 0.7937 times as long and wide. Each child steps its
// parent's ring and point by up to the jitter; a direction crossing the top or
// bottom of the sphere is mirrored and turned half round. A second child too
// close to its sibling is drawn again at most 16 times (with a jitter of 0 it
// never differs), then the last draw stands. A branch count of 0 or 1 gives a
// trunk without branches or leaves.
//
// Record (after the common object record): i32 leaf texture (0..3), i32 leaf
// ring (0..15), f32 trunk length, f32 trunk radius, f32 length factor,
// i32 jitter (0..15), i32 seed, i32 branch count (0..256), f32 leaf length,
// f32 leaf width, f32 base height, i32 skipped, i32 flags, then the trunk and
// foliage colours (u8 red, green, blue, flags each).
//
// Main thread only.
#pragma once

#include "core/colours.h"
#include "world/foliage.h"
#include "world/world_object.h"

#include <cstdint>

namespace qv {

inline constexpr int32_t kLeafTextureCount = 4;  // the leaf materials
inline constexpr int32_t kMaxTreeJitter = 15;    // larger steps would leave the sphere's rings
inline constexpr int32_t kMaxTreeBranches = 256; // tips; the generation holds 2 x 256 segments
inline constexpr int32_t kMaxTreeSegments = 2 * kMaxTreeBranches - 1;

// One segment of a generated tree.
struct TreeSegment {
    int32_t ring = 0;
    int32_t point = 0;
    FixedVec3 end;          // 16.16 world position of its far end
    int32_t leafLength = 0; // 16.16; 0 on a segment without a leaf
    int32_t leafWidth = 0;  // 16.16, half the leaf's width
    int32_t leafRing = 0;   // the foliage particle of its leaf
};

// Tree flags.
inline constexpr int32_t kTreeOneLeafRing = 0x01;    // every leaf uses the leaf ring
inline constexpr int32_t kTreeRandomSegments = 0x02; // random segment lengths

// Modes of TreeObject::Generate.
inline constexpr int32_t kTreeBoundsCentre = 0;
inline constexpr int32_t kTreeBoundsRadius = 1;
inline constexpr int32_t kTreeWalkOnly = 2;

class TreeObject : public WorldObject {
public:
    // A new tree takes its seed from the frame's random sequence.
    explicit TreeObject(const FixedVec3& position);

    bool Read(DataFile& stream, int32_t version) override;
    // Writes the object's own record as Read takes it.
    void Write(DataFile& stream) const;
    int32_t TypeId() const override { return WOT_TREE; }
    // The point box and, for a round obstacle, the trunk radius in
    // centimetres; the bounding sphere from the generation over the foliage
    // sphere as it is now (mode 0 the centre, then mode 1 the radius).
    void UpdateBounds() override;
    // Walks the generation: mode kTreeBoundsCentre sets the sphere centre,
    // kTreeBoundsRadius the radius, kTreeWalkOnly neither. With `segments`
    // (room for kMaxTreeSegments) each segment is stored. The segment count.
    int32_t Generate(int32_t mode, TreeSegment* segments = nullptr);
    // The trunk, branches and leaves from the foliage sphere as the current
    // camera sees it (scene/scenery_drawing.cpp).
    void Draw();

    int32_t leafTexture = 0;
    int32_t leafRing = 0;
    float trunkLength = 2.5f;  // metres
    float trunkRadius = 0.5f;  // metres
    float lengthFactor = 0.8f; // each branch level this times as long as the one before
    int32_t jitter = 3;        // largest random step of ring and point from parent to child
    int32_t seed = 0;
    int32_t branchCount = 32; // branch tips (leaves)
    float leafLength = 2.5f;  // metres
    float leafWidth = 2.5f;   // metres
    float baseHeight = 0;     // metres: the foot of the trunk
    int32_t treeFlags = 0;
    RgbColour trunkColour{150, 80, 40, 0};
    RgbColour foliageColour{20, 110, 20, 0};
};

} // namespace qv
