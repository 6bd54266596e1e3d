/*
 * Reads and writes a tree's parameters and grows its segments and bounds from them. The branches
 * are not stored: Generate rebuilds the same tree from the seed and the other fields on each call,
 * so a change to a field it uses or to the order of its random steps changes the tree.
 * UpdateBounds relies on this, growing the tree once for the centre and again for the radius about
 * it. Generate does not repeat Read's limits on ring, jitter and branch count, so they must
 * already hold.
 */
#include "world/tree_object.h"

#include "core/data_file.h"
#include "core/game_clock.h"
#include "gfx/colour_record.h"
#include "world/world_units.h"

#include <algorithm>
#include <array>
#include <cstdlib>

namespace qv {

bool TreeObject::Read(DataFile& stream, int32_t /*version*/) {
    leafTexture = ReadDataI32(stream);
    leafRing = ReadDataI32(stream);
    trunkLength = ReadDataFloat(stream);
    trunkRadius = ReadDataFloat(stream);
    lengthFactor = ReadDataFloat(stream);
    jitter = ReadDataI32(stream);
    seed = ReadDataI32(stream);
    branchCount = ReadDataI32(stream);
    leafLength = ReadDataFloat(stream);
    leafWidth = ReadDataFloat(stream);
    baseHeight = ReadDataFloat(stream);
    // This word is read and dropped to keep the stream in step; Write puts 0 in its place.
    ReadDataI32(stream);
    treeFlags = ReadDataI32(stream);
    trunkColour = ReadColourRecord(stream);
    foliageColour = ReadColourRecord(stream);
    // The numbers index the leaf materials and the foliage sphere and bound
    // the generation's loops.
    return !DataFileFailed(stream) && leafTexture >= 0 && leafTexture < kLeafTextureCount && leafRing >= 0 &&
           leafRing < kFoliageRingCount && jitter >= 0 && jitter <= kMaxTreeJitter && branchCount >= 0 &&
           branchCount <= kMaxTreeBranches && IsWorldMetres(trunkLength) && IsWorldMetres(trunkRadius) &&
           IsFiniteFloat(lengthFactor) && IsWorldMetres(leafLength) && IsWorldMetres(leafWidth) &&
           IsWorldMetres(baseHeight);
}

void TreeObject::Write(DataFile& stream) const {
    WriteDataU32(stream, static_cast<uint32_t>(leafTexture));
    WriteDataU32(stream, static_cast<uint32_t>(leafRing));
    WriteDataFloat(stream, trunkLength);
    WriteDataFloat(stream, trunkRadius);
    WriteDataFloat(stream, lengthFactor);
    WriteDataU32(stream, static_cast<uint32_t>(jitter));
    WriteDataU32(stream, static_cast<uint32_t>(seed));
    WriteDataU32(stream, static_cast<uint32_t>(branchCount));
    WriteDataFloat(stream, leafLength);
    WriteDataFloat(stream, leafWidth);
    WriteDataFloat(stream, baseHeight);
    WriteDataU32(stream, 0);
    WriteDataU32(stream, static_cast<uint32_t>(treeFlags));
    WriteColourRecord(stream, trunkColour);
    WriteColourRecord(stream, foliageColour);
}

namespace {

constexpr float kLeafShrink = 0.7937f;
constexpr float kSegmentSeventh = 0.0714285746f; // a 14th of a level's length
constexpr int32_t kMostRedraws = 16;

// A 16-bit sequence that wraps: 1 gives 6, then 31. With this multiplier and increment it passes
// through all 65536 values before repeating.
uint16_t Step(uint16_t s) {
    return static_cast<uint16_t>(s * 5u + 1u);
}

// The length is in metres and the unit in 16.16 fixed point, so 2 m along 32768 (one half) gives
// 65536, one metre.
int32_t Scale(float length, int32_t unit) {
    return RoundToInt(length * static_cast<float>(unit));
}

FixedVec3 Along(const FixedVec3& from, const FixedVec3& direction, float length) {
    return {WrapAdd(from.x, Scale(length, direction.x)), WrapAdd(from.y, Scale(length, direction.y)),
            WrapAdd(from.z, Scale(length, direction.z))};
}

} // namespace

TreeObject::TreeObject(const FixedVec3& position) : WorldObject(position) {
    // Each new tree advances the shared seed and takes a number from 0 to 63, which Read replaces
    // with the stored one.
    g_gameClock.seed = NextFrameSeed(g_gameClock.seed);
    seed = static_cast<int32_t>(g_gameClock.seed % 64);
}

// The segments form a binary heap: 0 is the trunk, segment j grows from (j - 1) / 2, and from two
// branches up the last branchCount segments are the tips that carry leaves. A branchCount of 4
// gives 7 segments with tips 3 to 6. A segments array, where given, needs room for the returned
// count. The radius mode measures from boundCentre, so the centre mode must run first.
int32_t TreeObject::Generate(int32_t mode, TreeSegment* segments) {
    const FixedVec3 base{x, y, MetresToFixed(baseHeight)};
    int32_t radius = 0;
    FixedVec3 low = base, high = base;
    if (mode == kTreeBoundsRadius)
        radius = IntLength3D(WrapSub(boundCentre.x, base.x), WrapSub(boundCentre.y, base.y),
                             WrapSub(boundCentre.z, base.z));

    // The segments' rings, points and ends, indexed like the segments.
    std::array<int32_t, kMaxTreeSegments> rings{}, points{};
    std::array<FixedVec3, kMaxTreeSegments> ends{};
    uint16_t s = static_cast<uint16_t>(seed);
    ends[0] = Along(base, FoliageAt(0, 0).direction, trunkLength);
    if (segments) segments[0] = {0, 0, ends[0], 0, 0, 0};

    // A branch count of 0 or 1 is a trunk alone.
    const int32_t count = branchCount >= 2 ? 2 * branchCount - 1 : 1;
    const int32_t firstTip = branchCount - 1;
    // s % span - jitter lies between -jitter and +jitter: for a jitter of 2, span is 5 and an s of
    // 31 gives 1 - 2 = -1.
    const int32_t span = 2 * jitter + 1;
    float levelLength = trunkLength * lengthFactor;
    int32_t nextLevel = 3;
    int32_t leafLength = 0, leafWidth = 0;
    for (int32_t j = 1; j < count; ++j) {
        // Levels start at 1, 3, 7, 15 and so on. Tips can lie on two levels: with 6 branches, tips
        // 5 and 6 keep the full leaf size and 7 to 10 get the shrunk one.
        if (j == nextLevel) {
            levelLength *= lengthFactor;
            if (j > firstTip) {
                leafLength = RoundToInt(static_cast<float>(leafLength) * kLeafShrink);
                leafWidth = RoundToInt(static_cast<float>(leafWidth) * kLeafShrink);
            }
            nextLevel = 2 * nextLevel + 1;
        }
        // This follows the level step so that a first tip which also opens a level, such as 3 with
        // 4 branches, starts at full size. The factor 32768 makes leafWidth half the width.
        if (j == firstTip) {
            leafLength = RoundToInt(this->leafLength * 65536.0f);
            leafWidth = RoundToInt(this->leafWidth * 32768.0f);
        }
        float length = levelLength;
        // The length becomes 7 to 14 fourteenths of the level's, so half to full. The extra step
        // also shifts the later draws, so this flag changes the branch directions too.
        if (treeFlags & kTreeRandomSegments) {
            s = Step(s);
            length = static_cast<float>((s & 7) + 7) * levelLength * kSegmentSeventh;
        }
        const int32_t parent = (j - 1) / 2;
        const bool second = (j & 1) == 0;
        int32_t ring = 0, point = 0;
        // The second child is redrawn while it lies within one ring and one point of its sibling,
        // the last point counting as next to the first. After 17 draws the last one stands; with a
        // jitter of 0 no draw could differ.
        for (int32_t draw = 0; draw <= kMostRedraws; ++draw) {
            s = Step(s);
            // A negative remainder stays negative in C++, so the count is added and the remainder
            // taken again.
            point = ((points[static_cast<size_t>(parent)] + s % span - jitter) % kFoliagePointCount +
                     kFoliagePointCount) %
                    kFoliagePointCount;
            s = Step(s);
            ring = rings[static_cast<size_t>(parent)] + s % span - jitter;
            // A ring past either end folds back and the point moves half a turn, like a path
            // crossing a pole: ring -1 becomes 1 on the opposite side.
            if (ring < 0 || ring >= kFoliageRingCount) {
                ring = ring < 0 ? -ring : 2 * kFoliageRingCount - 1 - ring;
                point = (point + kFoliagePointCount / 2) % kFoliagePointCount;
            }
            if (!second) break;
            const int32_t siblingRing = rings[static_cast<size_t>(j - 1)];
            const int32_t siblingPoint = points[static_cast<size_t>(j - 1)];
            const int32_t apart = std::abs(point - siblingPoint);
            if (std::abs(ring - siblingRing) > 1 || (apart > 1 && apart != kFoliagePointCount - 1)) break;
        }
        rings[static_cast<size_t>(j)] = ring;
        points[static_cast<size_t>(j)] = point;
        const FixedVec3 end =
            Along(ends[static_cast<size_t>(parent)], FoliageAt(ring, point).direction, length);
        ends[static_cast<size_t>(j)] = end;
        TreeSegment segment{ring, point, end, 0, 0, 0};
        if (j >= firstTip) {
            const int32_t leafRingUsed = (treeFlags & kTreeOneLeafRing) ? leafRing : ring;
            const FixedVec3& d = FoliageAt(leafRingUsed, point).direction;
            const FixedVec3 centre{
                WrapAdd(end.x, static_cast<int32_t>((int64_t{d.x} * leafLength >> 16) >> 1)),
                WrapAdd(end.y, static_cast<int32_t>((int64_t{d.y} * leafLength >> 16) >> 1)),
                WrapAdd(end.z, static_cast<int32_t>((int64_t{d.z} * leafLength >> 16) >> 1))};
            // Half the leaf's diagonal: a sphere of this radius about the leaf's middle holds it
            // however it is turned.
            const int32_t w = IntLength2D(leafWidth, leafLength >> 1);
            if (mode == kTreeBoundsCentre) {
                low = {std::min(low.x, WrapSub(centre.x, w)), std::min(low.y, WrapSub(centre.y, w)),
                       std::min(low.z, WrapSub(centre.z, w))};
                high = {std::max(high.x, WrapAdd(centre.x, w)), std::max(high.y, WrapAdd(centre.y, w)),
                        std::max(high.z, WrapAdd(centre.z, w))};
            } else if (mode == kTreeBoundsRadius) {
                const int32_t reach =
                    IntLength3D(WrapSub(boundCentre.x, centre.x), WrapSub(boundCentre.y, centre.y),
                                WrapSub(boundCentre.z, centre.z));
                // Added in 64 bits and held at INT32_MAX, so a distant leaf cannot wrap the radius
                // to a negative number.
                radius = std::max<int32_t>(
                    radius, static_cast<int32_t>(std::min<int64_t>(int64_t{reach} + w, INT32_MAX)));
            }
            segment.leafLength = leafLength;
            segment.leafWidth = leafWidth;
            segment.leafRing = leafRingUsed;
        }
        if (segments) segments[j] = segment;
    }
    if (mode == kTreeBoundsCentre) {
        boundCentre = {static_cast<int32_t>((int64_t{low.x} + high.x) >> 1),
                       static_cast<int32_t>((int64_t{low.y} + high.y) >> 1),
                       static_cast<int32_t>((int64_t{low.z} + high.z) >> 1)};
    } else if (mode == kTreeBoundsRadius) {
        boundRadius = radius;
    }
    return count;
}

// A radiusByte of 0 stays 0; any other value is taken afresh from trunkRadius, so 0.35 m gives 35.
void TreeObject::UpdateBounds() {
    SetPointBox();
    // A byte of centimetres: a trunk wider than 2.55 m is held at that.
    if (radiusByte != 0)
        radiusByte = static_cast<uint8_t>(std::clamp(RoundToInt(trunkRadius * 100.0f), 0, 255));
    Generate(kTreeBoundsCentre);
    Generate(kTreeBoundsRadius);
}

} // namespace qv
