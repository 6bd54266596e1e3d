// The render engine's hot paths on the quiet recording device, in items per
// second: 2D quads through the batch, state changes with a flush per draw,
// .raw loads, DXT1 compression and CPU vertex lighting. Figures only.
#include "bench/quiet_engine.h"
#include "core/settings.h"
#include "gfx/material.h"
#include "gfx/primitive_batch.h"
#include "gfx/raw_texture.h"
#include "gfx/recording_device.h"
#include "gfx/render_engine.h"
#include "gfx/render_state_cache.h"
#include "gfx/textures.h"
#include "gfx/vertex_lighting.h"
#include "platform/dds.h"

#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <vector>

namespace {

using namespace qv;

using bench::QuietEngine;

// Times the whole path of a 2D quad: four vertices pushed, their indices handed to PushQuad2D, and
// one flush for each batch of 2000. The engine is set up outside the timed loop, so its start does
// not count.
void BM_Batch2DQuads(benchmark::State& state) {
    QuietEngine engine;
    constexpr int kQuads = 2000;
    for (auto _ : state) {
        BeginBatch2D(DefaultMaterial());
        for (int i = 0; i < kQuads; ++i) {
            // Columns repeat after 40 quads: i = 0 gives x = -1.0, i = 39 gives 0.95, and i = 40
            // is back at -1.0. The 2000 quads are thus 50 layers over the same strip, all within
            // the screen's width.
            const float x = static_cast<float>(i % 40) * 0.05f - 1.0f;
            const int32_t a = PushVertex2D(x, -0.5f, 0, 0, ~0u);
            const int32_t b = PushVertex2D(x + 0.04f, -0.5f, 1, 0, ~0u);
            const int32_t c = PushVertex2D(x + 0.04f, -0.4f, 1, 1, ~0u);
            PushQuad2D(a, b, c, PushVertex2D(x, -0.4f, 0, 1, ~0u));
        }
        FlushBatch2D();
    }
    state.SetItemsProcessed(state.iterations() * kQuads);
}
BENCHMARK(BM_Batch2DQuads);

void BM_StateCacheFlush(benchmark::State& state) {
    QuietEngine engine;
    uint32_t round = 0;
    for (auto _ : state) {
        // Each value below depends on round and differs from the one set in the previous pass, so
        // a cache that drops unchanged values still has eight to send.
        ++round;
        // Eight changed states and a flush, as before a draw.
        SetRenderStateCached(RS_CULLMODE, round & 1 ? CULL_NONE : CULL_CCW);
        SetRenderStateCached(RS_ALPHABLENDENABLE, round & 1);
        // The opposite of blending: round 1 blends without depth writes, round 2 writes depth
        // without blending.
        SetRenderStateCached(RS_ZWRITEENABLE, ~round & 1);
        SetRenderStateCached(RS_ALPHAREF, round & 0xFF);
        SetRenderStateCached(RS_TEXTUREFACTOR, round);
        SetTextureStageStateCached(0, TSS_COLOROP, round & 1 ? TOP_MODULATE2X : TOP_MODULATE);
        SetTextureStageStateCached(0, TSS_ADDRESSU, round & 1 ? TADDRESS_CLAMP : TADDRESS_WRAP);
        SetTextureStageStateCached(1, TSS_COLOROP, round & 1 ? TOP_MODULATE : TOP_DISABLE);
        FlushRenderStates();
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_StateCacheFlush);

void BM_RawTextureLoad(benchmark::State& state) {
    QuietEngine engine;
    const auto folder = std::filesystem::temp_directory_path() / "qv_raw_bench";
    std::filesystem::create_directories(folder);
    const std::string colour = (folder / "benchmark.raw").string();
    const std::string alpha = (folder / "benchmarkALPHA.raw").string();
    // Three bytes a pixel for the colour file; the alpha file takes only the first 1024 * 1024 of
    // them, one a pixel.
    std::vector<char> bytes(size_t{1024} * 1024 * 3);
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i * 7);
    // Each stream is a temporary, closed at the end of its statement, so both files are complete
    // before the first load.
    std::ofstream(colour, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    std::ofstream(alpha, std::ios::binary).write(bytes.data(), 1024 * 1024);
    for (auto _ : state) {
        TextureObject* t = nullptr;
        LoadTextureFile("benchmark", alpha.c_str(), &t, 0, 0);
        benchmark::DoNotOptimize(t);
    }
    state.SetItemsProcessed(state.iterations());
    std::filesystem::remove_all(folder);
}
BENCHMARK(BM_RawTextureLoad)->Unit(benchmark::kMillisecond);

void BM_Dxt1Compress(benchmark::State& state) {
    const auto fit = state.range(0) == 0 ? platform::DxtFit::RANGE : platform::DxtFit::CLUSTER;
    std::vector<uint8_t> rgba(size_t{1024} * 1024 * 4);
    // Opaque alpha, with colours that climb slowly and wrap at a byte: i = 64 gives 832 >> 6 = 13,
    // i = 1260 gives 255 and i = 1261 starts again at 0.
    for (size_t i = 0; i < rgba.size(); ++i)
        rgba[i] = static_cast<uint8_t>((i % 4 == 3) ? 255 : (i * 13) >> 6);
    std::vector<uint8_t> blocks(platform::DdsLevelBytes(platform::DdsFormat::DXT1, 1024, 1024));
    for (auto _ : state) {
        platform::CompressDxt(rgba.data(), 1024, 1024, false, fit, blocks.data());
        benchmark::DoNotOptimize(blocks.data());
    }
    state.SetItemsProcessed(state.iterations());
    state.SetLabel(state.range(0) == 0 ? "range fit" : "cluster fit");
}
BENCHMARK(BM_Dxt1Compress)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// Needs no engine, since it fills the global light environment itself.
void BM_LightModelVertex(benchmark::State& state) {
    LightEnvironment& e = g_lightEnvironment;
    e.upView = {0, 0, 65536};
    // About as long as upView: the length of this vector is roughly 65422, against 65536.
    e.sunView = {26000, 30000, 52000};
    for (int c = 0; c < 3; ++c) {
        e.ambientBase[c] = 60;
        e.ambientScale[c] = 90;
        e.sunColour[c] = 400;
    }
    std::vector<FixedNormal> normals(4096);
    // Spreads x over -65536..65535 and y over 0..65535, so the normals are not of unit length. At
    // i = 721, for example, y wraps to 65611 - 65536 = 75.
    for (size_t i = 0; i < normals.size(); ++i)
        normals[i] = {static_cast<int32_t>(i * 37 % 131072) - 65536, static_cast<int32_t>(i * 91 % 65536),
                      30000};
    const RgbColour colour{180, 120, 60, 0};
    for (auto _ : state)
        for (const FixedNormal& n : normals) benchmark::DoNotOptimize(LightModelVertex(n, colour, 0));
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(normals.size()));
    // The environment is shared, so it goes back to its defaults for whatever runs next.
    e = LightEnvironment{};
}
BENCHMARK(BM_LightModelVertex);

} // namespace
