// The garage over a parent screen as the race setup opens it: the car it
// loads from "Selected Car ", its buttons, switches and keys, the car grid
// as its sub-screen, and the personal setup saved whenever it closes.
#include "core/car_catalogue.h"
#include "core/keys.h"
#include "core/message_lines.h"
#include "core/program_state.h"
#include "core/screen.h"
#include "core/settings.h"
#include "core/string_helpers.h"
#include "net/multiplayer_state.h"
#include "race/driver_profile.h"
#include "race/game_session.h"
#include "scene/camera.h"
#include "scene/car_drawing.h"
#include "tests/support/game_folder.h"
#include "tests/support/screen_clicks.h"
#include "ui/car_select_screen.h"
#include "ui/control_list.h"
#include "ui/garage_files.h"
#include "ui/garage_screen.h"
#include "ui/interface_colours.h"
#include "ui/message_box.h"
#include "vehicle/car_object.h"
#include "vehicle/car_setup.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace qv {
namespace {

const CarCatalogueEntry& Car(int32_t index) {
    return CarCatalogue()[static_cast<size_t>(index)];
}

class Garage : public testing::Test {
protected:
    void SetUp() override {
        savedGraphics = g_graphicsOn;
        g_graphicsOn = 1; // no device draws; the message box needs graphics
        g_noDrawThisFrame = 0;
        g_messageArea = {};
        g_multiplayer = {};
        g_driverProfile = {};
        g_sessionState = SESSION_STATE_IDLE;
        g_keys.ctrlDown = g_keys.shiftDown = 0;
        Select(0);
        test::OpenParentScreen(parent, "setup");
    }
    void TearDown() override {
        if (parent.subScreen) {
            CloseScreen(parent.subScreen);
            Frame();
        }
        ResetControlList();
        SetCurrentScreen(nullptr);
        g_keys.ctrlDown = g_keys.shiftDown = 0;
        g_multiplayer = {};
        g_graphicsOn = savedGraphics;
    }
    static void Select(int32_t car) {
        CopyStringPadded(g_settings.selectedCar, Car(car).fullName, sizeof g_settings.selectedCar);
        g_settings.setupIndex = 0;
        g_settings.setupName[0] = '\0';
        g_settings.coloursIndex = 0;
        g_settings.coloursName[0] = '\0';
    }
    GarageScreen& Open() {
        GarageScreen* garage = CreateGarageScreen(&parent, false);
        OpenSubScreen(&parent, garage);
        Frame(); // the first frame draws nothing
        Frame();
        return *garage;
    }
    void Frame() {
        ResetControlList();
        parent.frame(&parent);
    }
    InterfaceControl Control(const std::string& text) {
        for (int32_t i = 0; i < g_controlList.count; ++i) {
            const InterfaceControl& c = g_controlList.controls[static_cast<size_t>(i)];
            if (c.owner != nullptr && test::ShownText(c) == text) return c;
        }
        ADD_FAILURE() << "no control " << text;
        return {};
    }
    // A click on the control showing `text`, then a frame.
    void Click(const std::string& text) {
        test::ClickOn(Control(text));
        Frame();
    }
    // The n-th control (0 first) showing `text`.
    static bool LineSaid(const char* text) {
        for (int32_t i = 0; i < g_messageArea.lineCount; ++i)
            if (std::string(g_messageArea.live[static_cast<size_t>(i)].text) == text) return true;
        return false;
    }
    InterfaceControl Nth(const std::string& text, int32_t n) {
        for (int32_t i = 0; i < g_controlList.count; ++i) {
            const InterfaceControl& c = g_controlList.controls[static_cast<size_t>(i)];
            if (test::ShownText(c) == text && n-- == 0) return c;
        }
        ADD_FAILURE() << "no control " << text;
        return {};
    }

