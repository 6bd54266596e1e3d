// The OpenGL device under the engine, on the display the run is given (Xvfb
// with Mesa's software renderer in the figures of docs/graphics-device.md):
// a text frame drawn and presented, a full 2D batch flushed, and the mesh
// passes' shader types drawn one after another. Without a display (or GL 3.3)
// each benchmark skips, saying so. Figures only.
#include "core/settings.h"
#include "gfx/gl/gl_device.h"
#include "gfx/graphics_engine.h"
#include "gfx/material.h"
#include "gfx/primitive_batch.h"
#include "gfx/render_engine.h"
#include "gfx/text/font.h"
#include "gfx/text/text_layers.h"
#include "gfx/vertex_buffers.h"
#include "gfx/vertex_shaders.h"
#include "platform/window.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

using namespace qv;

constexpr int32_t kWidth = 1024;
constexpr int32_t kHeight = 768;

// The display and the main window, opened once for every benchmark.
bool DisplayReady(std::string& reason) {
    static const std::string failure = [] {
        std::string why;
        if (platform::OpenDisplay(why) != platform::DisplayOpen::OK) return "no display: " + why;
        if (!platform::CreateMainWindow("Quivra", kWidth, kHeight)) return std::string("no GL 3.3 context");
        return std::string();
    }();
    reason = failure;
    return failure.empty();
}

// The engine on the OpenGL device, windowed at 1024 x 768, for one benchmark.
class GlEngine {
public:
    explicit GlEngine(benchmark::State& state) {
        std::string reason;
        if (!DisplayReady(reason)) {
            state.SkipWithError(("skipped, " + reason).c_str());
            return;
        }
        SetDeviceFactory([] { return MakeGlDevice(); });
        g_settings.startWindowed = 1;
        SetRecordedWindowSize(kWidth, kHeight);
        if (PreinitRenderEngine() != PREINIT_OK || InitialiseGraphics() != 1) {
            state.SkipWithError("skipped, the OpenGL device did not start");
            return;
        }
        ready = true;
    }
    ~GlEngine() {
        if (ready) ShutdownGraphics();
        SetDeviceFactory(nullptr);
    }
    bool Ready() const { return ready; }

    // Ends the frame, presents it and begins the next one.
    void NextFrame() {
        EndSceneFrame();
        PresentFrame();
        BeginSceneFrame();
        ClearRenderTarget(0xFF000000u, CLEAR_TARGET | CLEAR_ZBUFFER);
    }

private:
    bool ready = false;
};

void BM_GlTextFrame(benchmark::State& state) {
    const std::string font = std::string(QV_BUILD_DIR) + "/game/data/abc/qvr.abc";
    GlEngine engine(state);
    if (!engine.Ready()) return;
    if (!LoadFontFile(font.c_str()) || !BuildFontTextures()) {
        state.SkipWithError("skipped, this build made no content");
        return;
    }
    SetScreenCoordinateScale(0, 0, 1, 1);
    BeginSceneFrame();
    // 64 lines of 64 characters: the whole of layer 0.
    const std::string line(64, 'W');
    constexpr int32_t kLines = 64;
    for (auto _ : state) {
        SelectTextLayer(0);
        for (int32_t i = 0; i < kLines; ++i)
            DrawTextRun(line.c_str(), -1.0f, -1.0f + i * (2.0f / kLines), 2.0f / 64, 2.0f / kLines, 0, ~0u,
                        ~0u, -1, 0);
        DrawQueuedText(4, 0);
        engine.NextFrame();
    }
    state.SetItemsProcessed(state.iterations() * kLines * 64);
    state.counters["glyphs_per_frame"] = kLines * 64;
}
BENCHMARK(BM_GlTextFrame)->Unit(benchmark::kMillisecond);

