// Car shadows on the recording device: when a car asks for its ground and
// sun shadows (weather, height, the sun's height), which objects receive
// them, the casters the scene's shadow pass fills (at most 32, nearest cars
// first, sun shadows first), the receivers' mask bits, and how the world
// pass draws the receivers with their casters' tiles.
#include "core/settings.h"
#include "gfx/lit_mesh.h"
#include "gfx/material.h"
#include "gfx/mesh.h"
#include "gfx/primitive_batch.h"
#include "gfx/render_engine.h"
#include "gfx/shadow_receivers.h"
#include "gfx/shadow_textures.h"
#include "gfx/textures.h"
#include "gfx/vertex_buffers.h"
#include "race/game_session.h"
#include "race/race_state.h"
#include "scene/camera.h"
#include "scene/car_shadows.h"
#include "scene/world_drawing.h"
#include "tests/support/camera_view.h"
#include "tests/support/ground_slab.h"
#include "tests/support/recording_engine.h"
#include "vehicle/car_object.h"
#include "world/world.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace qv {
namespace {

constexpr auto Fixed = test::SlabFixed;

using Slab = test::GroundSlab;

class CarShadows : public testing::Test {
protected:
    void SetUp() override {
        world.gridOriginX = world.gridOriginY = -Fixed(80);
        world.gridFarX = world.gridFarY = Fixed(80);
        world.cellWidth = world.cellHeight = Fixed(10);
        world.lightSchemes.resize(1);
        world.lightScheme = 0;
        world.generatedMeshes = 1;
        g_world = &world;
        g_camera.position = {}; // the eye the cars' distances are counted from, whatever a test before left
        SetSun(0.6f, 0, 0.8f);
    }
    void TearDown() override {
        if (g_raceState)
            for (RacePlayer& player : g_raceState->players) player.car = nullptr;
        DeleteRaceState();
        g_world = nullptr;
        g_camera.sunDirection = {};
        g_camera.position = {};
        g_settings.shadowMode = savedShadowMode;
    }
    static void SetSun(float x, float y, float z) { g_camera.sunDirection = {Fixed(x), Fixed(y), Fixed(z)}; }
    Slab& AddSlab(float x0, float x1, float y0, float y1, float top, uint8_t noShadow = 0) {
        world.objects.push_back(std::make_unique<Slab>(x0, x1, y0, y1, top));
        world.objects.back()->noShadow = noShadow;
        return static_cast<Slab&>(*world.objects.back());
    }
    // A car 4 m long (1.5 m high, radius 2.5 m) with its origin `height` metres above z = 0 at (x, y),
    // offered the objects it touches as the contact detection would.
    std::unique_ptr<CarObject> Car(float x, float y, float height) {
        auto car = std::make_unique<CarObject>();
        car->position = car->predictedPosition = {Fixed(x), Fixed(y), Fixed(height)};
        car->orientation.m = {{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}};
        car->boxMinY = -2, car->boxMaxY = 2, car->boxMaxZ = 1.5f;
        car->radius = 2.5f;
        world.BuildMapSquares();
        for (const auto& object : world.objects)
            if (object->TouchesCircle(car->position.x, car->position.y, Fixed(car->radius)))
                car->AddNearObject(*object);
        return car;
    }
    static std::vector<const WorldObject*> Listed(const CarObjectList& list) {
        return {list.objects.begin(), list.objects.begin() + list.count};
    }

