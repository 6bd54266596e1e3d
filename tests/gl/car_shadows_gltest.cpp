// A car's shadows on the OpenGL device, in pixels: a car standing on a
// ground slab under a low sun from +x asks for its shadows, the scene's
// shadow pass renders its casters, and the slab, drawn with the shadow bits
// the pass gave it, is darker under and beside the car (on the side away
// from the sun) than the lit ground around it. Drawn by the world pass, the
// slab is darker there with shadows on than with "Shadow Mode " 0, and
// nowhere lighter.
#include "core/settings.h"
#include "gfx/graphics_engine.h"
#include "gfx/material.h"
#include "gfx/mesh.h"
#include "gfx/render_engine.h"
#include "gfx/render_state_cache.h"
#include "gfx/shadow_textures.h"
#include "gfx/transforms.h"
#include "gfx/vertex_shaders.h"
#include "race/game_session.h"
#include "race/race_state.h"
#include "scene/camera.h"
#include "scene/car_shadows.h"
#include "scene/world_drawing.h"
#include "tests/gl/gl_fixture.h"
#include "tests/support/camera_view.h"
#include "tests/support/ground_slab.h"
#include "vehicle/car_object.h"
#include "world/world.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <utility>

namespace qv::test {
namespace {

class GlCarShadows : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(StartEngineDepthFrame(kGroundViewSide));
        for (ShadowCaster& c : g_shadowCasters) c = ShadowCaster();
        LookDownOnLitGround();

        world.gridOriginX = world.gridOriginY = -SlabFixed(80);
        world.gridFarX = world.gridFarY = SlabFixed(80);
        world.cellWidth = world.cellHeight = SlabFixed(10);
        world.lightSchemes.resize(1);
        world.generatedMeshes = 1;
        world.objects.push_back(std::make_unique<GroundSlab>(-6, 6, -6, 6, 0));
        world.BuildMapSquares();
        g_world = &world;
        g_settings.shadowMode = 1;
        // The sun from +x, 36.87 degrees up.
        g_camera.sunDirection = {SlabFixed(0.8f), 0, SlabFixed(0.6f)};
        g_camera.position = {0, 0, SlabFixed(10)};
    }
    void TearDown() override {
        if (g_raceState) g_raceState->players[0].car = nullptr;
        DeleteRaceState();
        g_world = nullptr;
        g_camera.sunDirection = {};
        g_camera.position = {};
        g_settings.shadowMode = savedShadowMode;
        g_defaultConstants = ShaderConstantBlock();
        g_activeShadowCasters = 0;
        ReleaseShadowTextures();
        FreeAllMeshes();
        ShutdownGraphics();
        SetDeviceFactory(nullptr);
    }

    // A box 1.6 m wide, 4 m long and 1.2 m high from z = 0 (car axes), one group,
    // its positions kept (a car's shadow mesh).
    static Mesh* CarBox(const char* name, Material* material) {
        Mesh* box = CreateMesh(name);
        box->AllocateParts(1, 1);
        box->SetPartMaterial(0, material, kVertexTypeFromMaterial);
        box->BeginGroup();
        MeshPart& part = box->parts[0];
        for (int c = 0; c < 8; ++c)
            part.AddVertex({(c & 1) ? 0.8f : -0.8f, (c & 2) ? 2.0f : -2.0f, (c & 4) ? 1.2f : 0.0f, 0, 0, 1});
        for (int face : {0, 4}) { // bottom and top
            part.AddTriangle(face, face + 1, face + 3);
            part.AddTriangle(face + 3, face + 2, face);
        }
        box->EndGroup();
        box->Finish(true);
        return box;
    }

    // The car standing 0.3 m above the slab, with a box for its shadow mesh, in
    // the race's first place; it has asked for both its shadows.
    void StandCar(CarObject& car) {
        car.position = car.predictedPosition = {0, 0, SlabFixed(0.3f)};
        car.orientation.m = {{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}};
        car.boxMinY = -2, car.boxMaxY = 2, car.boxMaxZ = 1.5f;
        car.radius = 2.5f;
        car.AddNearObject(*world.objects[0]);
        car.visual.shadowMesh = CarBox("SHADOW0", DefaultMaterial());
        car.visual.worldMatrix.m[3][2] = 0.3f;
        car.ComputeShadowRequests(nullptr, 0);
        ASSERT_EQ(car.visual.sunShadowRequest, 1);
        ASSERT_EQ(car.visual.groundShadowRequest, 1);
        CreateRaceState().players[0].car = &car;
    }

    // The pixel of ground point (x, y) in metres.
    static const Rgba& At(const std::vector<Rgba>& picture, float x, float y) {
        const auto px = static_cast<int>(std::lround(64 + kGroundPixelsPerMetre * x));
        const auto py = static_cast<int>(std::lround(64 + kGroundPixelsPerMetre * y));
        return picture.at(static_cast<size_t>(py * kGroundViewSide + px));
    }

    World world;
    int32_t savedShadowMode = g_settings.shadowMode;
};

