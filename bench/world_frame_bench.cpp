// A race frame's scene on the kit configuration with the most mesh objects
// (found by opening each once; its code, as "HA1", is the label), on a quiet
// recording device, in processor time per frame:
//   WorldFrame/grid/own           the follow view behind pole position, mesh
//                                 objects only (trees, cloth, crowds, figures
//                                 and static shapes taken out of the world),
//                                 each from its own mesh ("Simple Track " 2)
//   WorldFrame/grid/merged        the same from the merged world meshes
//   WorldFrame/heli/own, /heli/merged   from a helicopter over the grid
//   WorldFrame/grid/own_scenery, /grid/merged_scenery   the follow view with
//                                 everything on, in a race with wind (the
//                                 flags and rotors move)
// Counters: `draw_calls` a frame and the configuration's `mesh_objects`.
// Run from the build folder: the tracks are read from game/data. Figures
// only: nothing here is a test.
#include "bench/drawn_track.h"
#include "bench/game_folder.h"
#include "bench/quiet_engine.h"
#include "core/message_lines.h"
#include "core/settings.h"
#include "core/trig_tables.h"
#include "gfx/card_settings.h"
#include "race/game_session.h"
#include "race/race_state.h"
#include "scene/camera.h"
#include "scene/scene_drawing.h"
#include "scene/sky.h"
#include "scene/view_layout.h"
#include "world/foliage.h"
#include "world/track_table.h"
#include "world/wind.h"
#include "world/world.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>

