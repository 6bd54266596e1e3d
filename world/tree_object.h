// Trees (world object type 11): a tree generated from a handful of numbers (a
// trunk, branches that split in two at every level, leaves at the tips) over
// the foliage sphere all trees share. Generation, drawing and the swaying
// foliage come with the scene; this holds the record. The trunk can be a round
// obstacle of the map squares.
//
// The generation that comes with the scene must bound its loops: with a
// jitter of 0 every child repeats its parent's direction, so redrawing a
// second child until it differs from its sibling would never end.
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
#include "world/world_object.h"

#include <cstdint>

namespace qv {

inline constexpr int32_t kLeafTextureCount = 4;  // the leaf materials
inline constexpr int32_t kFoliageRings = 16;     // rings of the foliage sphere
inline constexpr int32_t kMaxTreeJitter = 15;    // larger steps would leave the sphere's rings
inline constexpr int32_t kMaxTreeBranches = 256; // tips; the generation holds 2 x 256 segments

// Tree flags.
inline constexpr int32_t kTreeOneLeafRing = 0x01;    // every leaf uses the leaf ring
inline constexpr int32_t kTreeRandomSegments = 0x02; // random segment lengths

class TreeObject : public WorldObject {
public:
    explicit TreeObject(const FixedVec3& position) : WorldObject(position) {}

    bool Read(DataFile& stream, int32_t version) override;
    // Writes the object's own record as Read takes it.
    void Write(DataFile& stream) const;
    int32_t TypeId() const override { return WOT_TREE; }
    // The point box and, for a round obstacle, the trunk radius in
    // centimetres. The bounding sphere starts at the foot of the trunk; the
    // generation of the branches grows it.
    void UpdateBounds() override;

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
