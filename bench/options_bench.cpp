// The options menu on the quiet recording device, in microseconds of
// processor time, with the counter `allocations`: heap allocations a frame
// after the first. OptionsPage/<page> is one frame of the menu showing page
// 1..7 (Audio, Screen, Graphics, View, Display, Driver with the driver's
// figure and helmet, Controls): its frame function, then DrawInterface.
// ScreenModeList counts the rows of an adapter of 400 modes (16 and 32 bit,
// refresh variants) and draws the Screen page once.
// ReloadGraphicsAssets (ms) frees every graphics resource and makes it again
// with Harbour Ring loaded: the blocking part, without the world's meshes,
// which are built afterwards in the load's slices.
// Run from the build folder. Figures only; docs/interface.md keeps them.
#include "bench/quiet_interface.h"
#include "core/game_clock.h"
#include "core/program_state.h"
#include "core/screen.h"
#include "core/settings.h"
#include "core/string_helpers.h"
#include "core/trig_tables.h"
#include "gfx/display_modes.h"
#include "gfx/render_engine.h"
#include "scene/driver_bodies.h"
#include "scene/helmet_model.h"
#include "tests/support/allocation_counter.h"
#include "ui/control_list.h"
#include "ui/interface_drawing.h"
#include "ui/options_menu.h"
#include "ui/screen_options_page.h"
#include "world/track_table.h"
#include "world/world.h"

#include <benchmark/benchmark.h>

namespace {

using namespace qv;

constexpr int32_t kBenchModeCount = 400;

// The menu's parent: its frame runs the menu.
Screen g_optionsBenchParent;

Screen* RunOptionsParent(Screen* screen) {
    RunSubScreen(screen);
    return screen;
}

void RunOptionsBenchFrame() {
    g_gameClock.gameMs += 10;
    g_gameClock.frameGameMs = 10;
    BeginSceneFrame();
    ResetControlList();
    g_optionsBenchParent.frame(&g_optionsBenchParent);
    DrawInterface();
    EndSceneFrame();
}

void OpenBenchMenu(int32_t page) {
    g_settings = {};
    CopyStringPadded(g_settings.plyName, "Bench", sizeof g_settings.plyName);
    CopyStringPadded(g_settings.selectedCar, "Ostra GT", sizeof g_settings.selectedCar);
    g_settings.smowModes = 3;
    g_settings.options = page;
    InitScreen(&g_optionsBenchParent, nullptr, RunOptionsParent, nullptr, nullptr, nullptr, false);
    SetCurrentScreen(&g_optionsBenchParent);
    OpenSubScreen(&g_optionsBenchParent, OpenOptionsMenu(&g_optionsBenchParent, 0));
    for (int32_t i = 0; i < 3; ++i) RunOptionsBenchFrame();
}

void CloseBenchMenu() {
    if (g_optionsBenchParent.subScreen != nullptr) CloseScreen(g_optionsBenchParent.subScreen);
    for (int32_t i = 0; i < 2; ++i) RunOptionsBenchFrame();
    SetCurrentScreen(nullptr);
}

// Sizes from 640 x 480 up, each in 16 and 32 bit with refresh rates 0, 60, 75, 85 and 100.
void FillBenchModes() {
    AdapterInfo* adapter = GetCurrentAdapter();
    if (adapter == nullptr) return;
    adapter->modes.clear();
    constexpr uint8_t kRates[] = {0, 60, 75, 85, 100};
    for (int32_t size = 0; static_cast<int32_t>(adapter->modes.size()) < kBenchModeCount; ++size)
        for (const bool sixteen : {true, false})
            for (const uint8_t rate : kRates) {
                DisplayMode mode;
                mode.width = 640 + 32 * static_cast<uint32_t>(size);
                mode.height = 480 + 24 * static_cast<uint32_t>(size);
                mode.format = sixteen ? FMT_R5G6B5 : FMT_X8R8G8B8;
                mode.is16Bit = sixteen ? 1 : 0;
                mode.refreshRate = rate;
                adapter->modes.push_back(mode);
            }
}

void BM_OptionsPage(benchmark::State& state) {
    const bench::QuietScreen quiet;
    if (!quiet.Ready(state)) return;
    g_noDrawThisFrame = 0;
    const auto page = static_cast<int32_t>(state.range(0));
    const bool figure = page == OPTIONS_DRIVER;
    if (figure) {
        BuildTrigTables();
        if (!LoadDriverBodies() || !LoadHelmetModel()) {
            state.SkipWithError("the driver bodies or the helmet did not load");
            return;
        }
    }
    OpenBenchMenu(page);
    int64_t allocations = 0;
    for (auto _ : state) {
        test::AllocationCounter counter;
        RunOptionsBenchFrame();
        allocations += counter.Count();
    }
    state.counters["allocations"] =
        benchmark::Counter(static_cast<double>(allocations), benchmark::Counter::kAvgIterations);
    CloseBenchMenu();
    if (figure) {
        FreeHelmetModel();
        FreeDriverBodies();
    }
}
BENCHMARK(BM_OptionsPage)->DenseRange(1, 7)->Unit(benchmark::kMicrosecond)->MeasureProcessCPUTime();

void BM_ScreenModeList(benchmark::State& state) {
    const bench::QuietScreen quiet;
    if (!quiet.Ready(state)) return;
    g_noDrawThisFrame = 0;
    FillBenchModes();
    OpenBenchMenu(2);
    for (auto _ : state) {
        benchmark::DoNotOptimize(CountModeRows(3));
        RunOptionsBenchFrame();
    }
    CloseBenchMenu();
}
BENCHMARK(BM_ScreenModeList)->Unit(benchmark::kMicrosecond)->MeasureProcessCPUTime();

void BM_ReloadGraphicsAssets(benchmark::State& state) {
    const bench::QuietScreen quiet;
    if (!quiet.Ready(state)) return;
    BuildTrigTables();
    const TrackTableEntry& track = TrackTable()[0];
    World world;
    if (!world.Open(track.name, track.code, true, 0, 1, false, 0)) {
        state.SkipWithError("Harbour Ring did not open");
        return;
    }
    while (world.LoadStep() == LOAD_CONTINUES) {
    }
    for (auto _ : state) {
        RebuildAllGraphics();
        state.PauseTiming();
        while (world.LoadStep() == LOAD_CONTINUES) {
        }
        state.ResumeTiming();
    }
}
BENCHMARK(BM_ReloadGraphicsAssets)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();

} // namespace
