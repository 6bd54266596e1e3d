// Loading the generated tracks: TrackLoad/<code><n> opens a configuration and
// runs every loader stage, in milliseconds (the target is under 100 ms).
// Counters: `objects` in the world, `surfaces` (curved surfaces), `square_max`
// (the most solid entries in one map square; at most 200) and `probe_ns` (one
// ground probe straight down onto the road at a path node; Northgate's and
// Lakeside's within 1.5 times Harbour Ring's). TrackLoadWithMeshes/<code><n>
// loads the same way with the world's meshes on a quiet recording device,
// every stage to the end of the mesh generation (under 100 ms), with the
// counters `objects`, `meshes`, `triangles`, `square_max` and `probe_ns`.
// Run from the build folder: the tracks are read from game/data, where the
// content kit writes them. Figures only: nothing here is a test.
#include "bench/game_folder.h"
#include "bench/quiet_engine.h"
#include "core/message_lines.h"
#include "core/trig_tables.h"
#include "world/curved_surface.h"
#include "world/probe_record.h"
#include "world/world.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

namespace {

struct TrackChoice {
    const char* name;
    const char* code;
    int32_t configuration;
};

// The longest configuration of each generated track with a racing path, and
// every configuration of Lakeside.
const TrackChoice kTracks[] = {
    {"Harbour Ring", "HA", 1}, {"Pinecrest", "PI", 3}, {"Cobalt Park", "CO", 4}, {"Mesa Ridge", "ME", 3},
    {"Northgate", "NO", 1},    {"Lakeside", "LA", 1},  {"Lakeside", "LA", 2},   {"Lakeside", "LA", 3},
    {"Lakeside", "LA", 4},     {"Lakeside", "LA", 5},  {"Lakeside", "LA", 6},   {"Lakeside", "LA", 7},
};

bool Load(qv::World& world, const TrackChoice& track, bool meshes = false) {
    qv::ClearMessageLines();
    if (!world.Open(track.name, track.code, meshes, 0, track.configuration, false, 0)) return false;
    qv::WorldLoadResult result = qv::LOAD_CONTINUES;
    while (result == qv::LOAD_CONTINUES) result = world.LoadStep();
    return result == qv::LOAD_FINISHED;
}

// `square_max` and `probe_ns` of a loaded world.
void SetSquareAndProbeCounters(benchmark::State& state, const qv::World& world) {
    size_t squareMax = 0;
    for (int32_t square = 0; square < qv::kMapSquaresPerSide * qv::kMapSquaresPerSide; ++square) {
        squareMax = std::max(squareMax, world.SolidObjects(square).size());
    }
    const qv::DrivePath& path = world.SelectedConfig()->path;
    int64_t probes = 0;
    const auto start = std::chrono::steady_clock::now();
    for (int32_t pass = 0; pass < 20; ++pass) {
        for (int32_t i = 0; i < path.loopNodeCount; ++i) {
            const qv::FixedVec3& at = path.nodes[i].position;
            qv::ProbeRecord record;
            qv::ProbeWorldObjects({at.x, at.y, at.z - 2 * 65536}, {0, 0, -4 * 65536}, record);
            benchmark::DoNotOptimize(record.fraction);
            ++probes;
        }
    }
    const double ns =
        std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - start).count();
    state.counters["square_max"] = static_cast<double>(squareMax);
    state.counters["probe_ns"] = probes > 0 ? ns / static_cast<double>(probes) : 0;
}

void BM_TrackLoad(benchmark::State& state, const TrackChoice& track) {
    if (!qv::bench::EnterGameFolder()) {
        state.SkipWithError("no game/data here: run from the build folder");
        return;
    }
    qv::BuildTrigTables();
    for (auto _ : state) {
        qv::World world;
        if (!Load(world, track)) {
            state.SkipWithError("the track did not load");
            return;
        }
        benchmark::DoNotOptimize(world.IsLoaded());
    }

    // The counters of one loaded world.
    qv::World world;
    if (!Load(world, track)) return;
    int32_t surfaces = 0;
    for (int32_t i = 0; i < world.ObjectCount(); ++i) {
        if (dynamic_cast<const qv::CurvedSurfaceObject*>(world.Object(i))) ++surfaces;
    }
    state.counters["objects"] = world.ObjectCount();
    state.counters["surfaces"] = surfaces;
    SetSquareAndProbeCounters(state, world);
}

void BM_TrackLoadWithMeshes(benchmark::State& state, const TrackChoice& track) {
    if (!qv::bench::EnterGameFolder()) {
        state.SkipWithError("no game/data here: run from the build folder");
        return;
    }
    qv::BuildTrigTables();
    qv::bench::QuietEngine engine;
    if (!engine.ok) {
        state.SkipWithError("no recording device");
        return;
    }
    int32_t objects = 0, meshes = 0, triangles = 0;
    for (auto _ : state) {
        qv::World world;
        if (!Load(world, track, true)) {
            state.SkipWithError("the track did not load");
            return;
        }
        state.PauseTiming();
        objects = world.ObjectCount();
        meshes = world.generatedMeshes;
        triangles = world.generatedTriangles;
        world.Clear();
        state.ResumeTiming();
    }
    state.counters["objects"] = objects;
    state.counters["meshes"] = meshes;
    state.counters["triangles"] = triangles;
    qv::World world;
    if (Load(world, track, true)) SetSquareAndProbeCounters(state, world);
}

const bool kRegistered = [] {
    for (const TrackChoice& track : kTracks) {
        const std::string name = std::string("TrackLoad/") + track.code + std::to_string(track.configuration);
        benchmark::RegisterBenchmark(name.c_str(), BM_TrackLoad, track)->Unit(benchmark::kMillisecond);
        const std::string withMeshes =
            std::string("TrackLoadWithMeshes/") + track.code + std::to_string(track.configuration);
        benchmark::RegisterBenchmark(withMeshes.c_str(), BM_TrackLoadWithMeshes, track)
            ->Unit(benchmark::kMillisecond);
    }
    return true;
}();

} // namespace
