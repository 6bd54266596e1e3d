// The independent checker of the track files (scripts/check-world.py) over the
// test worlds: each is written with its path previews and path info files and
// loads through every stage, and the checker accepts them all; damaged copies
// are refused with the byte where the fault lies and the reason.
#include "core/message_lines.h"
#include "tests/support/game_folder.h"
#include "tests/support/test_paths.h"
#include "tests/support/test_surfaces.h"
#include "tests/support/test_world.h"
#include "world/curved_surface.h"
#include "world/panel_object.h"
#include "world/path_info.h"
#include "world/path_preview.h"
#include "world/world.h"

#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cmath>
#include <cstdio>
#include <functional>
#include <iterator>
#include <limits>
#include <sstream>
#include <string>

namespace qv {
namespace {

using test::TestWorld;

// A status of -1 means that the checker could not be started or did not exit by itself, so it
// matches neither 0 (accepted) nor 1 (refused).
struct CheckerRun {
    int status = -1;
    std::string output;
};

// Runs the checker over the arguments (relative to the working folder).
CheckerRun RunChecker(const std::string& arguments) {
    // The error stream is joined to the output, so a Python error shows up in the text that a
    // failing test prints.
    const std::string command = "python3 " QV_SOURCE_DIR "/scripts/check-world.py " + arguments + " 2>&1";
    CheckerRun run;
    std::FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return run;
    // A line longer than 511 characters arrives in several pieces, which the appending joins
    // again. Reading to the end before pclose keeps the checker from blocking on a full pipe.
    char buffer[512];
    while (std::fgets(buffer, sizeof buffer, pipe)) run.output += buffer;
    const int status = pclose(pipe);
    // pclose gives a wait status, not the exit code. The code is taken out of it only after a
    // normal exit; an end by a signal becomes -1.
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

// The world with its previews and, for closed timing paths, its path info
// files (both directions when reversible), as the content kit leaves them.
void WriteTrackFiles(const test::GameFolder& folder, const TestWorld& world, const char* track,
                     const char* code) {
    world.WriteFiles(folder, track, code);
    // The empty files put both folders in place before the writers below create previews and path
    // info in them.
    folder.Write("data/smx/.keep", "");
    folder.Write("data/knw/.keep", "");
    for (size_t i = 0; i < world.configs.size(); ++i) {
        const DrivePath& path = world.configs[i].path;
        // Configurations are numbered from 1 in the file names, while the vector counts from 0.
        const auto n = static_cast<int32_t>(i + 1);
        if (path.nodes.empty()) continue;
        // A failed assertion here leaves only this helper; the calling test goes on and then sees
        // the missing file in the checker's result.
        ASSERT_TRUE(WritePathPreview(path, 0, PathPreviewFileName(code, n).c_str()));
        // An open path, or one without the timing flag, has its preview and nothing more.
        if (!path.IsClosedLoop() || !(path.flags & PATH_TIMING)) continue;
        ASSERT_TRUE(WritePathInfoFile(path, PathInfoFileName(code, n, false).c_str()));
        if (path.flags & PATH_REVERSIBLE) {
            // The reversed direction has its own file, with an R after the number, as in HA1R.trs.
            ASSERT_TRUE(WritePathInfoFile(path, PathInfoFileName(code, n, true).c_str()));
        }
    }
}

// The world is built by a function rather than stored, so the static table holds no world objects
// and a test gets a fresh one.
struct Sample {
    const char* track;
    const char* code;
    std::function<TestWorld()> make;
};

// The names and codes must be known to the track table, since the worlds are also opened by them.
// The four differ, so their files can lie side by side in one data folder.
const Sample kSamples[] = {
    {"Harbour Ring", "HA", [] { return test::LoopTestWorld(true); }},
    {"Mesa Ridge", "ME",
     [] {
         TestWorld w = test::LoopTestWorld();
         w.lightFile = true;
         w.longNames = true;
         return w;
     }},
    {"Pinecrest", "PI", [] { return test::RoadTestWorld(2); }},
    {"Cobalt Park", "CO", [] { return test::WallTestWorld(); }},
};

// The worlds are written one after the other into the same folder and loaded there in every
// configuration, then a single checker run goes over the whole folder.
TEST(WorldChecker, AcceptsEveryTestWorldThatLoads) {
    test::GameFolder folder;
    for (const Sample& sample : kSamples) {
        const TestWorld world = sample.make();
        WriteTrackFiles(folder, world, sample.track, sample.code);
        for (int32_t n = 1; n <= static_cast<int32_t>(world.configs.size()); ++n) {
            SCOPED_TRACE(std::string(sample.track) + " configuration " + std::to_string(n));
            // Lines left by an earlier load would otherwise be counted against this configuration.
            ClearMessageLines();
            World loaded;
            EXPECT_EQ(test::LoadTestWorld(loaded, n, false, nullptr, sample.track, sample.code),
                      LOAD_FINISHED);
            EXPECT_EQ(g_messageArea.lineCount, 0);
        }
    }
    const CheckerRun run = RunChecker("data");
    EXPECT_EQ(run.status, 0) << run.output;
    // Four worlds, three previews and four path info files.
    size_t files = 0;
    // Searching on from one past the last find counts the accepted files, since an accepted file's
    // line holds this mark once.
    for (size_t at = run.output.find("ok      "); at != std::string::npos;
         at = run.output.find("ok      ", at + 1))
        ++files;
    // 4 + 3 + 4 = 11. Harbour Ring has two previews and Mesa Ridge one; each of their reversible
    // loops adds a forward and a reversed path info file. The open second path of Harbour Ring
    // adds no path info.
    EXPECT_EQ(files, 11u) << run.output;
}

// Damage comes in two ways: make can build a world that is already wrong, which the writer then
// stores faithfully, or bytes can spoil the finished image of a good world.
struct Damage {
    const char* name;
    std::function<TestWorld()> make;
    std::function<void(std::string&)> bytes; // then applied to the written world file
    const char* reason;                      // what the checker's line must hold
};

// The world is taken by value, changed and handed back, so a case stays one expression. The index
// must name a curved surface.
TestWorld WithSurface(TestWorld world, int32_t index,
                      const std::function<void(CurvedSurfaceObject&)>& change) {
    change(world.Object<CurvedSurfaceObject>(index));
    return world;
}

// The loop world's finish strip turned into plain road, and a new finish strip
// over the same place added after it: the road is hit first.
TestWorld FinishBehindTheRoad() {
    TestWorld world = test::LoopTestWorld();
    // Object 2 is the old finish strip. Without a timing line it is ordinary road that still
    // covers the same ground.
    world.Object<CurvedSurfaceObject>(2).timingLine = kNoTimingLine;
    // Two level cross-sections, 12 m to either side of the circle's radius, stand at y -2 and 2,
    // so the new strip is 24 m wide and 4 m long.
    const auto profile = [](double y) {
        return test::MakePanel(test::kCircleRadius, y, 0, {{-12, 0, kPanelTagLow}, {12, 0, kPanelTagHigh}});
    };
    // The panels are added before the surface because a surface may name only panels that come
    // earlier in the object list.
    const auto first = static_cast<uint16_t>(world.Add(profile(-2)));
    const auto second = static_cast<uint16_t>(world.Add(profile(2)));
    const int32_t strip =
        world.Add(test::MakeSurface(first, second, 0, {{0, 1, CURVE_EDGE}, {1, 0, CURVE_EDGE}}, {{0, 1, 0}}));
    world.Object<CurvedSurfaceObject>(strip).timingLine = 1;
    // With the old strip's mask the new one counts for the same configurations and directions, so
    // the order of the objects remains the one fault.
    world.Object<CurvedSurfaceObject>(strip).timingMask = world.Object<CurvedSurfaceObject>(2).timingMask;
    return world;
}

// The loop world's pit lane bent so that its second and third nodes stand on
// the ring road (80 m out at least) and the straight between them cuts over
// the open middle (78.5 m out), as a lane that steps sideways between two
// nodes leaves its ground.
TestWorld PitLaneOverNoGround() {
    TestWorld world = test::LoopTestWorld();
    DrivePath& path = world.configs[0].path;
    for (int32_t i : {1, 2}) {
        // The angles are 0 and 0.5 radians, giving (81, 0) and (71.08, 38.83). Their middle is
        // (76.04, 19.42), which lies 81 cos(0.25) = 78.5 m out. That is the point the checker must
        // name.
        const double angle = (i - 1) * 0.5;
        // Pit lane nodes are stored after the loop nodes, so loopNodeCount + 1 is the second of
        // them. Positions are fixed point with 65536 to the metre.
        path.nodes[static_cast<size_t>(path.loopNodeCount + i)].position = {
            static_cast<int32_t>(std::lround(81 * std::cos(angle) * 65536)),
            static_cast<int32_t>(std::lround(81 * std::sin(angle) * 65536)), 0};
    }
    return world;
}

TEST(WorldChecker, RefusesDamagedWorldsAtTheFaultyByte) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // The patched offsets follow from the layout: the configuration count stands at 8 + 48 = 56,
    // and the first path's node count at 56 + 4 + 16 + 8 = 84. The bytes FF 7F there read as
    // 32767, low byte first.
    const Damage damages[] = {
        {"truncated", [] { return test::LoopTestWorld(); }, [](std::string& b) { b.resize(b.size() - 3); },
         "reads past the end"},
        {"sixteen configurations", [] { return test::RoadTestWorld(); }, [](std::string& b) { b[56] = 16; },
         "byte 56: 16 configurations"},
        {"a node count past the end", [] { return test::LoopTestWorld(); },
         [](std::string& b) { b.replace(84, 2, std::string("\xff\x7f", 2)); },
         "byte 84: 32767 nodes and 0 second nodes do not fit"},
        {"a surface naming a later panel",
         [] {
             // The surface is object 2 and its panels are 0 and 1, so index 7 cannot be an earlier
             // object.
             return WithSurface(test::RoadTestWorld(), 2, [](CurvedSurfaceObject& s) { s.panelIndex2 = 7; });
         },
         nullptr, "names panel 7, which is no earlier panel"},
        {"a panel heading that is not a number",
         [nan] {
             TestWorld w = test::RoadTestWorld();
             w.Object<PanelObject>(0).heading = nan;
             return w;
         },
         nullptr, "not a finite number"},
        {"a material past the table",
         [] {
             TestWorld w = test::RoadTestWorld();
             // The road world has three materials, 0 to 2.
             w.Object<PanelObject>(1).material = 9;
             return w;
         },
         nullptr, "names material 9 of 3"},
        {"a path without an image per light scheme",
         [] {
             TestWorld w = test::LoopTestWorld();
             w.AddLightScheme(TIME_SUNSET);
             // Without this the writer would supply an image for the added scheme and the counts
             // would agree.
             w.matchImagesToSchemes = false;
             return w;
         },
         nullptr, "1 light-map images for 2 light schemes"},
        {"surface kind 13",
         [] {
             TestWorld w = test::RoadTestWorld();
             // The surfaces keep their old materials, so the checker has to look at the material
             // table itself to find this.
             w.AddMaterial("nothing", 13);
             return w;
         },
         nullptr, "surface kind 13"},
        {"a mask naming a configuration the world lacks",
         [] {
             TestWorld w = test::RoadTestWorld();
             w.objects[0]->configMask = ConfigurationMaskBit(3, false) | kNoConfigurationBits;
             return w;
         },
         nullptr, "names configuration 3 of 1"},
        {"a section whose curves run back across",
         [] {
             return WithSurface(test::RoadTestWorld(), 2, [](CurvedSurfaceObject& s) {
                 // Swapping the section's two curve points turns its winding over, so the ground
                 // it spans faces down.
                 std::swap(s.sections[0].firstPoint, s.sections[0].secondPoint);
             });
         },
         nullptr, "faces down"},
        {"a surface of the wrong handedness",
         [] {
             return WithSurface(test::RoadTestWorld(), 2, [](CurvedSurfaceObject& s) { s.direction2 = 1; });
         },
         nullptr, "points left of its run"},
        {"a finish line only forwards on a reversible loop",
         [] {
             return WithSurface(test::LoopTestWorld(), 2, [](CurvedSurfaceObject& s) {
                 // The mask keeps configuration 1 forwards and drops its reversed bit. Forward
                 // driving still has a finish line; the reversed direction has none.
                 s.timingMask = ConfigurationMaskBit(1, false);
             });
         },
         nullptr, "configuration 1 reversed: no loop node lies over timing line 1"},
        {"an echo side louder than a face beside the road",
         [] {
             TestWorld w = test::LoopTestWorld();
             DrivePath& path = w.configs[0].path;
             path.flags |= PATH_ECHO_TABLES;
             // Both levels stand in band 3 on the side that starts at index 8. Each is below 48 by
             // itself, but 30 + 19 = 49 is one too many.
             path.nodes[1].echo[3][8 + 2] = 30;
             path.nodes[1].echo[3][8 + 3] = 19;
             return w;
         },
         nullptr, "echo levels summing to 49 on one side of a band, more than 48"},
        {"a finish strip behind the road under it", FinishBehindTheRoad, nullptr, "before timing strip"},
        {"a pit lane between two nodes over no ground", PitLaneOverNoGround, nullptr,
         "configuration 1: the middle of pit lane nodes 1 and 2 at (76.0, 19.4, 0.0) lies over no ground"},
    };
    // One run over every damaged world: one line each, in order.
    test::GameFolder folder;
    std::string arguments;
    for (size_t i = 0; i < std::size(damages); ++i) {
        std::string image = damages[i].make().WorldImage();
        // The function is empty for the worlds that were already built wrong, and calling an empty
        // std::function would throw.
        if (damages[i].bytes) damages[i].bytes(image);
        // The file is named after the case's index, which ties the output line to its entry in the
        // table.
        const std::string name = "damaged/" + std::to_string(i) + ".wld";
        folder.Write(name, image);
        arguments += " " + name;
    }
    const CheckerRun run = RunChecker(arguments);
    EXPECT_EQ(run.status, 1) << run.output;
    std::istringstream lines(run.output);
    std::string line;
    for (size_t i = 0; i < std::size(damages); ++i) {
        SCOPED_TRACE(damages[i].name);
        // A missing line ends the test, because the lines after it could no longer be matched to
        // their cases.
        ASSERT_TRUE(std::getline(lines, line)) << run.output;
        // rfind with position 0 looks at the start of the line only, so a result of 0 means that
        // the line begins with this text.
        EXPECT_EQ(line.rfind("FAILED  damaged/" + std::to_string(i) + ".wld: byte ", 0), 0u) << line;
        EXPECT_NE(line.find(damages[i].reason), std::string::npos) << line;
    }
}

TEST(WorldChecker, RefusesPreviewsAndPathInfoThatDoNotMatchTheWorld) {
    test::GameFolder folder;
    WriteTrackFiles(folder, test::LoopTestWorld(), "Harbour Ring", "HA");
    // The untouched files must pass first; otherwise the refusals below could have another cause.
    ASSERT_EQ(RunChecker("data").status, 0);

    // A path info file of another node count, a preview of another path and
    // one cut short.
    ASSERT_TRUE(WritePathInfoFile(test::MakeCirclePath(12), "data\\knw\\HA1R.trs"));
    ASSERT_TRUE(WritePathPreview(test::MakeCirclePath(12), 0, "data\\smx\\HA1.pth"));
    std::string preview = folder.Read("data/smx/HA1.pth");
    // The copy is named for configuration 2, which this world lacks, and has lost its last byte.
    // The checker must report the short read.
    folder.Write("data/smx/HA2.pth", preview.substr(0, preview.size() - 1));
    const CheckerRun run = RunChecker("data");
    EXPECT_EQ(run.status, 1);
    // The two kinds of file count differently: path info holds the 16 loop nodes and the 3 pit
    // lane nodes, 19 together, while the preview holds the 16 of the driven loop.
    EXPECT_NE(run.output.find("HA1R.trs: byte 8: 12 nodes for configuration 1's 19"), std::string::npos)
        << run.output;
    EXPECT_NE(run.output.find("HA1.pth: byte 8: 12 nodes for the 16 of configuration 1's driven run"),
              std::string::npos)
        << run.output;
    EXPECT_NE(run.output.find("HA2.pth: byte 492: reads past the end"), std::string::npos) << run.output;
}

} // namespace
} // namespace qv
