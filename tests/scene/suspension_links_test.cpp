// Suspension links and force arrows on the recording device: the cylinder
// tables, a cylinder's section (round, flat, skipped), the links' distance
// limits and flat links by the view, orthographic links, the arrows'
// colours and windings, and the kit's visible links, which change nothing
// the physics reads.
#include "gfx/interface_textures.h"
#include "gfx/primitive_batch.h"
#include "gfx/render_engine.h"
#include "gfx/vertex_lighting.h"
#include "scene/camera.h"
#include "scene/suspension_links.h"
#include "tests/support/recording_engine.h"
#include "tests/support/test_cars.h"
#include "vehicle/car_object.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <memory>
#include <array>
#include <string>
#include <vector>

namespace qv {
namespace {

constexpr int32_t kLinkTestMetre = kFixedOne;

FixedVec3 LinkTestPoint(float x, float y, float z) {
    return {static_cast<int32_t>(std::lround(x * kLinkTestMetre)), static_cast<int32_t>(std::lround(y * kLinkTestMetre)),
            static_cast<int32_t>(std::lround(z * kLinkTestMetre))};
}

TEST(CylinderTables, HoldTheEighthTurnsAndTheFlatSectionsUnitNormals) {
    BuildCylinderTables();
    const CylinderTables& t = g_cylinderTables;
    // 90, 180, 270 and 360 degrees.
    EXPECT_EQ(t.sin[1], 65536);
    EXPECT_EQ(t.cos[3], -65536);
    EXPECT_EQ(t.sin[5], -65536);
    EXPECT_EQ(t.cos[7], 65536);
    EXPECT_EQ(t.sin[0], 46341);
    for (size_t i = 0; i < 8; ++i) {
        const double length = std::hypot(static_cast<double>(t.flatNormalCos[i]), t.flatNormalSin[i]);
        EXPECT_NEAR(length, 65536, 2) << i;
    }
    // At 45 degrees the flat normal leans to the narrow side: (2 cos, sin / 2) made unit.
    EXPECT_EQ(t.flatNormalCos[0], 63579);
    EXPECT_EQ(t.flatNormalSin[0], 15895);
    EXPECT_EQ(t.flatNormalCos[1], 0);
    EXPECT_EQ(t.flatNormalSin[1], 65536);
}

// The recording engine with the tables built and a perspective camera lit by sun and sky.
class LinkDrawing : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(engine.Create());
        ForgetInterfaceTextures(); // an earlier engine's materials are gone: links draw plain
        BeginSceneFrame();
        BuildCylinderTables();
        g_camera.orthographicSize = 0;
        g_camera.sunDirectionView = {0, kFixedOne, 0};
        g_camera.upView = {0, kFixedOne, 0};
        for (int32_t& level : g_camera.sunLevel) level = 200;
        for (int32_t& level : g_camera.ambientLevel) level = 200;
    }
    void TearDown() override {
        EndSceneFrame();
        g_camera.orthographicSize = 0;
    }

    // The vertices the open main batch holds (metres).
    static std::vector<WorldVertex> Pushed() {
        const auto* v = reinterpret_cast<const WorldVertex*>(g_batch3D.cpuVertices.data());
        return {v, v + g_batch3D.vertexCount};
    }
    // Triangles the device drew since the last call.
    int32_t DrawnTriangles() {
        int32_t total = 0;
        for (const std::string& line : engine.Device().Log(DeviceCallKind::DRAW)) {
            unsigned type = 0, first = 0, count = 0, start = 0, triangles = 0;
            if (std::sscanf(line.c_str(), "DrawIndexedPrimitive %u %u %u %u %u", &type, &first, &count, &start,
                            &triangles) == 5)
                total += static_cast<int32_t>(triangles);
        }
        engine.Device().ClearLog();
        return total;
    }

    test::RecordingEngine engine;
};

