// The sky's meshes and its frame preparation, on the recording device.
#include "scene/sky.h"

#include "core/settings.h"
#include "core/trig_tables.h"
#include "gfx/graphics_engine.h"
#include "gfx/recording_device.h"
#include "gfx/render_state_cache.h"
#include "scene/camera.h"
#include "tests/support/recording_engine.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>

namespace qv {
namespace {

TEST(Sky, DomeAndHorizonMeshes) {
    BuildTrigTables();
    constexpr float kHeight = 1234.5f;
    const SkyMeshData dome = MakeSkyDome(0x2000, kSkyRadiusMetres, kHeight);
    ASSERT_EQ(dome.vertices.size(), 1u + 1024u);
    EXPECT_EQ(dome.triangles.size(), 3u * (64 + 15 * 128));
    EXPECT_EQ(dome.vertices[0].z, kHeight);
    EXPECT_EQ(dome.vertices[0].u, 0.5f);
    // The last ring lies exactly on the horizon, at the dome's radius, on the picture's rim.
    for (size_t v = 1 + 15 * 64; v < dome.vertices.size(); ++v) {
        const MeshVertex& p = dome.vertices[v];
        EXPECT_EQ(p.z, 0.0f);
        EXPECT_NEAR(std::hypot(p.x, p.y), kSkyRadiusMetres, 0.5);
        EXPECT_NEAR(std::hypot(p.u - 0.5f, p.v - 0.5f), 0.5, 1e-3);
    }
    // Every triangle faces away from the eye at the centre (the device keeps those).
    for (size_t i = 0; i < dome.triangles.size(); i += 3) {
        const MeshVertex& a = dome.vertices[dome.triangles[i]];
        const MeshVertex& b = dome.vertices[dome.triangles[i + 1]];
        const MeshVertex& c = dome.vertices[dome.triangles[i + 2]];
        const float ux = b.x - a.x, uy = b.y - a.y, uz = b.z - a.z;
        const float vx = c.x - a.x, vy = c.y - a.y, vz = c.z - a.z;
        const float nx = uy * vz - uz * vy, ny = uz * vx - ux * vz, nz = ux * vy - uy * vx;
        EXPECT_GT(nx * (a.x + b.x + c.x) + ny * (a.y + b.y + c.y) + nz * (a.z + b.z + c.z), 0) << i / 3;
    }

    const SkyMeshData band = MakeSkyHorizon(kSkyRadiusMetres, kHeight, 0xC0A0B0C0u);
    ASSERT_EQ(band.vertices.size(), 192u);
    EXPECT_EQ(band.triangles.size(), 3u * 256);
    for (size_t v = 0; v < band.vertices.size(); ++v) {
        const uint32_t alpha = band.vertices[v].diffuse >> 24;
        EXPECT_EQ(alpha, v / 64 == 1 ? 0xC0u : 0u) << v;
        EXPECT_EQ(band.vertices[v].diffuse & 0xFFFFFF, 0xA0B0C0u);
    }
    EXPECT_GT(band.vertices[0].z, 0);
    EXPECT_EQ(band.vertices[64].z, 0);
    EXPECT_LT(band.vertices[128].z, 0);
}

TEST(Sky, PrepareClearsBuildsOnceAndStartsAFrameOnce) {
    test::RecordingEngine engine;
    ASSERT_TRUE(engine.Create());
    BuildTrigTables();
    const int32_t savedRes = g_settings.skyRes;
    const RgbColour savedAmbient = g_camera.ambientColour;
    g_camera.ambientColour = {10, 20, 30, 0};

    // "Sky Res " 0: no sky, the frame cleared to the ambient colour.
    g_settings.skyRes = 0;
    ClearFrameStarted();
    engine.Device().ClearLog();
    EXPECT_FALSE(PrepareSky(nullptr, 0, kSkyRadiusMetres, 4096, 0xFF112233u, 0xFF445566u, true));
    EXPECT_EQ(SkyDomeMesh(), nullptr);
    const auto clears = engine.Device().Log(DeviceCallKind::CLEAR);
    ASSERT_FALSE(clears.empty());
    EXPECT_NE(clears.back().find("0xff0a141e"), std::string::npos) << clears.back();

    g_settings.skyRes = 2;
    ClearFrameStarted();
    engine.Device().ClearLog();
    EXPECT_TRUE(PrepareSky(nullptr, 0, kSkyRadiusMetres, 4096, 0xFF112233u, 0xFF445566u, true));
    ASSERT_NE(SkyDomeMesh(), nullptr);
    ASSERT_NE(SkyHorizonMesh(), nullptr);
    EXPECT_EQ(SkyDomeMesh()->parts[0].vertexCount, kSkyDomeVertices);
    EXPECT_EQ(SkyHorizonMesh()->parts[0].vertexCount, kSkyHorizonVertices);
    const Mesh* dome = SkyDomeMesh();
    const size_t cleared = engine.Device().Log(DeviceCallKind::CLEAR).size();
    EXPECT_GE(cleared, 1u);
    // A frame started already: nothing more.
    EXPECT_FALSE(PrepareSky(nullptr, 0, kSkyRadiusMetres, 4096, 0xFF112233u, 0xFF445566u, true));
    EXPECT_EQ(engine.Device().Log(DeviceCallKind::CLEAR).size(), cleared);
    // Not starting a frame: cleared again, the meshes kept.
    EXPECT_TRUE(PrepareSky(nullptr, 0, kSkyRadiusMetres, 4096, 0xFF112233u, 0xFF445566u, false));
    EXPECT_EQ(SkyDomeMesh(), dome);
    // Forgotten meshes are built afresh, under new names.
    const std::string name = dome->name;
    ForgetSkyMeshes();
    EXPECT_TRUE(PrepareSky(nullptr, 0, kSkyRadiusMetres, 4096, 0xFF112233u, 0xFF445566u, false));
    ASSERT_NE(SkyDomeMesh(), nullptr);
    EXPECT_NE(SkyDomeMesh()->name, name);

    ForgetSkyMeshes();
    g_settings.skyRes = savedRes;
    g_camera.ambientColour = savedAmbient;
}

// Fog left switched on by the last picture's drawing never reaches the dome
// (it painted the whole sky in the fog colour).
TEST(Sky, TheDomeIsDrawnWithoutFog) {
    test::RecordingEngine engine;
    ASSERT_TRUE(engine.Create());
    BuildTrigTables();
    const FogRecord savedFog = g_fog;
    const int32_t savedRes = g_settings.skyRes;
    g_settings.skyRes = 2;
    ClearFrameStarted();
    ASSERT_TRUE(PrepareSky(nullptr, 0, kSkyRadiusMetres, 4096, 0xFF112233u, 0xFF445566u, true));
    SetFogEnabled(1);
    SetFogMode(3);
    ASSERT_EQ(engine.Device().RenderStateValue(RS_FOGENABLE), 1u);
    engine.Device().ClearLog();
    DrawSky();
    EXPECT_FALSE(engine.Device().Log(DeviceCallKind::DRAW).empty());
    EXPECT_EQ(engine.Device().RenderStateValue(RS_FOGENABLE), 0u);

    ForgetSkyMeshes();
    g_settings.skyRes = savedRes;
    g_fog = savedFog;
    SetFogMode(g_fog.mode);
}

} // namespace
} // namespace qv
