// The live suspension view and the car info diagrams: the wheel figures
// against a hand computation, the car left as it was by drawing, a
// one-wheel axle, the temperature scale, the temperature texts' limits and
// a bar's one-frame flash and lasting red, on the recording device.
#include "core/keys.h"
#include "gfx/primitive_batch.h"
#include "gfx/render_engine.h"
#include "gfx/text/font.h"
#include "gfx/text/text_layers.h"
#include "tests/support/game_font.h"
#include "tests/support/recording_engine.h"
#include "tests/support/test_cars.h"
#include "ui/car_info_diagrams.h"
#include "ui/interface_geometry.h"
#include "ui/suspension_view.h"
#include "vehicle/car_object.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

namespace qv {
namespace {

constexpr float kOneDegreeTest = 3.14159265f / 180;

class CarInfoDrawing : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(engine.Create());
        const std::string font = test::GeneratedFontPath();
        if (font.empty() || !LoadFontFile(font.c_str()) || !BuildFontTextures())
            GTEST_SKIP() << "this build made no content";
        test::UseTestCarBodies();
        SetScreenCoordinateScale(0, 0, 1, 1);
        UpdateInterfaceGeometry();
        BeginSceneFrame();
        engine.Device().ClearLog();
    }
    void TearDown() override {
        EndSceneFrame();
        FreeFontTextures();
        UnloadFontFile();
    }
    // The colours of the last 2D draw's vertices.
    std::vector<uint32_t> LastColours(size_t count) {
        std::vector<uint32_t> colours;
        for (const ScreenVertex& v : engine.Drawn2DVertices(count, false)) colours.push_back(v.colour);
        return colours;
    }
    size_t Draws() { return engine.Device().Count(DeviceCallKind::DRAW); }

    test::RecordingEngine engine;
};

