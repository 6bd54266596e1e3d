// The car sound's costs per block of 441 frames (10 ms of sound), in CPU time:
//   BM_CarSoundMix/20           one mixed block of 20 catalogue cars driving and
//                               skidding around the listener on Harbour Ring,
//                               where its walls echo most: the five nearest
//                               heard, the rest fading; the echo lines running.
//   BM_CarSoundMixAllAudible/20 every car's sources mixed unmuted (the mixer's worst case).
//   BM_EngineSynthesis/<n>      one car's synthesised exhaust for an engine of n cylinders.
// Run from the build folder: the track, bodies, engine sounds and samples are
// read from game/data. Figures only: nothing here is a test.
#include "app/config_keys.h"
#include "bench/catalogue_car.h"
#include "bench/game_folder.h"
#include "core/message_lines.h"
#include "core/trig_tables.h"
#include "core/settings.h"
#include "sound/car_sound_mixer.h"
#include "sound/car_sound_state.h"
#include "sound/engine_synthesis.h"
#include "sound/sound_device.h"
#include "vehicle/car_body_models.h"
#include "vehicle/car_object.h"
#include "vehicle/physics_object_list.h"
#include "world/drive_path.h"
#include "world/path_follower.h"
#include "world/world.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace qv;

constexpr float kTwoPi = 6.2831853f;

struct Field {
    World world;
    int32_t node = -1; // where the listener's car stands
    std::vector<std::unique_ptr<CarObject>> cars;
    std::vector<CarObject*> pointers;
    PhysicsObjectList list;
    bool ok = false;
};

// Harbour Ring's first configuration, and the node of its path that echoes most.
bool LoadTrack(Field& field) {
    BuildTrigTables();
    ClearMessageLines();
    if (!field.world.Open("Harbour Ring", "HA", false, 0, 1, false, 0)) return false;
    WorldLoadResult result = LOAD_CONTINUES;
    while (result == LOAD_CONTINUES) result = field.world.LoadStep();
    const DrivePath* path = field.world.timingPath;
    if (result != LOAD_FINISHED || path == nullptr || !path->HasNodes()) return false;
    int32_t loudest = -1;
    for (int32_t i = 0; i < path->NodeCount(); ++i) {
        int32_t sum = 0;
        for (const auto& band : path->nodes[static_cast<size_t>(i)].echo)
            for (const uint8_t level : band) sum += level;
        if (sum > loudest) {
            loudest = sum;
            field.node = i;
        }
    }
    return true;
}

// `count` cars on a ring 8 to 30 m around the listener's car on the track,
// engines revving, every wheel sliding on tarmac.
Field& Cars(int32_t count) {
    static Field field;
    if (!field.cars.empty()) return field;
    std::string failed;
    if (!bench::EnterGameFolder() || !LoadCarBodyModels(failed) || !LoadTrack(field)) return field;
    const FixedVec3 centre = field.world.timingPath->nodes[static_cast<size_t>(field.node)].position;
    SetConfigDefaults(AssembledConfigKeys());
    LoadSoundSamples();
    const char* codes[] = {"MHA", "TAT", "OGT", "FGT", "FGR", "VV8", "DU4", "CRF"};
    for (int32_t i = 0; i < count; ++i) {
        auto car = bench::LoadCatalogueCar(codes[i % 8]);
        if (!car) return field;
        const float angle = static_cast<float>(i) * 0.7f;
        const float r = 8.0f + static_cast<float>(i);
        car->position = {centre.x + static_cast<int32_t>(std::cos(angle) * r * 65536),
                         centre.y + static_cast<int32_t>(std::sin(angle) * r * 65536), centre.z};
        car->velocity = {30 * std::sin(angle), -30 * std::cos(angle), 0};
        car->speed = 30;
        car->engine.engineSpeed = (4000.0f + 300.0f * static_cast<float>(i)) * kTwoPi / 60;
        car->engine.running = 1;
        car->smoothPower = 50000;
        car->gear = 4;
        for (CarWheel& wheel : car->wheels) {
            wheel.slip = 1.3f * wheel.slipLimit;
            wheel.load = car->mass * 2.5f;
            wheel.spin = 90;
        }
        field.list.Push(car.get());
        field.pointers.push_back(car.get());
        field.cars.push_back(std::move(car));
    }
    g_currentPhysicsList = &field.list;
    // The listener's car stands on the road at the node: the echo comes from its table.
    CarObject& first = *field.pointers[0];
    first.position = centre;
    first.pathFollower = std::make_unique<PathFollower>();
    first.pathFollower->path = field.world.timingPath;
    first.pathNode = field.node;
    first.race.lateralOffset = 0;
    InitCarSoundEcho();
    FloatMat3 axes;
    axes.m[0] = {1, 0, 0};
    axes.m[1] = {0, 0, 1};
    axes.m[2] = {0, 1, 0};
    PlaceCarSoundListener(centre, axes, {}, 0, LISTENER_NORMAL, field.pointers[0]);
    field.ok = true;
    return field;
}

