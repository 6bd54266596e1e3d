// The race setup screen on the quiet recording device: one frame (its frame
// function with the idle store clock, then DrawInterface) with Cobalt Park
// loaded and 20 drivers on the grid, the local driver and 19 AI drivers, the
// local driver's car turning in the preview. Figures only; docs/interface.md
// keeps them.
#include "bench/quiet_interface.h"
#include "core/game_clock.h"
#include "core/program_state.h"
#include "core/settings.h"
#include "core/string_helpers.h"
#include "race/ai_names.h"
#include "race/race_setup_actions.h"
#include "race/race_setup_settings.h"
#include "race/race_state.h"
#include "ui/control_list.h"
#include "ui/interface_drawing.h"
#include "ui/race_setup_screen.h"
#include "ui/selected_track.h"

#include <benchmark/benchmark.h>

namespace {

using namespace qv;

constexpr int32_t kDrivers = 20;
constexpr int32_t kMostSetupFrames = 5000;

Screen g_parent;

Screen* RunSetupFrame(Screen* screen) {
    g_gameClock.gameMs += 10;
    g_gameClock.frameGameMs = 10;
    ResetControlList();
    return screen->frame(screen);
}

// The setup over Cobalt Park with the grid full; null when something is missing.
Screen* OpenFullSetup() {
    g_settings = {};
    CopyStringPadded(g_settings.mapName, "Cobalt Park", sizeof g_settings.mapName);
    g_settings.config = 3;
    CopyStringPadded(g_settings.selectedCar, "Vortex V8", sizeof g_settings.selectedCar);
    CopyStringPadded(g_settings.plyName, "Bench", sizeof g_settings.plyName);
    SetDefaultAiNames(g_aiNames);
    g_raceSetup = {};
    if (LoadSelectedTrackToEnd() == nullptr) return nullptr;
    Screen* screen = CreateRaceSetupScreen(&g_parent);
    for (int32_t frame = 0; frame < kMostSetupFrames && g_raceState->playerCount < kDrivers; ++frame) {
        if (frame % 10 == 0) AddAiDriver(screen);
        screen = RunSetupFrame(screen);
    }
    return g_raceState->playerCount == kDrivers ? screen : nullptr;
}

void BM_RaceSetupFrame(benchmark::State& state) {
    const bench::QuietScreen quiet;
    if (!quiet.Ready(state)) return;
    g_noDrawThisFrame = 0;
    g_settings.updatePath = 0;
    Screen* screen = OpenFullSetup();
    if (screen == nullptr || state.range(0) != kDrivers) {
        state.SkipWithError("the track or the grid could not be set up");
    } else {
        for (auto _ : state) {
            screen = RunSetupFrame(screen);
            DrawInterface();
        }
        state.SetItemsProcessed(state.iterations());
    }
    if (screen != nullptr) {
        g_raceSetup.hotLapping = 1; // nothing to keep: the benchmark writes no grid
        CloseScreen(screen);
        RunSetupFrame(screen);
    }
    FreeSelectedTrack();
}
BENCHMARK(BM_RaceSetupFrame)->Arg(kDrivers)->Unit(benchmark::kMicrosecond);

} // namespace
