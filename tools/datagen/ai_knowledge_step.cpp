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
// With --measured-ai-laps the game's AI driver then races each car alone on
// each file and the flying lap's time and fuel replace the estimate
// (tools/datagen/ai_lap_measurement.h); a run without them fails the kit.
#include "tools/datagen/ai_lap_measurement.h"
#include "tools/datagen/content_set.h"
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
#include <filesystem>
#include <memory>
#include <string>
#include <sys/resource.h>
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

// The lap time and fuel per lap unless the AI measures them: a point-mass run
// over the line (grip 1 g plus downforce, the engine's peak power, drag from
// the top speed, fuel at 0.3 kg/kWh).
void EstimateLap(const CurvatureLoop& loop, const std::vector<double>& offsets, const CarObject& car,
                 float& lapTime, float& fuelPerLap) {
    const int32_t n = loop.Count();
    const double mass = car.mass, power = std::max(car.engine.maxPower, 1.0f);
    const double top = std::max(car.topSpeedEstimate, 10.0f);
    double lift = 0;
    for (const AeroSurface& s : car.aero)
        if (s.flags & 1) lift += s.lift;
    const double downforce = std::max(-lift / mass, 0.0), drag = power / (top * top * top);
    const double grip = 9.81;
    std::vector<double> limit(static_cast<size_t>(n)), distance(static_cast<size_t>(n));
    for (int32_t i = 0; i < n; ++i) {
        const Vec2 b = loop.At(i, offsets[i]), c = loop.At((i + 1) % n, offsets[(i + 1) % n]);
        distance[i] = std::hypot(c.x - b.x, c.y - b.y);
        const double room = std::fabs(LineCurvature(loop, offsets, i)) - downforce;
        limit[i] = room > 0 ? std::min(std::sqrt(grip / room), top) : top;
    }
    std::vector<double> v = limit;
    for (int32_t pass = 0; pass < 2; ++pass) {
        for (int32_t k = 0; k < 2 * n; ++k) { // forwards: power and grip
            const int32_t i = k % n, j = (i + 1) % n;
            const double a = std::min(power / (mass * std::max(v[i], 1.0)), grip) - drag * v[i] * v[i] / mass;
            v[j] = std::min(v[j], std::sqrt(std::max(v[i] * v[i] + 2 * a * distance[i], 1.0)));
        }
        for (int32_t k = 2 * n; k > 0; --k) { // backwards: brakes, grip and drag
            const int32_t j = k % n, i = (j + n - 1) % n;
            const double b = grip + (drag / mass + downforce) * v[j] * v[j];
            v[i] = std::min(v[i], std::sqrt(v[j] * v[j] + 2 * b * distance[i]));
        }
    }
    double time = 0, energy = 0;
    for (int32_t i = 0; i < n; ++i) {
        const int32_t j = (i + 1) % n;
        const double mean = std::max((v[i] + v[j]) * 0.5, 0.5), dt = distance[i] / mean;
        time += dt;
        const double work = 0.5 * mass * (v[j] * v[j] - v[i] * v[i]) + drag * mean * mean * distance[i];
        energy += std::max(work, 0.0);
    }
    lapTime = static_cast<float>(time);
    // kWh at the wheels, 85 % of the engine's; 0.3 kg of fuel per engine kWh, 0.745 kg a litre.
    fuelPerLap = static_cast<float>(energy / 3.6e6 / 0.85 * 0.3 / 0.745);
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

// The CPU time of the measuring processes (and theirs) that have ended.
double MeasuringCpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_CHILDREN, &usage);
    const auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + t.tv_usec * 1e-6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

// Measures every file's lap and writes the figures into it; the reader then
// takes the file again. Every run without figures is named before the kit fails.
void WriteMeasuredLaps(ContentSet& content, const std::vector<KitFile>& files) {
    const auto started = std::chrono::steady_clock::now();
    const double cpuBefore = MeasuringCpuSeconds();
    std::vector<AiLapJob> laps;
    for (const KitFile& file : files) laps.push_back(file.lap);
    std::error_code noProgram;
    const std::string program = std::filesystem::read_symlink("/proc/self/exe", noProgram).string();
    std::string error;
    if (noProgram || !MeasureAiLaps(program, laps, error))
        return content.Fail(noProgram ? "cannot find the kit's own program" : error);
    int32_t failed = 0;
    for (const AiLapJob& lap : laps) {
        if (lap.failure.empty()) continue;
        std::printf("quivra-datagen:   AI lap of %s on %s: %s\n", lap.carCode.c_str(), lap.trackCode.c_str(),
                    lap.failure.c_str());
        ++failed;
    }
    std::printf("quivra-datagen:   %zu AI laps driven in %.1f s (%.1f s of CPU)\n", laps.size(),
                std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count(),
                MeasuringCpuSeconds() - cpuBefore);
    std::fflush(stdout); // the runs' lines before the failure's
    if (failed > 0)
        return content.Fail(std::to_string(failed) + " of " + std::to_string(laps.size()) +
                            " AI laps gave no figures");
    for (size_t i = 0; i < files.size(); ++i) {
        const std::string& file = files[i].path;
        AiKnowledge knowledge;
        if (!knowledge.Load(file.c_str(), files[i].nodeCount))
            return content.Fail(file + ": refused by the reader");
        knowledge.lapTime = laps[i].lapTime;
        knowledge.fuelPerLap = laps[i].fuelPerLap;
        if (!knowledge.Save(file.c_str())) return content.Fail(file + ": cannot write");
        if (!AiKnowledge().Load(file.c_str(), files[i].nodeCount))
            return content.Fail(file + ": refused by the reader");
    }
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
    if (content.Options().measuredAiLaps) WriteMeasuredLaps(content, files);
}

} // namespace

QV_DATAGEN_STEP(450, "AI knowledge", GenerateAiKnowledge);

} // namespace qv::datagen
