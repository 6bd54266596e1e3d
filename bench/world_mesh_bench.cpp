// Generating the world objects' meshes of a generated track on a quiet
// recording device: WorldMeshGeneration/<code> runs the generation, light
// scheme to "FINISHED", of configuration 1, in milliseconds. Counters:
// `meshes` built, their `triangles`, `slices` (50 ms slices taken) and
// `load_ms`, the staged load before the generation. A track's load with its
// meshes (load_ms plus the generation) is meant to stay within 100 ms. Run
// from the build folder: the tracks come from game/data. Figures only.
#include "bench/game_folder.h"
#include "bench/quiet_engine.h"
#include "core/message_lines.h"
#include "core/trig_tables.h"
#include "world/world.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>

namespace {

struct MeshedTrack {
    const char* name;
    const char* code;
};

double Milliseconds(std::chrono::steady_clock::duration d) {
    return std::chrono::duration<double, std::milli>(d).count();
}

void BM_WorldMeshGeneration(benchmark::State& state, const MeshedTrack& track) {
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
    double loadMs = 0;
    int32_t meshes = 0, triangles = 0, slices = 0;
    for (auto _ : state) {
        state.PauseTiming();
        qv::ClearMessageLines();
        qv::World world;
        const auto started = std::chrono::steady_clock::now();
        if (!world.Open(track.name, track.code, true, 0, 1, false, 0)) {
            state.SkipWithError("the track did not open");
            return;
        }
        qv::WorldLoadResult result = qv::LOAD_CONTINUES;
        while (result == qv::LOAD_CONTINUES && !world.IsGeneratingMeshes()) result = world.LoadStep();
        loadMs = Milliseconds(std::chrono::steady_clock::now() - started);
        state.ResumeTiming();
        while (result == qv::LOAD_CONTINUES) result = world.LoadStep();
        state.PauseTiming();
        if (result != qv::LOAD_FINISHED) {
            state.SkipWithError("the track did not load");
            return;
        }
        meshes = world.generatedMeshes;
        triangles = world.generatedTriangles;
        slices = world.generationSlices;
        world.Clear();
        state.ResumeTiming();
    }
    state.counters["meshes"] = meshes;
    state.counters["triangles"] = triangles;
    state.counters["slices"] = slices;
    state.counters["load_ms"] = loadMs;
}

BENCHMARK_CAPTURE(BM_WorldMeshGeneration, HA, MeshedTrack{"Harbour Ring", "HA"})
    ->Name("WorldMeshGeneration/HA")
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_WorldMeshGeneration, OP, MeshedTrack{"Openfield", "OP"})
    ->Name("WorldMeshGeneration/OP")
    ->Unit(benchmark::kMillisecond);

} // namespace
