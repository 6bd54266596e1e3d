// The car grid over a parent screen: cells clicked as the window delivers
// clicks, the choice as the driver's car, and the cars a host does not allow.
#include "core/car_catalogue.h"
#include "core/keys.h"
#include "core/message_lines.h"
#include "core/program_state.h"
#include "core/screen.h"
#include "core/settings.h"
#include "core/string_helpers.h"
#include "net/multiplayer_state.h"
#include "race/driver_profile.h"
#include "tests/support/game_folder.h"
#include "tests/support/screen_clicks.h"
#include "ui/car_select_screen.h"
#include "ui/control_list.h"
#include "ui/interface_colours.h"
#include "ui/message_box.h"

#include <gtest/gtest.h>

#include <string>

namespace qv {
namespace {

// The grid runs as a sub-screen of a bare parent: tests run frames through the parent, click on
// the controls a frame left in the shared list, then look at the settings and at whether the
// parent still has its sub-screen.
class CarGrid : public testing::Test {
protected:
    void SetUp() override {
        savedGraphics = g_graphicsOn;
        g_graphicsOn = 1; // no device draws; the message box needs graphics
        g_noDrawThisFrame = 0;
        g_messageArea = {};
        g_multiplayer = {};
        g_driverProfile = {};
        CopyStringPadded(g_settings.selectedCar, CarCatalogue()[0].fullName, sizeof g_settings.selectedCar);
        // Setup 5, "wet" and colours 2 differ from what a new choice leaves (0, an empty name, the
        // profile's colours), so a test can tell settings left alone from settings written again.
        g_settings.setupIndex = 5;
        CopyStringPadded(g_settings.setupName, "wet", sizeof g_settings.setupName);
        g_settings.coloursIndex = 2;
        test::OpenParentScreen(parent, "setup");
        OpenSubScreen(&parent, CreateCarSelectScreen(&parent));
    }
    void TearDown() override {
        // A test may end with the grid still open. It is closed and given one more frame while the
        // parent is still the one running it, before the current screen is cleared.
        if (parent.subScreen) {
            CloseScreen(parent.subScreen);
            Frame();
        }
        ResetControlList();
        SetCurrentScreen(nullptr);
        g_multiplayer = {};
        g_graphicsOn = savedGraphics;
    }
    void Frame() {
        // The control list is shared and filled by drawing, so it is emptied first; otherwise the
        // last frame's controls would be found again.
        ResetControlList();
        parent.frame(&parent);
    }
    // The label of a car, in a fresh frame.
    InterfaceControl Label(const char* text) {
        // The control is returned as a copy because the next frame refills the list. When nothing
        // matches, the test is marked failed but runs on with an empty control.
        Frame();
        for (int32_t i = 0; i < g_controlList.count; ++i) {
            const InterfaceControl& c = g_controlList.controls[static_cast<size_t>(i)];
            if (c.kind == CTL_BUTTON && test::ShownText(c) == text) return c;
        }
        ADD_FAILURE() << "no label " << text;
        return {};
    }

    test::GameFolder folder;
    Screen parent;
    int32_t savedGraphics = 0;
};

TEST_F(CarGrid, EveryCarHasItsCellInTheGridOrderEvenWithoutPictures) {
    Frame();
    std::vector<int32_t> areas;
    for (int32_t i = 0; i < g_controlList.count; ++i) {
        const InterfaceControl& c = g_controlList.controls[static_cast<size_t>(i)];
        if (c.kind == CTL_HOT_AREA) areas.push_back(c.value.As<int32_t>());
    }
    // Comparing the whole sequence catches a missing, doubled or misplaced cell alike.
    EXPECT_EQ(areas, std::vector<int32_t>(kCarGridOrder.begin(), kCarGridOrder.end()));
    // The selected car's name and code stand out.
    const CarCatalogueEntry& selected = CarCatalogue()[0];
    EXPECT_EQ(Label(selected.fullName).style, &g_interfaceColours.textSelected);
    EXPECT_EQ(Label(selected.code).style, &g_interfaceColours.textSelected);
    EXPECT_EQ(Label(CarCatalogue()[1].fullName).style, &g_interfaceColours.textUnselected);
}

TEST_F(CarGrid, AChosenCarTakesItsProfileColoursAndTheFirstSetup) {
    const CarCatalogueEntry& car = CarCatalogue()[13];
    // Colour 3 differs from the 2 set before each test, so finding 3 afterwards shows it came from
    // this car's profile entry.
    FindCarProfileEntry(car.code)->colourIndex = 3;
    test::ClickOn(Label(car.code));
    Frame();
    EXPECT_EQ(parent.subScreen, nullptr);
    EXPECT_STREQ(g_settings.selectedCar, car.fullName);
    EXPECT_EQ(g_settings.setupIndex, 0);
    EXPECT_STREQ(g_settings.setupName, "");
    EXPECT_EQ(g_settings.coloursIndex, 3);
}

TEST_F(CarGrid, TheSelectedCarOnlyClosesTheGrid) {
    Frame();
    // The picture's area above the name.
    const InterfaceControl name = Label(CarCatalogue()[0].fullName);
    // Screen y grows downwards, so 0.1 less than the label's top edge lies above it, in the
    // picture's area.
    test::ClickAt((name.x0 + name.x1) / 2, name.y0 - 0.1f);
    Frame();
    EXPECT_EQ(parent.subScreen, nullptr);
    EXPECT_EQ(g_settings.setupIndex, 5);
    EXPECT_STREQ(g_settings.setupName, "wet");
    EXPECT_EQ(g_settings.coloursIndex, 2);
}

TEST_F(CarGrid, ACarTheHostDoesNotAllowIsGreyAndSaysWhy) {
    // Bit i of the mask stands for catalogue car i, so only car 9 is barred. The mask is set
    // before Label, whose frame picks the style.
    g_multiplayer.carsAllowed = kCarMaskAll & ~(1u << 9);
    const CarCatalogueEntry& car = CarCatalogue()[9];
    const InterfaceControl label = Label(car.fullName);
    EXPECT_EQ(label.style, &g_interfaceColours.bigText);
    test::ClickOn(label);
    Frame();
    ASSERT_TRUE(MessageBoxOpen());
    EXPECT_TRUE(test::ListShows(std::string("This host does not allow you to drive the ") + car.fullName));
    // The key goes to the current screen, which is the message box while it is open, not to the
    // parent.
    g_currentScreen->key(g_currentScreen, kVkEnter);
    EXPECT_FALSE(MessageBoxOpen());
    Frame();
    EXPECT_NE(parent.subScreen, nullptr); // the grid stays
    EXPECT_STREQ(g_settings.selectedCar, CarCatalogue()[0].fullName);
    EXPECT_EQ(g_settings.setupIndex, 5);
}

} // namespace
} // namespace qv
