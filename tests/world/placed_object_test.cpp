/*
 * Checks objects placed in the world: their transform, their bounds and LOD distances, and their
 * stored records. The fixture fills a World with shapes, and Place adds an object, links it to its
 * shape and then updates its bounds, the order the later checks rely on. Bounds and LODs follow
 * from the linked shape, whether revolved or a model, and an object without one shrinks to a
 * point. The record tests write an object to a memory image and read it back, intact or spoiled.
 */
#include "world/placed_object.h"

#include "core/data_file.h"
#include "core/trig_tables.h"
#include "gfx/object_model.h"
#include "tests/support/test_surfaces.h"
#include "vehicle/revolved_shape.h"
#include "world/world.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>

namespace qv {
namespace {

using test::Fixed;

class PlacedObjectTest : public ::testing::Test {
protected:
    // The rotation matrices are looked up in these tables, which need building only once for the
    // whole suite.
    static void SetUpTestSuite() { BuildTrigTables(); }

    // A revolved shape: a cylinder of radius 0.5 m from 0 to 1 m high, at `scale`.
    int16_t AddRevolved(int32_t rings, float scale = 2) {
        // Each pair is a radius and a height. At the default scale of 2 the cylinder is 1 m in
        // radius and 2 m high. The returned index is what an object stores as its shape.
        ObjectShape shape;
        shape.kind = SHAPE_REVOLVED;
        shape.scale = scale;
        shape.revolved = std::make_unique<RevolvedShape>();
        shape.revolved->ringCount = rings;
        shape.revolved->count = 2;
        shape.revolved->pairs = std::make_unique<FloatPair[]>(2);
        shape.revolved->pairs[0] = {0.5f, 0};
        shape.revolved->pairs[1] = {0.5f, 1};
        world.shapes.push_back(std::move(shape));
        return static_cast<int16_t>(world.shapes.size() - 1);
    }

    // An object model: one triangle spanning `size` metres, with two LODs.
    int16_t AddModel(double size, int32_t lod0Metres) {
        // The second LOD reaches 30000 m, close to the 32767 m that a 16.16 number can hold, so
        // the bounds code has to cut it down.
        ObjectShape shape;
        shape.kind = SHAPE_OBJECT_MODEL;
        shape.model = std::make_unique<ObjectModel>();
        ObjectModel& model = *shape.model;
        model.Init();
        model.points = {{0, 0, {0, 0, 0}}, {0, 0, {Fixed(size), 0, 0}}, {0, 0, {0, Fixed(size), 0}}};
        model.triangles.resize(1);
        model.triangles[0].corners = {0, 1, 2};
        model.lodCount = 2;
        model.lodDistances = {lod0Metres * kFixedOne, 30000 * kFixedOne, 0, 0};
        world.shapes.push_back(std::move(shape));
        return static_cast<int16_t>(world.shapes.size() - 1);
    }

    // The object joins the world before it is linked, because LinkObjects is given its index
    // there. The world holds a pointer to it, so the returned reference stays valid when more
    // objects are placed.
    PlacedObject& Place(int16_t shape, float heading = 0, float height = 0) {
        auto object = std::make_unique<PlacedObject>(FixedVec3{Fixed(10), Fixed(-5), 0});
        object->shape = shape;
        object->heading = heading;
        object->height = height;
        PlacedObject& placed = *object;
        world.objects.push_back(std::move(object));
        EXPECT_TRUE(placed.LinkObjects(world, world.ObjectCount() - 1));
        placed.UpdateBounds();
        return placed;
    }

