// The in-race display on the quiet recording device, in microseconds of
// processor time: DrawHud/20 is one frame of the display over Harbour Ring
// with 20 cars racing (the order list, the map with its markers, the timing
// panel and the centre text built, then drawn with the interface). Run from
// the build folder. Figures only; docs/interface.md keeps them.
#include "bench/drawn_track.h"
#include "bench/quiet_interface.h"
#include "core/screen.h"
#include "core/settings.h"
#include "race/game_session.h"
#include "race/race_state.h"
#include "ui/control_list.h"
#include "ui/in_race_display.h"
#include "ui/interface_drawing.h"
#include "vehicle/car_object.h"
#include "world/world.h"

#include <benchmark/benchmark.h>

#include <array>
#include <cstdio>
#include <memory>

namespace {

using namespace qv;

void BM_DrawHud(benchmark::State& state) {
    const bench::QuietScreen quiet;
    if (!quiet.Ready(state)) return;
    World world;
    if (!bench::LoadDrawnHarbourRing(world, state)) return;
    const auto count = static_cast<int32_t>(state.range(0));
    RaceState& race = CreateRaceState();
    race.startLightSeconds = 10;
    race.step = 6000;
    race.playerCount = count;
    race.orderLength = static_cast<uint8_t>(count);
    std::vector<std::unique_ptr<CarObject>> cars;
    for (int32_t i = 0; i < count; ++i) {
        auto& car = *cars.emplace_back(std::make_unique<CarObject>());
        float heading = 0;
        world.GetStartPlace(car.position, heading, i);
        car.orientation.SetRotationZ(heading);
        car.pathNode = world.configPath != nullptr ? (i * 7) % std::max(world.configPath->loopNodeCount, 1) : 0;
        car.race.lapsDone = 1;
        car.race.lapStart = 4000;
        car.race.bestLap = 9000;
        RacePlayer& player = race.players[static_cast<size_t>(i)];
        player.car = &car;
        player.join.kind = i % 2 == 0 ? PLAYER_LOCAL_AI : PLAYER_LOCAL_HUMAN;
        std::snprintf(player.join.name.data(), player.join.name.size(), "Driver %d", i + 1);
        race.raceOrder[static_cast<size_t>(i)] = static_cast<uint8_t>(i);
    }
    GameSession session;
    session.viewMode = VIEW_FOLLOW;
    g_gameSession = &session;
    g_settings.screenFlags |= 0x1000;
    g_settings.showMap = 2;
    Screen owner;
    ResetHudState();
    SetHudShownMs(5000);
    for (auto _ : state) {
        ResetControlList();
        DrawHud(cars[2].get(), cars[2].get(), &owner, 10);
        DrawInterface();
    }
    g_gameSession = nullptr;
    for (auto& player : race.players) player.car = nullptr;
    DeleteRaceState();
    world.Clear();
    g_world = nullptr;
}
BENCHMARK(BM_DrawHud)->Name("DrawHud")->Arg(20)->Unit(benchmark::kMicrosecond)->MeasureProcessCPUTime();

} // namespace