TEST_F(LinkDrawing, ACylinderIsClosedAndRoundAtItsRadius) {
    for (bool detailed : {true, false}) {
        BeginLinkBatch();
        DrawCylinder(kIdentityFixedTransform, LinkTestPoint(0, 0, 5), LinkTestPoint(0, 1, 5), 0.05f, false,
                     detailed);
        const std::vector<WorldVertex> v = Pushed();
        ASSERT_EQ(v.size(), detailed ? 16u : 8u);
        EXPECT_EQ(g_batch3D.triangleCount, detailed ? 16 : 8);
        for (size_t i = 0; i < v.size(); ++i) {
            EXPECT_NEAR(std::hypot(v[i].x, v[i].z - 5), 0.05, 1e-4) << i;
            EXPECT_FLOAT_EQ(v[i].y, i % 2 == 0 ? 0.0f : 1.0f) << i;
        }
        FlushBatch3D();
    }
}

TEST_F(LinkDrawing, AFlatCylinderLiesAlongTheCarAndOneAlongItIsSkipped) {
    // Across the car: half the radius thick (z), twice it wide along y.
    BeginLinkBatch();
    DrawCylinder(kIdentityFixedTransform, LinkTestPoint(0, 0, 5), LinkTestPoint(1, 0, 5), 0.02f, true, true);
    float wide = 0, thick = 0;
    for (const WorldVertex& v : Pushed()) {
        wide = std::max(wide, std::fabs(v.y));
        thick = std::max(thick, std::fabs(v.z - 5));
    }
    EXPECT_NEAR(wide, 0.04, 1e-4);
    EXPECT_NEAR(thick, 0.01, 1e-4);
    FlushBatch3D();
    // Along the car its wide side has no length across it: nothing.
    BeginLinkBatch();
    DrawCylinder(kIdentityFixedTransform, LinkTestPoint(0, 0, 5), LinkTestPoint(0, 1, 5), 0.02f, true, true);
    EXPECT_EQ(g_batch3D.vertexCount, 0);
    // A link of no length has nothing to draw.
    DrawCylinder(kIdentityFixedTransform, LinkTestPoint(0, 1, 5), LinkTestPoint(0, 1, 5), 0.02f, false, true);
    EXPECT_EQ(g_batch3D.vertexCount, 0);
    FlushBatch3D();
}

TEST_F(LinkDrawing, TheCameraDiscFacesTheEyeInItsColour) {
    BeginLinkBatch();
    DrawCameraDisc(LinkTestPoint(0, 0, 10), 5243, 0xFF000000u);
    const std::vector<WorldVertex> v = Pushed();
    ASSERT_EQ(v.size(), 9u);
    EXPECT_EQ(g_batch3D.triangleCount, 8);
    for (size_t i = 1; i < v.size(); ++i) {
        EXPECT_NEAR(v[i].z, 10, 1e-4) << i;
        EXPECT_NEAR(std::hypot(v[i].x, v[i].y), 0.08, 1e-3) << i;
        EXPECT_EQ(v[i].colour, 0xFF000000u);
    }
    FlushBatch3D();
}

// A car of `vehicleClass` with one point at (0.5, 0, 0), a wheel on each side
// of axle 0 whose lower pivot is 0.1 m below the origin, and one link of
// radius 0.01 m from the point to `end`.
std::unique_ptr<CarObject> LinkedCar(int32_t vehicleClass, int16_t end, uint32_t flags = 0x1200) {
    auto owned = std::make_unique<CarObject>();
    CarObject& car = *owned;
    car.vehicleClass = vehicleClass;
    car.flags = flags;
    BodyPointRecord point;
    point.position = LinkTestPoint(0.5f, 0, 0);
    car.pointInfo = {point};
    car.axles[0].uprightHalfLength = 0.1f;
    car.wheels.resize(2);
    car.wheels[0].side = -1;
    car.wheels[1].side = 1;
    BodyPointLink link;
    link.first = 0;
    link.second = end;
    link.strength = 0.01f;
    link.flags = 1;
    car.links = {link};
    car.visual.viewTransform.position = LinkTestPoint(0, 0, 5);
    return owned;
}