    // Shapes live here and are shared: objects refer to them by index, and linking one object can
    // change a shape for the others.
    World world;
};

TEST_F(PlacedObjectTest, AnglesAreTruncatedWithTheSystemsFactor) {
    // 3 rad is 31290 angle units (10430 per radian), not 31291 (65536 / 2 pi).
    for (const auto& [radians, angle] : {std::pair{3.0f, 31290}, std::pair{-0.1f, -1043}}) {
        // No shape is needed, as the transform depends only on position, angles and height. The
        // height of 1.5 m is added to the object's own z of 0.
        PlacedObject& placed = Place(kNoShape, radians, 1.5f);
        FixedMat3 expected;
        FixedRotationZ(expected, angle);
        const FixedTransform placement = placed.PlacementTransform();
        EXPECT_EQ(placement.matrix, expected) << radians;
        EXPECT_EQ(placement.position, (FixedVec3{Fixed(10), Fixed(-5), Fixed(1.5)}));
    }
}

TEST_F(PlacedObjectTest, ObjectWithoutShapeIsAPoint) {
    // With nothing to enclose, the sphere has no radius and both sides of the box fall on the
    // position.
    PlacedObject& placed = Place(kNoShape);
    EXPECT_EQ(placed.boundRadius, 0);
    EXPECT_EQ(placed.boundCentre, (FixedVec3{Fixed(10), Fixed(-5), 0}));
    EXPECT_EQ(placed.boxMinX, Fixed(10));
    EXPECT_EQ(placed.boxMaxY, Fixed(-5));
    EXPECT_EQ(placed.lodCount, 0);
}

TEST_F(PlacedObjectTest, RevolvedShapesGetRingLods) {
    struct Case {
        int32_t rings;
        int32_t lods;
        std::array<int32_t, 3> linkRings;
    };
    // Fewer than 10 rings give two LODs, 10 or more give three. The middle one has half the rings,
    // rounded down, so 11 gives 5. The last has a quarter but no fewer than 3: 16 gives 4, while
    // 11 gives 3.
    const Case cases[] = {
        {3, 2, {5, 3, 0}},   {7, 2, {7, 3, 0}},   {9, 2, {9, 3, 0}},
        {10, 3, {10, 5, 3}}, {11, 3, {11, 5, 3}}, {16, 3, {16, 8, 4}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rings);
        const int16_t shape = AddRevolved(c.rings);
        PlacedObject& placed = Place(shape, 0, 2);
        // The shared shape is raised to 5 rings for every object using it.
        EXPECT_EQ(world.shapes[static_cast<size_t>(shape)].revolved->ringCount, std::max(c.rings, 5));
        // Radius: the profile's farthest point from its middle height, times the scale.
        const int32_t radius = static_cast<int32_t>(std::lrint(std::sqrt(0.5f) * 2 * 65536.0f));
        EXPECT_EQ(placed.boundRadius, radius);
        // The object stands 2 m up and the middle of the cylinder is 1 m above its foot, hence 3.
        EXPECT_EQ(placed.boundCentre, (FixedVec3{Fixed(10), Fixed(-5), Fixed(3)}));
        ASSERT_EQ(placed.lodCount, c.lods);
        EXPECT_EQ(placed.hasDistanceLods, 0);
        // Distances are multiples of the radius: about 45, 181 and 362 m here. With two LODs the
        // second already takes the full 256 and the third factor goes unused.
        const std::array<int32_t, 3> factors = {32, c.lods == 3 ? 128 : 256, 256};
        for (int32_t i = 0; i < c.lods; ++i) {
            EXPECT_EQ(placed.lodLinks[i].rings, c.linkRings[i]);
            EXPECT_EQ(placed.lodLinks[i].ringFlag, i == 0 ? 1 : 0);
            EXPECT_EQ(placed.lodLinks[i].distance, factors[i] * radius);
        }
    }
}

TEST_F(PlacedObjectTest, ModelLodsEndAt256TimesTheRadius) {
    // A small model keeps its near LOD limit; a huge one is cut, its radius counting up to 64 m.
    for (const auto& [size, lod0, cap] : {std::tuple{2.0, 10, false}, std::tuple{400.0, 20000, true}}) {
        SCOPED_TRACE(size);
        const int16_t shape = AddModel(size, lod0);
        PlacedObject& placed = Place(shape);
        FixedVec3 centre;
        int32_t radius = 0;
        world.shapes[static_cast<size_t>(shape)].model->ComputeBoundingSphere(centre, radius);
        EXPECT_EQ(placed.boundRadius, radius);
        // The radius is capped before the multiplication. In 16.16, 256 times 128 m would already
        // overflow 32 bits, while 256 times 64 m is 16384 m and fits.
        const int32_t limit = 256 * std::min(radius, kMaxLodRadius);
        ASSERT_EQ(placed.lodCount, 2);
        EXPECT_EQ(placed.hasDistanceLods, 1);
        // The small model's 10 m lies far below its limit and stays. The huge one asks for 20000 m
        // and is cut to 16384 m.
        EXPECT_EQ(placed.lodLinks[0].distance, cap ? limit : lod0 * kFixedOne);
        EXPECT_EQ(placed.lodLinks[1].distance, limit);
        EXPECT_EQ(placed.boundCentre, (FixedVec3{Fixed(10) + centre.x, Fixed(-5) + centre.y, centre.z}));
    }
}

TEST_F(PlacedObjectTest, ClearingTheShapeLeavesAPoint) {
    PlacedObject& placed = Place(AddRevolved(8));
    placed.AllocateSchemeLighting(1);
    // The lighting is filled in so that the null below shows ClearShape dropping colours that were
    // there, not just an empty slot.
    placed.schemeLighting[0].flags = kLightingStored | kLightingKept;
    placed.schemeLighting[0].lods = std::make_unique<std::array<LodColours, kMaxMeshLods>>();
    placed.ClearShape();
    EXPECT_EQ(placed.shape, kNoShape);
    EXPECT_EQ(placed.boundRadius, 0);
    EXPECT_EQ(placed.GetLodColours(0, 0), nullptr);
}

// --- Records ----------------------------------------------------------------------------

bool ReadPlaced(const std::string& image, PlacedObject& placed) {
    DataFile stream;
    int32_t version = 0;
    // The image has to be opened first, since that fills in the version Read needs. A failure in
    // either step gives false.
    return test::OpenStreamImage(stream, image, version) && placed.Read(stream, version);
}

std::string PlacedImage(const PlacedObject& placed) {
    return test::StreamImage([&](DataFile& s) { placed.Write(s); });
}

TEST_F(PlacedObjectTest, RecordRoundTripAndFileFlags) {
    PlacedObject original{FixedVec3{}};
    original.heading = 1.25f;
    original.pitch = -0.5f;
    original.roll = 0.25f;
    original.height = 3;
    original.shape = 7;
    original.markerNumber = 12;
    original.markerWidth = 9;
    // Bit 16 is the one that shows the difference: 0x12360 loses it and reads back as 0x2360 when
    // the object has a shape and the in-memory flag is not set.
    const struct {
        uint32_t flags;
        int16_t shape;
        uint32_t read;
    } cases[] = {
        {0x12360, 7, 0x2360},         // from a file with a shape: low bits only
        {0x12360, kNoShape, 0x12360}, // without a shape: as stored
        {0x12360 | kPlacedInMemory, 7, 0x12360 | kPlacedInMemory},
    };
    for (const auto& c : cases) {
        original.placedFlags = c.flags;
        original.shape = c.shape;
        PlacedObject copy{FixedVec3{}};
        ASSERT_TRUE(ReadPlaced(PlacedImage(original), copy));
        EXPECT_EQ(copy.placedFlags, c.read);
        EXPECT_EQ(copy.shape, c.shape);
        EXPECT_EQ(copy.heading, 1.25f);
        EXPECT_EQ(copy.pitch, -0.5f);
        EXPECT_EQ(copy.roll, 0.25f);
        EXPECT_EQ(copy.height, 3.0f);
        EXPECT_EQ(copy.markerNumber, 12);
        EXPECT_EQ(copy.markerWidth, 9);
    }
}

TEST_F(PlacedObjectTest, MalformedRecordsAreRefused) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // Each entry spoils one field of an otherwise default object, so a refusal can be put down to
    // that field. 40000 m does not fit a 16.16 coordinate, and 1e20 radians fits no 32-bit angle.
    const struct {
        const char* what;
        std::function<void(PlacedObject&)> spoil;
    } cases[] = {
        {"a heading that is not a number", [nan](PlacedObject& p) { p.heading = nan; }},
        {"an infinite roll", [](PlacedObject& p) { p.roll = std::numeric_limits<float>::infinity(); }},
        {"a pitch of 1e20 radians", [](PlacedObject& p) { p.pitch = 1e20f; }},
        {"a height beyond the world", [](PlacedObject& p) { p.height = 40000; }},
        {"a shape index below -1", [](PlacedObject& p) { p.shape = -2; }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        PlacedObject placed{FixedVec3{}};
        c.spoil(placed);
        // Write stores the bad values unchecked, so it is Read that has to turn them away.
        PlacedObject copy{FixedVec3{}};
        EXPECT_FALSE(ReadPlaced(PlacedImage(placed), copy));
    }
    const std::string image = PlacedImage(PlacedObject{FixedVec3{}});
    PlacedObject copy{FixedVec3{}};
    // The same default object, short of its last byte.
    EXPECT_FALSE(ReadPlaced(image.substr(0, image.size() - 1), copy));

    // A shape index beyond the world's table does not link.
    AddRevolved(5);
    // The world has a single shape, so 0 is the only valid index and 1 is the first beyond the
    // table.
    PlacedObject beyond{FixedVec3{}};
    beyond.shape = 1;
    EXPECT_FALSE(beyond.LinkObjects(world, 0));
    beyond.shape = 0;
    EXPECT_TRUE(beyond.LinkObjects(world, 0));
    // A refused change must leave the old shape in place.
    EXPECT_FALSE(beyond.SetShape(world, 3));
    EXPECT_EQ(beyond.shape, 0);
}

} // namespace
} // namespace qv
