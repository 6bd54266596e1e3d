// Wheel drawing on the recording device, for a catalogue car standing on a
// straight road: segment counts by distance, the batches' reservations, the
// tyre pressed onto the ground, the brake discs, the rims queued (mirrored
// wheels with the cull mode turned over) and turning with the wheels' spin,
// and the near wheel parts placed at their wheels.
#include "gfx/mesh.h"
#include "gfx/model_node.h"
#include "gfx/primitive_batch.h"
#include "gfx/render_engine.h"
#include "gfx/render_state_cache.h"
#include "gfx/skin_use.h"
#include "scene/camera.h"
#include "scene/car_drawing.h"
#include "scene/car_wheel_model.h"
#include "scene/wheel_drawing.h"
#include "tests/support/recording_engine.h"
#include "tests/support/temp_folder.h"
#include "tests/support/test_bodies.h"
#include "tests/support/test_cars.h"
#include "tests/support/test_surfaces.h"
#include "tests/support/test_world.h"
#include "vehicle/body_maths.h"
#include "vehicle/car_object.h"
#include "vehicle/physics_object_list.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace qv {
namespace {

TEST(WheelSegments, FallWithDistanceInMultiplesOfFour) {
    const struct {
        int32_t style;
        float metres;
        bool orthographic;
        int32_t segments;
        bool low;
    } cases[] = {
        {2, 100, false, 8, true},  {2, 40, false, 8, true},  {2, 20, false, 8, false},
        {2, 10, false, 16, false}, {2, 8, false, 30, false}, {13, 5, false, 26, false},
        {2, 100, true, 30, false}, {0, 3, false, 30, false}, {1, 3, false, 30, false},
        {23, 3, false, 30, false},
    };
    for (const auto& c : cases) {
        bool low = false;
        EXPECT_EQ(WheelSegments(c.style, static_cast<int32_t>(c.metres * kFixedOne), 0, c.orthographic, low),
                  c.segments)
            << c.metres << " m, style " << c.style;
        EXPECT_EQ(low, c.low) << c.metres << " m";
    }
    // The view's cosine term widens the full count's reach.
    bool low = false;
    EXPECT_EQ(WheelSegments(2, 16 * kFixedOne, kFixedOne, false, low), 30);
}

// A Falco GT settled on the road, then drawn on the recording device.
class WheelDrawing : public ::testing::Test {
protected:
    void SetUp() override {
        // The car and the road are made before the device: the car keeps no skin textures.
        test::UseTestCarBodies();
        car = test::LoadTestCar("FGT");
        ASSERT_TRUE(car);
        ASSERT_TRUE(scene.Load(test::StraightTestWorld(200)));
        car->position = {0, 0, 0};
        car->Reset(0, false, true);
        scene.list.Clear();
        scene.list.Push(car.get());
        scene.Step(100);
        for (const CarWheel& wheel : car->wheels) ASSERT_TRUE(wheel.inContact);
        ASSERT_TRUE(engine.Create());
        BeginSceneFrame();
    }
    void TearDown() override {
        g_litPartQueue.count = g_mirroredPartQueue.count = 0;
        EndSceneFrame();
        g_camera = Camera();
    }

    // The camera `metres` to the car's right, a little above its middle, looking at it.
    void LookFromTheRight(float metres) {
        InitMainCamera();
        const FixedVec3 eye{car->position.x + static_cast<int32_t>(metres * kFixedOne), car->position.y,
                            car->position.z + kFixedOne / 2};
        g_camera.position = eye;
        g_camera.direction = {kFixedOne, 0, 0};
        BuildCameraMatrix();
        SetViewportAndProjection(0, 0, 800, 600, 0, 0, 2.0f, 1.0f);
    }
    // The car's axes in view axes.
    FixedTransform CarInView() const {
        FloatMat3 view;
        view.FromFixed(g_camera.view);
        FloatMat3 m;
        view.Multiply(car->orientation, m);
        FixedTransform t;
        m.ToFixed(t.matrix);
        t.position = RoundToFixed(Mul(view, ToMetres(FixedSub(car->position, g_camera.position))));
        return t;
    }
    // Draws the wheels from `metres` away (`full`: as a car with its batched
    // body); the device's draws as (vertices, triangles): the near wheel
    // parts drawn at once when not full, then batch B's and C's. The rims
    // and, when full, the near wheel parts wait in the part queues.
    std::vector<std::pair<int32_t, int32_t>> Draw(float metres, bool full = false) {
        LookFromTheRight(metres);
        engine.Device().ClearLog();
        g_litPartQueue.count = g_mirroredPartQueue.count = 0;
        car->DrawWheels(CarInView(), static_cast<int32_t>(metres * kFixedOne), full, 0, 0);
        std::vector<std::pair<int32_t, int32_t>> draws;
        for (const std::string& line : engine.Device().Log(DeviceCallKind::DRAW)) {
            int32_t type = 0, base = 0, vertices = 0, start = 0, triangles = 0;
            if (std::sscanf(line.c_str(), "DrawIndexedPrimitive %d %d %d %d %d", &type, &base, &vertices,
                            &start, &triangles) == 5)
                draws.emplace_back(vertices, triangles);
        }
        return draws;
    }
    // Batch B's vertices as the last draw left them, in world metres.
    std::vector<FloatVec3> TyreVerticesInWorld(int32_t count) {
        const std::vector<uint8_t>& bytes =
            *engine.Device().VertexBufferBytes(g_batch3DB.vertexBuffer->buffer);
        FloatMat3 view;
        view.FromFixed(g_camera.view);
        std::vector<FloatVec3> out;
        for (int32_t i = 0; i < count; ++i) {
            WorldVertex v;
            std::memcpy(&v, bytes.data() + size_t(i) * sizeof v, sizeof v);
            out.push_back(Add(ToMetres(g_camera.position), MulTransposed(view, {v.x, v.y, v.z})));
        }
        return out;
    }