TEST(SuspensionFigures, CamberInclinationCasterAndScrubByHand) {
    CarAxle axle;
    axle.tyreRadius = 0.3f;
    struct Case {
        float side, camberSine;
        FloatVec3 axis;   // steering axis
        FloatVec3 pivot;  // a point on it
        FloatVec3 hub;    // pivot to wheel centre (x, z)
        float camber, inclination, caster, scrub;
    } cases[] = {
        // Upright and vertical: the contact point straight below the pivot, no scrub.
        {1, 0, {0, 0, 1}, {0.7f, 0, 0.3f}, {0, 0, 0}, 0, 0, 0, 0},
        // The right wheel: an axis leaning 8 degrees inward (towards -x), the
        // wheel centre 5 cm outboard and level with the pivot.
        {1, 0, {-std::sin(8 * kOneDegreeTest), 0, std::cos(8 * kOneDegreeTest)}, {0.7f, 0, 0.3f}, {0.05f, 0, 0}, 0, 8, 0,
         0.05f - std::sin(8 * kOneDegreeTest) * 0.3f},
        // The left wheel mirrored, with 2 degrees of negative camber and 5 of caster.
        {-1, -std::sin(2 * kOneDegreeTest), {std::sin(8 * kOneDegreeTest), -std::tan(5 * kOneDegreeTest) * std::cos(8 * kOneDegreeTest), std::cos(8 * kOneDegreeTest)},
         {-0.7f, 0, 0.3f}, {-0.05f, 0, 0}, -2, 8, 5, 0.05f - std::sin(8 * kOneDegreeTest) * 0.3f},
        // A steering axis without height: no angle, and no NaN.
        {1, 0, {1, 0, 0}, {0.7f, 0, 0.3f}, {0, 0, 0}, 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        CarWheel wheel;
        wheel.side = c.side;
        wheel.camberSine = c.camberSine;
        wheel.steeringAxis = c.axis;
        wheel.pivotPoint = c.pivot;
        wheel.wheelAxis = {c.side, 0, 0};
        // As the suspension keeps it: to the bottom of the wheel's mid-plane.
        wheel.hubOffset = {c.hub.x, 0, c.hub.z - axle.tyreRadius * c.side};
        const SuspensionWheelFigures f = MeasureSuspensionWheel(axle, wheel);
        EXPECT_NEAR(f.camberDegrees, c.camber, 1e-3) << c.side;
        EXPECT_NEAR(f.inclinationDegrees, c.inclination, 1e-3) << c.side;
        EXPECT_NEAR(f.casterDegrees, c.caster, 1e-3) << c.side;
        EXPECT_NEAR(f.scrub, c.scrub, 1e-4) << c.side;
        EXPECT_NEAR(f.contactZ, c.pivot.z + c.hub.z - 0.3f, 1e-5);
    }
}

// Both suspension types of the kit: drawn from copies, so a wheel whose
// geometry is stale stays stale; an axle with one wheel draws less and no track.
TEST_F(CarInfoDrawing, TheViewLeavesTheCarAsItWas) {
    for (const char* code : {"MHA", "OGT"}) { // a strut front, double wishbones
        auto car = test::LoadTestCar(code);
        ASSERT_NE(car, nullptr) << code;
        ASSERT_TRUE(car->axles[1].suspensionType == SUSPENSION_STRUT ||
                    car->axles[1].suspensionType == SUSPENSION_DOUBLE_WISHBONE)
            << code;
        for (CarWheel& w : car->wheels) w.compression += 0.02f; // not yet put through the geometry
        std::vector<CarWheel> before = car->wheels;
        engine.Device().ClearLog();
        DrawLiveSuspensionView(*car, 1, -0.2f, -0.96f, 0.9f, 0.66f);
        const size_t both = Draws();
        for (size_t i = 0; i < before.size(); ++i) {
            const CarWheel& a = before[i];
            const CarWheel& b = car->wheels[i];
            EXPECT_EQ(std::memcmp(&a.pivotPoint, &b.pivotPoint, sizeof a.pivotPoint), 0) << code << i;
            EXPECT_EQ(std::memcmp(&a.steeringAxis, &b.steeringAxis, sizeof a.steeringAxis), 0) << code << i;
            EXPECT_EQ(std::memcmp(&a.wheelAxis, &b.wheelAxis, sizeof a.wheelAxis), 0) << code << i;
            EXPECT_EQ(a.compression, b.compression);
            EXPECT_EQ(a.condition, b.condition);
        }
        // The front left wheel gone: one wheel's links and outline fewer.
        std::erase_if(car->wheels, [](const CarWheel& w) { return w.axleIndex == 1 && w.side < 0; });
        engine.Device().ClearLog();
        DrawLiveSuspensionView(*car, 1, -0.2f, -0.96f, 0.9f, 0.66f);
        EXPECT_GT(Draws(), 0u);
        EXPECT_LT(Draws(), both) << code;
    }
}

// A disc or square drawn with the aspect flag is as tall as it is wide in pixels.
TEST_F(CarInfoDrawing, ShapesWithTheAspectFlagAreRoundOnTheScreen) {
    ASSERT_NE(g_renderEngine.width, g_renderEngine.height);
    const auto extents = [this](size_t count) {
        float x0 = 1e9f, x1 = -1e9f, y0 = 1e9f, y1 = -1e9f;
        for (const ScreenVertex& v : engine.Drawn2DVertices(count, false)) {
            x0 = std::min(x0, v.x), x1 = std::max(x1, v.x);
            y0 = std::min(y0, v.y), y1 = std::max(y1, v.y);
        }
        return std::pair{x1 - x0, y1 - y0};
    };
    DrawDisc2D(16, 0, 0, 0.1f, 0xFFFFFFFFu, true);
    const auto [discWidth, discHeight] = extents(17);
    EXPECT_GT(discWidth, 10.0f);
    EXPECT_NEAR(discHeight, discWidth, 0.5f);
    DrawSquare2D(0, 0, 0.1f, 0xFFFFFFFFu, true);
    const auto [squareWidth, squareHeight] = extents(4);
    EXPECT_NEAR(squareHeight, squareWidth, 0.5f);
}

TEST(TemperatureColours, BlackBlueGreenRed) {
    struct Case {
        float d;
        uint32_t colour;
    } cases[] = {
        {-80, 0xFF000000u}, {-50, 0xFF000000u}, {-37.5f, 0xFF00007Fu}, {-25, 0xFF0000FFu}, {-12.5f, 0xFF007F7Fu},
        {0, 0xFF00FF00u},   {12.5f, 0xFF7F7F00u}, {25, 0xFFFF0000u},  {200, 0xFFFF0000u}, {NAN, 0xFF000000u},
    };
    for (const Case& c : cases) EXPECT_EQ(TemperatureColour(360 + c.d, 360), c.colour) << c.d;
}

TEST(DiagramTexts, TemperaturesHeldToTheirLimits) {
    struct Case {
        float celsius;
        const char* text;
    } cases[] = {{-150, "-99"}, {-99, "-99"}, {85.4f, "85"}, {999, "999"}, {4000, "999"}, {NAN, "0"}};
    for (const Case& c : cases) {
        char text[16];
        FormatDiagramTemperature(text, sizeof text, c.celsius);
        EXPECT_STREQ(text, c.text) << c.celsius;
    }
}

TEST(DiagramBars, FlashForTheFrameDamageGrewRedOnceBroken) {
    test::UseTestCarBodies();
    auto car = test::LoadTestCar("OGT");
    auto other = test::LoadTestCar("MHA");
    ASSERT_NE(car, nullptr);
    ASSERT_NE(other, nullptr);
    struct Step {
        const CarObject* car;
        float damage;
        uint8_t condition;
        bool flash, broken;
    } steps[] = {
        {car.get(), 0.01f, CONDITION_DAMAGED, false, false}, // the first frame of a car never flashes
        {car.get(), 0.01f, CONDITION_DAMAGED, false, false},
        {car.get(), 0.02f, CONDITION_DAMAGED, true, false}, // grew
        {car.get(), 0.02f, CONDITION_DAMAGED, false, false}, // one frame only
        {car.get(), 0.05f, CONDITION_BROKEN, false, true},
        {car.get(), 0.05f, CONDITION_BROKEN, false, true}, // red from then on
        {other.get(), 0.09f, CONDITION_DAMAGED, false, false}, // another car starts again
    };
    // A frame of the other car first: a car an earlier test freed may have stood at this one's address.
    NextDiagramBarState(*other, 2, 2, 0.0f, CONDITION_DAMAGED);
    for (const Step& s : steps) {
        const DiagramBarState state = NextDiagramBarState(*s.car, 2, 2, s.damage, s.condition);
        EXPECT_EQ(state.flash, s.flash) << s.damage;
        EXPECT_EQ(state.broken, s.broken) << s.damage;
    }
}

// A double wishbone's upper arm bar, the last one drawn: grey and orange,
// yellow for the frame its damage grew, red once broken.
TEST_F(CarInfoDrawing, TheUpperArmBarShowsItsDamage) {
    auto car = test::LoadTestCar("OGT");
    ASSERT_NE(car, nullptr);
    ASSERT_EQ(car->axles[1].suspensionType, SUSPENSION_DOUBLE_WISHBONE);
    CarWheel& wheel = car->wheels[2];
    ASSERT_EQ(wheel.axleIndex, 1);
    struct Case {
        float damage;
        uint8_t condition;
        uint32_t empty, filled;
    } cases[] = {
        {0.0f, CONDITION_SOUND, 0xFF808080u, 0xFFFF8000u},
        {0.05f, CONDITION_DAMAGED, 0xFFFFFF00u, 0xFFFF8000u},
        {0.05f, CONDITION_DAMAGED, 0xFF808080u, 0xFFFF8000u},
        {0.2f, CONDITION_BROKEN, 0xFF808080u, 0xFFFF0000u},
    };
    for (const Case& c : cases) {
        wheel.upperArmDamage = c.damage;
        wheel.condition[1] = c.condition;
        DrawSuspensionDiagram(1.0f, *car, 2, false, false);
        const std::vector<uint32_t> colours = LastColours(8);
        EXPECT_EQ(colours[0], c.empty) << c.damage;
        if (c.damage > 0) {
            EXPECT_EQ(colours[4], c.filled) << c.damage;
        }
    }
}

// The boxes stand like the wheels: left wheels left, the front ones higher.
TEST(DiagramBoxes, PlacedLikeTheWheels) {
    test::UseTestCarBodies();
    auto car = test::LoadTestCar("OGT");
    ASSERT_NE(car, nullptr);
    for (int32_t w = 0; w < 4; ++w) {
        float cx = 0, cy = 0;
        DiagramBoxCentre(*car, w, 1.0f, false, false, cx, cy);
        const CarWheel& wheel = car->wheels[static_cast<size_t>(w)];
        EXPECT_FLOAT_EQ(cx, wheel.side < 0 ? -0.88f : 0.88f) << w;
        EXPECT_FLOAT_EQ(cy, wheel.axleIndex == 1 ? 0.74f : 0.92f) << w;
        DiagramBoxCentre(*car, w, 1.0f, true, false, cx, cy);
        EXPECT_FLOAT_EQ(cx, wheel.side < 0 ? -0.48f : 0.48f) << w;
    }
}

} // namespace
} // namespace qv
