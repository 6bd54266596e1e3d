// The options menu's View page outside a race, clicked as a person clicks
// it: the default driver view chooses the group shown (the custom group
// without a car's values is only its note), "Centre view" is lit exactly at
// zero offsets and centres the view, one render has a plain field of view
// and no screen angle, and typed screen counts and widths are clamped (text
// that is no number changes nothing).
#include "core/program_state.h"
#include "core/screen.h"
#include "core/settings.h"
#include "race/game_session.h"
#include "scene/custom_views.h"
#include "scene/view_layout.h"
#include "scene/view_modes.h"
#include "scene/view_settings.h"
#include "tests/support/game_folder.h"
#include "tests/support/screen_clicks.h"
#include "ui/control_list.h"
#include "ui/interface_colours.h"
#include "ui/view_options_page.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace qv {
namespace {

// Each test runs the page as a sub-screen of a bare parent and reads the result from the global
// control list. Frame() empties that list and lets the parent refill it, the tests look controls
// up by their shown text, and a click or a changed value is seen on screen only after another
// Frame(). The settings, views and view mode are globals, so the fixture copies them before a test
// and puts them back afterwards.
class ViewPage : public testing::Test {
protected:
    void SetUp() override {
        savedSettings = g_settings;
        savedViews = g_customViews;
        savedScreens[0] = g_viewSettings[0];
        savedScreens[1] = g_viewSettings[1];
        savedMode = g_viewModeWithoutSession;
        savedGraphics = g_graphicsOn;
        g_graphicsOn = 1;
        g_noDrawThisFrame = 0;
        // Default values replace the globals only after the copies above are taken, so each test
        // starts from the same views and screen settings.
        g_customViews = CustomViews();
        g_viewSettings[0] = g_viewSettings[1] = ViewSettings();
        test::OpenParentScreen(parent, nullptr);
    }
    void TearDown() override {
        // CloseScreen alone does not detach the page; the parent's next frame does. This runs
        // before the globals are restored, so nothing that closing does can touch the restored
        // values.
        if (parent.subScreen != nullptr) {
            CloseScreen(parent.subScreen);
            Frame();
        }
        // The parent is a member and dies with the fixture, so the current screen must not go on
        // pointing at it.
        SetCurrentScreen(nullptr);
        g_settings = savedSettings;
        g_customViews = savedViews;
        g_viewSettings[0] = savedScreens[0];
        g_viewSettings[1] = savedScreens[1];
        g_viewModeWithoutSession = savedMode;
        g_graphicsOn = savedGraphics;
        // Comes last because the layout has to be worked out from the restored screen settings,
        // not the test's.
        ComputeViewLayout();
    }
    // View 0 is "in car" and 1 is custom; an empty car name means no car is selected.
    void Open(int32_t defaultView, const char* car) {
        g_settings.driverPosView = defaultView;
        std::memset(g_settings.selectedCar, 0, sizeof g_settings.selectedCar);
        // Copying at most size - 1 bytes into the zeroed array keeps the last byte zero, so a long
        // name is cut but still terminated.
        std::strncpy(g_settings.selectedCar, car, sizeof g_settings.selectedCar - 1);
        OpenSubScreen(&parent, CreateViewOptionsPage(&parent));
        Frame();
    }
    void Frame() {
        ResetControlList();
        parent.frame(&parent);
    }
    const InterfaceControl* Find(const std::string& text) const { return test::FindShown(text); }
    // rfind with position 0 can match only at the beginning, which makes this a prefix test for
    // labels that end in a changing value.
    bool StartsWith(const std::string& start) const {
        for (int32_t i = 0; i < g_controlList.count; ++i)
            if (test::ShownText(g_controlList.controls[static_cast<size_t>(i)]).rfind(start, 0) == 0) return true;
        return false;
    }