    World world;
    int32_t savedShadowMode = g_settings.shadowMode;
};

TEST_F(CarShadows, RequestsByWeatherHeightAndSun) {
    AddSlab(-20, 20, -20, 20, 0);
    struct Case {
        const char* what;
        float height;
        uint8_t weather;
        float sunZ;
        bool sun, ground;
        float fade;
    };
    // The ground shadow fades from 2/3 m (a sixth of the 4 m length) and is gone at 1.332 m.
    const Case cases[] = {
        {"low, clear", 0.5f, WEATHER_CLEAR, 0.8f, true, true, 0.6f},
        {"low, cloudy", 0.5f, WEATHER_CLOUDY, 0.8f, true, true, 0.6f},
        {"low, overcast", 0.5f, WEATHER_OVERCAST, 0.8f, false, true, 0.4f},
        {"fading", 1.0f, WEATHER_CLEAR, 0.8f, true, true, 0.6f + 0.4f * (1.0f - 0.666f) / 0.666f},
        {"fading, overcast", 1.0f, WEATHER_OVERCAST, 0.8f, false, true,
         0.4f + 0.6f * (1.0f - 0.666f) / 0.666f},
        {"too high", 1.4f, WEATHER_CLEAR, 0.8f, true, false, 1},
        {"sun on the horizon", 0.5f, WEATHER_CLEAR, 0, false, true, 0.6f},
        {"sun below it", 0.5f, WEATHER_CLEAR, -0.3f, false, true, 0.6f},
        {"nothing below within the car's length", 4.5f, WEATHER_CLEAR, 0.8f, false, false, 1},
    };
    for (const Case& c : cases) {
        world.lightSchemes[0].weather = c.weather;
        SetSun(0.6f, 0, c.sunZ);
        auto car = Car(1, 2, c.height);
        car->ComputeShadowRequests(nullptr, 0);
        const CarVisual& v = car->visual;
        EXPECT_EQ(v.sunShadowRequest, c.sun ? 1 : 0) << c.what;
        EXPECT_EQ(v.groundShadowRequest, c.ground ? 1 : 0) << c.what;
        if (!c.ground) continue;
        EXPECT_NEAR(v.groundShadowFade, c.fade, 1e-4f) << c.what;
        EXPECT_FLOAT_EQ(v.groundHeight, 0) << c.what;
        EXPECT_NEAR(v.groundShadowPoint.z, -(2 * c.height + 4), 1e-4f) << c.what;
        EXPECT_EQ(v.shadowMeshFlags, (std::array<uint8_t, 2>{1, 1})) << c.what;
        if (c.sun) {
            EXPECT_NEAR(v.sunPoint.x, 1 + 60, 1e-3f) << c.what;
            EXPECT_NEAR(v.sunPoint.z, c.height + 80, 1e-3f) << c.what;
        }
    }
}

TEST_F(CarShadows, ReceiversFollowTheViewersMapAndTheSun) {
    Slab& under = AddSlab(-3, 3, -3, 3, 0);              // the probed ground
    Slab& hidden = AddSlab(-2, 2, 2.4f, 6, 0.2f);        // touching, but not seen
    AddSlab(-2, 2, -6, -2.4f, 0.2f, 1);                  // touching, takes no shadows
    Slab& sunSide = AddSlab(-8, -4.5f, -1, 1, 0.2f);     // not touching: where the sun shadow lands
    Slab& sunHidden = AddSlab(-8, -4.5f, 1.5f, 3, 0.2f); // there too, not seen
    AddSlab(30, 40, 30, 40, 0.2f);                       // nowhere near
    // The sun from +x, 36.87 degrees up: the ray over the car's top (2 m above the ground) lands 2.67 m
    // behind it.
    SetSun(0.8f, 0, 0.6f);
    auto car = Car(0, 0, 0.5f);
    std::vector<uint8_t> map(world.objects.size(), 0x04);
    map[static_cast<size_t>(hidden.index)] = 0x02;
    map[static_cast<size_t>(sunHidden.index)] = 0x01;
    ASSERT_EQ(car->nearObjects.count, 2); // the slab taking no shadows never enters
    car->ComputeShadowRequests(map.data(), 0x04);
    EXPECT_EQ(Listed(car->groundShadowObjects), (std::vector<const WorldObject*>{&under}));
    EXPECT_EQ(Listed(car->sunShadowObjects), (std::vector<const WorldObject*>{&under, &sunSide}));
    EXPECT_EQ(car->visual.sunShadowRequest, 1);
    EXPECT_EQ(car->visual.groundShadowRequest, 1);

    // Without a map every touching object receives; a sun overhead adds nothing beyond them.
    SetSun(0.09f, 0, 0.99f);
    car = Car(0, 0, 0.5f);
    car->ComputeShadowRequests(nullptr, 0);
    EXPECT_EQ(Listed(car->sunShadowObjects), (std::vector<const WorldObject*>{&under, &hidden}));
    EXPECT_EQ(Listed(car->groundShadowObjects), Listed(car->sunShadowObjects));

    // A map that hides every touching object leaves no ground shadow, and no sun shadow when none lands in
    // view.
    std::fill(map.begin(), map.end(), 0);
    car->visual = CarVisual();
    car->ComputeShadowRequests(map.data(), 0xFF);
    EXPECT_EQ(car->visual.groundShadowRequest, 0);
    EXPECT_EQ(car->visual.sunShadowRequest, 0);
}

TEST_F(CarShadows, TheSunListTakesSixteen) {
    for (int i = 0; i < 20; ++i) AddSlab(-1, 1, -1, 1, 0);
    auto car = Car(0, 0, 0.5f);
    EXPECT_EQ(car->nearObjects.count, kCarNearObjectCount);
    car->sunShadowObjects.count = 0;
    for (const auto& object : world.objects) car->AddSunShadowObject(*object);
    EXPECT_EQ(Listed(car->sunShadowObjects), Listed(car->nearObjects)); // the first sixteen, the rest dropped
}

class CarShadowPass : public CarShadows {
protected:
    void SetUp() override {
        ASSERT_TRUE(engine.Create());
        BeginSceneFrame();
        CarShadows::SetUp();
        for (ShadowCaster& c : g_shadowCasters) c = ShadowCaster();
        AddSlab(-400, 400, -400, 400, 0);
        world.gridOriginX = world.gridOriginY = -Fixed(400);
        world.cellWidth = world.cellHeight = Fixed(50);
        CreateRaceState();
    }
    void TearDown() override {
        CarShadows::TearDown();
        g_activeShadowCasters = 0;
        ReleaseShadowTextures();
        FreeAllMeshes();
    }
    // Car i, 10 i + 10 m from the eye, in race slot `slot`, with the requests asked for.
    CarObject& RaceCar(int32_t slot, int32_t i, bool sun, bool ground) {
        cars.push_back(Car(static_cast<float>(10 * i + 10), 0, 0.5f));
        CarObject& car = *cars.back();
        car.ComputeShadowRequests(nullptr, 0);
        car.visual.sunShadowRequest = sun;
        car.visual.groundShadowRequest = ground;
        g_raceState->players[static_cast<size_t>(slot)].car = &car;
        return car;
    }
    int32_t CasterOf(const CarObject& car, bool ground) const {
        const float x = ground ? car.visual.groundShadowPoint.x : car.visual.sunPoint.x;
        for (int32_t i = 0; i < g_activeShadowCasters; ++i) {
            const ShadowCaster& c = g_shadowCasters[static_cast<size_t>(i)];
            if (c.sizeClass == (ground ? 1 : 0) && c.lightX == x) return i;
        }
        return -1;
    }