TEST_F(LinkDrawing, LinksThinOutAndVanishWithDistanceAndView) {
    // Two copies of each link: 16 triangles each detailed, 8 plain.
    const struct {
        const char* what;
        int32_t vehicleClass;
        int16_t end;
        float metres;
        float cosZ;
        int32_t triangles;
    } cases[] = {
        {"a cross member: one cylinder", 0, 0, 2.9f, 0, 16},
        {"at 3 m plain", 0, -4, 3.0f, 0, 16},
        {"below 3 m detailed", 0, -4, 2.9f, 0, 32},
        {"below 18 m plain", 0, -4, 17.9f, 0, 16},
        {"at 18 m gone", 0, -4, 18.0f, 0, 0},
        {"flat from above: twice as far", 4, -4, 35.9f, 1, 16},
        {"flat from above at 6 m plain", 4, -4, 6.0f, 1, 16},
        {"flat from the side: half as far", 4, -4, 9.0f, 0, 0},
        {"flat from the side near", 4, -4, 1.4f, 0, 32},
        {"a hub link is never flat", 10, -6, 17.9f, 0, 16},
        {"an axle without pivots draws nothing", 0, -2, 1.0f, 0, 0},
        {"an unknown end code draws nothing", 0, -7, 1.0f, 0, 0},
    };
    for (const auto& c : cases) {
        LinkedCar(c.vehicleClass, c.end)->DrawSuspensionLinks(false, static_cast<int32_t>(std::lround(c.metres * kFixedOne)),
                                static_cast<int32_t>(std::lround(c.cosZ * kFixedOne)));
        EXPECT_EQ(DrawnTriangles(), c.triangles) << c.what;
    }
    // A link not marked visible is drawn only when all are asked for.
    std::unique_ptr<CarObject> hidden = LinkedCar(0, -4);
    hidden->links[0].flags = 0;
    hidden->DrawSuspensionLinks(false, kFixedOne, 0);
    EXPECT_EQ(DrawnTriangles(), 0);
    hidden->DrawSuspensionLinks(true, kFixedOne, 0);
    EXPECT_EQ(DrawnTriangles(), 32);
}

TEST_F(LinkDrawing, OrthographicLinksAreBlackAndTheTransformStays) {
    std::unique_ptr<CarObject> car = LinkedCar(0, -4);
    g_camera.orthographicSize = 10 * kFixedOne;
    const FixedTransform before = car->visual.viewTransform;
    car->DrawSuspensionLinks(false, kFixedOne, 0);
    EXPECT_EQ(car->visual.viewTransform.position.z, before.position.z);
    EXPECT_EQ(g_camera.sunHalfVector.x | g_camera.sunHalfVector.y | g_camera.sunHalfVector.z, 0);
    // The batch was flushed; its queue still holds the vertices, 1000 m deeper.
    const auto* v = reinterpret_cast<const WorldVertex*>(g_batch3D.cpuVertices.data());
    EXPECT_GT(v[0].z, 1000);
    EXPECT_EQ(v[0].colour, 0xFF000000u);
    // In perspective the same link catches the light somewhere.
    g_camera.orthographicSize = 0;
    DrawnTriangles();
    LinkedCar(0, -4)->DrawSuspensionLinks(false, kFixedOne, 0);
    uint32_t brightest = 0;
    for (int32_t i = 0; i < 32; ++i) brightest = std::max(brightest, v[i].colour & 0xFFFFFFu);
    EXPECT_GT(brightest, 0u);
}

