// The driver's view on a quiet recording device, in microseconds of
// processor time: RenderDashboard/<type> draws one car's dashboard of that
// dash type into the clocks target; NameTags/20 places and draws the names
// of 20 cars ahead; MirrorPass/HA1/20 and CockpitPass/HA1/20 are the mirror
// pass and the main picture of one cockpit frame on Harbour Ring's grid with
// 20 cars (the mirror pass should cost at most half the main one). Run from
// the build folder: the font, the track and the cars come from game/data.
// Figures only: nothing here is a test.
#include "bench/catalogue_car.h"
#include "bench/drawn_track.h"
#include "bench/quiet_engine.h"
#include "bench/quiet_interface.h"
#include "core/car_catalogue.h"
#include "core/message_lines.h"
#include "core/trig_tables.h"
#include "gfx/interface_textures.h"
#include "gfx/render_engine.h"
#include "gfx/skin_use.h"
#include "race/game_session.h"
#include "race/race_state.h"
#include "scene/camera.h"
#include "scene/dash_gauges.h"
#include "scene/dashboards.h"
#include "scene/name_tags.h"
#include "scene/rear_mirror.h"
#include "scene/scene_drawing.h"
#include "scene/sky.h"
#include "scene/view_layout.h"
#include "scene/view_modes.h"
#include "vehicle/car_body_models.h"
#include "vehicle/car_object.h"
#include "world/world.h"

#include <benchmark/benchmark.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <memory>
#include <string>

namespace {

// The interface's targets, the dashboards' clock faces among them, ready to draw into.
bool InterfaceReady(const qv::bench::QuietInterface& interface, benchmark::State& state) {
    if (!interface.ok || qv::g_interfaceMaterials.clocks == nullptr) {
        state.SkipWithError("no content (run from the build folder)");
        return false;
    }
    // Clearing the targets closed the frame.
    qv::BeginSceneFrame();
    return true;
}

// A car of each dash type at three quarters of its rev limit, 30 m/s, half a tank.
void BM_RenderDashboard(benchmark::State& state) {
    static const char* const kCodes[] = {"", "MHR", "TA6", "MHA", "ORO", "TA2", "OGT"};
    qv::BuildTrigTables();
    qv::bench::QuietEngine engine;
    qv::bench::QuietInterface interface;
    if (!InterfaceReady(interface, state)) return;
    qv::SetupDashGauges();
    auto car = qv::bench::LoadCatalogueCar(kCodes[state.range(0)]);
    if (!car || car->dashboardType != state.range(0)) {
        state.SkipWithError("no car of that dash type");
        return;
    }
    car->engine.running = 1;
    car->engine.engineSpeed = 0.75f * car->engine.revLimit;
    car->speed = 30;
    car->fuel = car->fuelCapacity / 2;
    for (auto _ : state) benchmark::DoNotOptimize(qv::RenderDashboard(*car, 50));
    car.reset();
}
BENCHMARK(BM_RenderDashboard)->DenseRange(1, 6)->Unit(benchmark::kMicrosecond)->MeasureProcessCPUTime();

// Twenty cars 10 to 48 m ahead across the view, each with a 24-character name.
void BM_NameTags(benchmark::State& state) {
    qv::BuildTrigTables();
    qv::bench::QuietEngine engine;
    qv::bench::QuietInterface interface;
    if (!InterfaceReady(interface, state)) return;
    qv::InitMainCamera();
    qv::g_camera.position = {};
    qv::g_camera.direction = {0, -qv::kFixedOne, 0};
    qv::BuildCameraMatrix();
    qv::ComputeViewLayout();
    qv::SetViewportAndProjection(0, 0, qv::g_renderEngine.width, qv::g_renderEngine.height, 0, 0, 2, 2);
    qv::RaceState& race = qv::CreateRaceState();
    std::array<qv::CarObject, 20> cars;
    for (size_t i = 0; i < cars.size(); ++i) {
        cars[i].position = {static_cast<int32_t>((static_cast<int32_t>(i % 5) - 2) * 3 * qv::kFixedOne),
                            static_cast<int32_t>((10 + 2 * static_cast<int32_t>(i)) * qv::kFixedOne), 0};
        race.players[i].car = &cars[i];
        std::snprintf(race.players[i].join.name.data(), race.players[i].join.name.size(), "Driver Number %02zu Abcdef",
                      i);
    }
    for (auto _ : state) {
        for (size_t i = 0; i < cars.size(); ++i) {
            qv::PrepareNameTag(race.players[i], false);
            qv::DrawNameTag(cars[i]);
        }
    }
    for (auto& player : race.players) player.car = nullptr;
    qv::DeleteRaceState();
}
BENCHMARK(BM_NameTags)->Name("NameTags/20")->Unit(benchmark::kMicrosecond)->MeasureProcessCPUTime();

// Harbour Ring's grid with 20 cars, seen from the cockpit of the car in its middle.
void BM_CockpitFrame(benchmark::State& state, bool mirror) {
    std::string failed;
    qv::BuildTrigTables();
    qv::bench::QuietEngine engine;
    qv::bench::QuietInterface interface;
    if (!InterfaceReady(interface, state) || !qv::LoadCarBodyModels(failed)) {
        if (failed.size()) state.SkipWithError("no body models");
        return;
    }
    qv::ClearMessageLines();
    qv::World world;
    if (!qv::bench::LoadDrawnHarbourRing(world, state)) return;
    qv::ComputeViewLayout();
    qv::RaceState& race = qv::CreateRaceState();
    std::array<std::unique_ptr<qv::CarObject>, 20> cars;
    for (int32_t i = 0; i < static_cast<int32_t>(cars.size()); ++i) {
        cars[static_cast<size_t>(i)] = qv::bench::LoadCatalogueCar(i % qv::kCarCount);
        qv::CarObject* car = cars[static_cast<size_t>(i)].get();
        if (!car) {
            state.SkipWithError("a car did not load");
            return;
        }
        float heading = 0;
        world.GetStartPlace(car->position, heading, i);
        car->orientation.SetRotationZ(heading);
        race.players[static_cast<size_t>(i)].car = car;
    }
    qv::GameSession session;
    session.viewMode = qv::VIEW_DRIVER;
    // From the middle of the grid: cars ahead and behind.
    session.viewedCar = cars[10].get();
    qv::InitMainCamera();
    qv::UpdateViewCamera(session, 0.01f);
    const bool drawSky = qv::PrepareRaceSky(false);
    for (auto _ : state) {
        if (mirror)
            qv::DrawMirrorPass(session);
        else
            qv::DrawLayoutViews(session, true, true, false, drawSky, false);
    }
    for (auto& player : race.players) player.car = nullptr;
    qv::DeleteRaceState();
    for (auto& car : cars) car.reset();
    qv::ForgetAllSkins();
    qv::FreeCarBodyModels();
    qv::ForgetSkyMeshes();
    world.Clear();
    qv::g_world = nullptr;
}
void BM_MirrorPass(benchmark::State& state) { BM_CockpitFrame(state, true); }
void BM_CockpitPass(benchmark::State& state) { BM_CockpitFrame(state, false); }
// One run a process: the track's light map outlives the engine its textures were made on.
BENCHMARK(BM_MirrorPass)->Name("MirrorPass/HA1/20")->Iterations(50)->Unit(benchmark::kMicrosecond)->MeasureProcessCPUTime();
BENCHMARK(BM_CockpitPass)->Name("CockpitPass/HA1/20")->Iterations(50)->Unit(benchmark::kMicrosecond)->MeasureProcessCPUTime();

} // namespace
