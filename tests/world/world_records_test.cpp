// The records of a world read on their own: the common object record and
// its configuration masks, the area, camera, figure and start-grid objects,
// object shapes, track materials, surface kinds and collision-triangle normals.
#include "core/data_file.h"
#include "gfx/object_model.h"
#include "gfx/track_materials.h"
#include "tests/support/test_surfaces.h"
#include "tests/support/test_world.h"
#include "vehicle/revolved_shape.h"
#include "world/area_object.h"
#include "world/camera_object.h"
#include "world/collision_triangle.h"
#include "world/human_figure_object.h"
#include "world/probe_record.h"
#include "world/start_grid_object.h"
#include "world/surface_kind.h"
#include "world/world_object.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <string>

namespace qv {
namespace {

using test::Fixed;
using test::OpenStreamImage;
using test::StreamImage;

// Reads one object record from an image whose body `write` produces.
std::unique_ptr<WorldObject> ReadObject(const std::function<void(DataFile&)>& write,
                                        int32_t version = kWorldVersion) {
    // StreamImage turns what write produces into a stream of the given version, and
    // OpenStreamImage hands back the version found in it, which is what the object is then read
    // with. A null result means that the stream did not open or that the record was refused.
    const std::string image = StreamImage(write, version);
    DataFile stream;
    int32_t fileVersion = 0;
    if (!OpenStreamImage(stream, image, fileVersion)) return nullptr;
    return CreateWorldObject(stream, fileVersion);
}

// A trackside camera at (1, 2) m behind the given common-record bytes.
std::function<void(DataFile&)> CameraRecord(std::function<void(DataFile&)> common) {
    // The common part is captured by copy because the returned function outlives this call.
    // Position, flags and floats follow it without a gap, so a common part read with the wrong
    // length shifts them, and the checks for 1 m and 2 m notice it.
    return [common](DataFile& stream) {
        common(stream);
        WriteDataU32(stream, static_cast<uint32_t>(Fixed(1)));
        WriteDataU32(stream, static_cast<uint32_t>(Fixed(2)));
        WriteDataU32(stream, 0); // camera flags
        for (int i = 0; i < 4; ++i) WriteDataFloat(stream, 1);
    };
}

TEST(WorldObjectRecord, ConfigurationMasks) {
    const struct {
        const char* name;
        int32_t version;
        std::function<void(DataFile&)> common;
        uint32_t mask;
        uint8_t radius;
    } cases[] = {
        {"251, no mask", 251,
         [](DataFile& s) {
             // With the top bit of the second byte clear no mask word follows, and the object
             // belongs to all configurations. The third byte is the radius.
             for (uint32_t b : {uint32_t{WOT_CAMERA}, 0u, 7u, 0u}) WriteDataU8(s, b);
         },
         kAllConfigurations, 7},
        {"251, mask 0x4", 251,
         [](DataFile& s) {
             // 0x80 in the second byte announces a 32-bit mask behind the four bytes. Bits 0 and
             // 16 are added to it: 0x4 with 0x10001 gives 0x10005.
             for (uint32_t b : {uint32_t{WOT_CAMERA}, 0x80u, 0u, 0u}) WriteDataU8(s, b);
             WriteDataU32(s, 0x4);
         },
         0x10005, 0},
        {"250, both directions of 1 and 2", 250,
         [](DataFile& s) {
             WriteDataU8(s, WOT_CAMERA);
             // In version 250 the mask has 16 bits, and the two low bits of this byte say which
             // halves of the 32-bit mask receive it. With both set, 0x0006 plus bit 0 gives 7 in
             // each half, so 0x00070007.
             WriteDataU8(s, 3);
             WriteDataU16(s, 0x0006);
         },
         0x00070007, 0},
        {"250, a radius block", 250,
         [](DataFile& s) {
             WriteDataU8(s, WOT_CAMERA);
             // Here 0x80 announces four more bytes, the first of them the radius. The two low bits
             // are clear, so the 0xFFFF goes into neither half and only the added bits 0 and 16
             // remain, 0x10001.
             WriteDataU8(s, 0x80);
             WriteDataU16(s, 0xFFFF);
             for (uint32_t b : {9, 0, 0, 0}) WriteDataU8(s, b);
         },
         0x10001, 9},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto object = ReadObject(CameraRecord(c.common), c.version);
        ASSERT_NE(object, nullptr);
        EXPECT_EQ(object->TypeId(), WOT_CAMERA);
        EXPECT_EQ(object->configMask, c.mask);
        EXPECT_EQ(object->radiusByte, c.radius);
        EXPECT_EQ(object->x, Fixed(1));
        EXPECT_EQ(object->y, Fixed(2));
    }
}

TEST(WorldObjectRecord, UnknownTypesAndShortRecordsAreRefused) {
    // The rest of the record is a complete camera, which leaves the type byte as the only reason
    // to refuse it.
    for (uint32_t type : {0u, 3u, 12u, 16u, 255u}) {
        EXPECT_EQ(ReadObject(CameraRecord([type](DataFile& s) {
                      for (uint32_t b : {type, 0u, 0u, 0u}) WriteDataU8(s, b);
                  })),
                  nullptr)
            << type;
    }
    // The body ends after x. The reader must notice that y and the camera's own fields are absent
    // and return no object.
    EXPECT_EQ(ReadObject([](DataFile& s) {
                  for (uint32_t b : {uint32_t{WOT_CAMERA}, 0u, 0u, 0u}) WriteDataU8(s, b);
                  WriteDataU32(s, 0);
              }),
              nullptr);
}

// Writes the object through the engine's writers and reads it back.
template <class T> std::unique_ptr<T> RoundTrip(const T& object) {
    // The type is compared before the cast because static_cast does not check it. release then
    // passes ownership from the base pointer to the typed one, so there is one owner throughout.
    auto read = ReadObject([&object](DataFile& s) { test::WriteObjectRecord(s, object); });
    if (!read || read->TypeId() != object.TypeId()) return nullptr;
    return std::unique_ptr<T>(static_cast<T*>(read.release()));
}

TEST(CameraObject, ZoomsAreClampedWhenRead) {
    CameraObject camera({});
    camera.cameraFlags = kCameraDistanceZoom;
    // One value above and one below the range the reader keeps, 0.05 to 4, so that both ends of
    // the clamp are tried.
    camera.zoom = 10;
    camera.nearZoom = 0.01f;
    const auto read = RoundTrip(camera);
    ASSERT_NE(read, nullptr);
    EXPECT_FLOAT_EQ(read->zoom, 4.0f);
    EXPECT_FLOAT_EQ(read->nearZoom, 0.05f);
    EXPECT_TRUE(read->HasDistanceZoom());
    // Linear between the near distance (10 m) and the far one (100 m).
    EXPECT_FLOAT_EQ(read->ZoomAtDistance(5), 0.05f);
    // 55 m is halfway between the two distances, (55 - 10) / 90 = 0.5, which gives 0.05 + 0.5 *
    // 3.95 = 2.025. The 5 m check shows that the line is not continued below the near distance.
    EXPECT_FLOAT_EQ(read->ZoomAtDistance(55), 0.05f + 0.5f * (4.0f - 0.05f));
    EXPECT_FLOAT_EQ(read->ZoomAtDistance(100), 4.0f);
}

TEST(AreaObject, HoldsPointsInsideItsRectangle) {
    AreaObject area({Fixed(10), Fixed(20), 0});
    area.speedLimit = 50;
    area.areaFlags = kAreaCamera;
    area.cameraPoint = {Fixed(3), Fixed(4), Fixed(5)};
    const auto read = RoundTrip(area);
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(read->speedLimit, 50);
    EXPECT_EQ(read->cameraPoint, area.cameraPoint);
    read->UpdateBounds();
    // The half extents are the defaults, 30 m and 5 m: 30 * 30 + 5 * 5 = 925. Holds then measures
    // from the centre at (10, 20), so y = 49 is 29 m away and inside, y = 51 is 31 m away and
    // outside, and x = 16 misses by 1 m.
    EXPECT_FLOAT_EQ(read->halfDiagonalSquared, 925.0f);
    // Heading 0: 30 m along y, 5 m across x.
    EXPECT_TRUE(read->Holds(Fixed(10), Fixed(49)));
    EXPECT_FALSE(read->Holds(Fixed(16), Fixed(20)));
    EXPECT_FALSE(read->Holds(Fixed(10), Fixed(51)));
}

TEST(HumanFigureObject, BoundsSitAtTheFiguresHeight) {
    HumanFigureObject figure({Fixed(1), Fixed(2), 0});
    figure.height = 1.5f;
    figure.heading = 2;
    const auto read = RoundTrip(figure);
    ASSERT_NE(read, nullptr);
    read->UpdateBounds();
    // The figure stands at z = 0, so the 1.5 m comes from its height alone.
    EXPECT_EQ(read->boundCentre, (FixedVec3{Fixed(1), Fixed(2), Fixed(1.5)}));
    EXPECT_EQ(read->boundRadius, 2 * kFixedOne);
    EXPECT_EQ(read->flags & kObjectFlagBounds, kObjectFlagBounds);
}

// A place number, counted from 0, with the position expected for it in metres.
struct GridPlace {
    int32_t n;
    double x, y;
};

void ExpectPlaces(const StartGridObject& grid, std::initializer_list<GridPlace> places) {
    for (const GridPlace& p : places) {
        FixedVec3 position;
        float heading = 1;
        grid.GetPlace(p.n, position, heading);
        EXPECT_EQ(position, (FixedVec3{Fixed(p.x), Fixed(p.y), 0})) << p.n;
    }
}

TEST(StartGridObject, PlacesOfStraightGrids) {
    StartGridObject grid({});
    grid.UpdateBounds();
    // By default there are two columns 10 m apart and rows 16 m apart, with the second column set
    // back by half a row. Place n is in row n / 2, column n % 2: place 3 is row 1, column 1, at y
    // = -(16 + 8) = -24.
    ExpectPlaces(grid, {{0, -5, 0}, {1, 5, -8}, {2, -5, -16}, {3, 5, -24}});
    // No UpdateBounds follows this change, so GetPlace has to heed the flag directly.
    grid.gridFlags = kGridRightToLeft;
    ExpectPlaces(grid, {{0, 5, 0}});
    grid.gridFlags = 0;
    // A single column has neither a sideways offset nor a set-back, and each place is a row of its
    // own: place 5 lies at -5 * 16 = -80.
    grid.columns = 1;
    grid.UpdateBounds();
    ExpectPlaces(grid, {{0, 0, 0}, {1, 0, -16}, {5, 0, -80}});
}

TEST(StartGridObject, CurvedGridsBendPastTheirStraightRows) {
    StartGridObject grid({});
    grid.gridFlags = kGridCurved;
    grid.straightRows = 4;
    grid.curveEndX = Fixed(-100);
    grid.curveEndY = Fixed(-250);
    grid.curveEndHeading = -0.5f; // the far end faces towards the straight part
    auto read = RoundTrip(grid);
    ASSERT_NE(read, nullptr);
    read->UpdateBounds();
    // Four straight rows of 16 m each put the start of the curve at y = -64 m.
    EXPECT_EQ(read->straightEndY, Fixed(-64));
    FixedVec3 position;
    float heading = 0;
    // Row 4, column 0 lies where the curve begins, facing along the grid.
    read->GetPlace(8, position, heading);
    EXPECT_NEAR(position.x, Fixed(-5), 4);
    EXPECT_NEAR(position.y, Fixed(-64), 4);
    EXPECT_NEAR(heading, 0.0f, 1e-4);
    // Further back the places follow the curve round towards its end heading.
    read->GetPlace(31, position, heading);
    EXPECT_LT(heading, -0.3f);
    EXPECT_GT(heading, -0.6f);
    EXPECT_LT(position.x, Fixed(-50));
    EXPECT_LT(position.y, Fixed(-150));
}

TEST(StartGridObject, GridsWithoutPlacesAreRefused) {
    for (uint8_t columns : {0, 2}) {
        StartGridObject grid({});
        grid.columns = columns;
        // Either count being 0 leaves the grid empty. Each case keeps the other count valid, so
        // the reader must check both.
        grid.rows = columns == 0 ? 16 : 0;
        EXPECT_EQ(RoundTrip(grid), nullptr);
    }
}

// --- Shapes ----------------------------------------------------------------------

TEST(ObjectShape, RevolvedShapesRoundTripAndBadOnesAreRefused) {
    test::TestWorld world;
    world.AddConeShape("cone_r");
    world.shapes[0].revolved->sectionArray[0] = {3, 1, 2, -7, 1, 1}; // equal points: the long form
    // The lambda refers to world and writes the shape anew at each call, so edits made to shape 0
    // further down go into the next image.
    const auto image = [&world] { return StreamImage([&world](DataFile& s) { world.shapes[0].Write(s); }); };
    ObjectShape read;
    DataFile stream;
    int32_t version = 0;
    ASSERT_TRUE(OpenStreamImage(stream, image(), version));
    ASSERT_TRUE(read.Read(stream, version));
    ASSERT_NE(read.revolved, nullptr);
    EXPECT_EQ(read.GetName(), "cone_r");
    EXPECT_EQ(read.revolved->count, 2);
    const RevolvedSection& section = read.revolved->sectionArray[0];
    EXPECT_EQ(section.material, 3);
    // A negative value shows that the sign survives the write and the read.
    EXPECT_EQ(section.builderC, -7);
    EXPECT_EQ(section.firstPoint, 1);

    world.shapes[0].revolved->sectionArray[0].firstPoint = 2; // the profile has two points
    DataFile bad;
    ASSERT_TRUE(OpenStreamImage(bad, image(), version));
    EXPECT_FALSE(read.Read(bad, version));
    // read still held the shape from the successful read above, so null here shows that a failed
    // read drops the old contents too.
    EXPECT_EQ(read.revolved, nullptr);

    // Set back to a valid point first, so that the NaN scale is the only thing left to refuse.
    world.shapes[0].revolved->sectionArray[0].firstPoint = 0;
    world.shapes[0].scale = NAN;
    DataFile notANumber;
    ASSERT_TRUE(OpenStreamImage(notANumber, image(), version));
    EXPECT_FALSE(read.Read(notANumber, version));
}

TEST(ObjectShape, ModelShapesCarryTheirModel) {
    ObjectShape shape;
    shape.model = std::make_unique<ObjectModel>();
    shape.model->Init();
    SetName(shape.model->name, "barrier");
    shape.movable = kShapeMovableColliding;
    shape.shapeFlags = kShapeExtraFloats;
    ObjectShape read;
    DataFile stream;
    int32_t version = 0;
    ASSERT_TRUE(OpenStreamImage(stream, StreamImage([&shape](DataFile& s) { shape.Write(s); }), version));
    ASSERT_TRUE(read.Read(stream, version));
    EXPECT_EQ(read.GetName(), "barrier");
    EXPECT_EQ(read.movable, kShapeMovableColliding);
    // The reader must take exactly the bytes the writer put out, extra floats included. A block
    // skipped at the end would pass the field checks above yet shift whatever record came next.
    EXPECT_EQ(DataFileBytesLeft(stream), 0u);
}

// --- Materials ---------------------------------------------------------------------

TrackMaterial GridMaterial() {
    TrackMaterial m;
    m.paletteCount = 2;
    m.palette = {{200, 100, 0, 0}, {0, 50, 100, 1}};
    m.rows = 2;
    m.columns = 2;
    m.breakpoints = {kFixedOne / 4, kFixedOne}; // a quarter of each row, then three quarters
    // Row by row, one palette index a cell. 0xFF marks a cell without a colour, so the second row
    // is colour 1 and then nothing.
    m.grid = {0, 1, 1, 0xFF};
    m.value = static_cast<int32_t>(test::kNoBumps);
    return m;
}

bool ReadTable(TrackMaterialTable& table, const TrackMaterialTable& source, bool fourIndices,
               int32_t version = kWorldVersion) {
    // fourIndices goes to the reader alone, as Write takes no such argument: the same stored cells
    // are taken as one index or as four packed ones. False means that the stream did not open or
    // that the table was refused.
    DataFile stream;
    int32_t fileVersion = 0;
    const std::string image = StreamImage([&source](DataFile& s) { source.Write(s); }, version);
    return OpenStreamImage(stream, image, fileVersion) && table.Read(stream, fileVersion, fourIndices);
}

TEST(TrackMaterials, TheTableRoundTripsAndNamesItsBytes) {
    TrackMaterialTable source;
    // m refers into the vector, so no further material may be added while it is in use: growth
    // would leave it dangling.
    TrackMaterial& m = source.materials.emplace_back(GridMaterial());
    m.kind = 1;
    m.values = {32, 16, 8, 4};
    m.extra = 5;
    // The low bytes hold one field each: 0x02 is the kind, 0x03 the amplitude and 0x1F the shift,
    // 31. BumpWord returns the whole word, top byte included.
    m.value = 0x7A1F0302;
    m.kind1Floats = {1, 2, 3};
    TrackMaterialTable table;
    ASSERT_TRUE(ReadTable(table, source, false));
    const TrackMaterial& read = table.materials[0];
    EXPECT_EQ(read.TextureUSize(), 32);
    EXPECT_EQ(read.TextureVSize(), 16);
    EXPECT_EQ(read.TextureUOffset(), 8);
    EXPECT_EQ(read.TextureVOffset(), 4);
    EXPECT_EQ(read.TextureOrientation(), 5);
    EXPECT_EQ(read.BumpKind(), 2);
    EXPECT_EQ(read.BumpAmplitude(), 3);
    EXPECT_EQ(read.BumpShift(), 31);
    EXPECT_EQ(read.BumpWord(), 0x7A1F0302u);
    EXPECT_EQ(read.kind1Floats[2], 3.0f);
    EXPECT_EQ(read.grid, m.grid);
}

TEST(TrackMaterials, AverageColoursWeighTheColumnsByWidth) {
    TrackMaterialTable table;
    table.materials.push_back(GridMaterial());
    table.ComputeAverageColours(false);
    const TrackMaterial& m = table.materials[0];
    // Row 0: colour 0 over a quarter, colour 1 over three quarters; row 1:
    // colour 1 over a quarter, nothing over the rest. Divided by the two rows.
    EXPECT_EQ(m.averageColour.red, (200 / 4) / 2);
    // The exact shares are 25, 37.5 and 12.5. Cut to whole numbers they add up to 74, and half of
    // that is 37; the uncut sum of 75 also ends at 37, so the check does not depend on when
    // fractions are dropped.
    EXPECT_EQ(m.averageColour.green, (25 + 37 + 12) / 2);
    EXPECT_EQ(m.averageColour.blue, (75 + 25) / 2);
    EXPECT_EQ(m.averageColour.flags, 1); // a colour of the palette is unlit
    EXPECT_EQ(m.flags & kMaterialHasColours, kMaterialHasColours);

    table.materials[0].grid = {0xFF, 0xFF, 0xFF, 0xFF};
    // Every flag is set beforehand, so the comparison below shows that all bits outside the kept
    // ones are cleared when no cell has a colour.
    table.materials[0].flags = 0xFFFF;
    table.ComputeAverageColours(false);
    EXPECT_EQ(table.materials[0].flags, kMaterialKeptWithoutColours);
    EXPECT_EQ(table.materials[0].averageColour.red, 0);
}

TEST(TrackMaterials, OldWorldsFencesBecomeKindNine) {
    TrackMaterialTable source;
    for (const char* name : {"old_fence_1", "BIN_L_A", "road"}) {
        TrackMaterial m = GridMaterial();
        // At most 15 characters are copied, which leaves room for the terminator in the record's
        // 16-byte name.
        std::strncpy(m.name.data(), name, 15);
        source.materials.push_back(m);
    }
    // The writer writes kind-1 records; the repair applies to kind-0 records only.
    TrackMaterialTable table;
    ASSERT_TRUE(ReadTable(table, source, false, kOldestWorldVersion));
    EXPECT_EQ(table.materials[0].surfaceKind, 0);
    // A kind-0 record, written by hand.
    const std::string image = StreamImage(
        [](DataFile& s) {
            WriteDataU16(s, 1);
            WriteDataU8(s, 0);
            WriteDataU8(s, 0);
            WriteDataString(s, "my_fence", 16);
            WriteDataString(s, "tex", 16);
            WriteDataU32(s, 0);                              // colour
            for (uint32_t v : {0, 3}) WriteDataU32(s, v);    // rows, extra (orientation 3)
            WriteDataU32(s, 0x04030201);                     // the texture rectangle
            WriteDataU32(s, 0);                              // no palette
            WriteDataU32(s, 0);                              // no columns
            for (uint32_t v : {2, 0, 0}) WriteDataU32(s, v); // surface kind, extra2[0], flags
            WriteDataU32(s, test::kNoBumps);
        },
        kOldestWorldVersion);
    DataFile stream;
    int32_t version = 0;
    ASSERT_TRUE(OpenStreamImage(stream, image, version));
    ASSERT_TRUE(table.Read(stream, version, false));
    // The record was written with surface kind 2, so the 9 comes from the repair, which goes by
    // the name in a world this old.
    EXPECT_EQ(table.materials[0].surfaceKind, 9);
    EXPECT_EQ(table.materials[0].TextureOrientation(), 3);
    // The rectangle is taken from the lowest byte up, so 0x04030201 gives a U size of 1.
    EXPECT_EQ(table.materials[0].TextureUSize(), 1);
    EXPECT_EQ(table.materials[0].kind1Floats[1], 2.0f);
}

TEST(TrackMaterials, GridCellsMustNameColoursOfThePalette) {
    TrackMaterialTable source;
    source.materials.push_back(GridMaterial());
    TrackMaterialTable table;
    EXPECT_TRUE(ReadTable(table, source, false));
    // Four indices a cell: 0x000000FF holds index 0 three times (fine) and 255.
    source.materials[0].grid = {0x000000FF, 0x01010101, 0xFFFFFFFF, 0x02FFFFFF};
    // The palette holds colours 0 and 1. Only the top byte of the last cell, 2, is out of range,
    // so the reader has to check all four bytes of every cell.
    EXPECT_FALSE(ReadTable(table, source, true));
    // The first read left one material in the table; a refused read has to empty it.
    EXPECT_EQ(table.Count(), 0);
    source.materials[0].grid = {0, 1, 2, 0xFF}; // one index a cell
    EXPECT_FALSE(ReadTable(table, source, false));
}

// --- Surface kinds and triangles ---------------------------------------------------------

TEST(SurfaceKinds, TheTableAndItsQueries) {
    EXPECT_EQ(SurfaceKinds().size(), 17u);
    EXPECT_FALSE(IsPavedSurfaceKind(kSurfaceKindNone));
    EXPECT_FALSE(IsLooseSurfaceKind(kSurfaceKindNone));
    EXPECT_TRUE(IsPavedSurfaceKind(0));
    EXPECT_TRUE(IsLooseSurfaceKind(4));
    EXPECT_EQ(SurfaceKinds()[4].looseDepth, 16);
    EXPECT_FLOAT_EQ(SurfaceKinds()[8].tyreValueB, 0.5f);
    // Valid kinds run from 0 to 16. One past the end and -1 must be answered with false, without
    // looking into the table.
    EXPECT_FALSE(IsPavedSurfaceKind(17));
    EXPECT_FALSE(IsPavedSurfaceKind(-1));
    ProbeRecord none;
    // A record that no probe has filled in gives the kind that is neither paved nor loose.
    EXPECT_EQ(ProbeSurfaceKind(none), kSurfaceKindNone);
}

TEST(CollisionTriangle, NormalsFollowTheCornerOrder) {
    const FixedVec3 a{}, b{kFixedOne, 0, 0}, c{0, kFixedOne, 0};
    // The normal follows the cross product of the edges a to b and a to c: x by y gives +z, and
    // swapping the last two corners turns it over.
    EXPECT_EQ(TriangleNormal(a, b, c), (FixedVec3{0, 0, kFixedOne}));
    EXPECT_EQ(TriangleNormal(a, c, b), (FixedVec3{0, 0, -kFixedOne}));
    // Three corners on one line span no area, so there is no length to divide by and the result
    // must be the zero vector.
    EXPECT_EQ(TriangleNormal(a, b, FixedVec3{2 * kFixedOne, 0, 0}), FixedVec3{});
    ModelPoint p1{0, 0, a}, p2{0, 0, b}, p3{0, 0, c};
    ModelPart part;
    CollisionTriangle triangle;
    triangle.Init(&p1, &p2, &p3, &part, 2);
    EXPECT_EQ(triangle.normal, (FixedVec3{0, 0, kFixedOne}));
    EXPECT_EQ(triangle.lod, 2);
    // The triangle keeps the address of the part, not a copy, so the part has to outlive it.
    EXPECT_EQ(triangle.material, &part);
}

} // namespace
} // namespace qv