TEST_F(LinkDrawing, ForceArrowFinsShowGripAndTravelAndKeepTheirSide) {
    g_camera.position = {};
    g_camera.view = kIdentityFixedMat3;
    // The colours of the x, y and z fins' triangles.
    const auto draw = [](const CarWheel& wheel, const FloatVec3& force) {
        FixedTransform t = kIdentityFixedTransform;
        wheel.DrawForceArrow(t, LinkTestPoint(0, 0, 5), force, 1);
        const auto* v = reinterpret_cast<const WorldVertex*>(g_batch3D.cpuVertices.data());
        std::vector<uint32_t> fins;
        for (int32_t i = 0; i < 4; ++i) fins.push_back(v[3 * i].colour);
        return fins;
    };
    const struct {
        const char* what;
        float skid, limit, compression, maxTravel;
        uint32_t flatColour, uprightColour;
    } cases[] = {
        {"unloaded", 0, 1, 0, 0.1f, 0xFF0000FFu, 0xFFFFB43Cu},
        {"at the limit", 1, 1, 0, 0.1f, 0xFF00FF00u, 0xFFFFB43Cu},
        {"past the limit", 1.5f, 1, 0, 0.1f, 0xFFFF0000u, 0xFFFFB43Cu},
        {"at full travel", 0, 1, 0.1f, 0.1f, 0xFF0000FFu, 0xFFFF0000u},
    };
    for (const auto& c : cases) {
        CarWheel wheel;
        wheel.skid = c.skid;
        wheel.slipLimit = c.limit;
        wheel.compression = c.compression;
        wheel.maxTravel = c.maxTravel;
        const std::vector<uint32_t> fins = draw(wheel, {1, 1, 1});
        EXPECT_EQ(fins[0], c.flatColour) << c.what;
        EXPECT_EQ(fins[1], c.flatColour) << c.what;
        EXPECT_EQ(fins[2], c.uprightColour) << c.what;
        EXPECT_EQ(fins[3], c.uprightColour) << c.what;
    }
    // A negative force turns the x fin's winding over: its first corner swaps
    // from the y = +w corner to the y = -w one, so the fin faces the same side.
    CarWheel wheel;
    const auto triangleOf = [&](float fx) {
        FixedTransform t = kIdentityFixedTransform;
        wheel.DrawForceArrow(t, LinkTestPoint(0, 0, 5), {fx, 0, 0}, 1);
        const auto* v = reinterpret_cast<const WorldVertex*>(g_batch3D.cpuVertices.data());
        const auto* index = g_batch3D.cpuIndices.data();
        return std::array<float, 2>{v[index[0]].y, v[index[1]].y};
    };
    EXPECT_EQ(triangleOf(1), (std::array<float, 2>{0.0625f, -0.0625f}));
    EXPECT_EQ(triangleOf(-1), (std::array<float, 2>{-0.0625f, 0.0625f}));
}

TEST(KitLinks, SingleSeatersAndBuggiesShowLinksThatWeighNothing) {
    test::UseTestCarBodies();
    for (const char* code : {"AF6", "TFO", "VV8", "CRF", "DUB", "DUR"}) {
        std::unique_ptr<CarObject> car = test::LoadTestCar(code);
        ASSERT_NE(car, nullptr) << code;
        int32_t shown = 0;
        for (const BodyPointLink& link : car->links) {
            if (!(link.flags & 1)) continue;
            ++shown;
            // A wheel end: no stiffness, no mass, a radius of about a centimetre.
            EXPECT_TRUE(link.first < 0 || link.second < 0) << code;
            EXPECT_EQ(link.stiffness, 0) << code;
            EXPECT_EQ(link.mass, 0) << code;
            EXPECT_GT(link.strength, 0.008f) << code;
            EXPECT_LT(link.strength, 0.02f) << code;
        }
        EXPECT_GE(shown, 10) << code;
        EXPECT_EQ(car->flags & 0x1A00u, 0x1A00u) << code;
    }
    // A closed car shows none.
    std::unique_ptr<CarObject> closed = test::LoadTestCar("MHA");
    ASSERT_NE(closed, nullptr);
    EXPECT_EQ(closed->flags & 0x200u, 0u);
}

} // namespace
} // namespace qv
