// The car grid over a parent screen: cells clicked as the window delivers
// clicks, the choice as the driver's car, and the cars a host does not allow.
#include "core/car_catalogue.h"
#include "core/message_lines.h"
#include "core/program_state.h"
#include "core/screen.h"
#include "core/settings.h"
#include "core/string_helpers.h"
#include "net/multiplayer_state.h"
#include "race/driver_profile.h"
#include "tests/support/game_folder.h"
#include "ui/car_select_screen.h"
#include "ui/control_drawing.h"
#include "ui/control_list.h"
#include "ui/control_mouse.h"
#include "ui/interface_colours.h"

#include <gtest/gtest.h>

#include <string>

namespace qv {
namespace {

Screen* ParentFrame(Screen* s) {
    RunSubScreen(s);
    return s;
}
void NoKeys(Screen*, int32_t) {}

// What the program shows over a screen, kept.
class ShownMessages final : public ScreenListener {
public:
    void ShowMessage(Screen*, const char* text) override { last = text; }
    int32_t ShowBackgroundPicture(const char*) override { return 0; }
    void SubScreenOpening() override {}
    std::string last;
};

class CarGrid : public testing::Test {
protected:
    void SetUp() override {
        savedGraphics = g_graphicsOn;
        g_graphicsOn = 1; // the mouse takes clicks with graphics only; no device draws
        g_noDrawThisFrame = 0;
        g_messageArea = {};
        g_multiplayer = {};
        g_driverProfile = {};
        CopyStringPadded(g_settings.selectedCar, CarCatalogue()[0].fullName, sizeof g_settings.selectedCar);
        g_settings.setupIndex = 5;
        CopyStringPadded(g_settings.setupName, "wet", sizeof g_settings.setupName);
        g_settings.coloursIndex = 2;
        SetScreenListener(&shown);
        InitScreen(&parent, nullptr, ParentFrame, NoKeys, nullptr, "setup", false);
        SetCurrentScreen(&parent);
        OpenSubScreen(&parent, CreateCarSelectScreen(&parent));
    }
    void TearDown() override {
        if (parent.subScreen) {
            CloseScreen(parent.subScreen);
            Frame();
        }
        ResetControlList();
        SetCurrentScreen(nullptr);
        g_multiplayer = {};
        g_graphicsOn = savedGraphics;
        SetScreenListener(nullptr);
    }
    void Frame() {
        ResetControlList();
        parent.frame(&parent);
    }
    // The label of a car, in a fresh frame.
    InterfaceControl Label(const char* text) {
        Frame();
        for (int32_t i = 0; i < g_controlList.count; ++i) {
            const InterfaceControl& c = g_controlList.controls[static_cast<size_t>(i)];
            char shown[128];
            ControlShownText(c, shown, sizeof shown, '*');
            if (c.kind == CTL_BUTTON && std::string(shown) == text) return c;
        }
        ADD_FAILURE() << "no label " << text;
        return {};
    }
    void Click(float x, float y) {
        MouseState m;
        m.x = x;
        m.y = y;
        m.click = 1;
        HandleControlMouse(g_currentScreen, m);
        m.click = 0;
        m.release = 1;
        HandleControlMouse(g_currentScreen, m);
    }
    void Click(const InterfaceControl& c) { Click((c.x0 + c.x1) / 2, (c.y0 + c.y1) / 2); }

    test::GameFolder folder;
    Screen parent;
    ShownMessages shown;
    int32_t savedGraphics = 0;
};

TEST_F(CarGrid, EveryCarHasItsCellInTheGridOrderEvenWithoutPictures) {
    Frame();
    std::vector<int32_t> areas;
    for (int32_t i = 0; i < g_controlList.count; ++i) {
        const InterfaceControl& c = g_controlList.controls[static_cast<size_t>(i)];
        if (c.kind == CTL_HOT_AREA) areas.push_back(c.value.As<int32_t>());
    }
    EXPECT_EQ(areas, std::vector<int32_t>(kCarGridOrder.begin(), kCarGridOrder.end()));
    // The selected car's name and code stand out.
    const CarCatalogueEntry& selected = CarCatalogue()[0];
    EXPECT_EQ(Label(selected.fullName).style, &g_interfaceColours.textSelected);
    EXPECT_EQ(Label(selected.code).style, &g_interfaceColours.textSelected);
    EXPECT_EQ(Label(CarCatalogue()[1].fullName).style, &g_interfaceColours.textUnselected);
}

TEST_F(CarGrid, AChosenCarTakesItsProfileColoursAndTheFirstSetup) {
    const CarCatalogueEntry& car = CarCatalogue()[13];
    FindCarProfileEntry(car.code)->colourIndex = 3;
    Click(Label(car.code));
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
    Click((name.x0 + name.x1) / 2, name.y0 - 0.1f);
    Frame();
    EXPECT_EQ(parent.subScreen, nullptr);
    EXPECT_EQ(g_settings.setupIndex, 5);
    EXPECT_STREQ(g_settings.setupName, "wet");
    EXPECT_EQ(g_settings.coloursIndex, 2);
}

TEST_F(CarGrid, ACarTheHostDoesNotAllowIsGreyAndSaysWhy) {
    g_multiplayer.carsAllowed = kCarMaskAll & ~(1u << 9);
    const CarCatalogueEntry& car = CarCatalogue()[9];
    const InterfaceControl label = Label(car.fullName);
    EXPECT_EQ(label.style, &g_interfaceColours.bigText);
    Click(label);
    Frame();
    EXPECT_NE(parent.subScreen, nullptr);
    EXPECT_EQ(shown.last, std::string("This host does not allow you to drive the ") + car.fullName);
    EXPECT_STREQ(g_settings.selectedCar, CarCatalogue()[0].fullName);
    EXPECT_EQ(g_settings.setupIndex, 5);
}

} // namespace
} // namespace qv
