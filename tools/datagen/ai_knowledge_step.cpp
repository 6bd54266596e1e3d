// Content kit step 450: the AI knowledge files data\knw\<track code>_<car
// code>.knw (docs/ai-knowledge.md), one for every catalogue car on every
// configuration with a closed timing path, reversed too where the path is
// reversible; none for a car kept off dirt on a mostly unpaved configuration.
//
// For each file: the line of least curvature over the loop within the road
// limits less the car's half track + 1.1 m; sections fitted so that the
// engine's own BuildRacingLine stays within 0.1 m of that line; the setup key
// of the car's default setup; the lap time and fuel per lap. Every file is
// then loaded back through the knowledge reader and its line built on the
// loaded world (the gate); a failure fails the kit with the file and reason.
// The flying lap's time and fuel the game's AI driver measured racing each
// car alone on each file then replace the estimate, from the measured laps'
// table (tools/datagen/ai_lap_table.h); with --measure-ai-laps the AI drives
// every lap again and the table's source is written anew, and a run without
// figures fails the kit.
#include "tools/datagen/ai_lap_table.h"
#include "tools/datagen/content_set.h"
#include "tools/datagen/lap_estimate.h"
#include "tools/datagen/least_curvature_line.h"

#include "core/car_catalogue.h"
#include "core/data_file.h"
#include "core/message_lines.h"
#include "core/trig_tables.h"
#include "race/ai/ai_knowledge.h"
#include "vehicle/car_ai_figures.h"
#include "vehicle/car_body_models.h"
#include "vehicle/car_loading.h"
#include "vehicle/car_object.h"
#include "world/drive_path.h"
#include "world/track_table.h"
#include "world/world.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace qv::datagen {

