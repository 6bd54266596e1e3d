// The scene camera on the OpenGL device, in pixels: what lies right of the
// camera and above it appears right of the picture's centre and above it,
// never mirrored by the backend's own axes.
#include "core/settings.h"
#include "core/trig_tables.h"
#include "gfx/gl/gl_device.h"
#include "gfx/graphics_engine.h"
#include "gfx/material.h"
#include "gfx/mesh.h"
#include "gfx/render_engine.h"
#include "gfx/render_state_cache.h"
#include "gfx/textures.h"
#include "gfx/transforms.h"
#include "scene/camera.h"
#include "scene/sky.h"
#include "tests/gl/gl_fixture.h"

#include <gtest/gtest.h>

#include <vector>

namespace qv::test {
namespace {

constexpr int32_t kSide = 128;

class GlCamera : public testing::Test {
protected:
    void SetUp() override {
        BuildTrigTables();
        ASSERT_TRUE(StartEngineDepthFrame(kSide));
        g_defaultConstants.lightColour = {0, 0, 0, 0};
        g_defaultConstants.skyAmbientColour = {1, 1, 1, 1};
        g_defaultConstants.groundAmbientFactor = {1, 1, 1, 1};
    }
    void TearDown() override {
        g_defaultConstants = ShaderConstantBlock();
        ForgetSkyMeshes();
        FreeAllMeshes();
        ShutdownGraphics();
        SetDeviceFactory(nullptr);
        g_camera = Camera();
    }

    // A square of side 2 standing upright across the view at (x, y, z) metres.
    static void Marker(const char* name, uint32_t argb, float x, float y, float z) {
        Mesh* mesh = CreateMesh(name);
        mesh->AllocateParts(1, 1);
        mesh->SetPartMaterial(0, CreateMaterial(PlainEngineTexture(name, argb), 0, 0, 0, 0, nullptr), kVertexTypeFromMaterial);
        mesh->BeginGroup();
        MeshPart& part = mesh->parts[0];
        int32_t corner[4];
        for (int c = 0; c < 4; ++c) {
            const float u = (c == 1 || c == 2) ? 1.0f : -1.0f;
            const float v = c >= 2 ? 1.0f : -1.0f;
            corner[c] = part.AddVertex({u, 0, v, 0, -1, 0, 0, 0});
        }
        part.AddTriangle(corner[0], corner[1], corner[2]);
        part.AddTriangle(corner[2], corner[3], corner[0]);
        mesh->EndGroup();
        mesh->Finish(false);
        Matrix4x4 at;
        at.m[3][0] = x;
        at.m[3][1] = y;
        at.m[3][2] = z;
        SetWorldMatrix(at);
        UseDefaultShaderConstants();
        mesh->QueueGroup(0, 0);
        mesh->DrawQueuedGroups();
    }

};

TEST_F(GlCamera, RightAndUpAreNotMirrored) {
    // The eye 1 m up looking north with a 90-degree view: a point 10 m ahead
    // and 4 m to the side lands 0.4 of the half width from the centre.
    g_camera.position = {0, 0, kFixedOne};
    g_camera.direction = {0, -kFixedOne, 0};
    BuildCameraMatrix();
    SetViewportAndProjection(0, 0, kSide, kSide, 0, 0, 2.0f, 1.0f);
    g_mainViewEdges = {0, kSide};
    Marker("EAST", 0xFFFF0000u, 4, 10, 1);  // red, right of the camera
    Marker("HIGH", 0xFF00FF00u, 0, 10, 5);  // green, above it
    const std::vector<Rgba> picture = ReadEngineBackBuffer(kSide);
    auto at = [&](int x, int y) { return picture.at(static_cast<size_t>(y * kSide + x)); };

    // WorldToScreen agrees with the pixels.
    float sx = 0, sy = 0;
    ASSERT_TRUE(WorldToScreen({4 * kFixedOne, 10 * kFixedOne, kFixedOne}, sx, sy));
    const int eastX = static_cast<int>((sx + 1) * kSide / 2);
    EXPECT_EQ(eastX, 89);
    EXPECT_TRUE(Near(at(eastX, 64), {255, 0, 0}, 8));
    EXPECT_TRUE(Near(at(kSide - 1 - eastX, 64), {0, 0, 0}, 8)); // not mirrored to the left
    EXPECT_TRUE(Near(at(64, 38), {0, 255, 0}, 8));
    EXPECT_TRUE(Near(at(64, kSide - 1 - 38), {0, 0, 0}, 8)); // not upside down
}

TEST_F(GlCamera, SkyDomeIsDrawnWithItsOwnPassView) {
    // A pass looking 45 degrees down (into another target, as the rear
    // mirror's does) ends the scene; the frame begins again and the main pass
    // looks 45 degrees up: its picture's centre shows the dome, not the ground
    // below the horizon that the earlier pass's view would show.
    const int32_t half = Nearest(0.7071f * 65536.0f);
    g_settings.skyRes = 1;
    Material* sky = CreateMaterial(PlainEngineTexture("SKYBLUE", 0xFF3060C0u), 0, 0, 0, 0, nullptr);
    g_camera.position = {0, 0, 2 * kFixedOne};
    g_camera.direction = {0, -half, half};
    BuildCameraMatrix();
    SetViewportAndProjection(0, 0, kSide, kSide, 0, 0, 2.0f, 1.0f);
    EndSceneFrame();
    BeginSceneFrame();

    g_camera.direction = {0, -half, -half};
    BuildCameraMatrix();
    SetViewportAndProjection(0, 0, kSide, kSide, 0, 0, 2.0f, 1.0f);
    ASSERT_TRUE(PrepareSky(sky, 0, kSkyRadiusMetres, kSkyRadiusMetres, 0xFF000000u, 0xFFFFFFFFu, false));
    DrawSky();
    const std::vector<Rgba> picture = ReadEngineBackBuffer(kSide);
    EXPECT_TRUE(Near(picture.at(static_cast<size_t>(64 * kSide + 64)), {0x30, 0x60, 0xC0}, 8));
    EXPECT_TRUE(Near(picture.at(static_cast<size_t>(8 * kSide + 64)), {0x30, 0x60, 0xC0}, 8));
}

} // namespace
} // namespace qv::test
