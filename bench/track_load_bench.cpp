// Loading the generated tracks: TrackLoad/<code><n> opens a configuration and
// runs every loader stage, in milliseconds (the target is under 100 ms).
// Counters: `objects` in the world, `surfaces` (curved surfaces), `square_max`
// (the most solid entries in one map square) and `probe_ns` (one ground
// probe straight down onto the road at a path node). Run from the build
// folder: the tracks are read from game/data, where the content kit writes
// them. Figures only: nothing here is a test.
#include "bench/game_folder.h"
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

// The longest configuration of each generated track with a racing path.
const TrackChoice kTracks[] = {
    {"Harbour Ring", "HA", 1},
    {"Pinecrest", "PI", 3},
    {"Cobalt Park", "CO", 4},
    {"Mesa Ridge", "ME", 3},
    {"Northgate", "NO", 1},
};

bool Load(qv::World& world, const TrackChoice& track) {
    qv::ClearMessageLines();
    if (!world.Open(track.name, track.code, false, 0, track.configuration, false, 0)) return false;
    qv::WorldLoadResult result = qv::LOAD_CONTINUES;
    while (result == qv::LOAD_CONTINUES) result = world.LoadStep();
    return result == qv::LOAD_FINISHED;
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
    state.counters["objects"] = world.ObjectCount();
    state.counters["surfaces"] = surfaces;
    state.counters["square_max"] = static_cast<double>(squareMax);
    state.counters["probe_ns"] = probes > 0 ? ns / static_cast<double>(probes) : 0;
}

const bool kRegistered = [] {
    for (const TrackChoice& track : kTracks) {
        const std::string name = std::string("TrackLoad/") + track.code + std::to_string(track.configuration);
        benchmark::RegisterBenchmark(name.c_str(), BM_TrackLoad, track)->Unit(benchmark::kMillisecond);
    }
    return true;
}();

} // namespace