    test::RecordingEngine engine;
    GameSession session;
    std::vector<std::unique_ptr<CarObject>> cars;
};

TEST_F(CarShadowPass, AtMostThirtyTwoCastersNearestFirstSunShadowsFirst) {
    g_settings.shadowMode = 1;
    // Slots in another order than the distances; the nearest car casts a ground shadow only.
    CarObject& nearest = RaceCar(31, 0, false, true);
    for (int32_t i = 1; i < 32; ++i) RaceCar(i - 1, i, true, true);
    const int32_t sunCasters = DrawCarShadows(session, nullptr);
    // 1 + 15 x 2 = 31 casters; the 17th car's sun shadow is the 32nd and loses its ground shadow.
    EXPECT_EQ(sunCasters, 16);
    EXPECT_EQ(g_activeShadowCasters, 32);
    EXPECT_EQ(CasterOf(nearest, true), 16);
    for (int32_t i = 1; i <= 16; ++i) {
        const CarObject& car = *cars[static_cast<size_t>(i)];
        EXPECT_EQ(CasterOf(car, false), i - 1) << i;
        EXPECT_EQ(CasterOf(car, true), i < 16 ? 16 + i : -1) << i;
    }
    EXPECT_EQ(cars[16]->visual.groundShadowRequest, 0);
    EXPECT_EQ(CasterOf(*cars[17], false), -1);
    EXPECT_EQ(cars[17]->visual.groundShadowRequest, 1); // beyond the casters: left as it was
    EXPECT_NE(FindTexture("0~SHTX512"), nullptr);
    EXPECT_EQ(FindTexture("0~SHTX1024"), nullptr);
    for (const ShadowCaster& c : g_shadowCasters) EXPECT_EQ(c.fitAll, 0);
}

TEST_F(CarShadowPass, HighQualityForTheFirstFourCarsWithShadowMode2OutsideTheMirror) {
    g_settings.shadowMode = 2;
    for (int32_t i = 0; i < 6; ++i) RaceCar(i, i, i != 1, true);
    session.viewedCar = cars[0].get();
    EXPECT_EQ(DrawCarShadows(session, nullptr), 5);
    std::vector<int32_t> quality;
    for (int32_t i = 0; i < 5; ++i) quality.push_back(g_shadowCasters[static_cast<size_t>(i)].fitAll);
    EXPECT_EQ(quality, (std::vector<int32_t>{1, 1, 1, 0, 0})); // cars 0, 2 and 3 are among the first four
    for (int32_t i = 5; i < 11; ++i) EXPECT_EQ(g_shadowCasters[static_cast<size_t>(i)].fitAll, 0) << i;
    EXPECT_NE(FindTexture("0~SHTX1024"), nullptr);

    // The mirror pass: the viewed car casts nothing, no high quality, normal tiles.
    ReleaseShadowTextures();
    for (ShadowCaster& c : g_shadowCasters) c = ShadowCaster();
    TextureObject* mirror = nullptr;
    ASSERT_EQ(CreateNamedTexture("MIRROR~T", 64, 64, FMT_X8R8G8B8, &mirror, true, 0, 1, NextTextureId()), 0);
    BeginRenderToTexture(mirror, true);
    BeginSceneFrame();
    for (auto& car : cars) car->visual.groundShadowRequest = 1;
    EXPECT_EQ(DrawCarShadows(session, mirror), 4);
    EXPECT_EQ(g_activeShadowCasters, 9);
    EXPECT_EQ(CasterOf(*cars[0], true), -1);
    for (int32_t i = 0; i < 9; ++i) EXPECT_EQ(g_shadowCasters[static_cast<size_t>(i)].fitAll, 0) << i;
    EXPECT_EQ(FindTexture("0~SHTX1024"), nullptr);
    EXPECT_TRUE(g_renderEngine.sceneOpen);
    EndRenderToTexture();

    // Without requests nothing is rendered; shadows off, the scene's step draws nothing.
    for (auto& car : cars) car->visual = CarVisual();
    EXPECT_EQ(DrawCarShadows(session, nullptr), 0);
    g_settings.shadowMode = 0;
    RaceCar(10, 10, true, true);
    EXPECT_EQ(DrawSceneCarShadows(session, nullptr), 0);
}

TEST_F(CarShadowPass, ReceiversGetExactlyTheirCastersBits) {
    g_settings.shadowMode = 1;
    Slab& shared = AddSlab(-100, 100, -1, 1, 0);
    Slab& second = AddSlab(-100, 100, 30, 40, 0);
    CarObject& a = RaceCar(0, 0, true, true);
    CarObject& b = RaceCar(1, 1, true, true);
    // Lists by hand: a's ground shadow falls on the big slab and the shared one, its sun shadow on the
    // shared one; b's ground shadow on the shared one, its sun shadow on the second.
    Slab& ground = static_cast<Slab&>(*world.objects[0]);
    a.groundShadowObjects = {{&ground, &shared}, 2};
    a.sunShadowObjects = {{&shared}, 1};
    b.groundShadowObjects = {{&shared}, 1};
    b.sunShadowObjects = {{&second}, 1};
    // Shadow meshes: the body's and one wheel's, each taking its world matrix.
    Mesh* body = CreateMesh("SHADOWBODY");
    a.visual.shadowMesh = body;
    a.visual.worldMatrix.m[3][0] = 10;
    a.wheels.resize(1);
    Mesh* wheel = CreateMesh("WHL0");
    a.wheels[0].visual.shadowMesh = wheel;
    a.wheels[0].visual.worldMatrix.m[3][1] = 3;
    a.orientation.m = {{{0, -1, 0}, {1, 0, 0}, {0, 0, 1}}}; // facing -x

    EXPECT_EQ(DrawCarShadows(session, nullptr), 2);
    // Casters: a sun 0, b sun 1, a ground 2, b ground 3.
    EXPECT_EQ(ground.shadowMask, 0b0100u);
    EXPECT_EQ(shared.shadowMask, 0b1101u);
    EXPECT_EQ(second.shadowMask, 0b0010u);
    const ShadowCaster& aGround = g_shadowCasters[2];
    EXPECT_EQ(aGround.meshCount, 2);
    EXPECT_EQ(aGround.meshes[0], body);
    EXPECT_EQ(aGround.meshes[1], wheel);
    EXPECT_EQ(body->world.m[3][0], 10);
    EXPECT_EQ(wheel->world.m[3][1], 3);
    EXPECT_EQ(aGround.red, static_cast<uint8_t>(std::lround(a.visual.groundShadowFade * 255)));
    EXPECT_EQ(aGround.green, aGround.red);
    EXPECT_FLOAT_EQ(aGround.directionX, -1);
    EXPECT_FLOAT_EQ(aGround.directionY, 0);
    EXPECT_FLOAT_EQ(aGround.groundHeight, 0);
    const ShadowCaster& aSun = g_shadowCasters[0];
    EXPECT_EQ(aSun.red + aSun.green + aSun.blue, 0);
    EXPECT_NEAR(aSun.directionX, -0.6f, 1e-4f);
    EXPECT_EQ(g_shadowCasters[1].meshCount, 0); // b has no meshes
}

std::vector<std::pair<int32_t, int32_t>> g_passShaders; // (number, variant) of every mesh pass set up

ShaderValue RecordPassShader(int32_t number, int32_t variant) {
    g_passShaders.emplace_back(number, variant);
    return 0; // drawn with the part's own format
}

// The world pass seen from 30 m below the ground, looking up: every slab is in view.
class ShadowReceivers : public CarShadowPass {
protected:
    void SetUp() override {
        CarShadowPass::SetUp();
        g_camera.position = {0, 0, -Fixed(30)};
        g_meshShaderTable = RecordPassShader;
        g_passShaders.clear();
    }
    void TearDown() override {
        g_meshShaderTable = nullptr;
        CarShadowPass::TearDown();
    }
    // Each draw of a slab's quad in the pass (the alpha pass also draws what
    // other tests left behind): whether the main 3D batch drew it (by its
    // vertex stride) and the texture on stage 0 then.
    struct Draw {
        bool batch;
        uint32_t stage0;
    };
    std::vector<Draw> DrawWorld(int32_t casterCount) {
        engine.Device().ClearLog();
        g_passShaders.clear();
        DrawWorldPass(world, nullptr, 0, casterCount);
        std::vector<Draw> draws;
        uint32_t stage0 = 0, stride = 0;
        for (const std::string& line : engine.Device().Log()) {
            if (line.rfind("SetTexture 0 t", 0) == 0)
                stage0 = static_cast<uint32_t>(std::stoul(line.substr(14)));
            if (line.rfind("SetStreamSource 0 ", 0) == 0)
                stride = static_cast<uint32_t>(std::stoul(line.substr(line.rfind(' ') + 1)));
            if (line == "DrawIndexedPrimitive 4 0 4 0 2")
                draws.push_back({stride == g_batch3D.stride, stage0});
        }
        return draws;
    }
    test::CameraAlongZ view;
};

TEST_F(ShadowReceivers, ReceiversDrawAfterTheObjectsSunShadowsInTheLitPassGroundShadowsMultiplied) {
    g_settings.shadowMode = 1;
    const Slab& ground = static_cast<Slab&>(*world.objects[0]);
    Slab& aside = AddSlab(8, 12, 8, 12, 1); // takes no shadows
    RaceCar(0, 0, true, true);
    ASSERT_EQ(DrawCarShadows(session, nullptr), 1);
    ASSERT_EQ(ground.shadowMask, 0b11u);
    ASSERT_EQ(aside.shadowMask, 0u);
    const uint32_t sunTile = GetShadowTexture(0)->texture.id;
    const uint32_t groundTile = GetShadowTexture(1)->texture.id;

    // The slab aside through the batch; then the ground, drawn first among the objects, through its
    // receiver: the sun shadow folded into the pre-lit lit pass, the ground shadow multiplied after it.
    std::vector<Draw> draws = DrawWorld(1);
    ASSERT_EQ(draws.size(), 3u);
    EXPECT_TRUE(draws[0].batch);
    EXPECT_FALSE(draws[1].batch);
    EXPECT_EQ(draws[1].stage0, sunTile);
    EXPECT_EQ(draws[2].stage0, groundTile);
    EXPECT_EQ(g_passShaders, (std::vector<std::pair<int32_t, int32_t>>{{MESH_SHADER_ONE_SHADOW_PRELIT, 1},
                                                                       {MESH_SHADER_MULTIPLY_ONE, 1}}));
    EXPECT_EQ(ground.shadowMask, 0u);
    EXPECT_EQ(QueuedShadowReceiverCount(), 0);
    EXPECT_TRUE(engine.Device().Faults().empty());

    // Without sun-shadow casters both shadows multiply the picture, in one pass of two
    // stages, after a plain lit pass.
    ground.shadowMask = 0b11;
    draws = DrawWorld(0);
    ASSERT_EQ(draws.size(), 3u);
    EXPECT_EQ(draws[2].stage0, sunTile);
    EXPECT_EQ(g_passShaders, (std::vector<std::pair<int32_t, int32_t>>{{MESH_SHADER_LIT, 1},
                                                                       {MESH_SHADER_MULTIPLY_TWO, 1}}));

    // The next frame without shadows: both slabs through the batch again, in object order.
    draws = DrawWorld(0);
    ASSERT_EQ(draws.size(), 2u);
    EXPECT_TRUE(draws[0].batch && draws[1].batch);
}

TEST_F(ShadowReceivers, TheReceiverHoldsTheLitGeometryPreLitAndLeavesSphereMappedGroupsToTheBatch) {
    LitMesh lit;
    // Two triangles of a plain group, then a sphere-mapped one; the third names a vertex outside its group.
    for (int32_t i = 0; i < 7; ++i) {
        LitMeshVertex v;
        v.position = {Fixed(static_cast<float>(i)), Fixed(2), Fixed(0.5f)};
        v.colourWithSun = 0xFF000000u + static_cast<uint32_t>(i);
        v.colourWithoutSun = 0xFF000010u + static_cast<uint32_t>(i);
        lit.vertices.push_back(v);
    }
    lit.triangles.resize(4);
    lit.triangles[0].Set(0, 1, 2);
    lit.triangles[1].Set(2, 3, 0);
    lit.triangles[2].Set(0, 1, 5);
    lit.triangles[3].Set(4, 5, 6);
    lit.groups.push_back({0, nullptr, 4, 3});
    lit.groups.push_back({kLitGroupSphereMapped, nullptr, 3, 1});

    ASSERT_FALSE(QueueShadowReceiver(lit, 0));
    ASSERT_TRUE(QueueShadowReceiver(lit, 0b1));
    const Mesh& mesh = *lit.receiver->mesh;
    ASSERT_EQ(mesh.parts.size(), 1u);
    const MeshPart& part = mesh.parts[0];
    EXPECT_TRUE(part.material->preLit);
    EXPECT_EQ(part.vertexCount, 4);
    EXPECT_EQ(part.indexCount, 6);
    // Pre-lit vertices (position, diffuse, specular, coordinates) in the order the triangles use
    // them, each triangle wound as the batch draws it.
    const std::vector<uint8_t>& bytes = *engine.Device().VertexBufferBytes(part.vertexBuffer->buffer);
    const std::vector<uint8_t>& indices = *engine.Device().IndexBufferBytes(part.indexBuffer->buffer);
    const auto index = [&](size_t i) { return indices[2 * i] | indices[2 * i + 1] << 8; };
    EXPECT_EQ((std::vector<int>{index(0), index(1), index(2), index(3), index(4), index(5)}),
              (std::vector<int>{0, 2, 1, 2, 0, 3}));
    const size_t stride = 28;
    ASSERT_EQ(bytes.size(), 4 * stride);
    float x = 0;
    uint32_t diffuse = 0, specular = 0;
    std::memcpy(&x, &bytes[3 * stride], 4);
    std::memcpy(&diffuse, &bytes[3 * stride + 12], 4);
    std::memcpy(&specular, &bytes[3 * stride + 16], 4);
    EXPECT_FLOAT_EQ(x, 3);
    EXPECT_EQ(diffuse, 0xFF000003u);
    EXPECT_EQ(specular, 0xFF000013u);

    // The same receiver while the mesh lives; drawn, the queue empties; freed with the lit mesh.
    Mesh* made = lit.receiver->mesh;
    EXPECT_TRUE(QueueShadowReceiver(lit, 0b10));
    EXPECT_EQ(lit.receiver->mesh, made);
    EXPECT_EQ(QueuedShadowReceiverCount(), 1);
    const size_t meshes = MeshCount();
    lit.Free();
    EXPECT_EQ(MeshCount(), meshes - 1);
    EXPECT_EQ(QueuedShadowReceiverCount(), 0);

    // Only sphere-mapped groups: nothing to receive with, the batch draws it all.
    LitMesh shiny;
    shiny.vertices.resize(3);
    shiny.triangles.resize(1);
    shiny.triangles[0].Set(0, 1, 2);
    shiny.groups.push_back({kLitGroupSphereMapped, nullptr, 3, 1});
    EXPECT_FALSE(QueueShadowReceiver(shiny, 0b1));
    EXPECT_TRUE(shiny.receiver->refused);
}

} // namespace
} // namespace qv
