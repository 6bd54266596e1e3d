/*
 * Turns a track design into files and checks them by loading them again. A design is compiled to
 * world contents, these become images in memory, and each configuration with a path is opened from
 * the images so that its echo tables can be laid in the loaded world. GenerateTrack then writes
 * the world, its pictures and the path files, and loads the configurations of the track table's
 * row from disk. The functions after it stop at the images or at a world loaded from them. Reasons
 * for failure travel up as strings, either returned, where empty means success, or through an
 * error parameter.
 */
#include "tools/datagen/track/track_files.h"

#include "core/data_file.h"
#include "core/message_lines.h"
#include "core/trig_tables.h"
#include "platform/files.h"
#include "tools/datagen/track/echo_tables.h"
#include "tools/datagen/track/layout_sample.h"
#include "tools/datagen/track/path_builder.h"
#include "tools/datagen/track/sky_pictures.h"
#include "tools/datagen/track/surface_pictures.h"
#include "tools/datagen/track/track_compiler.h"
#include "world/path_info.h"
#include "world/path_preview.h"
#include "world/track_table.h"
#include "world/world.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace qv::datagen::track {

namespace {

// The world answers probes only inside its map squares, which reach 20 m
// beyond the road limits of the selected configuration's path: a gravel trap
// or a barrier's face beyond them would be no ground and no wall at all.
// Empty when the ground of every stretch of the route, out to each barrier's
// foot, lies inside them; else where it does not.
std::string GroundOutsideMapSquares(const TrackDesign& design, const World& world, int32_t configuration) {
    // World positions are fixed point with 65536 to the metre, so 98304 is 1.5 m.
    const auto metres = [](int32_t fixed) { return fixed / 65536.0; };
    const double minX = metres(world.gridOriginX), maxX = metres(world.gridFarX);
    const double minY = metres(world.gridOriginY), maxY = metres(world.gridFarY);
    for (const RouteLeg& leg : design.configs[static_cast<size_t>(configuration - 1)].route) {
        const RoadDesign& road = design.roads[leg.road];
        // On a closed road a leg may run over the road's start: with 1000 m of road, 900 to 100
        // becomes 900 to 1100, and Wrap is given the stations past 1000. Equal ends stand for a
        // whole lap, not for an empty leg.
        double to = leg.to;
        if (road.closed && to <= leg.from) to += road.Length();
        for (double s = leg.from; s <= to; s += 2) {
            const double at = road.centre.Wrap(s);
            const std::vector<CrossSectionPoint> section = road.CrossSection(at);
            const CentrePoint c = road.centre.At(at);
            for (const int32_t sign : {-1, 1}) {
                const CrossSectionPoint& foot = section[RoadDesign::BarrierFoot(sign, section.size())];
                double x, y;
                CentreLine::Offset(c, foot.lateral, x, y);
                // The largest of four signed distances, negative while the foot is inside all four
                // sides. With x limits of 0 and 100, a foot at x 103 and well inside in y gives 3.
                // A centimetre is let pass, so that rounding does not fail a foot on the very
                // edge.
                const double beyond = std::max({minX - x, x - maxX, minY - y, y - maxY});
                if (beyond > 0.01) {
                    return road.name + " at " + std::to_string(static_cast<int32_t>(at)) + " m: the " +
                           (sign < 0 ? "left" : "right") + " barrier's foot lies " + std::to_string(beyond) +
                           " m beyond the map squares round the path";
                }
            }
        }
    }
    return {};
}

// Loads the track as a player would choose it; empty when it loads through
// every stage without a message line, else what went wrong.
std::string LoadBack(const TrackDesign& design, int32_t configuration, bool reversed) {
    // Must come first: the line count is checked after the load, and a line left by an earlier one
    // would fail this configuration.
    ClearMessageLines();
    World world;
    std::string where = std::string(design.name) + " configuration " + std::to_string(configuration) +
                        (reversed ? " reversed" : "") + ": ";
    if (!world.Open(design.name, design.code, false, 0, configuration, reversed, 0))
        return where + "not opened";
    // Starting from LOAD_CONTINUES makes the loop take at least one step; any other result ends
    // it.
    WorldLoadResult result = LOAD_CONTINUES;
    while (result == LOAD_CONTINUES) result = world.LoadStep();
    if (result != LOAD_FINISHED) return where + "refused";
    // A finished load that left a message line fails too, with the first line as the reason.
    if (g_messageArea.lineCount > 0) return where + g_messageArea.live[0].text;
    if (world.configuration != configuration || world.reversed != reversed) return where + "not selected";
    // Needs the load finished and the right configuration selected, as it holds this
    // configuration's route against the limits in the loaded world.
    if (const std::string outside = GroundOutsideMapSquares(design, world, configuration); !outside.empty())
        return where + outside;
    return {};
}

// Both images are made the same way: a new stream for the world's version, the body written into
// it, then the magic copied over the first bytes of the finished buffer, without its closing zero.
// Without a light file the light image is an empty vector.
DesignImages ImagesOf(const WorldFileContents& world) {
    auto image = [&](const char* magic, void (*body)(DataFile&, const WorldFileContents&)) {
        DataFile stream;
        CreateDataImage(stream, world.version);
        body(stream, world);
        std::vector<uint8_t> bytes = stream.buffer;
        std::memcpy(bytes.data(), magic, std::strlen(magic));
        return bytes;
    };
    DesignImages images;
    images.world = image(kWorldMagic, WriteWorldFileBody);
    images.light = world.lightFile ? image(kLightFileMagic, WriteLightFileBody) : std::vector<uint8_t>();
    return images;
}

// The compiled track with the echo tables of every configuration's path,
// probed in the world loaded in that configuration.
bool CompileWithEchoTables(const TrackDesign& design, int32_t tableRow, CompiledTrack& track, std::string& error) {
    if (!CompileTrack(design, tableRow, track, error)) return false;
    // Taken once, before the first table is laid, so every path is probed in the same world
    // whatever the loop has already changed in the track. The tables go into track.world itself,
    // so images or files meant to hold them must be made after this function returns.
    const DesignImages plain = ImagesOf(track.world);
    for (size_t c = 0; c < track.world.configs.size(); ++c) {
        DrivePath& path = track.world.configs[c].path;
        if (!path.HasNodes()) continue;
        World world;
        // The loader counts configurations from 1 and the vector from 0, so index 0 opens
        // configuration 1.
        if (!OpenDesignImages(world, design, plain, static_cast<int32_t>(c + 1), error)) return false;
        LayEchoTables(world, path);
    }
    return true;
}

} // namespace

