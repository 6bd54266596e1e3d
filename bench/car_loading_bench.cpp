// Microseconds per LoadCarDefinition (a built-in block read into a new car,
// its setup applied and the car reset) and per ApplySetup, each the mean over
// the 20 built-in cars. Target: a load under 2 ms. Run from a game folder
// (build/game) the cars also build their collision meshes from the loaded
// body models and read their engine sound files, as in the program. Figures
// only: nothing here is a test.
#include "core/car_catalogue.h"
#include "vehicle/car_body_models.h"
#include "vehicle/car_loading.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <string>

namespace {

// The body models when the bench runs in a game folder.
void LoadBodiesOnce() {
    static const bool loaded = [] {
        std::string failed;
        return qv::LoadCarBodyModels(failed);
    }();
    (void)loaded;
}

void LoadCarDefinition(benchmark::State& state) {
    LoadBodiesOnce();
    int car = 0;
    for (auto _ : state) {
        auto object = std::make_unique<qv::CarObject>();
        const bool loaded = qv::LoadCarDefinition(*object, qv::CarCatalogue()[car].fullName, 0, 0, 0, nullptr,
                                                  0, nullptr, 0, "", false);
        benchmark::DoNotOptimize(loaded);
        car = (car + 1) % qv::kCarCount;
    }
}
BENCHMARK(LoadCarDefinition)->Unit(benchmark::kMicrosecond)->Iterations(2000);

void ApplySetup(benchmark::State& state) {
    LoadBodiesOnce();
    std::unique_ptr<qv::CarObject> cars[qv::kCarCount];
    for (int i = 0; i < qv::kCarCount; ++i) {
        cars[i] = std::make_unique<qv::CarObject>();
        qv::LoadCarDefinition(*cars[i], qv::CarCatalogue()[i].fullName, 0, 0, 0, nullptr, 0, nullptr, 0, "",
                              false);
    }
    int car = 0;
    for (auto _ : state) {
        cars[car]->ApplySetup(false);
        benchmark::DoNotOptimize(cars[car]->mass);
        car = (car + 1) % qv::kCarCount;
    }
}
BENCHMARK(ApplySetup)->Unit(benchmark::kMicrosecond)->Iterations(20000);

} // namespace
