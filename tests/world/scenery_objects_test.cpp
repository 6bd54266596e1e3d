// The record readers of the scenery objects: static shapes, trees, crowds and cloth.
#include "core/data_file.h"
#include "tests/support/test_surfaces.h"
#include "world/cloth_object.h"
#include "world/crowd_object.h"
#include "world/static_shape_object.h"
#include "world/tree_object.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>

namespace qv {
namespace {

using test::Fixed;

// Writes the object to a stream image in memory and reads it into the copy. Success also requires
// that no bytes are left over, which catches a reader that takes fewer fields than the writer puts
// out.
template <class T> bool ReadBack(const T& original, T& copy) {
    const std::string image = test::StreamImage([&](DataFile& s) { original.Write(s); });
    DataFile stream;
    int32_t version = 0;
    return test::OpenStreamImage(stream, image, version) && copy.Read(stream, version) &&
           DataFileBytesLeft(stream) == 0;
}

// Each spoiled record is refused; the unspoiled one and every truncation of it are checked too.
template <class T>
void ExpectRefused(const std::vector<std::pair<const char*, std::function<void(T&)>>>& cases) {
    for (const auto& [what, spoil] : cases) {
        SCOPED_TRACE(what);
        // A fresh object for each case, so that only the one spoiled field can be the cause of the
        // refusal.
        T object{FixedVec3{}};
        spoil(object);
        T copy{FixedVec3{}};
        EXPECT_FALSE(ReadBack(object, copy));
    }
    // The default object must pass; otherwise the refusals above would say nothing about the
    // spoiled fields.
    T good{FixedVec3{}};
    T copy{FixedVec3{}};
    EXPECT_TRUE(ReadBack(good, copy));
    const std::string image = test::StreamImage([&](DataFile& s) { good.Write(s); });
    // Cuts start at 8 bytes, where the image must still open, so the failure has to come from the
    // record's reader running out of data. The uncut length is left out, as it was accepted above.
    for (size_t length = 8; length < image.size(); ++length) {
        DataFile stream;
        int32_t version = 0;
        ASSERT_TRUE(test::OpenStreamImage(stream, image.substr(0, length), version));
        EXPECT_FALSE(copy.Read(stream, version)) << length;
    }
}

// NaN compares false with both ends of a range, so a check that only asks "below the minimum or
// above the maximum" lets it through. The reader has to refuse it explicitly or ask whether the
// value is inside.
constexpr float kNan = std::numeric_limits<float>::quiet_NaN();

TEST(SceneryObjectsTest, StaticShapes) {
    StaticShapeObject original{FixedVec3{}};
    original.height = 12.5f;
    original.keptValue = -7;
    original.shape = 3;
    StaticShapeObject copy{FixedVec3{}};
    ASSERT_TRUE(ReadBack(original, copy));
    EXPECT_EQ(copy.height, 12.5f);
    EXPECT_EQ(copy.keptValue, -7);
    EXPECT_EQ(copy.shape, 3);
    ExpectRefused<StaticShapeObject>({
        {"a height that is not a number", [](StaticShapeObject& o) { o.height = kNan; }},
        {"a shape index below -1", [](StaticShapeObject& o) { o.shape = -2; }},
    });

    // The reader accepts shape 3 without knowing a world; whether an index exists is settled in
    // LinkObjects. An empty world has no shape 0, while -1 stands for no shape, links successfully
    // and leaves a bound radius of 0.
    World world;
    StaticShapeObject beyond{FixedVec3{}};
    beyond.shape = 0;
    EXPECT_FALSE(beyond.LinkObjects(world, 0));
    beyond.shape = -1;
    EXPECT_TRUE(beyond.LinkObjects(world, 0));
    beyond.UpdateBounds();
    EXPECT_EQ(beyond.boundRadius, 0);
}

// Leaf texture 3, ring 15, jitter 15 and 256 branches are the largest accepted values; the refused
// cases below go one past each of them.
TEST(SceneryObjectsTest, Trees) {
    TreeObject original{FixedVec3{}};
    original.leafTexture = 3;
    original.leafRing = 15;
    original.jitter = 15;
    original.branchCount = 256;
    original.seed = 4242;
    original.treeFlags = kTreeOneLeafRing | kTreeRandomSegments;
    original.trunkColour = {1, 2, 3, 4};
    original.foliageColour = {5, 6, 7, 8};
    original.baseHeight = 2.5f;
    TreeObject copy{FixedVec3{}};
    ASSERT_TRUE(ReadBack(original, copy));
    EXPECT_EQ(copy.leafTexture, 3);
    EXPECT_EQ(copy.leafRing, 15);
    EXPECT_EQ(copy.branchCount, 256);
    EXPECT_EQ(copy.seed, 4242);
    // Both flags together, 1 and 2 in either order.
    EXPECT_EQ(copy.treeFlags, 3);
    EXPECT_EQ(copy.foliageColour.flags, 8);
    // Not set above, so this is the constructor's default after a trip through the record.
    EXPECT_EQ(copy.trunkLength, 2.5f);
    ExpectRefused<TreeObject>({
        {"leaf texture 4", [](TreeObject& o) { o.leafTexture = 4; }},
        {"leaf ring 16", [](TreeObject& o) { o.leafRing = 16; }},
        {"a negative jitter", [](TreeObject& o) { o.jitter = -1; }},
        {"jitter 16", [](TreeObject& o) { o.jitter = 16; }},
        {"257 branches", [](TreeObject& o) { o.branchCount = 257; }},
        {"a negative branch count", [](TreeObject& o) { o.branchCount = -1; }},
        {"a trunk longer than the world", [](TreeObject& o) { o.trunkLength = 1e9f; }},
        {"a length factor that is not a number", [](TreeObject& o) { o.lengthFactor = kNan; }},
        {"an infinite leaf width",
         [](TreeObject& o) { o.leafWidth = std::numeric_limits<float>::infinity(); }},
    });

    // A round obstacle's radius is the trunk's, in centimetres that fit a byte.
    for (const auto& [radius, obstacle, expected] :
         {std::tuple{0.5f, 1, 50}, std::tuple{0.5f, 0, 0}, std::tuple{4.0f, 1, 255}}) {
        // radiusByte is both input and result: nonzero marks a round obstacle, and UpdateBounds
        // replaces it with the radius. 0.5 m becomes 50, a 0 stays 0, and 4 m would be 400 and is
        // held at 255.
        TreeObject tree{FixedVec3{Fixed(3), Fixed(4), 0}};
        tree.trunkRadius = radius;
        tree.radiusByte = static_cast<uint8_t>(obstacle);
        tree.UpdateBounds();
        EXPECT_EQ(tree.radiusByte, expected) << radius;
        // The box ends at the tree's own x in all three cases, so the trunk's radius does not
        // widen it.
        EXPECT_EQ(tree.boxMaxX, Fixed(3));
    }
}

TEST(SceneryObjectsTest, Crowds) {
    CrowdObject original{FixedVec3{}};
    original.keptValue = 99;
    original.poseKind = 33;
    original.heading = -1;
    original.length = 24;
    original.startHeight = 1;
    original.endHeight = 4;
    original.startPose = 0.25f;
    // The copy stands elsewhere than the original. Its position is not part of this record, so the
    // bounds below are centred on the copy's own place.
    CrowdObject copy{FixedVec3{Fixed(2), Fixed(3), 0}};
    ASSERT_TRUE(ReadBack(original, copy));
    EXPECT_EQ(copy.poseKind, 33);
    EXPECT_EQ(copy.heading, -1.0f);
    EXPECT_EQ(copy.length, 24.0f);
    EXPECT_EQ(copy.startPose, 0.25f);
    // The default end pose, which the test never sets.
    EXPECT_EQ(copy.endPose, 0.5f);
    copy.UpdateBounds();
    EXPECT_EQ(copy.boundCentre, (FixedVec3{Fixed(2), Fixed(3), Fixed(2.5)}));
    // Half the length, 12 m, and the rise from 1 to 4 m give sqrt(144 + 9) = 12.37 m, with 1 m
    // added for the figures. The centre's z is the mean height, 2.5 m. One unit of tolerance
    // allows for rounding.
    EXPECT_NEAR(copy.boundRadius, (std::sqrt(12.0 * 12 + 3 * 3) + 1) * 65536, 1);
    EXPECT_NE(copy.flags & kObjectFlagBounds, 0);
    // A length of 65536 m would be 2^32 in 16.16 fixed point, beyond 32 bits.
    ExpectRefused<CrowdObject>({
        {"a row longer than the world", [](CrowdObject& o) { o.length = 65536; }},
        {"a length that is not a number", [](CrowdObject& o) { o.length = kNan; }},
        {"a heading of 1e10 radians", [](CrowdObject& o) { o.heading = 1e10f; }},
        {"an end pose that is not a number", [](CrowdObject& o) { o.endPose = kNan; }},
    });
}

TEST(SceneryObjectsTest, Cloth) {
    const struct {
        float width, height;
        float readWidth, readHeight;
    } sizes[] = {{8, 2, 4, 1}, {0.5f, 0.2f, 1, 0.5f}, {2, 5, 2, 3}, {3, 1.5f, 3, 1.5f}};
    // The last size lies within the limits and must come back unchanged; the others are adjusted
    // on the way.
    for (const auto& size : sizes) {
        ClothObject original{FixedVec3{}};
        original.width = size.width;
        original.height = size.height;
        original.top = 6;
        original.material = 2;
        original.clothFlags = kClothOneSided;
        ClothObject copy{FixedVec3{}};
        ASSERT_TRUE(ReadBack(original, copy));
        EXPECT_EQ(copy.width, size.readWidth);
        EXPECT_EQ(copy.height, size.readHeight);
        EXPECT_EQ(copy.material, 2);
        EXPECT_EQ(copy.clothFlags, kClothOneSided);
        copy.UpdateBounds();
        // The bounds use the height as read, not as set: 8 by 2 comes back 1 m high, so its centre
        // is at 6 - 0.5 = 5.5 m.
        EXPECT_EQ(copy.boundCentre.z, Fixed(6 - size.readHeight / 2));
    }
    ExpectRefused<ClothObject>({
        {"a width that is not a number", [](ClothObject& o) { o.width = kNan; }},
        {"an infinite height", [](ClothObject& o) { o.height = std::numeric_limits<float>::infinity(); }},
        {"a top beyond the world", [](ClothObject& o) { o.top = -1e6f; }},
    });

    // With a single material in the world, index 1 is the first that does not exist and 0 the only
    // one that links.
    test::SurfaceWorld world;
    world.AddMaterial(0);
    ClothObject cloth{FixedVec3{}};
    cloth.material = 1;
    EXPECT_FALSE(cloth.LinkObjects(world.world, 0));
    cloth.material = 0;
    EXPECT_TRUE(cloth.LinkObjects(world.world, 0));
}

} // namespace
} // namespace qv
