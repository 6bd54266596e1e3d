// Scenery and layouts: a frame of foliage swaying in a strong wind
// (FoliageFrame), the generation of a 256-branch tree's bounds (TreeGenerate),
// adding a 512-cone layout on Openfield's apron as a player's own edits, each
// cone tested against every movable one before it (LayoutAdd512, quadratic),
// and sharing that layout from its file as 32 chunks through the store
// (LayoutShare512). Run from the build folder: Openfield is read from
// game/data. Figures only: nothing here is a test.
#include "core/data_paths.h"
#include "core/message_lines.h"
#include "core/trig_tables.h"
#include "platform/files.h"
#include "world/foliage.h"
#include "world/layout.h"
#include "world/layout_file.h"
#include "world/placed_object.h"
#include "world/tree_object.h"
#include "world/wind.h"
#include "world/world.h"

#include <benchmark/benchmark.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <filesystem>

namespace {

void BM_FoliageFrame(benchmark::State& state) {
    qv::ResetFoliageSphere();
    qv::SetWind(12, 0.7f);
    for (auto _ : state) {
        qv::AnimateFoliage(16);
        benchmark::DoNotOptimize(qv::g_foliage);
    }
    qv::ClearWind();
}
BENCHMARK(BM_FoliageFrame);

void BM_TreeGenerate(benchmark::State& state) {
    qv::ResetFoliageSphere();
    qv::TreeObject tree{qv::FixedVec3{}};
    tree.branchCount = qv::kMaxTreeBranches;
    tree.treeFlags = qv::kTreeRandomSegments;
    for (auto _ : state) {
        tree.UpdateBounds();
        benchmark::DoNotOptimize(tree.boundRadius);
    }
}
BENCHMARK(BM_TreeGenerate);

// Openfield's Autocross loaded from game/data, as the current world.
bool LoadOpenfield(qv::World& world) {
    std::error_code error;
    if (std::filesystem::is_directory("game/data/wld", error)) std::filesystem::current_path("game", error);
    qv::BuildTrigTables();
    qv::ClearMessageLines();
    if (!world.Open("Openfield", "OP", false, 0, 1, false, 0)) return false;
    qv::WorldLoadResult result = qv::LOAD_CONTINUES;
    while (result == qv::LOAD_CONTINUES) result = world.LoadStep();
    return result == qv::LOAD_FINISHED;
}

// 512 cones 4 m apart on the apron, as edits of this machine.
void AddCones(qv::World& world) {
    int32_t cone = 0;
    while (!world.shapes[static_cast<size_t>(cone)].layoutOffer) ++cone;
    for (int32_t i = 0; i < qv::kMaxLayoutObjects; ++i) {
        const qv::LayoutObject record{static_cast<int16_t>((i % 32 * 4 - 64) * 16),
                                      static_cast<int16_t>((i / 32 * 4 - 32) * 16),
                                      2,
                                      0,
                                      static_cast<uint8_t>(cone),
                                      128};
        std::array<uint8_t, qv::kLayoutEditPacketSize> packet{qv::MPS_LAYOUT_OBJECT, qv::LAYOUT_EDIT_ADD};
        record.Pack(packet.data() + 4);
        qv::ApplyLayoutEdit(packet.data(), packet.size(), qv::OwnLayoutConnection());
    }
}

void BM_LayoutAdd512(benchmark::State& state) {
    qv::World world;
    if (!LoadOpenfield(world)) {
        state.SkipWithError("no Openfield in game/data: run from the build folder");
        return;
    }
    for (auto _ : state) {
        AddCones(world);
        state.PauseTiming();
        state.counters["objects"] = world.layoutObjectCount;
        world.RemoveLayoutObjects();
        state.ResumeTiming();
    }
    qv::g_layout = {};
}
BENCHMARK(BM_LayoutAdd512)->Unit(benchmark::kMillisecond);

void BM_LayoutShare512(benchmark::State& state) {
    qv::World world;
    if (!LoadOpenfield(world)) {
        state.SkipWithError("no Openfield in game/data: run from the build folder");
        return;
    }
    AddCones(world);
    const char* name = "OP1_bench_cones";
    if (!qv::SaveLayout(name)) {
        state.SkipWithError("cannot write the layout");
        return;
    }
    for (auto _ : state) {
        qv::LoadAndShareLayout(name);
        benchmark::DoNotOptimize(world.layoutObjectCount);
    }
    state.counters["objects"] = world.layoutObjectCount;
    qv::platform::DeleteFile(qv::LayoutPath(name));
    world.RemoveLayoutObjects();
    qv::g_layout = {};
}
BENCHMARK(BM_LayoutShare512)->Unit(benchmark::kMillisecond);

} // namespace