// The builder's report of a graded road: its steepest grade and its
// tightest crest and sag.
void ReportGrades(const RoadDesign& road) {
    if (!road.elevation.IsGraded()) return;
    const Profile::GradeReport report = road.elevation.Grades();
    std::printf("quivra-datagen:   %s: %.0f m, steepest grade %.1f %%", road.name.c_str(), road.Length(),
                report.steepest * 100);
    // A figure of 1e29 or more stands for no crest, or below for no sag, and is left out of the
    // line.
    if (report.crest < 1e29) std::printf(", crests from %.0f m", report.crest);
    if (report.sag < 1e29) std::printf(", sags from %.0f m", report.sag);
    std::printf("\n");
}

// Each failure goes to content.Fail and ends the work there; files already written stay. The world
// file and the path files come from the same compiled track, while the closing check reads from
// disk.
void GenerateTrack(ContentSet& content, TrackDesign design, int32_t tableRow) {
    const auto started = std::chrono::steady_clock::now();
    if (!design.error.empty()) return content.Fail(design.error);
    for (const RoadDesign& road : design.roads) ReportGrades(road);
    for (size_t c = 0; c < design.configs.size(); ++c) {
        if (design.configs[c].route.empty()) continue;
        std::printf("quivra-datagen:   configuration %zu: %.0f m\n", c + 1, design.RouteLength(c));
    }
    CompiledTrack track;
    std::string error;
    if (!CompileWithEchoTables(design, tableRow, track, error)) return content.Fail(error);
    for (size_t c = 0; c < track.world.configs.size(); ++c) {
        const DrivePath& path = track.world.configs[c].path;
        if (path.HasNodes())
            std::printf("quivra-datagen:   configuration %zu: echoes on %.0f %% of the road's sides\n", c + 1,
                        100 * EchoingShare(path));
    }
    // The folders come before the first write, since opening a file for writing does not make its
    // folder.
    for (const char* folder : {"data\\wld", "data\\smx", "data\\knw"}) {
        if (!platform::CreateFolders(folder)) return content.Fail(std::string("cannot make ") + folder);
    }
    if (!WriteWorldFiles(track.world, design.name, design.code))
        return content.Fail("cannot write the world");
    WriteSkyPictures(content, track.world.lightSchemes);
    WriteSurfacePictures(content);

    for (size_t c = 0; c < track.world.configs.size(); ++c) {
        DrivePath& path = track.world.configs[c].path;
        if (!path.HasNodes()) continue;
        const int32_t number = static_cast<int32_t>(c + 1);
        // Starts empty and goes to LayRacingLine together with path; that call must come before
        // either of them is written.
        DrivePath reversed;
        LayRacingLine(path, reversed);
        // The chain stops at the first write that fails. A configuration that runs one way gets
        // two files here, a reversible one three.
        if (!WritePathPreview(path, track.finishNodes[c], PathPreviewFileName(design.code, number).c_str()) ||
            !WritePathInfoFile(path, PathInfoFileName(design.code, number, false).c_str()) ||
            (path.IsReversible() &&
             !WritePathInfoFile(reversed, PathInfoFileName(design.code, number, true).c_str()))) {
            return content.Fail("cannot write the path files of configuration " + std::to_string(number));
        }
    }

    // Read everything back the way the program does.
    BuildTrigTables();
    const TrackTableEntry& entry = TrackTable()[static_cast<size_t>(tableRow)];
    // Here c counts from 1, and the table's row decides what is tried, not the design. Three
    // configurations of which one is reversible give four loads.
    for (int32_t c = 1; c <= entry.configCount; ++c) {
        for (bool reversed : {false, true}) {
            if (reversed && !entry.reversible[static_cast<size_t>(c - 1)]) continue;
            const std::string failure = LoadBack(design, c, reversed);
            if (!failure.empty()) return content.Fail(failure);
        }
        PathPreview preview;
        if (entry.hasPathPreview[static_cast<size_t>(c - 1)] &&
            !ReadPathPreview(preview, PathPreviewFileName(design.code, c).c_str())) {
            return content.Fail("the path preview of configuration " + std::to_string(c) +
                                " reads back wrong");
        }
    }
    // Left until now so that a sample layout is written only for a track that has loaded back.
    if (const std::string failure = WriteSampleLayout(design); !failure.empty()) return content.Fail(failure);
    const double ms =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started).count();
    std::printf("quivra-datagen:   %s: %zu objects, built and loaded back in %.0f ms\n", design.name,
                track.world.objects.size(), ms);
}

