// Model nodes, meshes and shadows on the quiet recording device. Figures only,
// no targets: they set the scene's budget.
//   BM_ModelNodeDraw   a car body's level-0 tree through the batch (run from a
//                      game folder, build/game, for the bodies)
//   BM_RevolvedMesh    a textured four-segment profile with four subdivisions
//                      revolved in 24 rings and closed, into a lit mesh
//   BM_ShadowTiles32   32 casters into their tiles; counter: draws per group
//                      shadowed by four casters with two folded into the lit pass
#include "bench/quiet_engine.h"
#include "core/trig_tables.h"
#include "gfx/lit_mesh.h"
#include "gfx/material.h"
#include "gfx/mesh.h"
#include "gfx/model_node.h"
#include "gfx/object_model.h"
#include "gfx/recording_device.h"
#include "gfx/render_engine.h"
#include "gfx/revolved_mesh.h"
#include "gfx/shadow_textures.h"
#include "gfx/textures.h"
#include "gfx/track_materials.h"
#include "scene/camera.h"
#include "vehicle/car_body_models.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

using namespace qv;

using bench::QuietEngine;

// Three independent benchmarks time drawing a node tree, building a revolved mesh and rendering
// shadow casters. Each prepares its input before the timed loop, and much of it travels through
// globals: the view planes set here, the mesh builder, the caster table and the shader table hook.
// The two that draw keep a QuietEngine alive for the whole function, while the mesh build works
// without one. The shadow benchmark also makes one untimed draw after its loop, just to count
// shader lookups.
void WideView() {
    // 46341: with two components of this size a side plane's normal has length 65536, and the
    // planes stand at 45 degrees to the z axis.
    const auto h = static_cast<int32_t>(std::lround(65536 / std::sqrt(2.0)));
    g_viewPlanes.nearDepth = kFixedOne / 10;
    g_viewPlanes.farDepth = 1000 * kFixedOne;
    g_viewPlanes.sides[0] = {h, 0, h};
    g_viewPlanes.sides[1] = {-h, 0, h};
    g_viewPlanes.sides[2] = {0, -h, h};
    g_viewPlanes.sides[3] = {0, h, h};
}

void BM_ModelNodeDraw(benchmark::State& state) {
    BuildTrigTables();
    std::string failed;
    if (!LoadCarBodyModels(failed)) {
        state.SkipWithError("no body models: run from a game folder (build/game)");
        return;
    }
    const ObjectModel* body = CarModelRecordByCode("OGT");
    if (!body) {
        state.SkipWithError("no OGT body");
        return;
    }
    // Made only after the content checks, so a skipped run starts no engine.
    QuietEngine engine;
    WideView();
    ModelNode node;
    BuildModelNode(*body, node, 0, kNodeChildrenWithSkins, 0, 1, 1, 1);
    node.PruneChildren();
    FixedTransform parent = kIdentityFixedTransform;
    // On the view axis between the near and far planes, and 8 / sqrt(2), about 5.7 units, inside
    // each side plane.
    parent.position = {0, 0, 8 * kFixedOne};
    // Counted after pruning, from the node and its direct children; the total turns iterations
    // into triangles per second.
    int64_t triangles = node.TriangleCount();
    for (const auto& child : node.children) triangles += child->TriangleCount();
    for (auto _ : state) node.Draw(true, parent, 0);
    state.SetItemsProcessed(state.iterations() * triangles);
    state.counters["triangles"] = static_cast<double>(triangles);
}
BENCHMARK(BM_ModelNodeDraw);