    test::GameFolder folder; // closing the page saves
    Screen parent;
    ConfigSettings savedSettings{};
    CustomViews savedViews;
    ViewSettings savedScreens[2];
    int32_t savedMode = 0;
    int32_t savedGraphics = 0;
};

TEST_F(ViewPage, TheDefaultDriverViewChoosesTheGroupShown) {
    Open(1, "");
    EXPECT_TRUE(test::ListShows("Settings for custom view :"));
    EXPECT_TRUE(test::ListShows("[No car selected]"));
    EXPECT_FALSE(StartsWith("X offset")) << "without a car's values only the note";

    test::ClickOn(*Find("in car"));
    Frame();
    EXPECT_EQ(g_settings.driverPosView, 0);
    EXPECT_EQ(CurrentViewMode(), VIEW_DRIVER);
    EXPECT_TRUE(test::ListShows("Settings for in car view :"));
    EXPECT_TRUE(test::ListShows("Move view with animation :"));
}

TEST_F(ViewPage, CentreViewIsLitExactlyAtZeroOffsets) {
    Open(1, "Moray Hatch");
    ASSERT_TRUE(HasCustomViewFile());
    EXPECT_TRUE(test::ListShows("Settings for custom view : (MHA)"));
    // Looks the button up again on each call because Frame() rebuilds the list, and compares the
    // style's address, not its colour.
    const auto lit = [&] { return Find("Centre view")->style == &g_interfaceColours.textSelected; };
    EXPECT_TRUE(lit());
    // Even a thousandth counts as off centre: the test for zero has no tolerance.
    g_customViews.custom.z = 0.001f;
    Frame();
    EXPECT_FALSE(lit());
    g_customViews.custom.pitch = 0.2f;
    test::ClickOn(*Find("Centre view"));
    Frame();
    EXPECT_TRUE(lit());
    EXPECT_EQ(g_customViews.custom.z, 0.0f);
    EXPECT_EQ(g_customViews.custom.pitch, 0.0f);
    EXPECT_TRUE(g_customViews.changed);
}

// The mirror offset sliders of the cockpit and custom groups reach only what
// the car's view file keeps: each slider's ends read back after a restart.
TEST_F(ViewPage, TheMirrorOffsetSlidersEndsSurviveARestart) {
    std::filesystem::create_directories("data/views");
    for (const int32_t defaultView : {0, 1}) {
        SCOPED_TRACE(defaultView == 0 ? "cockpit" : "custom");
        g_customViews = CustomViews();
        Open(defaultView, "Moray Hatch");
        ASSERT_TRUE(HasCustomViewFile());
        g_customViews.customPass = 2; // the custom view draws the body: its mirror rows show
        Frame();
        // A reference to the live set, so the sliders can be recognised by the address of the
        // field they edit.
        CustomViewSet& set = defaultView == 0 ? g_customViews.driver : g_customViews.custom;
        std::vector<const InterfaceControl*> sliders;
        for (int32_t i = 0; i < g_controlList.count; ++i) {
            const InterfaceControl& c = g_controlList.controls[static_cast<size_t>(i)];
            const float* value = c.value.As<float*>();
            if (c.kind == CTL_FLOAT_SLIDER && (value == &set.mirrorLateral || value == &set.mirrorVertical))
                sliders.push_back(&c);
        }
        ASSERT_EQ(sliders.size(), 2u);
        // A slider's text holds its bottom end and its param its top end. The slider pointers stay
        // good through both rounds because no Frame() runs here.
        for (const bool top : {false, true}) {
            for (const InterfaceControl* slider : sliders)
                *slider->value.As<float*>() = top ? slider->param.As<float>() : slider->text.As<float>();
            // This inner set is a copy, unlike the outer reference: the globals are reset below,
            // and the expected values must outlive that.
            const CustomViewSet set = defaultView == 0 ? g_customViews.driver : g_customViews.custom;
            g_customViews.changed = true;
            ASSERT_TRUE(SaveCustomViews());
            // Back to defaults first, so the values compared can only have come from the saved
            // file.
            g_customViews = CustomViews();
            LoadCustomViews("MHA");
            const CustomViewSet& read = defaultView == 0 ? g_customViews.driver : g_customViews.custom;
            // Compared exactly, so an end that the file rounds or clamps fails.
            EXPECT_EQ(read.mirrorLateral, set.mirrorLateral) << (top ? "top" : "bottom");
            EXPECT_EQ(read.mirrorVertical, set.mirrorVertical) << (top ? "top" : "bottom");
        }
        CloseScreen(parent.subScreen);
        Frame();
    }
}

TEST_F(ViewPage, OneRenderHasAPlainFieldOfViewAndNoScreenAngle) {
    Open(0, "Moray Hatch");
    EXPECT_TRUE(StartsWith("Field of view "));
    EXPECT_FALSE(StartsWith("Screen angle"));
    EXPECT_TRUE(test::ListShows("Driving views will use a single render"));
}

TEST_F(ViewPage, TypedScreenCountsAndWidthsAreClamped) {
    ViewSettings& s = g_viewLayout.Settings();
    struct Typed {
        bool left;
        const char* text;
        int32_t stored;
    };
    // Counts are held to 0 to 5: "9" stores 5 and "-3" stores 0. The order matters, as "x" and the
    // empty text must leave the 2 stored by the row before them.
    for (const Typed& t : {Typed{true, "9", 5}, Typed{true, "-3", 0}, Typed{false, "2", 2}, Typed{false, "x", 2},
                           Typed{false, "", 2}}) {
        SetScreenCount(t.left, t.text);
        EXPECT_EQ(t.left ? s.screensLeft : s.screensRight, t.stored) << t.text;
    }
    // Widths are held to 1024 to 4096, so "800" becomes 1024. Here left picks the main width and
    // not-left the side width; "wide" keeps the 1280 just stored.
    for (const Typed& t : {Typed{true, "800", 1024}, Typed{true, "5000", 4096}, Typed{false, "1280", 1280},
                           Typed{false, "wide", 1280}}) {
        SetScreenWidth(t.left, t.text);
        EXPECT_EQ(t.left ? s.mainWidth : s.sideWidth, t.stored) << t.text;
    }
}

} // namespace
} // namespace qv