// The caller's images are replaced only after everything has compiled, so a failure leaves them as
// they were. They hold the echo tables, which are laid before ImagesOf runs here.
bool CompileDesignImages(const TrackDesign& design, int32_t tableRow, DesignImages& images,
                         std::string& error) {
    if (!design.error.empty()) {
        error = design.error;
        return false;
    }
    CompiledTrack compiled;
    if (!CompileWithEchoTables(design, tableRow, compiled, error)) return false;
    images = ImagesOf(compiled.world);
    return true;
}

// Asks less than LoadBack: a finished load is enough, and message lines are not looked at.
// CompileWithEchoTables calls it with images taken before the tables are laid, so it must not
// require them.
bool OpenDesignImages(World& world, const TrackDesign& design, const DesignImages& images,
                      int32_t configuration, std::string& error) {
    BuildTrigTables();
    if (!world.OpenFromMemory(design.name, design.code, images.world, images.light, configuration, false,
                              0)) {
        error = "the world does not open";
        return false;
    }
    WorldLoadResult result = LOAD_CONTINUES;
    while (result == LOAD_CONTINUES) result = world.LoadStep();
    if (result != LOAD_FINISHED) {
        error = "the world does not load";
        return false;
    }
    return true;
}

// Compiles anew at each call. To open several configurations of one design, compile the images
// once and call OpenDesignImages for each. The open is not tried when compiling fails, so the
// error comes from the step that failed.
bool LoadDesignFromMemory(World& world, const TrackDesign& design, int32_t tableRow, int32_t configuration,
                          std::string& error) {
    DesignImages images;
    return CompileDesignImages(design, tableRow, images, error) &&
           OpenDesignImages(world, design, images, configuration, error);
}

} // namespace qv::datagen::track
