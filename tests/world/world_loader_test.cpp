// The world loader end to end: small worlds written through the engine's own
// writers into a game folder and loaded through every stage, damaged worlds
// refused whole, and what the loader derives (configurations, light schemes,
// timing nodes, start objects, map squares, probes).
#include "world/world.h"

#include "core/det_math.h"
#include "core/message_lines.h"
#include "tests/support/game_folder.h"
#include "tests/support/test_paths.h"
#include "tests/support/test_surfaces.h"
#include "tests/support/test_world.h"
#include "vehicle/physics_object_list.h"
#include "world/area_object.h"
#include "world/camera_object.h"
#include "world/curved_surface.h"
#include "world/messages.h"
#include "world/placed_object.h"
#include "world/probe_record.h"
#include "world/start_grid_object.h"
#include "world/surface_kind.h"
#include "world/track_table.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>

namespace qv {
namespace {

using test::Fixed;
using test::LoadTestWorld;
using test::TestWorld;

constexpr float kPi = 3.14159265358979f;

// Tests write a world into the folder and load it into the one World here, often several times, so
// a load must also clear away what the last one left. The folder is declared first and is
// therefore destroyed after the world.
class WorldLoad : public ::testing::Test {
protected:
    void SetUp() override {
        ClearMessageLines();
        g_worldLoadSliceMs = 50;
    }
    // The slice length is global, and some tests set it to 0 or to a minute.
    void TearDown() override { g_worldLoadSliceMs = 50; }

    // Writes the world and loads it; the live message lines must stay empty.
    WorldLoadResult Load(const TestWorld& source, int32_t configuration = 1, bool reversed = false,
                         int32_t* steps = nullptr) {
        // The files always go under the same test track, so a second call replaces the world
        // written by the first.
        source.WriteFiles(folder);
        return LoadTestWorld(world, configuration, reversed, steps);
    }