void BM_RevolvedMesh(benchmark::State& state) {
    // A wheel-like profile: tread, two side walls and a rim face.
    TrackMaterial m;
    m.values = {64, 64, 0, 0};
    m.rows = 2;
    m.columns = 4;
    m.paletteCount = 2;
    m.palette = {{40, 40, 40, 0}, {90, 90, 90, 0}};
    m.breakpoints = {kFixedOne / 4, kFixedOne / 2, 3 * kFixedOne / 4, kFixedOne};
    // Two rows of four columns, each cell an index below paletteCount.
    m.grid = {0, 1, 0, 1, 1, 0, 1, 0};
    m.extra2 = {4, 1, 0};
    TrackMaterialTable table;
    table.materials = {m};
    // Pairs of radius and position along the z axis, the axis of revolution.
    const double profile[5][2] = {{0.20, -0.10}, {0.30, -0.10}, {0.30, 0.10}, {0.20, 0.10}, {0.15, 0.0}};
    RevolvedProfileEntry entries[4];
    // Entry i joins points i and i + 1, so five points need four entries. The sum is an int, and
    // without the cast the braces would reject it as narrowing.
    for (uint8_t i = 0; i < 4; ++i) entries[i] = {0, 0, 0, 0, i, static_cast<uint8_t>(i + 1)};
    constexpr int32_t kRings = 24;
    std::vector<std::vector<FixedVec3>> rings(kRings);
    for (int32_t r = 0; r < kRings; ++r) {
        // Steps of 15 degrees. Ring 0 lies on +y; ring 6, at 90 degrees, puts the first point at x
        // = -0.20, y = 0.
        const double angle = r * 2 * std::acos(-1.0) / kRings;
        for (const auto& p : profile) {
            rings[static_cast<size_t>(r)].push_back({static_cast<int32_t>(std::lround(-std::sin(angle) * p[0] * kFixedOne)),
                                                     static_cast<int32_t>(std::lround(std::cos(angle) * p[0] * kFixedOne)),
                                                     static_cast<int32_t>(std::lround(p[1] * kFixedOne))});
        }
    }
    RevolvedMeshStart start;
    start.materials = &table;
    start.profile = entries;
    start.profileCount = 4;
    start.pointCount = 5;
    // Start already has ring 0, so the timed loop adds rings 1 to 23.
    start.firstRing = rings[0].data();
    start.ringCount = kRings;
    start.textured = true;
    LitMesh mesh;
    for (auto _ : state) {
        g_revolvedMeshBuilder.Start(start);
        for (int32_t r = 1; r < kRings; ++r) g_revolvedMeshBuilder.AddRing(rings[static_cast<size_t>(r)].data(), nullptr);
        // The null ring comes after the last real one and closes the revolution before the mesh is
        // finished.
        g_revolvedMeshBuilder.AddRing(nullptr, nullptr);
        g_revolvedMeshBuilder.FinishLitMesh(mesh, nullptr, 0, 0);
        benchmark::DoNotOptimize(mesh.triangles.data());
    }
    state.counters["triangles"] = static_cast<double>(mesh.triangles.size());
    state.counters["vertices"] = static_cast<double>(mesh.vertices.size());
}
BENCHMARK(BM_RevolvedMesh);

int32_t g_passes = 0;
// Stands in the shader table's place: each lookup is counted and answered with 0.
ShaderValue CountPass(int32_t, int32_t) {
    ++g_passes;
    return 0;
}

// A box mesh with its positions kept, standing at (x, y).
Mesh* Box(float x, float y) {
    Mesh* mesh = CreateMesh("BOX");
    mesh->AllocateParts(1, 1);
    mesh->SetPartMaterial(0, CreateMaterial(nullptr, 0, 0, 0, 0, nullptr), kVertexTypeFromMaterial);
    mesh->BeginGroup();
    MeshPart& part = mesh->parts[0];
    // The bits of c choose the corner: c = 5 (binary 101) gives x = 1, y = -2, z = 1.
    for (int c = 0; c < 8; ++c)
        part.AddVertex({(c & 4) ? 1.0f : -1.0f, (c & 2) ? 2.0f : -2.0f, (c & 1) ? 1.0f : 0.0f});
    for (int f = 0; f < 6; ++f) {
        // The remainder keeps indices within the eight vertices: f = 5 gives 5, 6, 7 and then 0,
        // 1, 2.
        part.AddTriangle(f % 8, (f + 1) % 8, (f + 2) % 8);
        part.AddTriangle((f + 3) % 8, (f + 4) % 8, (f + 5) % 8);
    }
    mesh->EndGroup();
    mesh->Finish(true);
    // The translation sits in the matrix's last row.
    mesh->world.m[3][0] = x;
    mesh->world.m[3][1] = y;
    return mesh;
}

void BM_ShadowTiles32(benchmark::State& state) {
    QuietEngine engine;
    for (int32_t i = 0; i < kMaxShadowCasters; ++i) {
        ShadowCaster& c = g_shadowCasters[static_cast<size_t>(i)];
        // The table is global and the library may call this function several times, so each entry
        // is reset before its mesh is added.
        c = ShadowCaster();
        // Boxes stand 5 apart with the light at a constant offset of (3, 7, 40): caster 2 has its
        // box at x = 10 and its light at x = 13.
        c.lightX = 5.0f * i + 3;
        c.lightY = 7;
        c.lightZ = 40;
        c.red = c.green = c.blue = 90;
        c.directionX = 1;
        c.directionY = 0;
        c.AddMesh(Box(5.0f * i, 0), 0);
    }
    for (auto _ : state) RenderShadowTiles(kMaxShadowCasters, 32);
    state.SetItemsProcessed(state.iterations() * kMaxShadowCasters);

    // Draws of one group under four shadows, two of them folded into the lit pass.
    Mesh* receiver = Box(0, 0);
    g_meshShaderTable = CountPass;
    // Cleared on each call, so the counter covers this one draw and not earlier calls of the
    // benchmark.
    g_passes = 0;
    // One bit a shadow: bits 0 to 3 are the four casters.
    receiver->QueueGroup(0, 0b1111);
    receiver->DrawShadowedGroups(2);
    // Unhooked at once, so later draws do not go through CountPass.
    g_meshShaderTable = nullptr;
    state.counters["draws_per_shadowed_group"] = g_passes;
    // Done while the engine still exists; it is destroyed when the function returns.
    ReleaseShadowTextures();
}
BENCHMARK(BM_ShadowTiles32);

} // namespace
