// The dashboards: the readouts' texts, the dials' numbered marks, the shift
// lamps, the warning-light word, the fuel text, and what drawing a
// dashboard does to the device for good and bad dashboard blocks.
#include "scene/dashboards.h"

#include "core/trig_tables.h"
#include "gfx/interface_textures.h"
#include "gfx/material.h"
#include "gfx/render_engine.h"
#include "gfx/text/font.h"
#include "gfx/text/text_layers.h"
#include "scene/dash_gauges.h"
#include "tests/support/game_font.h"
#include "tests/support/recording_engine.h"
#include "tests/support/test_cars.h"
#include "vehicle/car_object.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace qv {
namespace {

// Covers both ends of each readout's range. 300 m/s is 1080 km/h and stops at 999, a negative
// speed shows 0, and 10 m/s reads 36 metric or 22 otherwise, the fraction of 22.4 being dropped.
TEST(DashGauges, ReadoutsClampAndFormatInTheirUnits) {
    char text[16];
    struct Speed {
        float metresPerSecond;
        bool metric;
        const char* shown;
    } speeds[] = {{300, true, "999"}, {-5, true, "0"}, {10, true, "36"}, {10, false, "22"}};
    for (const Speed& s : speeds) {
        FormatDashSpeed(text, sizeof text, s.metresPerSecond, s.metric);
        EXPECT_STREQ(text, s.shown) << s.metresPerSecond;
    }
    FormatDashPressure(text, sizeof text, 1.5f, true);
    EXPECT_STREQ(text, "1.50");
    // The unit also changes the decimals: two when metric, one otherwise. 22.1 from 1.5 fits a
    // factor of about 14.7.
    FormatDashPressure(text, sizeof text, 1.5f, false);
    EXPECT_STREQ(text, "22.1");
    FormatDashPressure(text, sizeof text, 20, true);
    EXPECT_STREQ(text, "9.99");
    // The digital dashboard's tenths: 123.4 and 5.2 km/h, never below 0 or above 999.9.
    struct Tenths {
        float kmh;
        const char* shown;
    } tenths[] = {{123.4f, "123.4"}, {5.2f, "005.2"}, {-3, "000.0"}, {5000, "999.9"}};
    for (const Tenths& t : tenths) {
        // The function takes metres per second and the factor to show them in, so dividing by 3.6
        // here brings the row's km/h back. 5.2 must come out as 005.2, padded to three whole
        // digits.
        FormatDigitalSpeedTenths(text, sizeof text, t.kmh / 3.6f, 3.6f);
        EXPECT_STREQ(text, t.shown) << t.kmh;
    }
}

// Walks each dial from mark 0 to its last and collects the marks that carry a number. At a step of
// 5, mark 8 reads 8 * 5 = 40. The redline kinds put two or five marks to a unit, so a maximum of 3
// ends at mark 6 and a maximum of 2 at mark 10. The clock numbers 12 but leaves mark 0 blank.
TEST(DashGauges, DialsNumberTheirMarksByKind) {
    // Each case: the gauge, and the marks that carry a number with their texts.
    struct Case {
        uint8_t kind;
        int32_t maxValue, step;
        std::vector<std::string> numbers; // "mark:text"
    } cases[] = {
        {DIAL_SPEED, 10, 1, {"0:0", "4:4", "8:8"}},
        {DIAL_SPEED, 250, 5, {"0:0", "8:40", "16:80", "24:120", "32:160", "40:200", "48:240"}},
        {DIAL_TENTHS, 12, 1, {"0:0.0", "4:0.4", "8:0.8", "12:1.2"}},
        {DIAL_REDLINE, 3, 1, {"0:0", "2:1", "4:2", "6:3"}},
        {DIAL_REDLINE_FINE, 2, 1, {"0:0", "5:1", "10:2"}},
        {DIAL_CLOCK, 12, 1, {"3:3", "6:6", "9:9", "12:12"}},
        {DIAL_SMALL, 10, 1, {"0:0", "10:1"}},
        {DIAL_BARE, 8, 1, {}},
    };
    for (const Case& c : cases) {
        DashGauge g;
        g.kind = c.kind;
        g.maxValue = c.maxValue;
        g.step = c.step;
        const int32_t marks = DialMarkCount(g);
        std::vector<std::string> numbers;
        char text[16];
        // The count is also the index of the last mark, so the loop includes it.
        for (int32_t mark = 0; mark <= marks; ++mark) {
            DialMarkNumber(g, mark, marks, text, sizeof text);
            // A mark without a number must still write an empty string, or the text of the mark
            // before it would be collected again.
            if (text[0] != '\0') numbers.push_back(std::to_string(mark) + ":" + text);
        }
        // The braces widen the 8-bit kind to int, so a failure prints a number and not a
        // character.
        EXPECT_EQ(numbers, c.numbers) << "kind " << int{c.kind} << " max " << c.maxValue;
    }
    // Major ticks: the clock every third mark, the small dials their ends only.
    EXPECT_TRUE(DialMajorMark(DIAL_CLOCK, 9, 12));
    EXPECT_FALSE(DialMajorMark(DIAL_CLOCK, 10, 12));
    EXPECT_TRUE(DialMajorMark(DIAL_SMALL, 10, 10));
    EXPECT_FALSE(DialMajorMark(DIAL_SMALL, 5, 10));
}

// The first rows fit one lamp per 200 rpm from 7800: 8200 gives 400 / 200 + 1 = 3. Revs alone stop
// at 8 lamps, while either bit in the word lights all 9 even at 5000 rpm.
TEST(DashGauges, ShiftLampsLightUpWithTheRevs) {
    struct Case {
        float rpm;
        uint16_t word;
        int32_t lit;
    } rows[] = {{7700, 0, 0}, {7800, 0, 1}, {8200, 0, 3}, {9300, 0, 8}, {12000, 0, 8}, {5000, 0x0001, 9},
                {5000, 0x0100, 9}};
    for (const Case& c : rows) EXPECT_EQ(ShiftRowLampsLit(c.rpm, c.word), c.lit) << c.rpm;
    // A configurable row of 9 under a 6500 rpm limit starts 1700 rpm below it.
    EXPECT_EQ(ConfigurableShiftLampsLit(4800, 6500, 9), 0);
    EXPECT_EQ(ConfigurableShiftLampsLit(4900, 6500, 9), 1);
    EXPECT_EQ(ConfigurableShiftLampsLit(6600, 6500, 9), 9);
    // A row of no lamps lights none, even above the limit.
    EXPECT_EQ(ConfigurableShiftLampsLit(6600, 6500, 0), 0);
}

// Gives each test a loaded car with its engine turning at idle, so the stalled lights are not
// already part of the starting state.
class DashCar : public ::testing::Test {
protected:
    void SetUp() override {
        BuildTrigTables();
        car = test::LoadTestCar("TAT");
        ASSERT_NE(car, nullptr);
        car->engine.running = 1;
        car->engine.engineSpeed = car->engine.idleSpeed;
    }
    std::unique_ptr<CarObject> car;
};

TEST_F(DashCar, TheLightWordFollowsTheCar) {
    // The baseline for the table below: bits already lit at idle are masked out there, so a row
    // sees only what its own change adds.
    const uint16_t idle = GetDashLights(*car, false);
    // Hazard lights light both indicators and so lamps 5, 6 and 7, in the first half of the blink only.
    car->indicators = 3;
    car->blinkMs = 100;
    const uint16_t hazard = GetDashLights(*car, false);
    EXPECT_EQ(hazard & 0x00C0, 0x00C0);
    for (int32_t light : {5, 6, 7}) EXPECT_NE(hazard & WarningLights()[static_cast<size_t>(light)].bits, 0) << light;
    car->blinkMs = 600;
    EXPECT_EQ(GetDashLights(*car, false) & 0x00C0, 0);
    car->indicators = 0;

    struct Change {
        const char* what;
        std::function<void(CarObject&)> make;
        uint16_t bits;
    } changes[] = {
        {"lights", [](CarObject& c) { c.lightsOn = 1; }, 0x0002},
        {"handbrake", [](CarObject& c) { c.handbrake = 0.1f; }, 0x0004},
        {"pit limiter", [](CarObject& c) { c.pitLimiterSpeed = 80; }, 0x0008},
        {"over the rev limit", [](CarObject& c) { c.engine.engineSpeed = c.engine.revLimit * 1.01f; }, 0x0100},
        {"stalled with the ignition on", [](CarObject& c) { c.engine.engineSpeed = 0; }, 0x0600},
    };
    for (const Change& change : changes) {
        CarObject& c = *car;
        // Two rows alter the engine, so its whole state is put back after each row and the other
        // fields are zeroed. Without that, one row's lights would leak into the next.
        const EngineModel engine = c.engine;
        change.make(c);
        EXPECT_EQ(GetDashLights(c, false) & ~idle, change.bits) << change.what;
        c.engine = engine;
        c.lightsOn = 0;
        c.handbrake = 0;
        c.pitLimiterSpeed = 0;
    }
    // The shift light never shows for a car of another machine.
    car->isRemote = 1;
    car->engine.engineSpeed = car->engine.revLimit;
    EXPECT_EQ(GetDashLights(*car, true) & 0x0001, 0);
}

// The percentage is fuel over capacity, capped at 99.9. Laps left is fuel over the average use per
// lap: 30 / (6 / 3) = 15.0. Both parts are set to fill 16 columns, so a shorter percentage gets
// more blanks.
TEST_F(DashCar, TheFuelTextShowsThePercentageAndTheLapsLeft) {
    char text[20];
    struct Case {
        float fuel;
        int32_t laps;
        float used;
        const char* shown;
    } cases[] = {
        {0, 0, 0, "Fuel 0.0%   "},
        {0, 2, 4, "Fuel 0.0%   0.0L"},
        {30, 3, 6, "Fuel 50.0% 15.0L"},
        {60, 0, 0, "Fuel 99.9%   "},
        // A counted lap that used nothing gives no laps figure (no division by 0).
        {30, 1, 0, "Fuel 50.0%   "},
        // A figure too long for the blanks goes after the percentage, never over it.
        {30, 1, 0.0001f, "Fuel 50.0%300000.0L"},
    };
    car->fuelCapacity = 60;
    for (const Case& c : cases) {
        car->fuel = c.fuel;
        car->race.fuelLaps = c.laps;
        car->race.fuelUsedSum = c.used;
        // Filling the buffer with a non-zero byte makes the last check mean something: the final
        // byte is zero only if the function wrote it. The longest row has 19 characters and so
        // fills all 20 bytes with its terminator.
        std::memset(text, 'x', sizeof text);
        FormatFuelText(*car, text, sizeof text);
        EXPECT_STREQ(text, c.shown) << c.shown;
        EXPECT_EQ(text[sizeof text - 1], '\0');
    }
}

// Adds to the car what drawing needs: the recording engine, the font, the interface textures and
// the gauges, then an open scene frame. The log is cleared last, so setup calls are not counted.
class DashDrawing : public DashCar {
protected:
    void SetUp() override {
        DashCar::SetUp();
        ASSERT_TRUE(engine.Create());
        const std::string font = test::GeneratedFontPath();
        if (font.empty() || !LoadFontFile(font.c_str())) GTEST_SKIP() << "this build made no content";
        LoadInterfaceTextures();
        ASSERT_NE(g_interfaceMaterials.clocks, nullptr);
        SetupDashGauges();
        BeginSceneFrame();
        engine.Device().ClearLog();
    }
    // Runs before the engine member is destroyed, so the frame is ended and the textures are
    // released while the engine still exists.
    void TearDown() override {
        EndSceneFrame();
        ForgetInterfaceTextures();
        FreeFontTextures();
        UnloadFontFile();
    }
    test::RecordingEngine engine;
};

// The length a block needs depends on its type: four bytes are too few for type 1 but enough for
// type 4, and type 6 draws with none. Types 1 and 3 draw yet return null, while 4 and 6 return a
// material.
TEST_F(DashDrawing, ABadDashboardDrawsNothingAndAGoodOneDrawsIntoTheClocksTarget) {
    struct Case {
        const char* what;
        uint8_t type;
        uint8_t length;
        bool draws;
        bool returned;
    } cases[] = {
        {"no dashboard", 0, kDashBlockSize, false, false},
        {"type 9", 9, kDashBlockSize, false, false},
        {"a dial block of four bytes", 1, 4, false, false},
        {"an empty configurable block", 3, 0, false, false},
        {"a dial dashboard", 1, kDashBlockSize, true, false},
        {"a configurable dashboard", 3, kDashBlockSize, true, false},
        {"a digital dashboard", 4, 4, true, true},
        {"a shift-light dashboard", 6, 0, true, true},
    };
    const auto data = car->dashboardData;
    for (const Case& c : cases) {
        car->dashboardType = c.type;
        car->dashboardLength = c.length;
        car->dashboardData = data;
        // Each row must count only its own device calls.
        engine.Device().ClearLog();
        Material* result = RenderDashboard(*car, 50);
        EXPECT_EQ(result != nullptr, c.returned) << c.what;
        const size_t draws = engine.Device().Count(DeviceCallKind::DRAW);
        const std::vector<std::string> targets = engine.Device().Log(DeviceCallKind::SET_RENDER_TARGET);
        // A rejected block must be turned away before the render target is touched, not merely
        // draw nothing into it.
        if (!c.draws) {
            EXPECT_EQ(draws, 0u) << c.what;
            EXPECT_TRUE(targets.empty()) << c.what;
            continue;
        }
        EXPECT_GT(draws, 3u) << c.what;
        // Into the target and back to the back buffer, the frame's scene open again.
        ASSERT_EQ(targets.size(), 2u) << c.what;
        // Two equal entries would mean the target was never really switched.
        EXPECT_NE(targets[0], targets[1]) << c.what;
        EXPECT_TRUE(g_renderEngine.sceneOpen) << c.what;
        EXPECT_FALSE(g_renderEngine.overrideActive) << c.what;
    }
}

} // namespace
} // namespace qv
