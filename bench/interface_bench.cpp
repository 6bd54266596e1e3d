// The interface framework on the quiet recording device: a frame of buttons
// built and drawn (the list emptied, that many nine-slice boxes with a
// 12-character label added, DrawInterface), mouse events over a full list,
// and a frame of the track screen. Figures only; docs/interface.md keeps them.
#include "bench/quiet_interface.h"
#include "core/program_state.h"
#include "core/screen.h"
#include "core/settings.h"
#include "core/string_helpers.h"
#include "ui/control_list.h"
#include "ui/control_mouse.h"
#include "ui/interface_colours.h"
#include "ui/interface_drawing.h"
#include "ui/track_screen.h"

#include <benchmark/benchmark.h>

namespace {

using namespace qv;

void Clicked(Screen*, const ControlWord&, const ControlWord&) {}

Screen g_owner;

// Buttons in a grid of 32 columns.
void AddButtons(int64_t count) {
    for (int64_t i = 0; i < count; ++i) {
        const float x = -1.0f + 0.0625f * static_cast<float>(i % 32);
        const float y = -1.0f + 0.0625f * static_cast<float>(i / 32);
        AddControl(&g_owner, x, y, x + 0.06f, y + 0.06f, static_cast<int32_t>(i), "Button label", {}, {}, CTL_BUTTON,
                   &g_interfaceColours.textUnselected, Clicked);
    }
}

void BM_InterfaceFrame(benchmark::State& state) {
    const bench::QuietScreen quiet;
    if (!quiet.Ready(state)) return;
    for (auto _ : state) {
        ResetControlList();
        AddButtons(state.range(0));
        DrawInterface();
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_InterfaceFrame)->Arg(150)->Arg(1024)->Unit(benchmark::kMicrosecond);

void BM_ControlMouse(benchmark::State& state) {
    g_graphicsOn = 1;
    ResetControlList();
    AddButtons(kMaxControls);
    // The first button added is the last the search meets.
    MouseState press;
    press.x = -0.97f;
    press.y = -0.97f;
    press.click = 1;
    MouseState release = press;
    release.click = 0;
    release.release = 1;
    for (auto _ : state) {
        g_controlPress.clickTaken = 0;
        benchmark::DoNotOptimize(HandleControlMouse(&g_owner, press));
        benchmark::DoNotOptimize(HandleControlMouse(&g_owner, release));
    }
    state.SetItemsProcessed(state.iterations() * 2);
    ResetControlList();
}
BENCHMARK(BM_ControlMouse);

Screen* RunSubScreenFrame(Screen* screen) {
    RunSubScreen(screen);
    return screen;
}

// The track screen from the race setup on Cobalt Park: six path maps, the
// seven track boxes, the weather and configuration lists, and DrawInterface.
void BM_TrackScreenFrame(benchmark::State& state) {
    const bench::QuietScreen quiet;
    if (!quiet.Ready(state)) return;
    CopyStringPadded(g_settings.mapName, "Cobalt Park", sizeof g_settings.mapName);
    g_settings.config = 3;
    g_noDrawThisFrame = 0;
    Screen setup;
    InitScreen(&setup, nullptr, RunSubScreenFrame, nullptr, nullptr, "setup", true);
    OpenSubScreen(&setup, CreateTrackScreen(&setup, true));
    int32_t maps = 0;
    for (const PathPreview& preview : g_trackScreen->previews) maps += preview.NodeCount() > 0;
    if (maps != 6) state.SkipWithError("Cobalt Park's path previews are missing");
    for (auto _ : state) {
        ResetControlList();
        setup.frame(&setup);
        DrawInterface();
    }
    state.SetItemsProcessed(state.iterations());
    if (g_controlList.count < 30) state.SkipWithError("the track screen drew nothing");
    CloseScreen(setup.subScreen);
    setup.frame(&setup);
    SetCurrentScreen(nullptr);
}
BENCHMARK(BM_TrackScreenFrame)->Unit(benchmark::kMicrosecond);

} // namespace
