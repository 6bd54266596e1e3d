// The revolved-profile mesh builder, device-free: rings of a profile into a
// lit mesh, checked against positions, rows and normals worked out here.
#include "core/trig_tables.h"
#include "gfx/lit_mesh.h"
#include "gfx/material.h"
#include "gfx/model_node.h"
#include "gfx/revolved_mesh.h"
#include "gfx/track_materials.h"
#include "gfx/vertex_lighting.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <set>
#include <vector>

namespace qv {
namespace {

// A window of the whole texture, repeated once, drawn as solid quads of `colour`.
TrackMaterial Solid(RgbColour colour = {200, 100, 50, 0}) {
    TrackMaterial m;
    m.flags = kMaterialHasColours;
    m.litColour = colour;
    m.values = {64, 64, 0, 0};
    return m;
}

RevolvedProfileEntry Segment(int16_t material = 0) {
    RevolvedProfileEntry e;
    e.material = material;
    e.first = 0;
    e.second = 1;
    return e;
}

// The two points of a straight segment along x, k metres along y (and `up` metres up).
std::vector<FixedVec3> Straight(int32_t k, int32_t up = 0, int32_t width = kFixedOne) {
    return {{0, k * kFixedOne, up * kFixedOne}, {width, k * kFixedOne, up * kFixedOne}};
}

class RevolvedMesh : public ::testing::Test {
protected:
    static void SetUpTestSuite() { BuildTrigTables(); }
    void SetUp() override {
        saved = g_lightEnvironment;
        g_lightEnvironment = LightEnvironment();
        g_lightEnvironment.ambientBase[0] = g_lightEnvironment.ambientBase[1] = g_lightEnvironment.ambientBase[2] = 255;
        g_revolvedMeshBuilder.referenceLengths.clear();
    }
    void TearDown() override { g_lightEnvironment = saved; }

    // The fixture's one-segment profile starting at `first`.
    RevolvedMeshStart Started(const std::vector<FixedVec3>& first, int32_t rings, bool textured) {
        RevolvedMeshStart start;
        start.materials = &table;
        start.profile = &entry;
        start.profileCount = 1;
        start.pointCount = 2;
        start.firstRing = first.data();
        start.ringCount = rings;
        start.textured = textured;
        return start;
    }
    // Sweeps one segment along y: ring k at y = k metres (z from `heights` when given).
    // The fixture's colour list, when it holds any, lights the mesh.
    bool Sweep(int32_t rings, bool textured, const std::vector<int32_t>& heights = {}) {
        auto ring = [&](int32_t k) { return Straight(k, heights.empty() ? 0 : heights[static_cast<size_t>(k)]); };
        const std::vector<FixedVec3> first = ring(0);
        RevolvedMeshStart start = Started(first, rings, textured);
        start.colours = colours.empty() ? nullptr : colours.data();
        start.colourCount = colours.size();
        if (!g_revolvedMeshBuilder.Start(start)) return false;
        for (int32_t k = 1; k <= rings; ++k) g_revolvedMeshBuilder.AddRing(ring(k).data(), nullptr);
        return true;
    }
    // The v coordinates of the drawn vertices by their y (whole metres).
    std::multimap<int32_t, float> VsByY() const {
        std::multimap<int32_t, float> out;
        for (const LitMeshVertex& v : mesh.vertices) out.emplace(v.position.y / kFixedOne, v.v);
        return out;
    }

