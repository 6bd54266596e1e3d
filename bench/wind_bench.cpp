// The wind of a strong-wind race: from the race's random state 4321, the base
// wind is picked and set, then a million physics steps of drift with no track
// loaded. Reports steps per second and the strength (m/s) and direction
// (radians) reached at the end, for an outside check to recompute. Figures
// only: nothing here is a test.
#include "world/race_random.h"
#include "world/wind.h"

#include <benchmark/benchmark.h>

namespace {

constexpr int64_t kSteps = 1000000;

void BM_WindMillionSteps(benchmark::State& state) {
    for (auto _ : state) {
        qv::g_raceRandom = 4321;
        float strength = 0, direction = 0;
        qv::PickRandomWind(qv::kWindSettingStrong, strength, direction);
        qv::SetWind(strength, direction);
        for (int64_t i = 0; i < kSteps; ++i) qv::StepWind();
        benchmark::DoNotOptimize(qv::g_wind);
    }
    state.SetItemsProcessed(state.iterations() * kSteps);
    state.counters["steps_per_second"] =
        benchmark::Counter(static_cast<double>(state.iterations() * kSteps), benchmark::Counter::kIsRate);
    state.counters["strength"] = qv::g_wind.strength;
    state.counters["direction"] = qv::g_wind.direction;
}
BENCHMARK(BM_WindMillionSteps)->Unit(benchmark::kMillisecond);

} // namespace