namespace {

enum class FramePose { GRID, HELI };

struct BusiestConfig {
    const qv::TrackTableEntry* track = nullptr;
    int32_t configuration = 1;
    std::string label;
};

// The configuration with the most mesh objects, by opening each track's
// files once (no meshes).
const BusiestConfig& FindBusiestConfig() {
    static const BusiestConfig busiest = [] {
        BusiestConfig best;
        int64_t most = -1;
        for (const qv::TrackTableEntry& track : qv::TrackTable()) {
            for (int32_t c = 1; c <= track.configCount; ++c) {
                qv::World world;
                if (!world.Open(track.name, track.code, false, 0, c, false, 0)) continue;
                while (world.LoadStep() == qv::LOAD_CONTINUES) {
                }
                const uint32_t mask = world.ConfigMaskBit();
                const auto count = std::count_if(world.objects.begin(), world.objects.end(), [mask](const auto& o) {
                    return o->IsMeshObject() && o->InConfiguration(mask);
                });
                if (count > most) {
                    most = count;
                    best = {&track, c, std::string(track.code) + std::to_string(c)};
                }
            }
        }
        qv::g_world = nullptr;
        return best;
    }();
    return busiest;
}

// The scenery the world draws besides its mesh objects.
bool IsScenery(const qv::WorldObject& object) {
    switch (object.TypeId()) {
    case qv::WOT_TREE:
    case qv::WOT_CLOTH:
    case qv::WOT_STATIC_SHAPE:
    case qv::WOT_CROWD:
    case qv::WOT_HUMAN_FIGURE:
        return true;
    default:
        return false;
    }
}

void BM_WorldFrame(benchmark::State& state, FramePose pose, bool merged, bool scenery) {
    if (!qv::bench::EnterGameFolder()) {
        state.SkipWithError("no game/data here: run from the build folder");
        return;
    }
    qv::BuildTrigTables();
    qv::bench::QuietEngine engine;
    qv::ClearMessageLines();
    const BusiestConfig& busiest = FindBusiestConfig();
    if (!busiest.track) {
        state.SkipWithError("no track opened");
        return;
    }
    state.SetLabel(busiest.label);
    qv::World world;
    const int32_t savedSimpleTrack = qv::g_cardSettings.simpleTrack;
    qv::g_cardSettings.simpleTrack = merged ? 0 : 2; // 2: every object its own mesh
    const bool loaded = qv::bench::LoadDrawnTrack(world, state, busiest.track->name, busiest.track->code,
                                                  busiest.configuration);
    qv::g_cardSettings.simpleTrack = savedSimpleTrack;
    if (!loaded) return;
    if (!scenery) {
        std::erase_if(world.objects, [](const auto& object) { return IsScenery(*object); });
        for (size_t i = 0; i < world.objects.size(); ++i) world.objects[i]->index = static_cast<int32_t>(i);
    }
    const uint32_t mask = world.ConfigMaskBit();
    const auto meshObjects = std::count_if(world.objects.begin(), world.objects.end(), [mask](const auto& object) {
        return object->IsMeshObject() && object->InConfiguration(mask);
    });
    qv::ComputeViewLayout();
    qv::ResetFoliageSphere();
    auto race = std::make_unique<qv::RaceState>();
    race->wind = 1;
    qv::g_raceState = race.get();
    qv::SetWind(5, 0.5f);

    // The follow camera 6 m behind pole position and 3 m up, looking at it;
    // the helicopter 60 m behind and 120 m up, looking 60 m ahead of it.
    qv::FixedVec3 pole;
    float heading = 0;
    world.GetStartPlace(pole, heading, 0);
    const float ahead[2] = {-std::sin(heading), std::cos(heading)};
    const float back = pose == FramePose::GRID ? 6 : 60, up = pose == FramePose::GRID ? 3 : 120;
    const float look = pose == FramePose::GRID ? 0 : 60;
    auto fixed = [](float metres) { return static_cast<int32_t>(std::lround(metres * 65536.0f)); };
    qv::InitMainCamera();
    qv::g_camera.position = {pole.x - fixed(back * ahead[0]), pole.y - fixed(back * ahead[1]), pole.z + fixed(up)};
    const qv::FixedVec3 target{pole.x + fixed(look * ahead[0]), pole.y + fixed(look * ahead[1]), pole.z};
    qv::GameSession session;
    session.viewMode = pose == FramePose::GRID ? qv::VIEW_FOLLOW : qv::VIEW_HELI;
    const bool drawSky = qv::PrepareRaceSky(false); // builds the sky once
    auto& device = static_cast<qv::RecordingDevice&>(*qv::ActiveDevice());
    const uint64_t drawsBefore = device.DrawCallCount();
    for (auto _ : state) {
        qv::FixedVec3 direction{qv::g_camera.position.x - target.x, qv::g_camera.position.y - target.y,
                                qv::g_camera.position.z - target.z};
        qv::NormaliseFixedVec(direction);
        qv::g_camera.direction = direction;
        qv::BuildCameraMatrix();
        ++race->step;
        if (scenery) qv::AnimateFoliage(10);
        qv::DrawLayoutViews(session, false, false, false, drawSky, false);
    }
    state.counters["draw_calls"] = static_cast<double>(device.DrawCallCount() - drawsBefore) /
                                   static_cast<double>(std::max<benchmark::IterationCount>(state.iterations(), 1));
    state.counters["mesh_objects"] = static_cast<double>(meshObjects);
    qv::g_raceState = nullptr;
    qv::ClearWind();
    qv::ForgetSkyMeshes();
    world.Clear();
    qv::g_world = nullptr;
}

BENCHMARK_CAPTURE(BM_WorldFrame, grid_own, FramePose::GRID, false, false)
    ->Name("WorldFrame/grid/own")
    ->Unit(benchmark::kMicrosecond)
    ->MeasureProcessCPUTime();
BENCHMARK_CAPTURE(BM_WorldFrame, grid_merged, FramePose::GRID, true, false)
    ->Name("WorldFrame/grid/merged")
    ->Unit(benchmark::kMicrosecond)
    ->MeasureProcessCPUTime();
BENCHMARK_CAPTURE(BM_WorldFrame, heli_own, FramePose::HELI, false, false)
    ->Name("WorldFrame/heli/own")
    ->Unit(benchmark::kMicrosecond)
    ->MeasureProcessCPUTime();
BENCHMARK_CAPTURE(BM_WorldFrame, heli_merged, FramePose::HELI, true, false)
    ->Name("WorldFrame/heli/merged")
    ->Unit(benchmark::kMicrosecond)
    ->MeasureProcessCPUTime();
BENCHMARK_CAPTURE(BM_WorldFrame, grid_own_scenery, FramePose::GRID, false, true)
    ->Name("WorldFrame/grid/own_scenery")
    ->Unit(benchmark::kMicrosecond)
    ->MeasureProcessCPUTime();
BENCHMARK_CAPTURE(BM_WorldFrame, grid_merged_scenery, FramePose::GRID, true, true)
    ->Name("WorldFrame/grid/merged_scenery")
    ->Unit(benchmark::kMicrosecond)
    ->MeasureProcessCPUTime();

} // namespace