TEST_F(GlCarShadows, ACarOnTheGroundIsDarkerBelowAndBesideIt) {
    const GroundSlab& ground = static_cast<const GroundSlab&>(*world.objects[0]);
    CarObject car;
    StandCar(car);

    GameSession session;
    EXPECT_EQ(DrawSceneCarShadows(session, nullptr), 1);
    ASSERT_EQ(g_shadowError, 0);
    EXPECT_EQ(ground.shadowMask, 0b11u); // the sun shadow (caster 0) and the ground shadow (1)

    // The ground under its shadows, then the car's body on it.
    Mesh* slab = CreateMesh("GROUND");
    slab->AllocateParts(1, 1);
    slab->SetPartMaterial(0, CreateMaterial(nullptr, 0, 0, 0, 0, nullptr), kVertexTypeFromMaterial);
    slab->BeginGroup();
    MeshPart& part = slab->parts[0];
    for (int c = 0; c < 4; ++c)
        part.AddVertex({(c == 1 || c == 2) ? 6.0f : -6.0f, c >= 2 ? 6.0f : -6.0f, 0, 0, 0, 1});
    part.AddTriangle(0, 1, 2);
    part.AddTriangle(2, 3, 0);
    slab->EndGroup();
    slab->Finish(false);
    SetWorldIdentity();
    slab->QueueGroup(0, ground.shadowMask);
    slab->DrawShadowedGroups(kNoShadow);
    const std::vector<Rgba> groundOnly = ReadEngineBackBuffer(kGroundViewSide);
    // Lit ground on the sunny side and far from the car.
    for (const auto& [x, y] : {std::pair{2.5f, 0.0f}, std::pair{3.5f, 3.5f}, std::pair{-4.5f, 4.0f}})
        EXPECT_TRUE(Near(At(groundOnly, x, y), {kLitGrey, kLitGrey, kLitGrey, 255}, 4)) << x << ", " << y;
    // Away from the sun the car's sun shadow leaves the ambient light. Under the car, on the
    // sunny side of the sun shadow, the ground shadow alone takes 0.4 of the direct light.
    EXPECT_TRUE(Near(At(groundOnly, -2.0f, 0), {kAmbientGrey, kAmbientGrey, kAmbientGrey, 255}, 6));
    EXPECT_TRUE(Near(At(groundOnly, 0.6f, 0), {140, 140, 140, 255}, 12));

    // The car's red body on the ground: its sun shadow beside it is darker than the ground around.
    BeginSceneFrame();
    Mesh* body =
        CarBox("SOL0", CreateMaterial(PlainEngineTexture("PAINT", 0xFFC02020u), 0, 0, 0, 0, nullptr));
    SetWorldMatrix(car.visual.worldMatrix);
    body->QueueGroup(0, 0);
    body->DrawQueuedGroups();
    const std::vector<Rgba> picture = ReadEngineBackBuffer(kGroundViewSide);
    const Rgba top = At(picture, 0, 0);
    EXPECT_GT(top.r, 2 * top.g) << "the car's paint";
    EXPECT_TRUE(Near(At(picture, -2.0f, 0), {kAmbientGrey, kAmbientGrey, kAmbientGrey, 255}, 6));
    EXPECT_TRUE(Near(At(picture, 2.5f, 0), {kLitGrey, kLitGrey, kLitGrey, 255}, 4));
}

TEST_F(GlCarShadows, TheWorldPassDrawsTheGroundDarkerUnderAndBesideTheCarThanWithShadowMode0) {
    // The scene's camera over the slab, for the world pass's view test.
    CameraAlongZ overhead;
    g_camera.position = {0, 0, SlabFixed(10)};
    g_camera.view.m = {{{kFixedOne, 0, 0}, {0, -kFixedOne, 0}, {0, 0, -kFixedOne}}};
    CarObject car;
    StandCar(car);
    GameSession session;
    // As the scene draws: the shadow step, then the world pass with the sun-shadow casters.
    const auto picture = [&](int32_t shadowMode) {
        g_settings.shadowMode = shadowMode;
        BeginSceneFrame();
        ClearRenderTarget(0xFF000000u, CLEAR_TARGET | CLEAR_ZBUFFER);
        const int32_t sunCasters = DrawSceneCarShadows(session, nullptr);
        // The tiles leave counter-clockwise culling on; this view shows the ground mirrored (y down).
        LookDownOnLitGround();
        SetRenderStateCached(RS_CULLMODE, CULL_NONE);
        DrawWorldPass(world, nullptr, 0, sunCasters);
        g_activeShadowCasters = 0;
        return ReadEngineBackBuffer(kGroundViewSide);
    };
    const std::vector<Rgba> plain = picture(0);
    const std::vector<Rgba> shaded = picture(1);
    ASSERT_EQ(g_shadowError, 0);

    // Without shadows the slab's lit colour everywhere.
    for (const auto& [x, y] : {std::pair{2.5f, 0.0f}, std::pair{-2.0f, 0.0f}, std::pair{0.6f, 0.0f}})
        EXPECT_TRUE(Near(At(plain, x, y), {kLitGrey, kLitGrey, kLitGrey, 255})) << x << ", " << y;
    // With them: lit ground stays; away from the sun only the ambient is left; under the car
    // the ground shadow multiplies the lit ground by 0.6.
    EXPECT_TRUE(Near(At(shaded, 2.5f, 0), {kLitGrey, kLitGrey, kLitGrey, 255}, 4));
    EXPECT_TRUE(Near(At(shaded, -4.5f, 4.0f), {kLitGrey, kLitGrey, kLitGrey, 255}, 4));
    EXPECT_TRUE(Near(At(shaded, -2.0f, 0), {kAmbientGrey, kAmbientGrey, kAmbientGrey, 255}, 6));
    EXPECT_TRUE(Near(At(shaded, 0.6f, 0), {115, 115, 115, 255}, 12));
    // Shadows only darken: no pixel is lighter than without them, beyond rounding.
    int lighter = 0, darker = 0;
    for (size_t i = 0; i < plain.size(); ++i) {
        lighter += shaded[i].g > plain[i].g + 2;
        darker += shaded[i].g + 8 < plain[i].g;
    }
    EXPECT_EQ(lighter, 0);
    EXPECT_GT(darker, 300);
}

} // namespace
} // namespace qv::test