void BM_CarSoundMix(benchmark::State& state) {
    Field& field = Cars(static_cast<int32_t>(state.range(0)));
    if (!field.ok) {
        state.SkipWithError("no game/data here: run from the build folder");
        return;
    }
    std::vector<int16_t> out(kMixBlockFrames * 2);
    for (auto _ : state) {
        MixCarSoundBlockOf(field.pointers, out.data(), 1.0f);
        benchmark::DoNotOptimize(out.data());
    }
}
BENCHMARK(BM_CarSoundMix)->Arg(20)->Unit(benchmark::kMicrosecond);

void BM_CarSoundMixAllAudible(benchmark::State& state) {
    Field& field = Cars(static_cast<int32_t>(state.range(0)));
    if (!field.ok) {
        state.SkipWithError("no game/data here: run from the build folder");
        return;
    }
    std::vector<int16_t> out(kMixBlockFrames * 2);
    for (auto _ : state) {
        g_carSoundMixer.levelFactor = 1;
        for (CarObject* car : field.pointers) car->MixSound(kMixBlockFrames, 0, LISTENER_NORMAL, 0);
        LimitCarSoundBlock(out.data(), 1.0f);
        benchmark::DoNotOptimize(out.data());
    }
}
BENCHMARK(BM_CarSoundMixAllAudible)->Arg(20)->Unit(benchmark::kMicrosecond);

void BM_EngineSynthesis(benchmark::State& state) {
    Field& field = Cars(20);
    if (!field.ok) {
        state.SkipWithError("no game/data here: run from the build folder");
        return;
    }
    const char* code = state.range(0) == 4 ? "MHA" : state.range(0) == 8 ? "VV8" : "FGR";
    static std::unique_ptr<CarObject> car;
    car = bench::LoadCatalogueCar(code);
    if (!car || car->engine.cylinders != state.range(0)) {
        state.SkipWithError("no such engine");
        return;
    }
    EngineSynthesisInput in;
    in.frames = kMixBlockFrames;
    in.twoBanks = car->engine.layout != ENGINE_INLINE;
    in.firingRate = static_cast<float>(car->engine.cylinders) * 7000 / 120;
    in.loudness = 1;
    in.targetLeft = in.targetRight = 0.5f;
    in.load = 0.8f;
    in.relativeSpeed = 1;
    std::vector<float> block(kMixBlockFrames * 2);
    g_carSoundMixer.levelFactor = 1;
    for (auto _ : state) {
        SynthesizeEngineSound(*car->sound, car->engine, in, block.data());
        benchmark::DoNotOptimize(block.data());
    }
}
BENCHMARK(BM_EngineSynthesis)->Arg(4)->Arg(8)->Arg(12)->Unit(benchmark::kMicrosecond);

} // namespace
