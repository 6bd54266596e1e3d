// The garage on the quiet recording device, in microseconds of processor
// time, with the counter `allocations`: heap allocations a frame after the
// first. GarageFrame/<page> is one frame of the garage on the Ostra GT (its
// frame function, then DrawInterface) showing setup page 0..8, or with
// argument 9 the suspension view; CarInfoDiagrams draws both diagrams of the
// four wheels, as a race frame with F9 or F10 open does once; GarageCarLoad
// (ms) is a car choice up to its first drawn frame. Run from the build
// folder. Figures only; docs/interface.md keeps them.
#include "bench/catalogue_car.h"
#include "bench/quiet_interface.h"
#include "core/game_clock.h"
#include "core/program_state.h"
#include "core/screen.h"
#include "core/settings.h"
#include "core/string_helpers.h"
#include "tests/support/allocation_counter.h"
#include "ui/car_info_diagrams.h"
#include "ui/control_list.h"
#include "ui/garage_screen.h"
#include "ui/garage_setup_pages.h"
#include "ui/interface_drawing.h"
#include "ui/suspension_view.h"

#include <benchmark/benchmark.h>

namespace {

using namespace qv;

constexpr const char* kGarageBenchCar = "Ostra GT";
constexpr int32_t kSuspensionViewArg = kGaragePageCount;

Screen g_garageBenchParent;

// One frame as the main loop draws it: a scene begun, the screen's frame, the interface, the scene ended.
Screen* RunGarageBenchFrame(Screen* screen) {
    g_gameClock.gameMs += 10;
    g_gameClock.frameGameMs = 10;
    BeginSceneFrame();
    ResetControlList();
    Screen* next = screen->frame(screen);
    DrawInterface();
    EndSceneFrame();
    return next;
}

// The garage open on the benchmark's car, a few frames in; null when it did not load.
GarageScreen* OpenBenchGarage() {
    g_settings = {};
    CopyStringPadded(g_settings.selectedCar, kGarageBenchCar, sizeof g_settings.selectedCar);
    CopyStringPadded(g_settings.plyName, "Bench", sizeof g_settings.plyName);
    GarageScreen* garage = CreateGarageScreen(&g_garageBenchParent, false);
    Screen* screen = garage;
    for (int32_t i = 0; i < 5; ++i) screen = RunGarageBenchFrame(screen);
    return screen == garage && GaragePreviewCar() != nullptr ? garage : nullptr;
}

void CloseBenchGarage(GarageScreen* garage) {
    if (garage == nullptr) return;
    CloseScreen(garage);
    RunGarageBenchFrame(garage);
}

void BM_GarageFrame(benchmark::State& state) {
    const bench::QuietScreen quiet;
    if (!quiet.Ready(state)) return;
    g_noDrawThisFrame = 0;
    GarageScreen* garage = OpenBenchGarage();
    if (garage == nullptr) {
        state.SkipWithError("the garage's car did not load");
        return;
    }
    const auto arg = static_cast<int32_t>(state.range(0));
    garage->suspView = arg == kSuspensionViewArg;
    g_garageSetupPage = arg == kSuspensionViewArg ? GARAGE_PAGE_INFO : arg;
    RunGarageBenchFrame(garage);
    int64_t allocations = 0;
    for (auto _ : state) {
        test::AllocationCounter counter;
        RunGarageBenchFrame(garage);
        allocations += counter.Count();
    }
    state.counters["allocations"] =
        benchmark::Counter(static_cast<double>(allocations), benchmark::Counter::kAvgIterations);
    g_garageSetupPage = GARAGE_PAGE_INFO;
    CloseBenchGarage(garage);
}
BENCHMARK(BM_GarageFrame)->DenseRange(0, kSuspensionViewArg)->Unit(benchmark::kMicrosecond)->MeasureProcessCPUTime();

// Frames of `draw` over the Ostra GT inside a scene, the interface drawn after
// each; allocations are counted in `draw` alone, after a first frame.
template <typename Draw>
void MeasureCarDrawing(benchmark::State& state, Draw draw) {
    const bench::QuietScreen quiet;
    if (!quiet.Ready(state)) return;
    auto car = bench::LoadCatalogueCar("OGT");
    if (car == nullptr || car->wheels.size() != 4) {
        state.SkipWithError("the Ostra GT did not load");
        return;
    }
    BeginSceneFrame();
    draw(*car);
    DrawInterface();
    EndSceneFrame();
    int64_t allocations = 0;
    for (auto _ : state) {
        BeginSceneFrame();
        test::AllocationCounter counter;
        draw(*car);
        allocations += counter.Count();
        ResetControlList();
        DrawInterface();
        EndSceneFrame();
    }
    state.counters["allocations"] =
        benchmark::Counter(static_cast<double>(allocations), benchmark::Counter::kAvgIterations);
}

void BM_CarInfoDiagrams(benchmark::State& state) {
    MeasureCarDrawing(state, [](const CarObject& car) {
        DrawCarInfoDiagrams(car, 1);
        DrawCarInfoDiagrams(car, 2);
    });
}
BENCHMARK(BM_CarInfoDiagrams)->Unit(benchmark::kMicrosecond)->MeasureProcessCPUTime();

void BM_LiveSuspensionView(benchmark::State& state) {
    MeasureCarDrawing(state, [](const CarObject& car) { DrawLiveSuspensionPanel(car); });
}
BENCHMARK(BM_LiveSuspensionView)->Unit(benchmark::kMicrosecond)->MeasureProcessCPUTime();

// From a car choice to its first drawn frame: the garage loads the other car.
void BM_GarageCarLoad(benchmark::State& state) {
    const bench::QuietScreen quiet;
    if (!quiet.Ready(state)) return;
    g_noDrawThisFrame = 0;
    GarageScreen* garage = OpenBenchGarage();
    if (garage == nullptr) {
        state.SkipWithError("the garage's car did not load");
        return;
    }
    const char* cars[] = {"Moray Hatch", kGarageBenchCar};
    int32_t next = 0;
    for (auto _ : state) {
        LoadGarageCar(*garage, cars[next]);
        next = 1 - next;
        RunGarageBenchFrame(garage);
    }
    CloseBenchGarage(garage);
}
BENCHMARK(BM_GarageCarLoad)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();

} // namespace
