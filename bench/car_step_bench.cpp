// The car step: BM_CarStep/<cars> steps 1 car (car 0), the 20 catalogue cars
// or 32 (the catalogue taken in turn) on Harbour Ring's Full Circuit, started
// from the grid (the places beyond it in its rows' spacing) and driven by the
// test driver, on one thread; BM_CarStepThreads/20/<threads> steps the 20 on
// the simulation's pool of that many threads. One iteration is one step of the
// physics list, measured once every car is moving. Counters: `us_per_car_step`
// (CPU microseconds per iteration and car), `car_s_per_cpu_s` (simulated
// car-seconds per CPU second) and `car_s_per_wall_s` (per wall-clock second).
// The tracks and cars are read from this build's game folder. Figures only:
// nothing here is a test; docs/physics.md (Cost) gives what they stand at.
#include "core/car_catalogue.h"
#include "core/message_lines.h"
#include "core/worker_pool.h"
#include "core/trig_tables.h"
#include "race/race_state.h"
#include "tools/datagen/test_driver.h"
#include "vehicle/car_body_models.h"
#include "vehicle/car_loading.h"
#include "vehicle/physics_object_list.h"
#include "world/world.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <ctime>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace {

double CpuSeconds() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

double WallSeconds() {
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

// Grid place `n` of the world; past the grid's last place, the rows go on
// behind it at the spacing of its last two rows (two places a row).
void GridPlace(const qv::World& world, int32_t n, qv::FixedVec3& place, float& heading) {
    const int32_t count = world.GetStartPlaceCount();
    if (n < count || count < 4) {
        world.GetStartPlace(place, heading, n < count ? n : n % std::max(count, 1));
        return;
    }
    qv::FixedVec3 back, further;
    GridPlace(world, n - 2, back, heading);
    GridPlace(world, n - 4, further, heading);
    place = {back.x + (back.x - further.x), back.y + (back.y - further.y), back.z};
}

// Steps `count` cars on `threads` threads.
void StepCars(benchmark::State& state, int32_t count, int32_t threads) {
    std::error_code error;
    std::filesystem::current_path(QV_BUILD_DIR "/game", error);
    std::string failed;
    if (error || !qv::LoadCarBodyModels(failed)) {
        state.SkipWithError("no game folder in this build: build the content first");
        return;
    }
    qv::SetSimulationThreads(threads);
    qv::BuildTrigTables();
    qv::ClearMessageLines();
    qv::World world;
    if (!world.Open("Harbour Ring", "HA", false, 0, 1, false, 0)) {
        state.SkipWithError("Harbour Ring does not open");
        return;
    }
    qv::WorldLoadResult result = qv::LOAD_CONTINUES;
    while (result == qv::LOAD_CONTINUES) result = world.LoadStep();
    if (result != qv::LOAD_FINISHED) {
        state.SkipWithError("Harbour Ring does not load");
        return;
    }

    std::vector<std::unique_ptr<qv::CarObject>> cars;
    std::vector<qv::datagen::TestDriver> drivers(static_cast<size_t>(count));
    qv::PhysicsObjectList list;
    qv::g_currentPhysicsList = &list;
    qv::datagen::ReturnLentRaceSlots();
    qv::datagen::LentRaceState().step = 1;
    const auto& catalogue = qv::CarCatalogue();
    for (int32_t i = 0; i < count; ++i) {
        auto car = std::make_unique<qv::CarObject>();
        const qv::CarCatalogueEntry& entry = catalogue[static_cast<size_t>(i) % catalogue.size()];
        if (!qv::LoadCarDefinition(*car, entry.fullName, 0, 0, 0, nullptr, 0, nullptr, 0, "", false)) {
            state.SkipWithError("a car does not load");
            return;
        }
        qv::FixedVec3 place;
        float heading = 0;
        GridPlace(world, i, place, heading);
        qv::datagen::PutCarDown(*car, place,
                                static_cast<uint16_t>(std::lrint(heading * (65536 / 6.28318531f))));
        qv::datagen::TestDriver& driver = drivers[static_cast<size_t>(i)];
        driver.Start(*car, i);
        driver.course = qv::datagen::TestDriver::COURSE_PATH;
        driver.path = world.FollowerContext().path;
        driver.targetSpeed = 45;
        cars.push_back(std::move(car));
    }
    list.AddRaceCars();
    auto step = [&] {
        for (qv::datagen::TestDriver& driver : drivers) driver.Step();
        list.Step(0);
        ++qv::g_raceState->step;
    };
    // Until every car is moving.
    for (int32_t i = 0; i < 1000; ++i) {
        step();
        bool moving = true;
        for (const auto& car : cars) moving = moving && car->speed > 2;
        if (moving && i > 300) break;
    }

    const double cpuStart = CpuSeconds(), wallStart = WallSeconds();
    int64_t steps = 0;
    for (auto _ : state) {
        step();
        ++steps;
    }
    const double cpu = CpuSeconds() - cpuStart, wall = WallSeconds() - wallStart;
    const double perStep = steps > 0 ? cpu / static_cast<double>(steps) : 0;
    const double wallPerStep = steps > 0 ? wall / static_cast<double>(steps) : 0;
    state.counters["us_per_car_step"] = perStep * 1e6 / count;
    state.counters["car_s_per_cpu_s"] = perStep > 0 ? count * 0.01 / perStep : 0;
    state.counters["car_s_per_wall_s"] = wallPerStep > 0 ? count * 0.01 / wallPerStep : 0;

    list.Clear();
    qv::g_currentPhysicsList = nullptr;
    qv::datagen::ReturnLentRaceSlots();
    cars.clear();
    qv::FreeCarBodyModels();
    qv::SetSimulationThreads(qv::DefaultSimulationThreads());
}

void BM_CarStep(benchmark::State& state) {
    StepCars(state, static_cast<int32_t>(state.range(0)), 1);
}

void BM_CarStepThreads(benchmark::State& state) {
    StepCars(state, static_cast<int32_t>(state.range(0)), static_cast<int32_t>(state.range(1)));
}

BENCHMARK(BM_CarStep)->Arg(1)->Arg(20)->Arg(32)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_CarStepThreads)
    ->Args({20, 1})
    ->Args({20, 2})
    ->Args({20, 4})
    ->Args({20, 8})
    ->UseRealTime()
    ->Unit(benchmark::kMicrosecond);

} // namespace