    test::GameFolder folder;
    Screen parent;
    int32_t savedGraphics = 0;
};

TEST_F(Garage, OpensOnTheSelectedCarWithItsRowsAndClosesOnOk) {
    GarageScreen& garage = Open();
    ASSERT_NE(GaragePreviewCar(), nullptr);
    EXPECT_EQ(g_currentScreen, &garage);
    EXPECT_STREQ(garage.carCode.data(), Car(0).code);
    EXPECT_STREQ(garage.loadedCar.data(), Car(0).fullName);
    EXPECT_EQ(SetupsDiffer(garage.setup, *GaragePreviewCar()->setup), false);
    EXPECT_EQ(GaragePreviewCar()->handbrake, 1.0f);
    EXPECT_EQ(GaragePreviewCar()->showroom, 1);
    for (const char* text : {Car(0).fullName, "Car", "Driver", "Fuel", "Force", "Susp", "Drop", "OK", "\x8B", "\x9B"})
        EXPECT_TRUE(test::ListShows(text)) << text;
    // The chosen state of each switch is lit: Out, Out, Off, Off.
    EXPECT_EQ(Nth("Out", 0).style, &g_interfaceColours.textSelected);
    EXPECT_EQ(Nth("In", 0).style, &g_interfaceColours.textUnselected);
    Click("OK");
    EXPECT_EQ(parent.subScreen, nullptr);
    EXPECT_EQ(g_garageScreen, nullptr);
    EXPECT_EQ(GaragePreviewCar(), nullptr);
    EXPECT_TRUE(std::filesystem::exists("cfg.txt")); // the settings were saved on close
}

TEST_F(Garage, ArrowsTurnStopStopsAndCtrlShiftSetsTheHeadings) {
    struct Case {
        const char* button;
        bool held;
        int32_t rotation;
        int32_t heading; // -1: unchanged
    };
    const Case cases[] = {
        {"\x8B", false, GARAGE_TURN_UP, -1},   {"Stop", false, GARAGE_STILL, -1},
        {"\x9B", false, GARAGE_TURN_DOWN, -1}, {"Stop", true, GARAGE_STILL, 0},
        {"\x8B", true, GARAGE_STILL, 8192},    {"\x9B", true, GARAGE_STILL, 0xE000},
    };
    GarageScreen& garage = Open();
    EXPECT_EQ(garage.heading, 0xC000);
    for (const Case& c : cases) {
        const uint16_t before = garage.heading;
        g_keys.ctrlDown = g_keys.shiftDown = c.held ? 1 : 0;
        Click(c.button);
        g_keys.ctrlDown = g_keys.shiftDown = 0;
        EXPECT_EQ(garage.rotation, c.rotation) << c.button << c.held;
        if (c.heading >= 0) EXPECT_EQ(garage.heading, c.heading) << c.button;
        if (c.heading < 0 && c.rotation == GARAGE_STILL) EXPECT_EQ(garage.heading, before) << c.button;
    }
}

TEST_F(Garage, SwitchesPutTheDriverInAndShowForcesAndTheFlatView) {
    g_driverProfile.profileValue = 3;
    GarageScreen& garage = Open();
    CarObject& car = *GaragePreviewCar();
    EXPECT_EQ(car.driverBody, -1);
    const float emptyMass = car.mass;
    test::ClickOn(Nth("In", 0));
    Frame();
    EXPECT_TRUE(garage.driverIn);
    EXPECT_EQ(car.driverBody, 3);
    EXPECT_GT(car.mass, emptyMass); // the driver's mass came with him
    EXPECT_EQ(Nth("In", 0).style, &g_interfaceColours.textSelected);
    test::ClickOn(Nth("In", 1));
    Frame();
    EXPECT_TRUE(garage.fuelIn);
    test::ClickOn(Nth("On", 0));
    Frame();
    EXPECT_EQ(g_forceDisplay, 1);
    test::ClickOn(Nth("On", 1));
    Frame();
    EXPECT_TRUE(garage.suspView);
    EXPECT_EQ(g_camera.orthographicSize, 6 << 16);
    EXPECT_FALSE(test::ListShows(Car(0).fullName)); // no title over the flat view
    // "Car" leaves the flat view for the grid; closing clears the force lines.
    Click("Car");
    EXPECT_FALSE(garage.suspView);
    EXPECT_EQ(g_camera.orthographicSize, 0);
    ASSERT_NE(garage.subScreen, nullptr);
    CloseScreen(garage.subScreen);
    Frame();
    garage.key(&garage, kVkEscape);
    Frame();
    EXPECT_EQ(parent.subScreen, nullptr);
    EXPECT_EQ(g_forceDisplay, 0);
}

TEST_F(Garage, TheGridsChoiceSavesTheEditedSetupAndLoadsTheNewCar) {
    std::filesystem::create_directories("data/setups");
    Select(0);
    GarageScreen& garage = Open();
    // A personal setup, edited.
    g_settings.setupIndex = -1;
    CopyStringPadded(g_settings.setupName, "dry", sizeof g_settings.setupName);
    garage.setup.finalDrive = 3000;
    garage.setupChanged = true;
    Click("Car");
    ASSERT_NE(garage.subScreen, nullptr);
    SelectCarFromGrid(garage.subScreen, 13);
    Frame();
    EXPECT_EQ(garage.subScreen, nullptr);
    EXPECT_EQ(g_currentScreen, &garage);
    EXPECT_FALSE(garage.setupChanged);
    CarSetup saved{};
    ASSERT_TRUE(saved.LoadFile((std::string("data/setups/") + Car(0).code + "_dry.set").c_str(), nullptr));
    EXPECT_EQ(saved.finalDrive, 3000);
    EXPECT_TRUE(LineSaid("Saved setup"));
    // The new car with its first setup.
    EXPECT_STREQ(g_settings.selectedCar, Car(13).fullName);
    EXPECT_STREQ(garage.carCode.data(), Car(13).code);
    EXPECT_EQ(g_settings.setupIndex, 0);
    EXPECT_STREQ(g_settings.setupName, "");
}

TEST_F(Garage, AFailedSaveIsReportedAndTheEditKept) {
    std::filesystem::create_directories("data");
    std::ofstream("data/setups") << "a file where the folder belongs";
    GarageScreen& garage = Open();
    g_settings.setupIndex = -1;
    CopyStringPadded(g_settings.setupName, "dry", sizeof g_settings.setupName);
    garage.setupChanged = true;
    EXPECT_FALSE(SaveChangedSetup(garage));
    EXPECT_TRUE(garage.setupChanged);
    Frame();
    EXPECT_FALSE(LineSaid("Saved setup"));
    EXPECT_TRUE(MessageBoxOpen());
}

TEST_F(Garage, AnUnknownCarOpensTheGridAndAGarageWithoutACarCloses) {
    g_settings.selectedCar[0] = '\0';
    GarageScreen* garage = CreateGarageScreen(&parent, false);
    OpenSubScreen(&parent, garage);
    EXPECT_EQ(GaragePreviewCar(), nullptr);
    ASSERT_NE(garage->subScreen, nullptr); // the car grid, at once
    EXPECT_EQ(g_currentScreen, garage->subScreen);
    CloseScreen(garage->subScreen);
    for (int32_t i = 0; i < 3; ++i) Frame();
    EXPECT_EQ(parent.subScreen, nullptr); // no car chosen: the garage went too
}

TEST_F(Garage, FromARaceKeysDoNothingAndThereIsNoCarButton) {
    GarageScreen* garage = CreateGarageScreen(&parent, true);
    OpenSubScreen(&parent, garage);
    Frame();
    EXPECT_FALSE(test::ListShows("Car"));
    garage->key(garage, kVkEscape);
    Frame();
    EXPECT_EQ(parent.subScreen, garage);
    Click("OK");
    EXPECT_EQ(parent.subScreen, nullptr);
}

TEST_F(Garage, TheSetupIndexIsClampedEveryFrameAndMinusOneStays) {
    Open();
    const int32_t last = static_cast<int32_t>(GaragePreviewCar()->definitionSetups.size()) - 1;
    g_settings.setupIndex = last + 5;
    Frame();
    EXPECT_EQ(g_settings.setupIndex, last);
    g_settings.setupIndex = -1;
    Frame();
    EXPECT_EQ(g_settings.setupIndex, -1);
    g_settings.setupIndex = -7;
    Frame();
    EXPECT_EQ(g_settings.setupIndex, -1);
}

} // namespace
} // namespace qv
