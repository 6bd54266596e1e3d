// Drawing cars on a quiet recording device, in microseconds of processor
// time: CarDraw/10m and CarDraw/150m draw one car seen from outside at those
// distances (level 0 at 10 m; the body's second level at 150 m), and
// CarDraw/driven the same with a driver in the car (MHA, and AF6 with its
// links), DriverPose one driver posed for the steering, and
// CarFrame/HA1/20 is one follow-view frame of Harbour Ring's grid with 20
// cars on it (sky, world, cars and the alpha pass). Run from the build
// folder: the track and the body models are read from game/data. Figures
// only: nothing here is a test.
#include "bench/catalogue_car.h"
#include "bench/drawn_track.h"
#include "bench/game_folder.h"
#include "bench/quiet_engine.h"
#include "core/car_catalogue.h"
#include "core/message_lines.h"
#include "core/trig_tables.h"
#include "gfx/skin_use.h"
#include "race/game_session.h"
#include "race/race_state.h"
#include "scene/camera.h"
#include "scene/car_drawing.h"
#include "scene/driver_bodies.h"
#include "scene/scene_drawing.h"
#include "scene/sky.h"
#include "scene/suspension_links.h"
#include "scene/view_layout.h"
#include "vehicle/car_body_models.h"
#include "vehicle/car_object.h"
#include "world/world.h"

#include <benchmark/benchmark.h>

#include <array>
#include <cmath>
#include <memory>
#include <string>

namespace {

// The body models, loaded afresh for each run: the meshes their trees made go with the engine.
bool LoadBodies() {
    std::string failed;
    return qv::LoadCarBodyModels(failed);
}

// What a run leaves behind for the next one's engine: no cars, skins or body trees.
void ForgetCars() {
    qv::ForgetAllSkins();
    qv::FreeCarBodyModels();
}

// One car `metres` ahead of the eye seen from outside, its nose pointing
// away: catalogue car `index`, with the driver bodies loaded (so a driver in
// it) when `drivers`.
void DrawOneCar(benchmark::State& state, int32_t index, bool drivers) {
    if (!qv::bench::EnterGameFolder() || !LoadBodies() || (drivers && !qv::LoadDriverBodies())) {
        state.SkipWithError("no game/data here: run from the build folder");
        return;
    }
    qv::BuildTrigTables();
    qv::BuildCylinderTables();
    qv::bench::QuietEngine engine;
    qv::InitMainCamera();
    qv::g_camera.position = {};
    qv::g_camera.direction = {0, -qv::kFixedOne, 0};
    qv::BuildCameraMatrix();
    qv::ComputeViewLayout();
    qv::SetViewportAndProjection(0, 0, qv::g_renderEngine.width, qv::g_renderEngine.height, 0, 0, 2, 2);
    auto car = qv::bench::LoadCatalogueCar(index);
    if (!car) {
        state.SkipWithError("the car did not load");
        return;
    }
    car->position = {0, static_cast<int32_t>(state.range(0)) * qv::kFixedOne, 0};
    for (auto _ : state) {
        car->Draw(qv::CAR_PASS_EXTERNAL);
        car->DrawSecondPass(true);
    }
    car.reset();
    if (drivers) qv::FreeDriverBodies();
    ForgetCars();
}

void BM_CarDraw(benchmark::State& state) {
    DrawOneCar(state, 0, false);
}
BENCHMARK(BM_CarDraw)->Name("CarDraw/10m")->Arg(10)->Unit(benchmark::kMicrosecond)->MeasureProcessCPUTime();
BENCHMARK(BM_CarDraw)->Name("CarDraw/150m")->Arg(150)->Unit(benchmark::kMicrosecond)->MeasureProcessCPUTime();

// The same with a driver in the car: MHA (closed), and AF6 with its links.
void BM_CarDrawDriven(benchmark::State& state) {
    DrawOneCar(state, qv::CarIndexForCode(state.range(1) == 0 ? "MHA" : "AF6"), true);
}
BENCHMARK(BM_CarDrawDriven)
    ->Name("CarDraw/driven")
    ->Args({10, 0})
    ->Args({150, 0})
    ->Args({10, 1})
    ->Args({150, 1})
    ->Unit(benchmark::kMicrosecond)
    ->MeasureProcessCPUTime();

// DriverPose: AF6's driver posed for a steering angle that changes every call.
void BM_DriverPose(benchmark::State& state) {
    if (!qv::bench::EnterGameFolder() || !qv::LoadDriverBodies()) {
        state.SkipWithError("no game/data here: run from the build folder");
        return;
    }
    auto car = qv::bench::LoadCatalogueCar("AF6");
    if (!car) {
        state.SkipWithError("the car did not load");
        return;
    }
    car->LoadDriverAnimations();
    if (car->visual.driverPose == nullptr) {
        state.SkipWithError("no steering animation");
        return;
    }
    float angle = -0.3f;
    qv::FloatVec3 head;
    for (auto _ : state) {
        angle = angle > 0.3f ? -0.3f : angle + 0.01f;
        car->steerAngle = angle;
        benchmark::DoNotOptimize(car->PoseDriver(head));
    }
    car.reset();
    qv::FreeDriverBodies();
}
BENCHMARK(BM_DriverPose)->Name("DriverPose")->Unit(benchmark::kMicrosecond);

// Harbour Ring's grid with 20 cars in the follow view from behind pole position.
void BM_CarFrame(benchmark::State& state) {
    if (!qv::bench::EnterGameFolder() || !LoadBodies()) {
        state.SkipWithError("no game/data here: run from the build folder");
        return;
    }
    qv::BuildTrigTables();
    qv::bench::QuietEngine engine;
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

    qv::FixedVec3 pole;
    float heading = 0;
    world.GetStartPlace(pole, heading, 0);
    const float ahead[2] = {-std::sin(heading), std::cos(heading)};
    qv::InitMainCamera();
    qv::g_camera.position = {pole.x - static_cast<int32_t>(6 * qv::kFixedOne * ahead[0]),
                             pole.y - static_cast<int32_t>(6 * qv::kFixedOne * ahead[1]), pole.z + 3 * qv::kFixedOne};
    qv::FixedVec3 back{qv::g_camera.position.x - pole.x, qv::g_camera.position.y - pole.y, 3 * qv::kFixedOne};
    qv::NormaliseFixedVec(back);
    qv::g_camera.direction = back;
    qv::BuildCameraMatrix();
    qv::GameSession session;
    session.viewMode = qv::VIEW_FOLLOW;
    session.viewedCar = cars[0].get();
    const bool drawSky = qv::PrepareRaceSky(false);
    for (auto _ : state) qv::DrawLayoutViews(session, false, false, false, drawSky, false);
    for (auto& player : race.players) player.car = nullptr;
    qv::DeleteRaceState();
    for (auto& car : cars) car.reset();
    ForgetCars();
    qv::ForgetSkyMeshes();
    world.Clear();
    qv::g_world = nullptr;
}
// One run a process: the track's light map outlives the engine its textures were made on.
BENCHMARK(BM_CarFrame)
    ->Name("CarFrame/HA1/20")
    ->Iterations(50)
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime();

} // namespace
