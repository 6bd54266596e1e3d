// The scene passes on the recording device: the order of a picture (sky,
// fog, meshes, moving objects, the ground layer, blended far to near,
// particles), fog around a picture, the restricted areas' markers, the
// screens of a layout each drawn in its own viewport and turn, every swap
// undone; the path window around the viewed car.
#include "core/settings.h"
#include "core/trig_tables.h"
#include "gfx/render_engine.h"
#include "gfx/render_state_cache.h"
#include "race/game_session.h"
#include "race/race_state.h"
#include "scene/camera.h"
#include "scene/layout_markers.h"
#include "scene/scene_drawing.h"
#include "scene/skid_marks.h"
#include "scene/sky.h"
#include "scene/view_layout.h"
#include "scene/view_settings.h"
#include "scene/world_drawing.h"
#include "tests/support/recording_engine.h"
#include "tools/datagen/marker_models.h"
#include "vehicle/car_object.h"
#include "vehicle/rigid_body.h"
#include "world/layout.h"
#include "world/mesh_object.h"
#include "world/object_shape.h"
#include "world/placed_object.h"
#include "world/world.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace qv {
namespace {

using test::RecordingEngine;

class SceneDrawingTest : public ::testing::Test {
protected:
    void SetUp() override {
        BuildTrigTables();
        ASSERT_TRUE(engine.Create());
        SetDefaultViewSettings();
        InitMainCamera();
        g_camera.position = {};
        g_camera.direction = {0, -kFixedOne, 0};
        BuildCameraMatrix();
        BeginSceneFrame();
    }
    void TearDown() override {
        EndSceneFrame();
        g_world = nullptr;
        g_renderEngine.fog = 1;
        SetDefaultViewSettings();
        g_camera = Camera();
    }
    // Sizes the back buffer (the engine's record) and lays the views out.
    void Lay(int32_t w, int32_t h) {
        g_renderEngine.width = w;
        g_renderEngine.height = h;
        ComputeViewLayout();
    }
    std::vector<std::string> Viewports() { return engine.Device().Log(DeviceCallKind::SET_VIEWPORT); }

