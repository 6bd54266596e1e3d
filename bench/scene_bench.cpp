// The scene of a race frame on a quiet recording device: SceneFrame/HA1 is
// one follow-view frame on Harbour Ring's grid (the camera placed, the layout's
// views drawn: the sky, the world objects' meshes and the alpha pass; no cars
// yet), in microseconds of processor time. Run from the build
// folder: the track is read from game/data. Figures only: nothing here is a test.
#include "bench/drawn_track.h"
#include "bench/game_folder.h"
#include "bench/quiet_engine.h"
#include "core/message_lines.h"
#include "core/trig_tables.h"
#include "race/game_session.h"
#include "scene/camera.h"
#include "scene/scene_drawing.h"
#include "scene/sky.h"
#include "scene/view_layout.h"
#include "world/world.h"

#include <benchmark/benchmark.h>

#include <cmath>

namespace {

void BM_SceneFrame(benchmark::State& state) {
    if (!qv::bench::EnterGameFolder()) {
        state.SkipWithError("no game/data here: run from the build folder");
        return;
    }
    qv::BuildTrigTables();
    qv::bench::QuietEngine engine;
    qv::ClearMessageLines();
    qv::World world;
    if (!qv::bench::LoadDrawnHarbourRing(world, state)) return;
    qv::ComputeViewLayout();

    // The follow camera's place behind pole position: 6 m back, 3 m up.
    qv::FixedVec3 pole;
    float heading = 0;
    world.GetStartPlace(pole, heading, 0);
    const float ahead[2] = {-std::sin(heading), std::cos(heading)};
    qv::InitMainCamera();
    qv::g_camera.position = {pole.x - static_cast<int32_t>(6 * 65536 * ahead[0]),
                             pole.y - static_cast<int32_t>(6 * 65536 * ahead[1]), pole.z + 3 * 65536};
    qv::GameSession session;
    session.viewMode = qv::VIEW_FOLLOW;
    const bool drawSky = qv::PrepareRaceSky(false); // builds the sky once
    for (auto _ : state) {
        qv::FixedVec3 back{qv::g_camera.position.x - pole.x, qv::g_camera.position.y - pole.y, 3 * 65536};
        qv::NormaliseFixedVec(back);
        qv::g_camera.direction = back;
        qv::BuildCameraMatrix();
        qv::DrawLayoutViews(session, false, false, false, drawSky, false);
    }
    qv::ForgetSkyMeshes();
    world.Clear();
    qv::g_world = nullptr;
}

BENCHMARK(BM_SceneFrame)->Name("SceneFrame/HA1")->Unit(benchmark::kMicrosecond)->MeasureProcessCPUTime();

} // namespace