namespace {

// The line keeps this much more than the car's half track from a road limit,
// so a fitted line (within kFitTolerance) still clears the engine's margin.
constexpr double kLineMargin = 1.1;
constexpr double kFitTolerance = 0.1;
// The built line also keeps the line's curvature within this much (1/m): the
// speeds are planned from it, and a line that swings across in a bend has the
// car at its grip limit run wide.
constexpr double kCurvatureTolerance = 0.002;
// The driver keeps the index of its section in a byte.
constexpr size_t kMostSections = 256;
// Sections start this many nodes long and are halved where the fit is off.
constexpr int32_t kFirstSectionNodes = 16;

// The loop in metres about its first node: positions, right vectors, and the
// road limits less the margin.
CurvatureLoop TakeLoop(const DrivePath& path, double margin) {
    CurvatureLoop loop;
    const int32_t n = path.loopNodeCount;
    const FixedVec3 origin = path.nodes[0].position;
    for (int32_t i = 0; i < n; ++i) {
        const PathNode& node = path.nodes[static_cast<size_t>(i)];
        loop.node.push_back({static_cast<double>(WrapSub(node.position.x, origin.x)) / 65536.0,
                             static_cast<double>(WrapSub(node.position.y, origin.y)) / 65536.0});
        loop.right.push_back({node.direction.y, -node.direction.x});
        const double low = node.leftRoadLimit + margin, high = node.rightRoadLimit - margin;
        // A road narrower than the car's band: the line keeps to its middle.
        const double middle = (node.leftRoadLimit + node.rightRoadLimit) * 0.5;
        loop.low.push_back(low <= high ? low : middle);
        loop.high.push_back(low <= high ? high : middle);
    }
    return loop;
}

// The line's heading at node i relative to the node's direction.
float HeadingAt(const CurvatureLoop& loop, const std::vector<double>& offsets, int32_t i) {
    const int32_t n = loop.Count();
    const Vec2 a = loop.At((i + n - 1) % n, offsets[(i + n - 1) % n]);
    const Vec2 b = loop.At((i + 1) % n, offsets[(i + 1) % n]);
    const Vec2 d{b.x - a.x, b.y - a.y};
    const Vec2 forward{-loop.right[i].y, loop.right[i].x};
    return static_cast<float>(
        std::atan2(forward.x * d.y - forward.y * d.x, forward.x * d.x + forward.y * d.y));
}

// Sections whose built line stays within the tolerance of the offsets:
// ends every kFirstSectionNodes nodes, a section halved while the engine's
// line strays. False when no chain fits.
bool FitSections(const DrivePath& path, const CurvatureLoop& loop, const std::vector<double>& offsets,
                 float halfTrack, AiKnowledge& knowledge, std::string& error) {
    const int32_t n = loop.Count();
    std::vector<int32_t> ends;
    for (int32_t i = 0; i < n; i += kFirstSectionNodes) ends.push_back(i);
    if (ends.size() < 2) ends = {0, n / 2};
    for (;;) {
        knowledge.sections.clear();
        for (size_t k = 0; k < ends.size(); ++k) {
            PathSpline section;
            section.startNode = ends[k];
            section.endNode = ends[(k + 1) % ends.size()];
            section.endHeading = HeadingAt(loop, offsets, section.endNode);
            section.endOffset = static_cast<float>(offsets[section.endNode]);
            knowledge.sections.push_back(section);
        }
        knowledge.Allocate(n);
        AiKnowledge built = knowledge;
        // A line that strays off the road is split like one that strays off
        // the offsets: the offsets are written before the line is placed.
        const bool placed = built.BuildRacingLine(path, halfTrack);
        std::vector<double> builtOffsets(static_cast<size_t>(n));
        for (int32_t i = 0; i < n; ++i) builtOffsets[i] = built.points[i].offset;
        std::vector<int32_t> split;
        for (size_t k = 0; k < ends.size(); ++k) {
            const int32_t start = ends[k], span = (ends[(k + 1) % ends.size()] - start + n) % n;
            bool strays = false;
            for (int32_t s = 1; s < span && !strays; ++s) {
                const int32_t i = (start + s) % n;
                strays = std::fabs(builtOffsets[i] - offsets[i]) > kFitTolerance;
            }
            // A spline leaves and arrives at the path's node spacing, not the
            // line's: where the line runs well inside or outside the path in a
            // bend its curvature swings node to node about the line's own. The
            // curvature through the section's ends depends on its inner points.
            for (int32_t s = 0; s <= span && !strays; ++s) {
                const int32_t i = (start + s) % n;
                strays = std::fabs(LineCurvature(loop, builtOffsets, i) - LineCurvature(loop, offsets, i)) >
                         kCurvatureTolerance;
            }
            split.push_back(start);
            if (strays && span > 1) split.push_back((start + span / 2) % n);
        }
        if (split.size() == ends.size()) {
            if (ends.size() > kMostSections) {
                error = std::to_string(ends.size()) + " sections, more than the driver counts";
                return false;
            }
            if (placed) return true;
            error = "the line does not stay on the road";
            for (int32_t i = 0; i < n; ++i) {
                const PathNode& node = path.nodes[static_cast<size_t>(i)];
                const float o = built.points[i].offset, margin = halfTrack + kAiLineRoadMargin;
                if (!(o >= node.leftRoadLimit + margin && o <= node.rightRoadLimit - margin)) {
                    error += " at node " + std::to_string(i) + " (offset " + std::to_string(o) + ", road " +
                             std::to_string(node.leftRoadLimit) + " to " +
                             std::to_string(node.rightRoadLimit) + ")";
                    break;
                }
            }
            return false;
        }
        ends = split;
    }
}

// A written file and the AI lap that measures it.
struct KitFile {
    std::string path;
    int32_t nodeCount = 0;
    AiLapJob lap;
};

struct KitCar {
    const CarCatalogueEntry* entry = nullptr;
    std::unique_ptr<CarObject> car;
};

std::string LoadWorld(World& world, const TrackTableEntry& track, int32_t configuration, bool reversed) {
    ClearMessageLines();
    if (!world.Open(track.name, track.code, false, 0, configuration, reversed, 0)) return "not opened";
    WorldLoadResult result = LOAD_CONTINUES;
    while (result == LOAD_CONTINUES) result = world.LoadStep();
    return result == LOAD_FINISHED ? "" : "refused";
}

void MakeFilesForConfiguration(ContentSet& content, const TrackTableEntry& track, int32_t configuration,
                               bool reversed, std::vector<KitCar>& cars, std::vector<KitFile>& files) {
    World world;
    const std::string where =
        std::string(track.name) + " " + std::to_string(configuration) + (reversed ? "R" : "");
    if (const std::string failure = LoadWorld(world, track, configuration, reversed); !failure.empty())
        return content.Fail(where + ": " + failure);
    const DrivePath* path = world.timingPath;
    if (path == nullptr || !path->IsClosedLoop() || path->loopNodeCount < kMinClosedLoopNodes) return;
    const bool unpaved = path->pavedFraction < 0.5f;

    std::vector<double> start(static_cast<size_t>(path->loopNodeCount), 0.0);
    for (KitCar& kit : cars) {
        if (!kit.car || (unpaved && !kit.entry->aiCanDriveOnDirt)) continue;
        const CarObject& car = *kit.car;
        const float halfTrack = CarHalfTrack(car);
        const CurvatureLoop loop = TakeLoop(*path, halfTrack + kLineMargin);
        for (int32_t i = 0; i < loop.Count(); ++i) start[i] = std::clamp(start[i], loop.low[i], loop.high[i]);
        const std::vector<double> offsets = LeastCurvatureOffsets(loop, start);
        start = offsets; // the next car starts from this line

        AiKnowledge knowledge;
        std::string error;
        const std::string file = AiKnowledgeFileName(kit.entry->code);
        if (!FitSections(*path, loop, offsets, halfTrack, knowledge, error))
            return content.Fail(file + ": " + error);
        knowledge.TakeSetupKey(car.DefaultSetup());
        knowledge.tankCapacity = car.fuelCapacity;
        EstimateLap(loop, offsets, car, knowledge.lapTime, knowledge.fuelPerLap);
        if (!knowledge.Save(file.c_str())) return content.Fail(file + ": cannot write");

        // The gate: the file as a driver loads it.
        AiKnowledge loaded;
        if (!loaded.Load(file.c_str(), path->loopNodeCount))
            return content.Fail(file + ": refused by the reader");
        if (!loaded.MatchesSetupKey(car.DefaultSetup())) return content.Fail(file + ": setup key differs");
        if (!loaded.BuildRacingLine(*path, halfTrack))
            return content.Fail(file + ": the line cannot be built");
        KitFile& kitFile = files.emplace_back(KitFile{file, path->loopNodeCount, {}});
        kitFile.lap.trackCode =
            std::string(track.code) + static_cast<char>('0' + configuration) + (reversed ? "R" : "");
        kitFile.lap.carCode = kit.entry->code;
    }
}

// Writes each file's lap time and fuel per lap; the reader then takes the
// file again.
void WriteLapFigures(ContentSet& content, const KitFile& file, float lapTime, float fuelPerLap) {
    AiKnowledge knowledge;
    if (!knowledge.Load(file.path.c_str(), file.nodeCount))
        return content.Fail(file.path + ": refused by the reader");
    knowledge.lapTime = lapTime;
    knowledge.fuelPerLap = fuelPerLap;
    if (!knowledge.Save(file.path.c_str())) return content.Fail(file.path + ": cannot write");
    if (!AiKnowledge().Load(file.path.c_str(), file.nodeCount))
        return content.Fail(file.path + ": refused by the reader");
}

// Measures every file's lap, writes the figures into it and the table's
// source into `tableFile`. A run without figures is named, and every run of
// its configuration is left out of the table, their files keeping the
// estimate: where the AI cannot lap one car cleanly the track or the driver
// is at fault, and the other cars' figures are not the track's laps either.
void MeasureLaps(ContentSet& content, const std::vector<KitFile>& files, const std::string& tableFile) {
    const auto started = std::chrono::steady_clock::now();
    const double cpuBefore = MeasuringCpuSeconds();
    std::vector<AiLapJob> laps;
    for (const KitFile& file : files) laps.push_back(file.lap);
    const std::string program = KitProgram();
    std::string error;
    if (program.empty() || !MeasureAiLaps(program, laps, error))
        return content.Fail(program.empty() ? "cannot find the kit's own program" : error);
    std::printf("quivra-datagen:   %zu AI laps driven in %.1f s (%.1f s of CPU)\n", laps.size(),
                std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count(),
                MeasuringCpuSeconds() - cpuBefore);
    std::vector<std::string> unmeasured; // configurations
    for (const AiLapJob& lap : laps) {
        if (lap.failure.empty()) continue;
        std::printf("quivra-datagen:   AI lap of %s on %s: %s\n", lap.carCode.c_str(), lap.trackCode.c_str(),
                    lap.failure.c_str());
        if (std::find(unmeasured.begin(), unmeasured.end(), lap.trackCode) == unmeasured.end())
            unmeasured.push_back(lap.trackCode);
    }
    std::vector<AiLapJob> measured;
    for (size_t i = 0; i < files.size() && !content.Failed(); ++i) {
        if (std::find(unmeasured.begin(), unmeasured.end(), laps[i].trackCode) != unmeasured.end()) continue;
        WriteLapFigures(content, files[i], laps[i].lapTime, laps[i].fuelPerLap);
        measured.push_back(laps[i]);
    }
    if (!unmeasured.empty()) {
        std::string list;
        for (const std::string& configuration : unmeasured) list += " " + configuration;
        std::printf("quivra-datagen:   %zu of %zu AI laps left out of the table, the configurations whose "
                    "laps were not all measured:%s\n",
                    laps.size() - measured.size(), laps.size(), list.c_str());
    }
    std::ofstream out(tableFile, std::ios::binary);
    out << MeasuredAiLapsSource(measured);
    if (!out.good()) content.Fail(tableFile + ": cannot write");
}

// Writes the table's measured laps into the files. A file the table lacks
// (a configuration or car newer than it, or a configuration left out of it)
// keeps the estimate and is counted.
void TakeTableLaps(ContentSet& content, const std::vector<KitFile>& files) {
    size_t missing = 0;
    for (const KitFile& file : files) {
        const MeasuredAiLap* row = FindMeasuredAiLap(file.lap.trackCode, file.lap.carCode);
        if (row == nullptr) {
            ++missing;
            continue;
        }
        WriteLapFigures(content, file, row->lapTime, row->fuelPerLap);
        if (content.Failed()) return;
    }
    if (missing > 0)
        std::printf(
            "quivra-datagen:   %zu of %zu knowledge files keep the estimate: the measured laps' table "
            "has no lap for them\n",
            missing, files.size());
}

void GenerateAiKnowledge(ContentSet& content) {
    const auto started = std::chrono::steady_clock::now();
    std::string failed;
    if (!LoadCarBodyModels(failed)) return content.Fail("cannot load " + failed);
    BuildTrigTables();
    std::vector<KitCar> cars;
    for (const CarCatalogueEntry& entry : CarCatalogue()) {
        KitCar kit{&entry, std::make_unique<CarObject>()};
        if (!LoadCarDefinition(*kit.car, entry.fullName, 0, 0, 0, nullptr, 0, nullptr, 0, "", false)) {
            FreeCarBodyModels();
            return content.Fail(std::string(entry.code) + " does not load");
        }
        kit.car->UpdateMassProperties();
        cars.push_back(std::move(kit));
    }
    std::vector<KitFile> files;
    for (const TrackTableEntry& track : TrackTable()) {
        // Tracks the kit has not built yet have no world file.
        if (!FileExists((std::string("data\\wld\\") + track.name + ".wld").c_str())) continue;
        for (int32_t c = 1; c <= track.configCount && !content.Failed(); ++c) {
            if (!track.hasPathPreview[static_cast<size_t>(c - 1)]) continue;
            for (const bool reversed : {false, true}) {
                if (reversed && !track.reversible[static_cast<size_t>(c - 1)]) continue;
                MakeFilesForConfiguration(content, track, c, reversed, cars, files);
                if (content.Failed()) break;
            }
        }
    }
    cars.clear();
    FreeCarBodyModels();
    if (content.Failed()) return;
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    std::printf("quivra-datagen:   %zu knowledge files, written and loaded back in %.1f s\n", files.size(),
                seconds);
    std::fflush(stdout); // before the measuring runs' lines
    if (content.Options().aiLapTableFile.empty()) {
        TakeTableLaps(content, files);
    } else {
        MeasureLaps(content, files, content.Options().aiLapTableFile);
    }
}

} // namespace

QV_DATAGEN_STEP(450, "AI knowledge", GenerateAiKnowledge);

} // namespace qv::datagen