    test::GameFolder folder;
    World world;
};

// Gives an empty text when there is no line, so a comparison fails with a readable message instead
// of reading before the first entry.
std::string LastLine() {
    const int32_t n = g_messageArea.lineCount;
    return n > 0 ? g_messageArea.live[static_cast<size_t>(n - 1)].text : "";
}

// --- Worlds that load ------------------------------------------------------------

struct GoodWorld {
    const char* name;
    // A function, because the test builds the world anew for both slice lengths.
    std::function<TestWorld()> make;
    int32_t configuration;
    bool reversed;
};

// Loads the sound worlds twice, once with the usual time slice and once with none, since the
// result must not depend on where the loader pauses.
TEST_F(WorldLoad, SmallWorldsLoadThroughEveryStageWithoutAMessage) {
    const GoodWorld worlds[] = {
        {"flat", [] { return test::RoadTestWorld(0); }, 1, false},
        {"banked", [] { return test::RoadTestWorld(2); }, 1, false},
        {"a wall", [] { return test::WallTestWorld(); }, 1, false},
        {"loop with pit lane", [] { return test::LoopTestWorld(); }, 1, false},
        {"loop reversed", [] { return test::LoopTestWorld(); }, 1, true},
        {"two configurations, the second", [] { return test::LoopTestWorld(true); }, 2, false},
        {"paths and lighting in a light file",
         [] {
             TestWorld w = test::LoopTestWorld();
             w.lightFile = true;
             w.longNames = true;
             return w;
         },
         1, false},
    };
    for (const GoodWorld& good : worlds) {
        // With 50 ms a step can read many objects; with 0 it has to stop as soon as it may, which
        // makes the loader resume in as many places as possible.
        for (uint32_t slice : {50u, 0u}) {
            SCOPED_TRACE(std::string(good.name) + (slice ? "" : ", smallest slice"));
            g_worldLoadSliceMs = slice;
            const TestWorld source = good.make();
            int32_t steps = 0;
            ASSERT_EQ(Load(source, good.configuration, good.reversed, &steps), LOAD_FINISHED);
            EXPECT_TRUE(world.IsLoaded());
            EXPECT_FALSE(world.IsLoading());
            EXPECT_STREQ(world.ProgressText(), msg::ProgressFinished);
            EXPECT_EQ(g_messageArea.lineCount, 0) << LastLine();
            EXPECT_EQ(world.ObjectCount(), static_cast<int32_t>(source.objects.size()));
            EXPECT_EQ(world.configuration, good.configuration);
            EXPECT_EQ(world.reversed, good.reversed);
            // The smallest slice reads one object per step.
            if (slice == 0) {
                // One step goes to each object and at least 14 to the rest of the load, so a world
                // of three objects needs 17 or more.
                EXPECT_GE(steps, 14 + world.ObjectCount());
            }
            EXPECT_EQ(world.LoadStep(), LOAD_FINISHED); // an idle world stays finished
        }
    }
}

// Opening has already dealt with the file's start, so the first stage still to run is the paths.
// The progress text names the coming stage, which lets it be shown before the work begins.
TEST_F(WorldLoad, StagesNameTheStageThatRunsNext) {
    test::RoadTestWorld().WriteFiles(folder);
    ASSERT_TRUE(world.Open(test::kTestTrackName, test::kTestTrackCode, false, 0, 1, false, 0));
    // Opening a world makes it the current one, before its contents are there.
    EXPECT_EQ(g_world, &world);
    EXPECT_EQ(world.LoadState(), WLS_PATHS);
    EXPECT_STREQ(world.ProgressText(), msg::ProgressPaths);
    EXPECT_TRUE(world.IsLoading());
    ASSERT_EQ(world.LoadStep(), LOAD_CONTINUES);
    EXPECT_STREQ(world.ProgressText(), msg::ProgressColours);
    while (world.LoadState() != WLS_TEXTURES) ASSERT_EQ(world.LoadStep(), LOAD_CONTINUES);
    // The texture stage alone adds a percentage to its text here, so the whole string is compared.
    EXPECT_EQ(std::string(world.ProgressText()), std::string(msg::ProgressLoadingTextures) + " 0%");
    EXPECT_EQ(world.LoadStep(), LOAD_CONTINUES);
    EXPECT_STREQ(world.ProgressText(), msg::ProgressPathAdjust);
    // With no meshes asked for, adjusting the paths is the last stage and its step reports the
    // end.
    EXPECT_EQ(world.LoadStep(), LOAD_FINISHED);
}

TEST_F(WorldLoad, MeshGenerationFollowsTheFileStagesOnlyWhenAsked) {
    g_worldLoadSliceMs = 60'000; // the stages' order, not the slicing: no slice may run out on a busy machine
    // LOAD_FINISHED means that nothing is left to do, not that a world is there; IsLoaded has to
    // tell the two apart.
    EXPECT_EQ(world.LoadStep(), LOAD_FINISHED); // an idle world that never loaded
    EXPECT_FALSE(world.IsLoaded());
    test::RoadTestWorld().WriteFiles(folder);
    // Here the third argument asks for the meshes, and the fourth is kept for that work as
    // meshArgument.
    ASSERT_TRUE(world.Open(test::kTestTrackName, test::kTestTrackCode, true, 7, 1, false, 0));
    while (world.LoadState() != WLS_PATH_ADJUST) ASSERT_EQ(world.LoadStep(), LOAD_CONTINUES);
    // The same step that ended the load in the test before now continues, because mesh generation
    // follows it.
    ASSERT_EQ(world.LoadStep(), LOAD_CONTINUES);
    EXPECT_TRUE(world.IsGeneratingMeshes());
    // The file stages are over by now, so loading and generating exclude each other.
    EXPECT_FALSE(world.IsLoading());
    EXPECT_STREQ(world.ProgressText(), msg::ProgressRebuilding);
    EXPECT_EQ(world.meshArgument, 7);
    EXPECT_EQ(world.LoadStep(), LOAD_FINISHED);
    EXPECT_TRUE(world.IsLoaded());

    // Preloading runs through the same state as the rebuilding, on a world that is already loaded,
    // and differs in its progress text.
    world.StartPreloading();
    EXPECT_TRUE(world.IsGeneratingMeshes());
    EXPECT_STREQ(world.ProgressText(), msg::ProgressPreloading);
    EXPECT_EQ(world.LoadStep(), LOAD_FINISHED);
    EXPECT_STREQ(world.ProgressText(), msg::ProgressFinished);
}

// Three refusals in the order in which they can arise: a track that the table does not know, a
// known track without a file, and a file whose version is too old.
TEST_F(WorldLoad, OpeningRefusesUnknownMissingAndObsoleteTracks) {
    EXPECT_FALSE(world.Open("Nowhere Ring", "NO", false, 0, 1, false, 0));
    EXPECT_EQ(LastLine(), msg::TrackUnknown);
    EXPECT_FALSE(world.Open(test::kTestTrackName, test::kTestTrackCode, false, 0, 1, false, 0));
    EXPECT_EQ(LastLine(), msg::TrackNotFound);
    TestWorld old = test::RoadTestWorld();
    // Version 249 is no longer accepted, although the rest of the file is sound.
    old.version = 249;
    old.WriteFiles(folder);
    EXPECT_FALSE(world.Open(test::kTestTrackName, test::kTestTrackCode, false, 0, 1, false, 0));
    EXPECT_EQ(LastLine(), msg::TrackObsolete);
    // A refusal while opening leaves the world idle. This differs from damage found in a later
    // stage, after which the load counts as failed.
    EXPECT_EQ(world.LoadState(), WLS_IDLE);
}

TEST_F(WorldLoad, ConfigurationRequestsAreClamped) {
    const TestWorld source = test::LoopTestWorld(true);
    // With two configurations, a request for 0 becomes 1 and a request for 9 becomes 2.
    ASSERT_EQ(Load(source, 0), LOAD_FINISHED);
    EXPECT_EQ(world.configuration, 1);
    ASSERT_EQ(Load(source, 9), LOAD_FINISHED);
    EXPECT_EQ(world.configuration, 2);
    // The second configuration's path is not reversible: it loads forwards.
    ASSERT_EQ(Load(source, 2, true), LOAD_FINISHED);
    EXPECT_FALSE(world.reversed);
}

// A world of the oldest version: nothing but a configuration, a light scheme and the materials.
TestWorld OldTestWorld() {
    TestWorld source = test::RoadTestWorld();
    source.version = kOldestWorldVersion;
    source.objects.clear();
    return source;
}

// The same old world is loaded twice, and the path file on disk is the only difference, so the
// nodes of the second load must come from it.
TEST_F(WorldLoad, OldWorldsTakeTheirPathsFromPathFilesWhenTheirOwnAreEmpty) {
    const TestWorld source = OldTestWorld();
    ASSERT_EQ(Load(source), LOAD_FINISHED);
    EXPECT_FALSE(world.configs[0].path.HasNodes()); // no data\pth file: no nodes

    // data\pth\HA1.pth: flags, reserved, node count, reserved, the nodes.
    const DrivePath loop = test::MakeCirclePath(6);
    std::filesystem::create_directories("data/pth");
    DataFile stream;
    ASSERT_TRUE(
        CreateDataFile(stream, nullptr, "data\\pth\\HA1.pth", kOldPathFileMagic, kOldestWorldVersion));
    // The header has to match the layout above field by field: two 32-bit zeros, the count 6 and a
    // 16-bit zero, 12 bytes in all before the first node.
    WriteDataU32(stream, 0);
    WriteDataU32(stream, 0);
    WriteDataU16(stream, 6);
    WriteDataU16(stream, 0);
    for (const PathNode& node : loop.nodes) node.Write(stream, false);
    // The file must be closed before the load below opens it, so that all its bytes are written.
    ASSERT_TRUE(CloseDataFile(stream));
    ASSERT_EQ(Load(source), LOAD_FINISHED);
    EXPECT_EQ(world.configs[0].path.NodeCount(), 6);
}

// --- Light schemes ------------------------------------------------------------------

TEST_F(WorldLoad, LightFractionReplacesTheShadeValues) {
    // The fraction is not the plain quotient B / A: 90 / 200 = 0.45 must load as 0.5, 197 / 200 =
    // 0.985 as 0.98, and 198 / 200 = 0.99 as 1.0.
    const struct {
        float b;
        float fraction;
    } cases[] = {{90, 0.5f}, {196, 0.98f}, {197, 0.98f}, {198, 1.0f}, {0, 0.0f}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.b);
        TestWorld source = test::RoadTestWorld();
        source.lightFractionA = 200;
        source.lightFractionB = c.b;
        // No case yields 0.25, so a shade value that was kept can be told from one that was
        // replaced.
        source.lightSchemes[0].shadeValue = 0.25f;
        ASSERT_EQ(Load(source), LOAD_FINISHED);
        EXPECT_FLOAT_EQ(world.lightFraction, c.fraction);
        // A B of 0 gives the fraction 0 and leaves the scheme its own shade value; any other B
        // here overwrites it.
        EXPECT_FLOAT_EQ(world.lightSchemes[0].shadeValue, c.b == 0 ? 0.25f : c.fraction);
    }
}

TEST_F(WorldLoad, LightSchemesAreRoundedNamedAndClamped) {
    TestWorld source = test::RoadTestWorld();
    source.lightSchemes[0].sunHeading = 0.3f; // 17.19 degrees
    // The heading of 1 is there to be thrown away, as the weather decides it for this scheme.
    source.AddLightScheme(TIME_SUNSET, WEATHER_OVERCAST).sunHeading = 1;
    ASSERT_EQ(Load(source), LOAD_FINISHED);
    EXPECT_FLOAT_EQ(world.lightSchemes[0].sunHeading, 17.0f * kPi / 180.0f);
    // Overcast skies have the sun straight up.
    EXPECT_EQ(world.lightSchemes[1].sunHeading, 0.0f);
    EXPECT_FLOAT_EQ(world.lightSchemes[1].sunElevation, kPi / 2);
    char name[32];
    world.GetLightSchemeName(name, 1);
    EXPECT_EQ(std::string(name), std::string(msg::WeatherOvercast) + " " + msg::TimeSunset);
    // The world has schemes 0 and 1. Asking for the name of scheme 2 gives an empty text.
    world.GetLightSchemeName(name, 2);
    EXPECT_STREQ(name, "");
    // Selecting is clamped rather than refused: 7 becomes the last scheme, 1.
    world.SelectLightScheme(7);
    EXPECT_EQ(world.lightScheme, 1);
}

TEST_F(WorldLoad, OldSchemeRecordsTakeTimeAndWeatherFromTheTrackTable) {
    TestWorld source = OldTestWorld();
    source.lightSchemes[0].oldRecord = 1;
    // The time written in the old record must give way to the one in the table.
    source.lightSchemes[0].timeOfDay = TIME_NIGHT;
    source.AddLightScheme().oldRecord = 1;
    ASSERT_EQ(Load(source), LOAD_FINISHED);
    const TrackTableEntry& row = TrackTable()[static_cast<size_t>(FindTrackByCode(test::kTestTrackCode))];
    for (int32_t i = 0; i < 2; ++i) {
        // The mark is cleared on loading, so the scheme in memory counts as an ordinary one.
        EXPECT_EQ(world.lightSchemes[i].oldRecord, 0);
        // Scheme i takes column i of the track's row, so the order of the schemes in the file
        // matters.
        EXPECT_EQ(world.lightSchemes[i].timeOfDay, row.weatherTime[i]);
        EXPECT_EQ(world.lightSchemes[i].weather, row.weatherSky[i]);
    }
}

// --- Damaged worlds -------------------------------------------------------------------

// A world object of a type the system has no class for.
class UnknownTypeObject : public WorldObject {
public:
    bool Read(DataFile&, int32_t) override { return true; }
    void GetPlacement(FixedVec3&, float&) const override {}
    void SetPlacement(const FixedVec3&, float) override {}
    // This number goes into the file and is what the loader must refuse. The other methods are
    // there because the base class demands them.
    int32_t TypeId() const override { return 12; }
    void UpdateBounds() override {}
};

// The damage is done to a fresh road world: panels 0 and 1, surface 2, materials 0 to 2, one
// configuration and one light scheme. The indices in the cases below rely on this.
struct DamagedWorld {
    const char* name;
    std::function<void(TestWorld&)> damage;
};

TEST_F(WorldLoad, DamagedWorldsAreRefusedWhole) {
    const DamagedWorld cases[] = {
        {"16 configurations",
         [](TestWorld& w) {
             while (w.configs.size() < 16) w.AddConfig("More");
         }},
        {"no configuration", [](TestWorld& w) { w.configs.clear(); }},
        {"16385 objects",
         [](TestWorld& w) {
             // One object past the limit. Cameras are used because they need no other object.
             while (w.objects.size() < kMaxWorldObjects + 1)
                 w.Add(std::make_unique<CameraObject>(FixedVec3{}));
         }},
        {"65 curves",
         [](TestWorld& w) {
             // Repeating a valid curve leaves the count as the one thing wrong.
             auto& surface = w.Object<CurvedSurfaceObject>(2);
             while (surface.curves.size() < 65) surface.curves.push_back(surface.curves[1]);
         }},
        {"a surface naming a non-panel",
         [](TestWorld& w) {
             w.Add(std::make_unique<CameraObject>(FixedVec3{}));
             // The camera just added is object 3, so the index is in range but names the wrong
             // type.
             w.Object<CurvedSurfaceObject>(2).panelIndex2 = 3;
         }},
        {"a surface naming no object",
         [](TestWorld& w) { w.Object<CurvedSurfaceObject>(2).panelIndex1 = 40; }},
        {"a section naming no material",
         [](TestWorld& w) { w.Object<CurvedSurfaceObject>(2).sections[0].material = 3; }},
        {"an unknown object type", [](TestWorld& w) { w.Add(std::make_unique<UnknownTypeObject>()); }},
        {"pit nodes not at the end",
         [](TestWorld& w) {
             DrivePath path = test::MakeCirclePath(8, 2);
             // Pit nodes must follow all loop nodes; the swap puts one of them at place 3 and a
             // loop node at the very end.
             std::swap(path.nodes[3], path.nodes.back());
             w.configs[0].path = std::move(path);
         }},
        {"a closed loop of two nodes",
         [](TestWorld& w) {
             w.configs[0].path = test::MakeCirclePath(4);
             // Cutting a proper circle down to two nodes keeps its loop flags, so the path still
             // claims to be closed.
             w.configs[0].path.nodes.resize(2);
         }},
        {"two light schemes, one light-map image",
         [](TestWorld& w) {
             w.AddLightScheme();
             w.matchImagesToSchemes = false;
         }},
        {"no light scheme", [](TestWorld& w) { w.lightSchemes.clear(); }},
        {"five light schemes",
         [](TestWorld& w) {
             while (w.lightSchemes.size() < 5) w.AddLightScheme();
         }},
        {"a time of day past night", [](TestWorld& w) { w.lightSchemes[0].timeOfDay = 8; }},
        {"a bump shift of 15", [](TestWorld& w) { w.materials.materials[0].value = 15 << 16; }},
        {"a bump shift of 32", [](TestWorld& w) { w.materials.materials[0].value = 32 << 16; }},
        {"surface kind 17", [](TestWorld& w) { w.materials.materials[1].surfaceKind = 17; }},
        {"texture orientation 8", [](TestWorld& w) { w.materials.materials[1].extra = 8; }},
        {"a palette index past the palette",
         [](TestWorld& w) {
             // One cell over the full span is the smallest grid there can be, which leaves the
             // palette index as the fault.
             TrackMaterial& m = w.materials.materials[0];
             m.rows = m.columns = 1;
             m.breakpoints = {kFixedOne};
             m.grid = {0x000000FF}; // four indices: 255 (none) is fine, 0 names no colour
         }},
        {"a shape of kind 2",
         [](TestWorld& w) {
             // The road world has no shapes of its own, so the added cone is shape 0.
             w.AddConeShape("cone");
             w.shapes[0].kind = 2;
         }},
        {"a shape section naming no material",
         [](TestWorld& w) {
             w.AddConeShape("cone");
             w.shapes[0].revolved->sectionArray[0].material = 5;
         }},
        {"a shape section naming no profile point",
         [](TestWorld& w) {
             w.AddConeShape("cone");
             // One past the cone's two profile points, 0 and 1.
             w.shapes[0].revolved->sectionArray[0].secondPoint = 2;
         }},
        {"a camera zone naming no point",
         [](TestWorld& w) {
             w.cameraZonePoints = {{0, 0, 0}, {Fixed(10), 0, 0}, {0, Fixed(10), 0}};
             // The three points are 0 to 2, so corner 3 is one too far. The -1 names no camera,
             // which keeps that field out of the matter.
             w.cameraZoneTriangles.push_back({{0, 1, 3}, -1, 0});
         }},
        {"a camera zone naming a panel as its camera",
         [](TestWorld& w) {
             w.cameraZonePoints = {{0, 0, 0}, {Fixed(10), 0, 0}, {0, Fixed(10), 0}};
             // The corners are right this time, but object 0 is a panel and cannot film.
             w.cameraZoneTriangles.push_back({{0, 1, 2}, 0, 0});
         }},
        {"a mask entry naming no object",
         [](TestWorld& w) {
             // The world's objects end at 2, so entry 3 is the first index that names nothing.
             w.configs[0].path.initialMasks[0].entries = {{3, 255, 0}};
         }},
        {"a path node filmed by no camera",
         [](TestWorld& w) {
             w.configs[0].path = test::MakeCirclePath(4);
             // Object 1 exists but is a panel, not a camera.
             w.configs[0].path.nodes[1].camera = 1;
         }},
        {"an area heading that is not a number",
         [](TestWorld& w) {
             auto area = std::make_unique<AreaObject>(FixedVec3{});
             area->heading = std::nanf("");
             w.Add(std::move(area));
         }},
        {"a start grid without columns",
         [](TestWorld& w) {
             auto grid = std::make_unique<StartGridObject>(FixedVec3{});
             grid->columns = 0;
             w.Add(std::move(grid));
         }},
        {"an infinite crowd density", [](TestWorld& w) { w.crowdDensity = INFINITY; }},
    };
    for (const DamagedWorld& damaged : cases) {
        SCOPED_TRACE(damaged.name);
        // The source is new for each case, while the World is the same throughout. Anything a
        // failed load left behind would therefore show in the next one.
        TestWorld source = test::RoadTestWorld();
        damaged.damage(source);
        ClearMessageLines();
        EXPECT_EQ(Load(source), LOAD_FAILED);
        EXPECT_FALSE(world.IsLoaded());
        EXPECT_FALSE(world.IsLoading());
        EXPECT_TRUE(world.LoadFailed());
        EXPECT_STREQ(world.ProgressText(), msg::ProgressLoadFailed);
        // The load can fail after many parts were read, so these checks make sure that objects,
        // configurations, materials and map squares are all dropped again.
        EXPECT_EQ(world.ObjectCount(), 0);
        EXPECT_TRUE(world.configs.empty());
        EXPECT_EQ(world.materials.Count(), 0);
        EXPECT_EQ(world.SolidObjects(0).size(), 0u);
        // Only the start is compared, so text may follow the general message.
        EXPECT_EQ(LastLine().rfind(msg::TrackDamaged, 0), 0u) << LastLine();
        // A refused load stays refused: it never turns into "finished".
        EXPECT_EQ(world.LoadStep(), LOAD_FAILED);
    }
}

TEST_F(WorldLoad, EveryTruncationOfAWorldIsRefused) {
    const std::string image = test::LoopTestWorld(true).WorldImage();
    ASSERT_FALSE(image.empty());
    // Lengths start at 8, behind the magic number and version, and grow by 3. As 3 shares no
    // factor with 2 or 4, the cuts also fall inside fields of those sizes.
    for (size_t length = 8; length < image.size(); length += 3) {
        SCOPED_TRACE(length);
        folder.Write(std::string("data/wld/") + test::kTestTrackName + ".wld", image.substr(0, length));
        EXPECT_EQ(LoadTestWorld(world), LOAD_FAILED);
        EXPECT_EQ(world.ObjectCount(), 0);
    }
}

TEST_F(WorldLoad, AnAnnouncedLightFileThatIsMissingRefusesTheWorld) {
    TestWorld source = test::RoadTestWorld();
    source.lightFile = true;
    // WriteFiles is passed over on purpose: only the world file is written, and it announces a
    // light file that is not there.
    folder.Write(std::string("data/wld/") + test::kTestTrackName + ".wld", source.WorldImage());
    EXPECT_EQ(LoadTestWorld(world), LOAD_FAILED);
    // The message names the missing file instead of calling the track damaged.
    EXPECT_EQ(LastLine(), msg::LightFileMissing);
    EXPECT_TRUE(world.configs.empty());
}

TEST_F(WorldLoad, BadHeaderBytesAndNegativeNodeCountsAreRefused) {
    const TestWorld source = test::LoopTestWorld();
    const std::string image = source.WorldImage();
    constexpr size_t kCountOffset = 8 + 48;
    // The first configuration's path follows its 16-character name: flags,
    // reserved, then the i16 node count and the i16 second count.
    constexpr size_t kNodeCountOffset = kCountOffset + 4 + 16 + 8;
    // Guards the offset: if the layout before it changed, the cases below would hit other bytes
    // and might be refused for the wrong reason. One byte is enough for the small node count.
    ASSERT_EQ(static_cast<uint8_t>(image[kNodeCountOffset]), source.configs[0].path.NodeCount());
    const struct {
        const char* name;
        size_t offset;
        std::string bytes;
    } cases[] = {
        {"name flags 2", kCountOffset + 1, "\x02"},
        {"light file flag 2", kCountOffset + 2, "\x02"},
        {"reserved byte 1", kCountOffset + 3, "\x01"},
        {"node count -1", kNodeCountOffset, "\xFF\xFF"},
        {"second count -1", kNodeCountOffset + 2, "\xFF\xFF"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string bad = image;
        // As many bytes are replaced as are put in, so the rest of the file keeps its place.
        bad.replace(c.offset, c.bytes.size(), c.bytes);
        folder.Write(std::string("data/wld/") + test::kTestTrackName + ".wld", bad);
        EXPECT_EQ(LoadTestWorld(world), LOAD_FAILED);
        EXPECT_TRUE(world.configs.empty());
    }
}

// --- Timing nodes and configurations -------------------------------------------------

TEST_F(WorldLoad, TimingLinesGiveTheFinishAndCheckpointNodes) {
    ASSERT_EQ(Load(test::LoopTestWorld()), LOAD_FINISHED);
    // Three lines are the finish and two checkpoints, which is why the third checkpoint slot below
    // stays at -1.
    EXPECT_EQ(world.timingLineCount, 3);
    EXPECT_EQ(world.GetCheckpointCount(), 3);
    const DrivePath& path = world.configs[0].path;
    EXPECT_EQ(world.timingPath, &path);
    EXPECT_EQ(world.pathInfoPath, &path);
    // The loader finds these nodes from the timing strips that lie under the path; they are not
    // read from the file.
    EXPECT_EQ(path.finishNode, 0);
    EXPECT_EQ(path.checkpointNodes[0], 4);
    EXPECT_EQ(path.checkpointNodes[1], 12);
    EXPECT_EQ(path.checkpointNodes[2], -1);
    EXPECT_FLOAT_EQ(path.pavedFraction, 1.0f);
    EXPECT_FALSE(world.IsMostlyUnpaved());

    // Driven the other way the nodes run backwards and so do the checkpoints.
    ASSERT_EQ(Load(test::LoopTestWorld(), 1, true), LOAD_FINISHED);
    // With 16 loop nodes, node i becomes 15 - i: the finish goes from 0 to 15, and the checkpoints
    // 4 and 12 become 11 and 3. In driving order, 3 now comes first.
    EXPECT_EQ(path.finishNode, 15);
    EXPECT_EQ(path.checkpointNodes[0], 3);
    EXPECT_EQ(path.checkpointNodes[1], 11);
}

TEST_F(WorldLoad, SelectingAConfigurationPicksItsObjects) {
    ASSERT_EQ(Load(test::LoopTestWorld(true)), LOAD_FINISHED);
    EXPECT_EQ(world.startGrid, nullptr);
    EXPECT_EQ(world.speedLimitAreaCount, 0);
    EXPECT_STREQ(world.GetConfigName(), *TrackTable()[0].configNames[0]);

    // Selecting works on the loaded world without reading the files again, so everything that
    // depends on the configuration has to be derived anew.
    world.SelectConfig(2, false);
    EXPECT_EQ(world.configuration, 2);
    ASSERT_NE(world.startGrid, nullptr);
    // The start grid and the area carry the second configuration's mask, so neither appeared under
    // the first.
    EXPECT_EQ(world.speedLimitAreaCount, 1);
    EXPECT_EQ(world.GetLowestSpeedLimit(), 60);
    EXPECT_EQ(world.timingPath, &world.configs[1].path);
    EXPECT_EQ(world.pathInfoPath, nullptr); // an open timing path has no path info
    EXPECT_EQ(world.timingLineCount, 0);    // the strips belong to configuration 1

    world.SelectConfig(1, true);
    EXPECT_TRUE(world.reversed);
    EXPECT_EQ(world.startGrid, nullptr);
    // Changing only the direction must also turn the nodes round, and the call after it must turn
    // them back to a finish at node 0.
    EXPECT_EQ(world.configs[0].path.finishNode, 15);
    world.SelectConfig(1, false);
    EXPECT_EQ(world.configs[0].path.finishNode, 0);
    EXPECT_EQ(g_messageArea.lineCount, 0) << LastLine();
}

// --- Probes and map squares -------------------------------------------------------------

ProbeRecord ProbeDown(double x, double y, double from = 3, double to = -1) {
    ProbeRecord record;
    // A probe is given by its end point and the motion that led there, not by its start. With the
    // defaults it falls from 3 m to -1 m, a motion of -4 m. A fraction of 0 in the record means
    // that nothing was hit.
    ProbeWorldObjects({Fixed(x), Fixed(y), Fixed(to)}, {0, 0, Fixed(to - from)}, record);
    return record;
}

TEST_F(WorldLoad, ProbesFindTheLoadedRoad) {
    ASSERT_EQ(Load(test::RoadTestWorld(2)), LOAD_FINISHED);
    // Left half flat road, right half rising 2 m over 4 m.
    ProbeRecord flat = ProbeDown(-2, 10);
    ASSERT_NE(flat.fraction, 0);
    EXPECT_EQ(flat.hitPoint.z, 0);
    EXPECT_FLOAT_EQ(flat.hitNormal.z, 1.0f);
    EXPECT_EQ(ProbeSurfaceKind(flat), test::kRoadKind);

    ProbeRecord bank = ProbeDown(2, 10);
    ASSERT_NE(bank.fraction, 0);
    // At x = 2 the bank is half way across its 4 m, so it has risen 1 m. A slope of 2 in 4 gives
    // the normal (-1, 0, 2) / sqrt(5), which leans back towards the flat road.
    EXPECT_NEAR(bank.hitPoint.z, Fixed(1), 2);
    EXPECT_NEAR(bank.hitNormal.x, -1 / std::sqrt(5.0f), 1e-4);
    EXPECT_NEAR(bank.hitNormal.z, 2 / std::sqrt(5.0f), 1e-4);
    EXPECT_EQ(ProbeSurfaceKind(bank), test::kKerbKind);
    EXPECT_EQ(ProbeGroundHeight(Fixed(-2), Fixed(10), 0, true), 0); // no game runs

    // Beside the road, and on its box edge (boxes hold points strictly), nothing.
    EXPECT_EQ(ProbeDown(-5, 10).fraction, 0);
    EXPECT_EQ(ProbeDown(-4, 10).fraction, 0);
    // One centimetre inside the edge the road is found again, so the miss at -4 comes from the
    // border alone.
    EXPECT_NE(ProbeDown(-3.99, 10).fraction, 0);
}

TEST_F(WorldLoad, WallsStopProbesAsWalls) {
    ASSERT_EQ(Load(test::WallTestWorld()), LOAD_FINISHED);
    // A point that went into the block through the wall, probed back towards the road.
    ProbeRecord wall;
    ASSERT_TRUE(ProbeWorldObjects({Fixed(4.5), Fixed(10), Fixed(0.5)}, {Fixed(2), 0, 0}, wall));
    // The fraction is measured back from the end point: the probe runs from x 2.5 to 4.5 and the
    // wall stands at 4, so (4.5 - 4) / 2 = 1/4.
    EXPECT_EQ(wall.fraction, kFixedOne / 4);
    EXPECT_EQ(ProbeSurfaceKind(wall), test::kWallKind);
    EXPECT_EQ(wall.hitPoint.x, Fixed(4));
    // The normal points to -x, out of the block and towards the road.
    EXPECT_NEAR(wall.hitNormal.x, -1.0f, 1e-6);
    EXPECT_NEAR(wall.hitNormal.z, 0.0f, 1e-6);
    // From above, the block's top.
    ProbeRecord top = ProbeDown(6, 10);
    ASSERT_NE(top.fraction, 0);
    EXPECT_EQ(top.hitPoint.z, Fixed(1));
    EXPECT_EQ(ProbeSurfaceKind(top), test::kKerbKind);
}

TEST_F(WorldLoad, MapSquaresCoverTheSolidObjectsAtLeastTenMetresACell) {
    ASSERT_EQ(Load(test::RoadTestWorld()), LOAD_FINISHED);
    // The road's box, x -4 to 4 (and the wall) and y 0 to 20, with the origin: 10 m cells.
    EXPECT_EQ(world.gridOriginX, Fixed(-4));
    EXPECT_EQ(world.gridOriginY, 0);
    // An 8 m wide box shared among 16 columns would give cells of half a metre, so the lower limit
    // of 10 m decides.
    EXPECT_EQ(world.cellWidth, kMinMapSquareSize);
    EXPECT_EQ(world.cellHeight, kMinMapSquareSize);
    // The origin plus 16 columns of 10 m: -4 + 160 = 156.
    EXPECT_EQ(world.gridFarX, Fixed(156));
    // The road's box ends on the border of rows 1 and 2: it is listed in both.
    for (int32_t row : {0, 1, 2}) EXPECT_EQ(world.SolidObjects(row * kMapSquaresPerSide).size(), 1u) << row;
    EXPECT_EQ(world.SolidObjects(3 * kMapSquaresPerSide).size(), 0u);

    int32_t c0, c1, r0, r1;
    // The square around (5, 5) reaches from 4 to 6 on both axes. Counted from the origin at -4
    // that is 8 to 10 m in x, which touches the border of column 1, and 4 to 6 m in y, which stays
    // in row 0.
    ASSERT_TRUE(world.GetSquareRange(c0, c1, r0, r1, Fixed(5), Fixed(5), Fixed(1)));
    EXPECT_EQ(c0, 0);
    EXPECT_EQ(c1, 1);
    EXPECT_EQ(r0, 0);
    EXPECT_EQ(r1, 0);
    // x = 300 lies far beyond the grid's end at 156, so there is no range to give.
    EXPECT_FALSE(world.GetSquareRange(c0, c1, r0, r1, Fixed(300), Fixed(5), Fixed(1)));

    // The far corner lies outside the grid, the origin inside.
    ProbeRecord record;
    EXPECT_FALSE(ProbeWorldObjects({world.gridFarX, Fixed(5), 0}, {0, 0, Fixed(-1)}, record));
    // The index one past the last square gives an empty list.
    EXPECT_EQ(world.SolidObjects(kMapSquareCount).size(), 0u);
}

// --- Start places, areas, deletion ----------------------------------------------------------

TEST_F(WorldLoad, StartPlacesComeFromTheGridOrTheNumberedPlaces) {
    TestWorld source = test::RoadTestWorld();
    ASSERT_EQ(Load(source), LOAD_FINISHED);
    // There is always at least one place to start from; without any in the world it is the origin
    // with heading 0.
    EXPECT_EQ(world.GetStartPlaceCount(), 1); // no grid and no places
    // The values start away from zero, so the zeros expected below must have been written by the
    // call.
    FixedVec3 position{1, 1, 1};
    float heading = 1;
    world.GetStartPlace(position, heading, 0);
    EXPECT_EQ(position, FixedVec3{});
    EXPECT_EQ(heading, 0);

    const int32_t shape = source.AddConeShape("cone");
    for (int32_t n : {2, 1, 2}) { // the second place 2 is ignored
        auto place = std::make_unique<PlacedObject>(FixedVec3{Fixed(10 * n), Fixed(5), 0});
        place->shape = static_cast<int16_t>(shape);
        place->markerNumber = static_cast<uint8_t>(n);
        // Place 1 stands at x 10 with heading 0.5, place 2 at x 20 with heading 1.0.
        place->heading = 0.5f * static_cast<float>(n);
        place->placedFlags = kPlacedStartPosition;
        source.Add(std::move(place));
    }
    ASSERT_EQ(Load(source), LOAD_FINISHED);
    EXPECT_EQ(world.startPlaceCount, 2);
    // Index 1 is place number 2, although that object was added first: the marker number sets the
    // order.
    world.GetStartPlace(position, heading, 1);
    EXPECT_EQ(position, (FixedVec3{Fixed(20), Fixed(5), 0}));
    EXPECT_FLOAT_EQ(heading, 1.0f);
    // The default start comes from place 1, as its heading of 0.5 shows.
    EXPECT_FLOAT_EQ(world.defaultStartMatrix.m[0][0], dmath::Cos(0.5f));
    EXPECT_FLOAT_EQ(world.defaultStartMatrix.m[1][0], dmath::Sin(0.5f));

    auto grid = std::make_unique<StartGridObject>(FixedVec3{});
    grid->columns = 3;
    grid->rows = 12;
    source.Add(std::move(grid));
    ASSERT_EQ(Load(source), LOAD_FINISHED);
    // Once there is a grid it takes over from the numbered places, even though they are still in
    // the world.
    EXPECT_EQ(world.GetStartPlaceCount(), kStartListSize);
    world.GetStartPlace(position, heading, 0);
    // The first of three columns, 5 m to the left of the grid's own position. Place 1 would have
    // been at x 10.
    EXPECT_EQ(position, (FixedVec3{Fixed(-5), 0, 0}));
}

TEST_F(WorldLoad, PitBoxesLieInSpeedLimitAreasInOrderAlongTheGrid) {
    TestWorld source = test::RoadTestWorld();
    source.configs[0].path = test::MakeCirclePath(8); // areas are picked on configurations with a path
    const int32_t box = source.AddConeShape("pitbox", 1);
    auto area = std::make_unique<AreaObject>(FixedVec3{Fixed(50), Fixed(50), 0});
    // The area covers x 40 to 60 and y 20 to 80. The boxes at 40, 55 and 70 lie in it and the one
    // at 90 does not.
    area->halfWidth = 10;
    area->halfLength = 30;
    source.Add(std::move(area));
    source.Add(std::make_unique<StartGridObject>(FixedVec3{Fixed(50), 0, 0})); // heading 0: forward is +y
    for (double y : {70.0, 40.0, 55.0, 90.0}) { // the last lies outside the area
        auto placed = std::make_unique<PlacedObject>(FixedVec3{Fixed(50), Fixed(y), 0});
        placed->shape = static_cast<int16_t>(box);
        source.Add(std::move(placed));
    }
    ASSERT_EQ(Load(source), LOAD_FINISHED);
    ASSERT_EQ(world.speedLimitAreaCount, 1);
    ASSERT_EQ(world.pitBoxCount, 3);
    // The boxes were added as 70, 40, 55 and come out sorted by their distance along the grid's
    // forward direction.
    EXPECT_EQ(world.pitBoxes[0]->y, Fixed(40));
    EXPECT_EQ(world.pitBoxes[1]->y, Fixed(55));
    EXPECT_EQ(world.pitBoxes[2]->y, Fixed(70));
    EXPECT_NE(world.FindSpeedLimitArea(Fixed(50), Fixed(79)), nullptr);
    // x = 61 is 1 m past the area's side, close enough that the area itself has to be tested.
    EXPECT_EQ(world.FindSpeedLimitArea(Fixed(61), Fixed(50)), nullptr);
    EXPECT_EQ(world.FindSpeedLimitArea(Fixed(500), Fixed(500)), nullptr); // outside the common circle
}

TEST_F(WorldLoad, StartLightsOfTwoShapesAreAllIgnored) {
    TestWorld source = test::RoadTestWorld();
    const int32_t first = source.AddConeShape("light1");
    const int32_t second = source.AddConeShape("light2");
    for (int32_t shape : {first, second, first}) {
        auto light = std::make_unique<PlacedObject>(FixedVec3{});
        light->shape = static_cast<int16_t>(shape);
        light->placedFlags = kPlacedStartLight;
        source.Add(std::move(light));
    }
    ASSERT_EQ(Load(source), LOAD_FINISHED);
    // The value -2 records that the shapes disagree, and it stays when a third light has the first
    // shape again.
    EXPECT_EQ(world.startLightShape, -2);
    // The count stops at the first light, because the lights after the disagreement are not added.
    EXPECT_EQ(world.startLightCount, 1);
}

TEST_F(WorldLoad, DeletingAnObjectMovesTheLastIntoItsSlotAndRepairsTheMasks) {
    TestWorld source = test::RoadTestWorld();
    while (source.objects.size() < 10) source.Add(std::make_unique<CameraObject>(FixedVec3{}));
    source.configs[0].path = test::MakeCirclePath(4);
    // The objects are 0 to 9. The entries cover the three possible fates: 3 is deleted, 9 moves
    // into its slot and 5 stays where it is.
    source.configs[0].path.initialMasks[0].entries = {{3, 1, 0}, {9, 2, 0}, {5, 4, 0}};
    source.configs[0].path.nodes[2].masks[1].entries = {{9, 8, 0}};
    ASSERT_EQ(Load(source), LOAD_FINISHED);
    // Kept to show that the very same object sits in slot 3 afterwards, not a copy.
    const WorldObject* last = world.Object(9);
    ASSERT_TRUE(world.DeleteObject(3, false));
    EXPECT_EQ(world.ObjectCount(), 9);
    EXPECT_EQ(world.Object(3), last);
    const auto& initial = world.configs[0].path.initialMasks[0].entries;
    // The entry for the deleted object is gone and the order of the others is kept. The entry for
    // 9 now says 3 and still has its mask of 2.
    ASSERT_EQ(initial.size(), 2u);
    EXPECT_EQ(initial[0].objectIndex, 5);
    EXPECT_EQ(initial[1].objectIndex, 3);
    EXPECT_EQ(initial[1].mask, 2);
    // The masks on the nodes need the same repair as the initial ones.
    EXPECT_EQ(world.configs[0].path.nodes[2].masks[1].entries[0].objectIndex, 3);
    // Nine objects are left, so 9 is now out of range and the call refuses it.
    EXPECT_FALSE(world.DeleteObject(9, false));

    // Deleting the road takes it out of the map squares.
    ASSERT_TRUE(world.DeleteObject(2, false));
    EXPECT_EQ(ProbeDown(-2, 10).fraction, 0);

    // Layout objects are the last ones in the list. Eight are left after the two deletions, and
    // taking three off the end leaves five.
    world.layoutObjectCount = 3;
    world.RemoveLayoutObjects();
    EXPECT_EQ(world.ObjectCount(), 5);
    EXPECT_EQ(world.layoutObjectCount, 0);
}

TEST_F(WorldLoad, RemovingLayoutObjectsEmptiesThePhysicsListBeforeTheirBodiesGo) {
    TestWorld source = test::RoadTestWorld();
    const int32_t cone = source.AddConeShape("cone");
    ObjectShape& shape = source.shapes[static_cast<size_t>(cone)];
    shape.scale = 1;
    // The shape has to be movable and have a mass and contact values, so that its object can get a
    // body for the physics.
    shape.movable = kShapeMovable;
    shape.density = 5;
    shape.stiffness = shape.friction = shape.damping = 1;
    auto placed = std::make_unique<PlacedObject>(FixedVec3{Fixed(-2), Fixed(10), 0});
    placed->shape = static_cast<int16_t>(cone);
    source.Add(std::move(placed));
    ASSERT_EQ(Load(source), LOAD_FINISHED);
    world.layoutObjectCount = 1; // the cone stands for an object a layout added

    // This call finds the one movable object and gives it a body; loading alone does not.
    ASSERT_EQ(world.RebuildMoverSquares(), 1);
    auto& mover = static_cast<PlacedObject&>(*world.Object(world.ObjectCount() - 1));
    ASSERT_NE(mover.body, nullptr);
    PhysicsObjectList list;
    // The list holds a plain pointer while the object owns the body, so the list must let go
    // before the object is deleted.
    ASSERT_TRUE(list.Push(mover.body.get()));
    // The removal reaches the list through this global. It is reset straight afterwards, as the
    // list is local and ends with the test.
    g_currentPhysicsList = &list;
    world.RemoveLayoutObjects();
    g_currentPhysicsList = nullptr;
    EXPECT_EQ(list.count, 0); // no pointer to a freed body is left behind
    EXPECT_EQ(world.ObjectCount(), static_cast<int32_t>(source.objects.size()) - 1);
}

TEST_F(WorldLoad, TheMoverPoolNeverSearchesForever) {
    ASSERT_EQ(Load(test::RoadTestWorld()), LOAD_FINISHED);
    EXPECT_EQ(world.RebuildMoverSquares(), 0); // no object has a body yet
    // The two entries are shared by all squares, so it does not matter which squares use them up.
    world.AllocateMoverPool(2);
    WorldObject* a = world.Object(0);
    WorldObject* b = world.Object(1);
    EXPECT_TRUE(world.AddMoverToSquare(3, 4, a));
    EXPECT_TRUE(world.AddMoverToSquare(3, 4, b));
    EXPECT_FALSE(world.AddMoverToSquare(5, 5, a)); // full
    // A new entry goes to the front of its square's list, so b comes before a.
    EXPECT_EQ(world.MoverList(3, 4)->object, b);
    world.RemoveMoverFromSquare(3, 4, a);
    world.RemoveMoverFromSquare(3, 4, a); // not listed: nothing happens
    // Taking a out leaves b alone in the list, and the second removal has to end at the list's end
    // without touching b.
    EXPECT_EQ(world.MoverList(3, 4)->next, nullptr);
    // The entry that a gave back can be used for another square at once.
    EXPECT_TRUE(world.AddMoverToSquare(5, 5, a));
    EXPECT_EQ(world.MoverList(5, 5)->object, a);
    world.ClearMoverSquares();
    EXPECT_EQ(world.MoverList(3, 4), nullptr);
    // Clearing also leaves no entries to hand out, so adding is refused instead of searching for
    // one.
    EXPECT_FALSE(world.AddMoverToSquare(3, 4, a));
}

TEST_F(WorldLoad, TheBumpMapDependsOnlyOnItsSeed) {
    World other;
    world.BuildBumpMap();
    other.BuildBumpMap();
    // Two separate worlds with the same starting seed must agree in every height; one with another
    // seed must differ.
    EXPECT_EQ(world.bumpMap, other.bumpMap);
    other.bumpSeed = 1;
    other.BuildBumpMap();
    EXPECT_NE(world.bumpMap, other.bumpMap);
    int32_t lowest = 0, highest = 0;
    for (int8_t h : world.bumpMap) {
        lowest = std::min<int32_t>(lowest, h);
        highest = std::max<int32_t>(highest, h);
    }
    EXPECT_GE(lowest, -32);
    EXPECT_LE(highest, 32);
    // Both signs must occur. A map of zeros would meet the two limits above as well.
    EXPECT_LT(lowest, 0);
    EXPECT_GT(highest, 0);
    EXPECT_EQ(world.bumpWave[0], 0);
    // The wave climbs from 0 at entry 0 to 64 at entry 128 and is at half its height, 32, half way
    // there.
    EXPECT_EQ(world.bumpWave[64], 32);
    EXPECT_EQ(world.bumpWave[128], 64);
}

} // namespace
} // namespace qv