void BM_GlBatchFlush(benchmark::State& state) {
    GlEngine engine(state);
    if (!engine.Ready()) return;
    BeginSceneFrame();
    constexpr int32_t kQuads = 2560; // 5120 triangles
    for (auto _ : state) {
        BeginBatch2D(DefaultMaterial());
        for (int32_t i = 0; i < kQuads; ++i) {
            const float x = static_cast<float>(i % 64) / 32.0f - 1.0f;
            const float y = static_cast<float>(i / 64) / 20.0f - 1.0f;
            const int32_t a = PushVertex2D(x, y, 0, 0, ~0u);
            const int32_t b = PushVertex2D(x + 0.03f, y, 1, 0, ~0u);
            const int32_t c = PushVertex2D(x + 0.03f, y + 0.04f, 1, 1, ~0u);
            PushQuad2D(a, b, c, PushVertex2D(x, y + 0.04f, 0, 1, ~0u));
        }
        FlushBatch2D();
        engine.NextFrame();
    }
    state.SetItemsProcessed(state.iterations() * kQuads * 2);
}
BENCHMARK(BM_GlBatchFlush)->Unit(benchmark::kMillisecond);

// Every shader type drawing 4096 small triangles of its own vertex type:
// after the first frame no program is built again (one per key in use).
void BM_GlShaderTypes(benchmark::State& state) {
    GlEngine engine(state);
    if (!engine.Ready()) return;
    Device* device = ActiveDevice();
    BeginSceneFrame();
    constexpr uint32_t kTriangles = 4096;
    struct Draw {
        ShaderValue shader;
        VertexBufferHandle vertices;
        uint32_t stride;
    };
    std::vector<Draw> draws;
    std::vector<uint16_t> indices;
    for (uint32_t t = 0; t < kTriangles; ++t)
        for (uint16_t k = 0; k < 3; ++k) indices.push_back(static_cast<uint16_t>((t % 64) * 3 + k));
    IndexBufferHandle indexBuffer;
    device->CreateIndexBuffer(static_cast<uint32_t>(indices.size() * 2), USAGE_WRITEONLY, FMT_INDEX16,
                              POOL_MANAGED, indexBuffer);
    uint8_t* bytes = nullptr;
    device->Lock(indexBuffer, 0, 0, bytes, 0);
    std::copy(reinterpret_cast<const uint8_t*>(indices.data()),
              reinterpret_cast<const uint8_t*>(indices.data() + indices.size()), bytes);
    device->Unlock(indexBuffer);
    for (int32_t type = 0; type < kVertexShaderTypeCount; ++type) {
        const int32_t variant = (type == 4 || type == 15) ? 1 : 0;
        const int32_t vertexType = VertexTypeOfShader(type, variant);
        Draw d{VertexShaderFor(type, variant), {}, StrideOfVertexType(vertexType)};
        // 64 triangles of three vertices, each position 0..1 in x and y at depth 0.5.
        std::vector<uint8_t> vertices(64 * 3 * d.stride, 0);
        for (uint32_t v = 0; v < 64 * 3; ++v) {
            float* position = reinterpret_cast<float*>(vertices.data() + v * d.stride);
            position[0] = static_cast<float>((v / 3) % 8) / 8.0f + (v % 3 == 1 ? 0.1f : 0.0f);
            position[1] = static_cast<float>((v / 3) / 8) / 8.0f + (v % 3 == 2 ? 0.1f : 0.0f);
            position[2] = 0.5f;
        }
        device->CreateVertexBuffer(static_cast<uint32_t>(vertices.size()), USAGE_WRITEONLY,
                                   FvfOfVertexType(vertexType), POOL_MANAGED, d.vertices);
        device->Lock(d.vertices, 0, 0, bytes, 0);
        std::copy(vertices.begin(), vertices.end(), bytes);
        device->Unlock(d.vertices);
        draws.push_back(d);
    }
    const uint32_t programsBefore = GlProgramsCreated(*device);
    for (auto _ : state) {
        for (const Draw& d : draws) {
            device->SetVertexShader(d.shader);
            device->SetStreamSource(0, d.vertices, d.stride);
            device->SetIndices(indexBuffer, 0);
            device->DrawIndexedPrimitive(PT_TRIANGLELIST, 0, 64 * 3, 0, kTriangles);
        }
        engine.NextFrame();
    }
    state.SetItemsProcessed(state.iterations() * kTriangles * kVertexShaderTypeCount);
    state.counters["gl_programs_created"] = GlProgramsCreated(*device) - programsBefore;
    for (const Draw& d : draws) device->Release(d.vertices);
    device->Release(indexBuffer);
}
BENCHMARK(BM_GlShaderTypes)->Unit(benchmark::kMillisecond);

} // namespace
