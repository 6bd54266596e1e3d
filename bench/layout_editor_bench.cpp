// The layout editor's frame on the quiet recording device, in microseconds
// of processor time: LayoutEditorFrame is one frame over Harbour Ring's grid
// with 512 added objects and 96 circles in view, labels on: the markers and
// circles drawn in the world pass, then the labels, option rows, buttons,
// panel and key help built and drawn with the interface. Run from the build
// folder. Figures only (the aim is at most 2 ms); docs/layouts.md keeps them.
#include "bench/drawn_track.h"
#include "bench/quiet_engine.h"
#include "bench/quiet_interface.h"
#include "core/message_lines.h"
#include "core/trig_tables.h"
#include "scene/camera.h"
#include "scene/view_layout.h"
#include "ui/control_list.h"
#include "ui/interface_drawing.h"
#include "ui/layout_editor.h"
#include "world/layout.h"
#include "world/world.h"

#include <benchmark/benchmark.h>

#include <cstdint>

namespace {

using namespace qv;

// Records around the start: 512 cones 1.5 m apart in a square, and 96
// restricted areas of radius 1 m (marshals of every kind) 4 m apart beyond it.
void FillLayout(World& world, const FixedVec3& centre) {
    int32_t cone = 0;
    while (!world.shapes[static_cast<size_t>(cone)].layoutOffer) ++cone;
    const int16_t x0 = EncodeLayoutXY(centre.x), y0 = EncodeLayoutXY(centre.y);
    for (int32_t i = 0; world.layoutObjectCount < kMaxLayoutObjects && i < 4 * kMaxLayoutObjects; ++i) {
        const LayoutObject record{static_cast<int16_t>(x0 + (i % 32 - 16) * 24),
                                  static_cast<int16_t>(y0 + (i / 32 - 16) * 24), 0, 0, static_cast<uint8_t>(cone),
                                  128};
        AddLayoutObject(record, false, false, nullptr, nullptr, 0);
    }
    for (int32_t i = 0; g_layout.circleCount < kMaxLayoutCircles && i < 4 * kMaxLayoutCircles; ++i) {
        const LayoutObject record{static_cast<int16_t>(x0 + (i % 12 - 6) * 64),
                                  static_cast<int16_t>(y0 + (i / 12 - 4) * 64 + 16 * 32), 0,
                                  static_cast<uint8_t>(0x80 | 1 << 2 | (i & 3)), kLayoutCircleIndex, 128};
        AddLayoutObject(record, false, false, nullptr, nullptr, 0);
    }
}

void BM_LayoutEditorFrame(benchmark::State& state) {
    bench::QuietEngine engine;
    bench::QuietInterface interface;
    if (!engine.ok || !interface.ok) {
        state.SkipWithError("no content (run from the build folder) or no engine");
        return;
    }
    ClearMessageLines();
    BuildTrigTables();
    World world;
    if (!bench::LoadDrawnHarbourRing(world, state)) return;
    ComputeViewLayout();
    FixedVec3 start;
    float heading = 0;
    world.GetStartPlace(start, heading, 0);
    FillLayout(world, start);

    // The high view over the start, looking down.
    InitMainCamera();
    g_camera.position = {start.x, start.y, start.z + 30 * 65536};
    g_camera.heading = 0;
    g_camera.pitch = kEditorHighViewPitch;
    CameraDirectionFromAngles();
    BuildCameraMatrix();
    SetViewportAndProjection(0, 0, g_renderEngine.width, g_renderEngine.height, 0, 0, 2, 1);

    LayoutEditor editor;
    editor.canEdit = true;
    editor.groundValid = true;
    editor.ground = start;
    g_editorView = {};
    g_editorView.mode = EDITOR_VIEW_HIGH;
    g_layoutEditor = &editor;
    for (auto _ : state) {
        ResetControlList();
        DrawLayoutEditorMarkers();
        AddLayoutEditorControls(editor, 0.01f);
        DrawInterface();
    }
    state.counters["objects"] = world.layoutObjectCount;
    state.counters["circles"] = g_layout.circleCount;
    state.counters["controls"] = g_controlList.count;
    g_layoutEditor = nullptr;
    world.Clear();
    g_layout = {};
    g_world = nullptr;
}
BENCHMARK(BM_LayoutEditorFrame)->Name("LayoutEditorFrame")->Unit(benchmark::kMicrosecond)->MeasureProcessCPUTime();

} // namespace