    test::RecordingEngine engine;
    test::PhysicsScene scene;
    std::unique_ptr<CarObject> car;
};

TEST_F(WheelDrawing, LowDetailFarAwayAndEveryBatchWithinItsReservation) {
    car->setup->tyreMaker = 3;
    const int32_t wheels = static_cast<int32_t>(car->wheels.size());
    // Far: the dark 8-sided tyres only, 20 vertices and 32 triangles each, no lettering.
    auto draws = Draw(100);
    ASSERT_EQ(draws.size(), 1u);
    EXPECT_EQ(draws[0], std::make_pair(20 * wheels, 32 * wheels));
    int32_t vertsB = 0, quadsB = 0, vertsC = 0, quadsC = 0;
    for (int32_t i = 0; i < wheels; ++i) CountWheelBatch(8, 4, 0, vertsB, quadsB, vertsC, quadsC);
    EXPECT_LE(draws[0].first, vertsB);
    EXPECT_LE(draws[0].second, 2 * quadsB);

    // Near: the style's segments, tyres and lettering within their reservations.
    const int32_t segments = RimStyleSegments(car->modelBytes[3]);
    draws = Draw(3);
    ASSERT_GE(draws.size(), 2u);
    const auto [tyreVertices, tyreTriangles] = draws[draws.size() - 2];
    const auto [letterVertices, letterTriangles] = draws.back();
    vertsB = quadsB = vertsC = quadsC = 0;
    for (int32_t i = 0; i < wheels; ++i) CountWheelBatch(segments, 18, 4, vertsB, quadsB, vertsC, quadsC);
    EXPECT_LE(tyreVertices, vertsB);
    EXPECT_LE(tyreTriangles, 2 * quadsB);
    EXPECT_GT(tyreVertices, (segments + 1) * wheels * 8); // both sides' tyres, more than a few bands
    EXPECT_LE(letterVertices, vertsC);
    EXPECT_LE(letterTriangles, 2 * quadsC);
    EXPECT_GT(letterTriangles, 0);
    // Tyre type 3: the lettering's rows at v = 0.125 (sidewall) and 0.1875 (bead).
    const std::vector<uint8_t>& letters = *engine.Device().VertexBufferBytes(g_batch3DC.vertexBuffer->buffer);
    for (int32_t i = 0; i < letterVertices; ++i) {
        WorldVertex v;
        std::memcpy(&v, letters.data() + size_t(i) * sizeof v, sizeof v);
        EXPECT_TRUE(v.v == 0.125f || v.v == 0.1875f) << v.v;
    }
    // Tyre type 0 draws none.
    car->setup->tyreMaker = 0;
    EXPECT_EQ(Draw(3).back().first, tyreVertices);
    for (const test::TempFolder* folder : {static_cast<const test::TempFolder*>(&engine.Folder()),
                                           static_cast<const test::TempFolder*>(&scene.folder)})
        EXPECT_EQ(folder->Read("deb.log").find("Batch full"), std::string::npos);
}

TEST_F(WheelDrawing, PressedTreadPointsLieOnTheGround) {
    // The ground plane under the right front wheel, which faces the camera.
    const CarWheel& wheel = car->wheels[3];
    const FloatVec3 groundPoint = Add(ToMetres(car->position), wheel.ground.point);
    const FloatVec3 normal = wheel.ground.normal;
    const auto lowest = [&](const std::vector<FloatVec3>& points) {
        float low = 1e9f;
        int32_t onGround = 0;
        for (const FloatVec3& p : points) {
            const float height = Dot(Sub(p, groundPoint), normal);
            low = std::min(low, height);
            if (std::fabs(height) < 0.001f) ++onGround;
        }
        return std::make_pair(low, onGround);
    };
    // Close by the tyres are pressed: nothing below the ground, the tread flat on it.
    car->setup->tyreMaker = 0; // batch B draws last
    auto draws = Draw(3);
    ASSERT_FALSE(draws.empty());
    const auto [low, onGround] = lowest(TyreVerticesInWorld(draws.back().first));
    EXPECT_GT(low, -0.001f);
    EXPECT_GT(onGround, 0);
    // With 8 segments they are not: the round tyre dips into the ground.
    draws = Draw(20);
    ASSERT_FALSE(draws.empty());
    EXPECT_LT(lowest(TyreVerticesInWorld(draws.back().first)).first, -0.002f);
}

TEST_F(WheelDrawing, BrakeDiscsFaceTheEyeUnlessTheWheelHasNone) {
    Draw(3);
    // The right wheels show their discs from outside (winding 1), the left ones from inside (1 too:
    // the inner side of a mirrored wheel).
    EXPECT_EQ(car->visual.brakeDiscQuads[1], 1);
    EXPECT_EQ(car->visual.brakeDiscQuads[3], 1);
    EXPECT_EQ(car->visual.brakeDiscQuads[0], 1);
    // A definition before version 251 has no disc bytes: no disc.
    for (CarAxle& axle : car->axles) axle.discBytes = {};
    Draw(3);
    EXPECT_EQ(car->visual.brakeDiscQuads, (std::array<uint8_t, 4>{}));
}

// The queued part's place (metres) and axes in the world.
FloatVec3 Row(const QueuedPart& part, size_t r) {
    return {part.matrix.m[r][0], part.matrix.m[r][1], part.matrix.m[r][2]};
}
float Determinant(const QueuedPart& part) {
    return Dot(Row(part, 0), Cross(Row(part, 1), Row(part, 2)));
}

TEST_F(WheelDrawing, RimsAreQueuedAndAMirroredWheelsAreDrawnWithTheCullModeTurnedOver) {
    for (const CarAxle& axle : car->axles) ASSERT_FALSE(axle.visual.rimModelAlways);
    Draw(3);
    // From the right the eye is inside the left wheels: they queue their barrels alone.
    const FloatVec3 middle = ToMetres(car->position);
    int32_t mirrored = 0;
    ASSERT_EQ(g_mirroredPartQueue.count, 6);
    for (int32_t i = 0; i < g_mirroredPartQueue.count; ++i) {
        const QueuedPart& part = g_mirroredPartQueue.entries[static_cast<size_t>(i)];
        const bool left = Row(part, 3).x < middle.x;
        EXPECT_EQ(part.mirrored != 0, left) << i;
        // The rim's axis points out of the car: a left wheel's frame is mirrored.
        EXPECT_GT(Row(part, 0).x * (left ? -1 : 1), 0.99f) << i;
        EXPECT_NEAR(Determinant(part), left ? -1 : 1, 1e-3f) << i;
        mirrored += part.mirrored;
    }
    EXPECT_EQ(mirrored, 2);

    // Drawn with the car's lighting, the mirrored barrels alone with clockwise culling.
    engine.Device().ClearLog();
    DrawMirroredPartQueue(*car);
    EXPECT_EQ(g_mirroredPartQueue.count, 0);
    uint32_t cull = g_stateCache.renderStates[RS_CULLMODE].device;
    std::vector<int32_t> clockwise, counterClockwise;
    for (const std::string& line : engine.Device().Log()) {
        uint32_t state = 0, value = 0;
        int32_t type = 0, base = 0, vertices = 0;
        if (std::sscanf(line.c_str(), "SetRenderState %u %u", &state, &value) == 2 && state == RS_CULLMODE)
            cull = value;
        else if (std::sscanf(line.c_str(), "DrawIndexedPrimitive %d %d %d", &type, &base, &vertices) == 3)
            (cull == CULL_CW ? clockwise : counterClockwise).push_back(vertices);
    }
    const auto barrelVertices = [&](int32_t axle) {
        return static_cast<int32_t>(car->axles[static_cast<size_t>(axle)].visual.barrelNode->vertices.size());
    };
    std::vector<int32_t> leftBarrels{barrelVertices(0), barrelVertices(1)};
    std::sort(clockwise.begin(), clockwise.end());
    std::sort(leftBarrels.begin(), leftBarrels.end());
    EXPECT_EQ(clockwise, leftBarrels);
    EXPECT_GE(counterClockwise.size(), 4u); // the right wheels' barrels and rims
    EXPECT_EQ(g_stateCache.renderStates[RS_CULLMODE].requested, CULL_CCW);
}

TEST_F(WheelDrawing, NearWheelPartsBesideWheelsDrawnInDetail) {
    car->BuildModel(false);    // the car's own model, whose level-0 children are the callipers
    car->setup->tyreMaker = 0; // no lettering batch
    // Close by every wheel shows its calliper; at 20 m the tyres have 8
    // segments, not drawn in detail, and none does.
    const struct {
        float metres;
        bool full;
        int32_t queued;
    } cases[] = {{3, true, 4}, {20, true, 0}, {3, false, 0}};
    for (const auto& c : cases) {
        const size_t drawn = Draw(c.metres, c.full).size();
        EXPECT_EQ(g_litPartQueue.count, c.queued) << c.metres << " m, full " << c.full;
        if (!c.full) {
            EXPECT_EQ(drawn, 4u + 1u) << "four callipers drawn at once, then the tyres";
        }
    }
    // Each at its own wheel's mid-plane, by its rim barrel (the hub offset out
    // along the barrel's axis), placed by a plain rotation (never mirrored).
    Draw(3, true);
    ASSERT_EQ(g_litPartQueue.count, 4);
    for (int32_t i = 0; i < g_litPartQueue.count; ++i) {
        const QueuedPart& part = g_litPartQueue.entries[static_cast<size_t>(i)];
        const CarWheel& wheel = car->wheels[static_cast<size_t>(i)];
        const CarAxle& axle = car->axles[static_cast<size_t>(wheel.axleIndex)];
        float nearest = 1e9f;
        for (int32_t k = 0; k < g_mirroredPartQueue.count; ++k) {
            const QueuedPart& rim = g_mirroredPartQueue.entries[static_cast<size_t>(k)];
            const FloatVec3 centre = Add(Row(rim, 3), Scale(Row(rim, 0), axle.hubOffset));
            nearest = std::min(nearest, Length(Sub(Row(part, 3), centre)));
        }
        EXPECT_LT(nearest, 1e-3f) << "wheel " << i;
        EXPECT_NEAR(Determinant(part), 1, 1e-3f) << "wheel " << i;
        EXPECT_EQ(part.mesh,
                  car->visual.wheelPartNodes[0][(wheel.side < 0 ? 0 : 2) + (wheel.axleIndex ? 3 : 0)]->mesh);
    }
    // The engine's textures go with it: so must the records of the car's skin.
    ForgetAllSkins();
}

TEST_F(WheelDrawing, AStepLaterEachRimHasTurnedByItsWheelsSpin) {
    car->velocity = {0, 8, 0};
    for (CarWheel& wheel : car->wheels) wheel.spin = 8 / wheel.tyreRadius;
    // Each wheel's frame as drawn, and as drawn for a car whose mirrored wheels keep their own spin.
    const auto frames = [&](uint32_t extraFlags) {
        car->flags |= extraFlags;
        std::vector<WheelFrame> out;
        for (const CarWheel& wheel : car->wheels)
            out.push_back(PlaceWheel(*car, wheel, kIdentityFixedTransform));
        car->flags &= ~extraFlags;
        return out;
    };
    const auto turn = [](const WheelFrame& from, const WheelFrame& to) {
        return std::atan2(Dot(from.planeB, to.planeA), Dot(from.planeB, to.planeB));
    };
    const std::vector<WheelFrame> before = frames(0), keptBefore = frames(kCarFlagMirroredSpinKept);
    std::vector<float> rotation;
    for (const CarWheel& wheel : car->wheels) rotation.push_back(wheel.rotation);
    scene.Step();
    const std::vector<WheelFrame> after = frames(0), keptAfter = frames(kCarFlagMirroredSpinKept);
    for (size_t i = 0; i < car->wheels.size(); ++i) {
        const CarWheel& wheel = car->wheels[i];
        const float spun = wheel.rotation - rotation[i];
        EXPECT_GT(std::fabs(spun), 0.01f) << i;
        // Rolling forward, the top of the rim moves forward: a turn backwards about the right-pointing axis.
        EXPECT_NEAR(turn(before[i], after[i]), -spun, 0.01f) << "wheel " << i;
        // Kept spin: the left wheels turn the other way about it.
        EXPECT_NEAR(turn(keptBefore[i], keptAfter[i]), wheel.side < 0 ? spun : -spun, 0.01f) << "wheel " << i;
    }
}

} // namespace
} // namespace qv