    LightEnvironment saved;
    TrackMaterialTable table;
    RevolvedProfileEntry entry = Segment();
    std::vector<RgbColour> colours;
    LitMesh mesh;
};

TEST_F(RevolvedMesh, ASolidProfileRevolvedAndClosedHasNoSeam) {
    table.materials = {Solid()};
    // A band of radius 2 m from 0 to 3 m up, in 16 steps about z, closed onto its first ring.
    auto ring = [](int32_t i) {
        const double angle = i * 2 * std::acos(-1.0) / 16;
        const int32_t x = static_cast<int32_t>(std::lround(-std::sin(angle) * 2 * kFixedOne));
        const int32_t y = static_cast<int32_t>(std::lround(std::cos(angle) * 2 * kFixedOne));
        return std::vector<FixedVec3>{{x, y, 0}, {x, y, 3 * kFixedOne}};
    };
    const std::vector<FixedVec3> first = ring(0);
    ASSERT_TRUE(g_revolvedMeshBuilder.Start(Started(first, 16, false)));
    for (int32_t i = 1; i < 16; ++i) g_revolvedMeshBuilder.AddRing(ring(i).data(), nullptr);
    g_revolvedMeshBuilder.AddRing(nullptr, nullptr);
    g_revolvedMeshBuilder.FinishLitMesh(mesh, nullptr, 0, 0);

    EXPECT_EQ(g_revolvedMeshBuilder.TriangleCount(), 32);
    ASSERT_EQ(mesh.vertices.size(), 32u); // the closing ring made none
    ASSERT_EQ(mesh.triangles.size(), 32u);
    ASSERT_EQ(mesh.groups.size(), 1u);
    EXPECT_EQ(mesh.groups[0].material, DefaultMaterial());
    // Closed all round: every vertex is a corner of exactly three triangles.
    std::vector<int32_t> uses(mesh.vertices.size(), 0);
    for (const LitMeshTriangle& t : mesh.triangles) {
        for (uint32_t c : t.corners) ++uses[c];
    }
    for (size_t i = 0; i < uses.size(); ++i) EXPECT_EQ(uses[i], 3) << i;
}

TEST_F(RevolvedMesh, RowsRepeatEveryFourRingsAndRepeatPerRingDoublesTheBoundary) {
    struct Case {
        bool repeatPerRing;
        size_t vertices;
        std::multiset<float> vAtRing4, vAtRing8;
    };
    const Case cases[] = {
        {false, 18, {1.0f, 1.0f}, {1.0f, 1.0f}},
        // Ring 4 closes one repetition (v = 0) and opens the next (v = 1); the last ring closes.
        {true, 20, {0.0f, 0.0f, 1.0f, 1.0f}, {0.0f, 0.0f}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.repeatPerRing);
        TrackMaterial m = Solid();
        m.extra2 = {4, static_cast<uint8_t>(c.repeatPerRing ? 1 : 0), 0};
        table.materials = {m}; // no rows or palette: solid quads in its base colour
        ASSERT_TRUE(Sweep(8, true));
        g_revolvedMeshBuilder.FinishLitMesh(mesh, nullptr, 0, 0);
        EXPECT_EQ(mesh.vertices.size(), c.vertices);
        EXPECT_EQ(mesh.triangles.size(), 16u);
        const std::multimap<int32_t, float> vs = VsByY();
        for (int32_t k : {1, 2, 3, 5, 6, 7}) {
            auto [from, to] = vs.equal_range(k);
            for (auto it = from; it != to; ++it) EXPECT_FLOAT_EQ(it->second, 1 - (k % 4) / 4.0f) << k;
        }
        std::multiset<float> at4, at8;
        for (auto [from, to] = vs.equal_range(4); from != to; ++from) at4.insert(from->second);
        for (auto [from, to] = vs.equal_range(8); from != to; ++from) at8.insert(from->second);
        EXPECT_EQ(at4, c.vAtRing4);
        EXPECT_EQ(at8, c.vAtRing8);
        if (c.repeatPerRing) {
            // Triangles reaching ring 4 from below end on the closing row, those above start on the opening one.
            for (const LitMeshTriangle& t : mesh.triangles) {
                int32_t lowest = 99;
                for (uint32_t k : t.corners)
                    lowest = std::min(lowest, mesh.vertices[k].position.y / kFixedOne);
                for (uint32_t k : t.corners) {
                    const LitMeshVertex& v = mesh.vertices[k];
                    if (v.position.y == 4 * kFixedOne) {
                        EXPECT_FLOAT_EQ(v.v, lowest == 3 ? 0.0f : 1.0f);
                    }
                }
            }
        }
    }
}

TEST_F(RevolvedMesh, ColoursMeetingAtAVertexGiveItAVariantEach) {
    const int32_t diagonal = static_cast<int32_t>(std::lround(kFixedOne / std::sqrt(2.0)));
    const FixedVec3 slope{0, -diagonal, diagonal};
    struct Case {
        uint8_t secondFlags;
        std::multiset<std::tuple<int32_t, int32_t, int32_t>> normalsAtRing1;
    };
    const Case cases[] = {
        // No normals given: each variant takes the face normal of its first triangle.
        {0, {{0, 0, kFixedOne}, {0, 0, kFixedOne}, {slope.x, slope.y, slope.z}, {slope.x, slope.y, slope.z}}},
        // The second colour's flat-up flag points its variants straight up.
        {kRevolvedColourFlatUp, {{0, 0, kFixedOne}, {0, 0, kFixedOne}, {0, 0, kFixedOne}, {0, 0, kFixedOne}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.secondFlags));
        TrackMaterial m = Solid();
        m.rows = 2;
        m.columns = 1;
        m.paletteCount = 2;
        m.palette = {{255, 0, 0, 0}, {0, 255, 0, c.secondFlags}};
        m.breakpoints = {kFixedOne};
        m.grid = {0, 1}; // row 0 red, row 1 green
        table.materials = {m};
        // Flat from y = 0 to 1, then up a 45 degree slope to y = 2.
        ASSERT_TRUE(Sweep(2, true, {0, 0, 1}));
        g_revolvedMeshBuilder.FinishLitMesh(mesh, nullptr, 0, 0);
        EXPECT_EQ(g_revolvedMeshBuilder.VertexCount(), 6);
        ASSERT_EQ(mesh.vertices.size(), 8u);
        std::multiset<std::tuple<int32_t, int32_t, int32_t>> normals;
        for (const LitMeshVertex& v : mesh.vertices) {
            if (v.position.y != kFixedOne) continue;
            normals.insert({static_cast<int32_t>(std::lround(v.nx * kFixedOne)),
                            static_cast<int32_t>(std::lround(v.ny * kFixedOne)),
                            static_cast<int32_t>(std::lround(v.nz * kFixedOne))});
        }
        // Rounded to 1/65536 both ways: allow the last unit.
        ASSERT_EQ(normals.size(), c.normalsAtRing1.size());
        auto want = c.normalsAtRing1.begin();
        for (auto got = normals.begin(); got != normals.end(); ++got, ++want) {
            EXPECT_NEAR(std::get<0>(*got), std::get<0>(*want), 1);
            EXPECT_NEAR(std::get<1>(*got), std::get<1>(*want), 1);
            EXPECT_NEAR(std::get<2>(*got), std::get<2>(*want), 1);
        }
    }
}

TEST_F(RevolvedMesh, TextureCoordinatesFollowTheWindowTransformAndPlane) {
    struct Case {
        const char* what;
        uint8_t kind;
        uint8_t transform;
        float u, v;
    };
    // The window: u from 1/4 to 3/4 across, rows starting at v = 1 - 1/8.
    const Case cases[] = {
        {"plain", 0, 0, 0.25f, 0.875f},
        {"mode 5 swaps", 0, 5, 0.875f, 0.25f},
        {"mode 2 mirrors both", 0, 2, 0.75f, 0.125f},
        // Origin 1 m along x, no turn, 2 m per texture: the point 1 m before it.
        {"planar", 1, 0, 0.0f, 0.5f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TrackMaterial m = Solid();
        m.values = {32, 64, 16, 8};
        m.extra = c.transform;
        m.kind = c.kind;
        m.kind1Ints = {kFixedOne, 0};
        m.kind1Floats = {0, 2, 2};
        table.materials = {m};
        ASSERT_TRUE(Sweep(1, true));
        g_revolvedMeshBuilder.FinishLitMesh(mesh, nullptr, 0, 0);
        bool found = false;
        for (const LitMeshVertex& v : mesh.vertices) {
            if (v.position.x != 0 || v.position.y != 0) continue;
            found = true;
            EXPECT_FLOAT_EQ(v.u, c.u);
            EXPECT_FLOAT_EQ(v.v, c.v);
        }
        EXPECT_TRUE(found);
    }
}

TEST_F(RevolvedMesh, ASplitTriangleBecomesThreeAcrossItsEdgeMidpoints) {
    table.materials = {Solid()};
    ASSERT_TRUE(Sweep(1, true));
    // Triangle 0 is (A0, B0, A1); kind 2 splits at B0. A triangle that was
    // never built and a kind outside 1-3 are passed over.
    const RevolvedSplit splits[] = {{0, 2}, {7, 1}, {1, 4}};
    g_revolvedMeshBuilder.FinishLitMesh(mesh, splits, 3, 2);
    ASSERT_EQ(mesh.triangles.size(), 4u);
    ASSERT_EQ(mesh.vertices.size(), 6u);
    auto at = [&](uint32_t k) { return mesh.vertices[k].position; };
    // (b, m_bc, m_ab), then (m_bc, c, a) and (m_bc, a, m_ab).
    const FixedVec3 b = at(mesh.triangles[0].corners[0]);
    const FixedVec3 mbc = at(mesh.triangles[0].corners[1]);
    const FixedVec3 mab = at(mesh.triangles[0].corners[2]);
    EXPECT_EQ(b, (FixedVec3{kFixedOne, 0, 0}));
    EXPECT_EQ(mbc, (FixedVec3{kFixedOne / 2, kFixedOne / 2, 0}));
    EXPECT_EQ(mab, (FixedVec3{kFixedOne / 2, 0, 0}));
    EXPECT_EQ(at(mesh.triangles[2].corners[1]), (FixedVec3{0, kFixedOne, 0}));
    EXPECT_EQ(at(mesh.triangles[3].corners[1]), (FixedVec3{0, 0, 0}));
    EXPECT_FLOAT_EQ(mesh.vertices[mesh.triangles[0].corners[2]].u, 0.5f);
    EXPECT_EQ(mesh.groups[0].triangleCount, 4);
}

TEST_F(RevolvedMesh, WhatDoesNotFitIsLeftOut) {
    // 63 subdivisions: 126 triangles a ring, so 32 rings reach 4032 and the 33rd would pass 4096.
    TrackMaterial wide = Solid();
    wide.columns = 63;
    table.materials = {wide};
    ASSERT_TRUE(Sweep(40, true));
    EXPECT_EQ(g_revolvedMeshBuilder.RingsAdded(), 33);
    EXPECT_EQ(g_revolvedMeshBuilder.TriangleCount(), 4032);
    EXPECT_EQ(g_revolvedMeshBuilder.VertexCount(), 33 * 64);

    // Splits beyond the midpoint cache: 300 quads split on every triangle
    // need 1200 midpoints; the first 512 splits fit.
    table.materials = {Solid()};
    ASSERT_TRUE(Sweep(300, true));
    std::vector<RevolvedSplit> splits;
    for (uint16_t t = 0; t < 600; ++t) splits.push_back({t, 1});
    g_revolvedMeshBuilder.FinishLitMesh(mesh, splits.data(), static_cast<int32_t>(splits.size()), 0);
    EXPECT_EQ(mesh.triangles.size(), 600u + 2 * 512);
    EXPECT_EQ(mesh.vertices.size(), 602u + kRevolvedMaxMidpoints);

    // A profile naming a point outside the ring or a material outside the table starts nothing.
    for (RevolvedProfileEntry bad : {RevolvedProfileEntry{0, 0, 0, 0, 0, 2}, RevolvedProfileEntry{1, 0, 0, 0, 0, 1}}) {
        entry = bad;
        EXPECT_FALSE(Sweep(2, true));
        g_revolvedMeshBuilder.FinishLitMesh(mesh, nullptr, 0, 0);
        EXPECT_TRUE(mesh.groups.empty());
        EXPECT_TRUE(mesh.vertices.empty());
    }
}

TEST_F(RevolvedMesh, AModelNodeTakesAGroupPerSlotAndAVertexPerVariant) {
    // Two segments of their own materials side by side, the second red then green by rows.
    TrackMaterial second = Solid();
    second.rows = 2;
    second.columns = 1;
    second.paletteCount = 2;
    second.palette = {{255, 0, 0, 0}, {0, 255, 0, 0}};
    second.breakpoints = {kFixedOne};
    second.grid = {0, 1};
    Material a, b; // told apart by address only
    table.materials = {Solid(), second};
    table.materials[0].material = &a;
    table.materials[1].material = &b;
    table.materials[1].alphaFlags = kMaterialSkyOrEnvironment;
    const RevolvedProfileEntry profile[2] = {{0, 0, 0, 0, 0, 1}, {1, 0, 0, 0, 1, 2}};
    auto ring = [](int32_t k) {
        return std::vector<FixedVec3>{
            {0, k * kFixedOne, 0}, {kFixedOne, k * kFixedOne, 0}, {2 * kFixedOne, k * kFixedOne, 0}};
    };
    const std::vector<FixedVec3> first = ring(0);
    RevolvedMeshStart start = Started(first, 2, true);
    start.profile = profile;
    start.profileCount = 2;
    start.pointCount = 3;
    ASSERT_TRUE(g_revolvedMeshBuilder.Start(start));
    g_revolvedMeshBuilder.AddRing(ring(1).data(), nullptr);
    g_revolvedMeshBuilder.AddRing(ring(2).data(), nullptr);
    ModelNode node;
    g_revolvedMeshBuilder.FinishModelNode(node);

    ASSERT_EQ(node.groups.size(), 2u);
    EXPECT_EQ(node.groups[0].material, &a);
    EXPECT_EQ(node.groups[1].material, &b);
    EXPECT_EQ(node.groups[1].flags, 1); // sphere-mapped
    // Solid: 6 vertices; red and green meet on the middle ring: 6 + 2.
    EXPECT_EQ(node.groups[0].vertexCount, 6);
    EXPECT_EQ(node.groups[1].vertexCount, 8);
    EXPECT_EQ(node.TriangleCount(), 8);
    for (const MaterialGroup& g : node.groups) {
        for (int32_t t = g.firstTriangle; t < g.firstTriangle + g.triangleCount; ++t) {
            for (uint16_t c : node.triangles[static_cast<size_t>(t)].corners) {
                EXPECT_GE(c, g.firstVertex);
                EXPECT_LT(c, g.firstVertex + g.vertexCount);
            }
        }
    }
    std::multiset<int> reds;
    for (int32_t i = node.groups[1].firstVertex; i < node.PointCount(); ++i) {
        const ModelVertex& v = node.vertices[static_cast<size_t>(i)];
        ASSERT_NE(v.part, nullptr);
        if (v.part->colour.red == 255) reds.insert(v.position.y / kFixedOne);
    }
    EXPECT_EQ(reds, (std::multiset<int>{0, 0, 1, 1}));
    EXPECT_EQ(node.radius, static_cast<int32_t>(std::lround(std::sqrt(8.0) * kFixedOne)));
}

TEST_F(RevolvedMesh, PreLitColoursComeFromTheListInTurn) {
    // The list's colours are the ambient of each variant in turn.
    TrackMaterial m = Solid({100, 100, 100, 0});
    table.materials = {m};
    colours = {{255, 0, 0, 0}, {0, 255, 0, 0}, {0, 0, 255, 0}, {128, 128, 128, 0}};
    ASSERT_TRUE(Sweep(1, true));
    g_revolvedMeshBuilder.FinishLitMesh(mesh, nullptr, 0, 0);
    ASSERT_EQ(mesh.vertices.size(), 4u);
    std::multiset<uint32_t> colours;
    for (const LitMeshVertex& v : mesh.vertices) colours.insert(v.colourWithSun);
    // 255 x 100 >> 7 = 199, 128 x 100 >> 7 = 100.
    const std::multiset<uint32_t> expected = {0xFFC70000u, 0xFF00C700u, 0xFF0000C7u, 0xFF646464u};
    EXPECT_EQ(colours, expected);
}

} // namespace
} // namespace qv