    RecordingEngine engine;
    GameSession session;
};

// What the engine stood at when a world object drew.
struct ObjectDraw {
    int32_t number;
    size_t deviceDraws;
    uint32_t fog, depthWrites, blending;
};
std::vector<ObjectDraw> g_objectDraws;

// A mesh object `metres` ahead of the camera that notes the engine's state
// when it draws (builds its mesh) and draws nothing.
class StateNotingMesh : public MeshWorldObject {
public:
    StateNotingMesh(int32_t number, int32_t metres, uint8_t alpha, const RecordingDevice& device)
        : MeshWorldObject(FixedVec3{}), number(number), device(device) {
        boundCentre = {0, metres * kFixedOne, 0};
        boundRadius = kFixedOne;
        lodCount = 1;
        lodLinks[0].distance = 1000 * kFixedOne;
        alphaMode = alpha;
    }
    bool Read(DataFile&, int32_t) override { return true; }
    int32_t TypeId() const override { return WOT_PLACED; }
    void UpdateBounds() override {}
    void BuildMesh(int32_t, int32_t) override {
        auto requested = [](uint32_t state) { return g_stateCache.renderStates[state].requested; };
        g_objectDraws.push_back({number, device.Count(DeviceCallKind::DRAW), requested(RS_FOGENABLE),
                                 requested(RS_ZWRITEENABLE), requested(RS_ALPHABLENDENABLE)});
    }
    int32_t number;
    const RecordingDevice& device;
};

// Each device draw of a log with the depth-write and blending states it drew
// with (the engine starts with depth writes on and blending off).
struct DeviceDraw {
    uint32_t depthWrites, blending;
    bool operator==(const DeviceDraw&) const = default;
};
std::vector<DeviceDraw> DrawStates(const std::vector<std::string>& log) {
    const std::string zWrite = "SetRenderState " + std::to_string(RS_ZWRITEENABLE) + " ";
    const std::string blend = "SetRenderState " + std::to_string(RS_ALPHABLENDENABLE) + " ";
    DeviceDraw state{1, 0};
    std::vector<DeviceDraw> draws;
    for (const std::string& line : log) {
        if (line.rfind(zWrite, 0) == 0) state.depthWrites = static_cast<uint32_t>(std::stoul(line.substr(zWrite.size())));
        if (line.rfind(blend, 0) == 0) state.blending = static_cast<uint32_t>(std::stoul(line.substr(blend.size())));
        if (line.rfind("Draw", 0) == 0) draws.push_back(state);
    }
    return draws;
}

TEST_F(SceneDrawingTest, SkyThenFoggedMeshesThenBlendedFarToNear) {
    World world;
    LightScheme scheme;
    scheme.fogDistance = 300;
    scheme.shadeValue = 1;
    world.lightSchemes = {scheme};
    const struct {
        int32_t metres;
        uint8_t alpha;
    } objects[] = {{10, 1}, {40, 0}, {30, 1}, {20, 1}};
    for (size_t i = 0; i < std::size(objects); ++i) {
        world.objects.push_back(std::make_unique<StateNotingMesh>(static_cast<int32_t>(i), objects[i].metres,
                                                                  objects[i].alpha, engine.Device()));
    }
    // A knocked object, drawn from its body.
    std::string error;
    world.shapes.emplace_back();
    world.shapes.back().model = std::make_unique<ObjectModel>(datagen::MakeMarshalModel(1, error));
    ASSERT_TRUE(error.empty()) << error;
    PlacedObject mover(FixedVec3{});
    ASSERT_TRUE(mover.SetShape(world, 0));
    mover.body = std::make_unique<RigidBody>();
    mover.body->position = {0, 15 * kFixedOne, 0};
    mover.body->orientation.SetRotationZ(0);
    mover.moved = 1;
    world.movers.push_back(&mover);
    // A skid mark of two quads and a particle, 5 to 7 m ahead.
    ClearSkidMarksAndParticles();
    int32_t mark = -1;
    for (int32_t y = 5; y <= 7; ++y)
        mark = AddSkidSegment({-kFixedOne / 4, y * kFixedOne, 0}, {kFixedOne / 4, y * kFixedOne, 0}, 1.0f,
                              mark, 0);
    ASSERT_TRUE(AddParticle({0, 5 * kFixedOne, kFixedOne}, {}, {kFixedOne / 10, kFixedOne / 5},
                            {255, 255, 255, 255}, 1000));
    g_world = &world;
    g_renderEngine.fog = 1;
    const int32_t savedSkyRes = g_settings.skyRes;
    g_settings.skyRes = 1;
    Lay(800, 600);
    SetViewportAndProjection(0, 0, 800, 600, 0, 0, 2, 2);
    const bool drawSky = PrepareRaceSky(false);
    ASSERT_TRUE(drawSky);
    engine.Device().ClearLog();
    g_objectDraws.clear();
    DrawScene(session, false, false, false, false, drawSky, 0.8f);

    // The sky's two meshes first, with depth writes off and the test always passing.
    const std::vector<std::string> log = engine.Device().Log();
    const auto draw = std::find_if(log.begin(), log.end(), [](const std::string& l) { return l.rfind("Draw", 0) == 0; });
    const std::string zWritesOff = "SetRenderState " + std::to_string(RS_ZWRITEENABLE) + " 0";
    const std::string zAlways = "SetRenderState " + std::to_string(RS_ZFUNC) + " " + std::to_string(CMP_ALWAYS);
    EXPECT_NE(std::find(log.begin(), draw, zWritesOff), draw);
    EXPECT_NE(std::find(log.begin(), draw, zAlways), draw);
    // Then the opaque object in fog with depth writes back on; the knocked
    // object from its body, still opaque; the skid marks blended without
    // depth writes; the blended objects from far to near; the particle last,
    // again without depth writes.
    const std::vector<DeviceDraw> states = DrawStates(log);
    ASSERT_GE(states.size(), 5u);
    const size_t moverDraws = states.size() - 4;
    ASSERT_EQ(g_objectDraws.size(), 4u);
    const int32_t order[] = {1, 2, 3, 0};
    for (size_t i = 0; i < 4; ++i) {
        const ObjectDraw& d = g_objectDraws[i];
        EXPECT_EQ(d.number, order[i]);
        // After the dome and the horizon band; the blended ones after the knocked object and the marks.
        EXPECT_EQ(d.deviceDraws, i == 0 ? 2u : 3u + moverDraws);
        EXPECT_EQ(d.fog, 1u);
        EXPECT_EQ(d.depthWrites, 1u);
        EXPECT_EQ(d.blending, i == 0 ? 0u : 1u);
    }
    // The dome, the blended horizon band, the knocked object, the marks, the particle.
    std::vector<DeviceDraw> expected{{0, 0}, {0, 1}};
    expected.insert(expected.end(), moverDraws, DeviceDraw{1, 0});
    expected.insert(expected.end(), {{0, 1}, {0, 1}});
    EXPECT_EQ(states, expected);
    EXPECT_TRUE(engine.Device().Faults().empty());
    // Everything put back: fog and blending off, the depth test as before.
    auto requested = [](uint32_t state) { return g_stateCache.renderStates[state].requested; };
    EXPECT_EQ(requested(RS_FOGENABLE), 0u);
    EXPECT_EQ(requested(RS_ALPHABLENDENABLE), 0u);
    EXPECT_EQ(requested(RS_ZFUNC), static_cast<uint32_t>(CMP_LESSEQUAL));
    world.movers.clear();
    world.Clear();
    ForgetSkyMeshes();
    ClearSkidMarksAndParticles();
    g_settings.skyRes = savedSkyRes;
}

// A restricted area with a marshal draws its marker's model; an invisible
// marshal, a route checker, a marker behind the camera and one beyond its
// model's last level draw nothing.
TEST_F(SceneDrawingTest, RestrictedAreaMarkersByKindAndDistance) {
    World world;
    for (int32_t kind = 1; kind <= kLayoutMarkerKinds; ++kind) {
        std::string error;
        world.markerModels[static_cast<size_t>(kind - 1)] =
            MakeLayoutMarkerModel(datagen::MakeMarshalModel(kind, error));
        ASSERT_TRUE(error.empty()) << error;
    }
    world.markerModelsLoaded = true;
    Lay(800, 600);
    SetViewportAndProjection(0, 0, 800, 600, 0, 0, 2, 2);
    const auto draws = [&]() {
        engine.Device().ClearLog();
        DrawWorldPass(world, nullptr, 0);
        return engine.Device().Count(DeviceCallKind::DRAW);
    };
    g_layout.circleCount = 0;
    const size_t none = draws();
    struct Case {
        uint8_t flags;
        int32_t metres;
        bool drawn;
    };
    const Case cases[] = {
        {0x80 | 4 << 2 | MARSHAL_STANDING, 10, true},     {0x80 | 4 << 2 | MARSHAL_INVISIBLE, 10, false},
        {4 << 2, 10, false} /* a route checker */,        {0x80 | 4 << 2 | MARSHAL_POINT_LEFT, -10, false},
        {0x80 | 4 << 2 | MARSHAL_POINT_RIGHT, 100, true}, {0x80 | 4 << 2 | MARSHAL_POINT_RIGHT, 500, false},
    };
    for (const Case& c : cases) {
        LayoutCircle& circle = g_layout.circles[0];
        circle.record = {};
        circle.record.flags = c.flags;
        circle.record.index = kLayoutCircleIndex;
        circle.transform = {kIdentityFixedMat3, {0, c.metres * kFixedOne, 0}};
        g_layout.circleCount = 1;
        EXPECT_EQ(draws() > none, c.drawn) << int{c.flags} << " at " << c.metres << " m";
    }
    g_layout.circleCount = 0;
    EXPECT_TRUE(engine.Device().Faults().empty());

    // The level by distance on the screen: a view zoomed in twice as far sees its far level at 500 m.
    const ObjectModel& model = world.markerModels[0]->model;
    EXPECT_EQ(LayoutMarkerLevel(model, 10 * kFixedOne, 2 * kFixedOne), 0);
    EXPECT_EQ(LayoutMarkerLevel(model, 100 * kFixedOne, 2 * kFixedOne), 1);
    EXPECT_EQ(LayoutMarkerLevel(model, 500 * kFixedOne, 2 * kFixedOne), -1);
    EXPECT_EQ(LayoutMarkerLevel(model, 500 * kFixedOne, kFixedOne), 1);
}

TEST_F(SceneDrawingTest, FogFromTheLightSchemeOnlyDuringThePicture) {
    World world;
    LightScheme scheme;
    scheme.fogColour = {10, 20, 30, 0};
    scheme.fogDistance = 350;
    world.lightSchemes = {scheme};
    g_world = &world;
    g_renderEngine.fog = 1;
    Lay(800, 600);
    engine.Device().ClearLog();
    DrawScene(session, false, false, false, false, false, 0.8f);
    // The range reaches the shaders at once; the states wait in the cache
    // for the next draw, and fog is off again when the picture ends.
    const auto& c90 = engine.Device().Constant(90);
    EXPECT_FLOAT_EQ(c90[0], -1.0f / 346);
    EXPECT_FLOAT_EQ(c90[1], 350.0f / 346);
    auto requested = [](uint32_t state) { return g_stateCache.renderStates[state].requested; };
    float start = 4, end = 350;
    uint32_t startBits = 0, endBits = 0;
    std::memcpy(&startBits, &start, 4);
    std::memcpy(&endBits, &end, 4);
    EXPECT_EQ(requested(RS_FOGSTART), startBits);
    EXPECT_EQ(requested(RS_FOGEND), endBits);
    EXPECT_EQ(requested(RS_FOGCOLOR), 0x0A141Eu);
    EXPECT_EQ(requested(RS_FOGENABLE), 0u);

    // An engine with fog off sets no range.
    g_renderEngine.fog = 0;
    scheme.fogDistance = 100;
    world.lightSchemes = {scheme};
    DrawScene(session, false, false, false, false, false, 0.8f);
    EXPECT_FLOAT_EQ(engine.Device().Constant(90)[1], 350.0f / 346);
}

TEST_F(SceneDrawingTest, ThreeScreensEachInItsViewportAndTurn) {
    Lay(3072, 768);
    session.viewMode = VIEW_DRIVER;
    const FixedMat3 view = g_camera.view;
    g_lodDistanceScale = 1.25f;
    engine.Device().ClearLog();
    DrawLayoutViews(session, false, false, false, false, false);
    EXPECT_EQ(Viewports(), (std::vector<std::string>{"SetViewport 0 0 1024 768 0 1", "SetViewport 1024 0 1024 768 0 1",
                                                      "SetViewport 2048 0 1024 768 0 1"}));
    EXPECT_EQ(g_camera.view, view); // put back
    EXPECT_EQ(g_lodDistanceScale, 1.25f);
    EXPECT_EQ(g_zoomLodFactor, 1.0f);

    // Letterboxed: an eighth of the height stays empty above and below.
    engine.Device().ClearLog();
    DrawLayoutViews(session, false, false, false, false, true);
    EXPECT_EQ(Viewports().front(), "SetViewport 0 96 1024 576 0 1");

    // A layout made invalid by a side screen turned too far: the main view alone.
    ViewSettings& wide = g_viewSettings[kWideScreenSettings];
    wide.screensLeft = 3;
    wide.screensRight = 0;
    wide.fieldOfView = 90;
    wide.screenAngle = 90;
    Lay(4096, 1024);
    ASSERT_FALSE(g_viewLayout.Valid());
    engine.Device().ClearLog();
    DrawLayoutViews(session, false, false, false, false, false);
    EXPECT_EQ(Viewports(), (std::vector<std::string>{"SetViewport 3072 0 1024 1024 0 1"}));
}

TEST_F(SceneDrawingTest, SideScreenSeesWhatLiesBesideTheMainView) {
    Lay(3072, 768);
    session.viewMode = VIEW_DRIVER;
    // The right screen's forward row is the main one turned 30 degrees right (east of north).
    const ScreenView& right = g_viewLayout.views[2];
    DrawLayoutViews(session, false, false, false, false, false);
    const std::vector<std::string> transforms = engine.Device().Log(DeviceCallKind::SET_TRANSFORM);
    // The view transform of the last screen: its third column is the forward row.
    std::string lastView;
    for (const std::string& line : transforms)
        if (line.rfind("SetTransform 2 ", 0) == 0) lastView = line;
    ASSERT_FALSE(lastView.empty());
    float m[16] = {};
    std::sscanf(lastView.c_str(), "SetTransform 2 (%g %g %g %g) (%g %g %g %g) (%g %g %g %g) (%g %g %g %g)", &m[0],
                &m[1], &m[2], &m[3], &m[4], &m[5], &m[6], &m[7], &m[8], &m[9], &m[10], &m[11], &m[12], &m[13],
                &m[14], &m[15]);
    // Column 2 (view z) of rows 0 and 1: the forward row's x and y.
    EXPECT_NEAR(m[2], std::sin(-right.yaw), 1e-3f);
    EXPECT_NEAR(m[6], std::cos(right.yaw), 1e-3f);
    EXPECT_GT(m[2], 0); // east: right of the main view, never mirrored to the left
}

TEST(PathWindow, AroundTheViewedCar) {
    const float north[2] = {0, 1};
    struct Case {
        int32_t node, count, fx, fy;
        bool windowed;
        PathWindow expected;
    };
    const Case cases[] = {
        // External views: the half-size either way.
        {10, 100, 0, kFixedOne, false, {100 - 26, 47}},
        // A cockpit looking along the path: from the car's node forward.
        {10, 100, 0, kFixedOne, true, {10, 47}},
        // Looking back along the path: the window ends at the next node.
        {10, 100, 0, -kFixedOne, true, {100 - 26, 11}},
        // Looking across: both ways.
        {10, 100, kFixedOne, 0, true, {100 - 26, 47}},
        // A path shorter than the window wraps within itself.
        {2, 5, 0, kFixedOne, false, {2, 3}},
        {-1, 100, 0, kFixedOne, false, {-1, -1}},
    };
    for (const Case& c : cases) {
        const PathWindow w = ComputePathWindow(c.node, c.count, north, c.fx, c.fy, c.windowed, 0.8f, 36);
        EXPECT_EQ(w.first, c.expected.first) << c.node << " " << c.fy << " " << c.windowed;
        EXPECT_EQ(w.last, c.expected.last) << c.node << " " << c.fy << " " << c.windowed;
    }
}

TEST(DynamicDetail, FallsWithTheWeightOfTheCarsLastDrawn) {
    const struct {
        int32_t weight;
        float setting, factor;
    } cases[] = {
        {0, 0.5f, 1.0f},     // fewer than one near car: never above 1
        {4, 1.0f, 1.0f},     // one near car costs nothing
        {66, 1.0f, 0.25f},   // (1 - 62 / 124) squared
        {66, 0.5f, 0.5625f}, // (1 - 31 / 124) squared
        {128, 1.0f, 0.1f},   // 32 near cars: the least
        {100, 1.0f, 0.1f},   // (1 - 96 / 124) squared is 0.05: the least
        {128, 0.0f, 1.0f},   // "Dynamic Lod " 0: always full detail
    };
    for (const auto& c : cases)
        EXPECT_FLOAT_EQ(DynamicDetailFactor(c.weight, c.setting), c.factor) << c.weight << ", " << c.setting;
}

TEST(DynamicDetail, TheRaceCarsWeightsAreSummedAndCleared) {
    auto race = std::make_unique<RaceState>();
    std::array<std::unique_ptr<CarObject>, 3> cars;
    const uint8_t weights[] = {4, 2, 1};
    for (size_t i = 0; i < cars.size(); ++i) {
        cars[i] = std::make_unique<CarObject>();
        cars[i]->visual.drawWeight = weights[i];
        race->players[i * 5].car = cars[i].get();
    }
    g_raceState = race.get();
    EXPECT_EQ(TakeCarDrawWeights(), 7);
    EXPECT_EQ(TakeCarDrawWeights(), 0) << "each frame counts only its own draws";
    g_raceState = nullptr;
}

} // namespace
} // namespace qv
