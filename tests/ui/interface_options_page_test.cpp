// The Interface page over a recording device: opened by the Display page's
// button (kept on screen whatever the geometry), typed centres and scales
// refused out of range or when not a number and rounded to 0.01 otherwise,
// "reset" putting the interface back at once, and a marker colour repacked
// in the frame its slider moves.
#include "core/program_state.h"
#include "core/screen.h"
#include "core/settings.h"
#include "scene/view_layout.h"
#include "tests/support/recording_engine.h"
#include "tests/support/screen_clicks.h"
#include "ui/control_list.h"
#include "ui/control_mouse.h"
#include "ui/display_options_page.h"
#include "ui/interface_colours.h"
#include "ui/interface_geometry.h"
#include "ui/interface_options_page.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace qv {
namespace {

// Drives the Interface page through the control list that a frame builds, finding controls by
// their shown text and clicking them. SetUp saves the global settings, colours, graphics switch
// and interface rectangle, then opens the Display page under a parent screen; TearDown closes the
// screens and puts the globals back. Frame has to run after a change before the list shows it, and
// it rebuilds the list, so an index or pointer into it holds only until the next Frame.
class InterfacePage : public testing::Test {
protected:
    void SetUp() override {
        savedSettings = g_settings;
        savedColours = g_interfaceColours;
        savedGraphics = g_graphicsOn;
        savedRect = g_interfaceRect;
        g_graphicsOn = 1;
        engine = std::make_unique<test::RecordingEngine>();
        ASSERT_TRUE(engine->Create());
        // A centred, full-size interface is the starting point the typed cases count on: a refused
        // first scale must leave 1.0.
        g_settings.screenCx = g_settings.screenCy = 0;
        g_settings.screenXmul = g_settings.screenYmul = 1;
        test::OpenParentScreen(parent, nullptr);
        OpenSubScreen(&parent, CreateDisplayOptionsPage(&parent));
        Frame();
    }
    void TearDown() override {
        // Closing runs further frames, so it comes while the recording engine still exists and
        // before the saved globals return.
        test::CloseSubScreens(parent, [this] { Frame(); });
        SetCurrentScreen(nullptr);
        engine.reset();
        g_settings = savedSettings;
        g_interfaceColours = savedColours;
        g_graphicsOn = savedGraphics;
        // The typed geometry moved the interface: later tests measure in the whole view.
        g_interfaceRect = savedRect;
        // Runs last, once the saved centre and scale are back in g_settings.
        UpdateInterfaceGeometry();
    }
    void Frame() {
        ResetControlList();
        g_noDrawThisFrame = 0;
        parent.frame(&parent);
    }
    // Returns the first control in list order with exactly this text, or -1, so with repeated
    // texts the order on the page decides.
    int32_t Find(const std::string& text) const {
        for (int32_t i = 0; i < g_controlList.count; ++i)
            if (test::ShownText(g_controlList.controls[static_cast<size_t>(i)]) == text) return i;
        return -1;
    }
    void Click(const std::string& text) {
        const int32_t i = Find(text);
        // A failed ASSERT here leaves only this helper; the calling test carries on.
        ASSERT_GE(i, 0) << text;
        test::ClickOn(g_controlList.controls[static_cast<size_t>(i)]);
        Frame();
    }
    // The message over the Interface page, closed again.
    std::string Message() {
        // The chain is parent, Display page, Interface page, message. An empty result means that
        // no message was open, which the cases read as an accepted value.
        Screen* page = parent.subScreen->subScreen;
        if (page == nullptr || page->subScreen == nullptr) return {};
        std::string shown;
        for (int32_t i = 0; i < g_controlList.count && shown.empty(); ++i)
            shown = test::ShownText(g_controlList.controls[static_cast<size_t>(i)]);
        CloseScreen(page->subScreen);
        // Rebuilds the list without the message, so that later searches meet the page's own
        // controls.
        Frame();
        return shown;
    }

    std::unique_ptr<test::RecordingEngine> engine;
    Screen parent;
    ConfigSettings savedSettings{};
    InterfaceColours savedColours{};
    int32_t savedGraphics = 0;
    ViewRect savedRect{};
};

TEST_F(InterfacePage, TypedGeometryIsCheckedRoundedAndResetAtOnce) {
    Click("Interface");
    ASSERT_NE(parent.subScreen->subScreen, nullptr);
    Screen* page = parent.subScreen->subScreen;
    ASSERT_GE(Find("Interface centre"), 0);
    ASSERT_GE(Find("Big button"), 0);

    struct Case {
        int32_t which;
        const char* typed;
        float expected;
        const char* message;
    };
    // The cases run in order on the same settings, and a refused value leaves what an earlier case
    // set: "-0.6" expects the 0.46 that "0.456" was rounded to. The index picks the setting: 0 and
    // 1 the centre's x and y, 3 and 4 the scale's x and y.
    const Case cases[] = {
        {3, "1.2", 1.0f, "Value must be between 0.5 and 1.0"},
        {3, "0.75", 0.75f, ""},
        {0, "0.456", 0.46f, ""},
        {4, "abc", 1.0f, "Parameter is not valid"},
        {4, "nan", 1.0f, "Parameter is not valid"},
        {0, "-0.6", 0.46f, "Value must be between -0.5 and 0.5"},
        {0, " 0.333 ", 0.33f, ""},
        {1, "-0.5", -0.5f, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        SetInterfaceGeometry(page, c.typed, c.which);
        // Puts the controls of a message, if one opened, into the list that Message() reads.
        Frame();
        const float value = c.which == 0   ? g_settings.screenCx
                            : c.which == 1 ? g_settings.screenCy
                            : c.which == 3 ? g_settings.screenXmul
                                           : g_settings.screenYmul;
        EXPECT_FLOAT_EQ(value, c.expected);
        EXPECT_EQ(Message(), c.message);
    }
    EXPECT_NEAR(g_interfaceRect.widthFraction, 0.75f, 0.01f)
        << "the layout follows a typed scale";
    // The centre's "reset" comes first, the scale's second.
    const int32_t reset = Find("reset");
    ASSERT_GE(reset, 0);
    test::ClickOn(g_controlList.controls[static_cast<size_t>(reset)]);
    Frame();
    // Both had been moved by the cases, to 0.33 and -0.5.
    EXPECT_EQ(g_settings.screenCx, 0.0f);
    EXPECT_EQ(g_settings.screenCy, 0.0f);
    EXPECT_FLOAT_EQ(g_settings.screenXmul, 0.75f) << "the scale stays";
    EXPECT_GE(Find("x 0.00"), 0);
}

TEST_F(InterfacePage, TheDisplayPagesButtonStaysOnScreen) {
    for (const float centre : {0.0f, 0.5f, -0.5f}) {
        for (const float scale : {1.0f, 0.5f, 0.75f}) {
            SCOPED_TRACE(std::to_string(centre) + " " + std::to_string(scale));
            // The box is in the interface's own units, so its limits shift with the geometry: with
            // centre 0.5 and scale 1, x1 may be at most 0.5, but with scale 0.5 it may reach 1.
            const ButtonBox box = InterfaceButtonBox(centre, centre, scale, scale);
            // Where the interface's units land on the screen's -1..1.
            EXPECT_LE(centre + scale * box.x1, 1.0f + 1e-5f);
            EXPECT_LE(centre + scale * box.y1, 1.0f + 1e-5f);
            EXPECT_GE(centre + scale * box.x0, -1.0f);
            EXPECT_LT(box.x0, box.x1);
        }
    }
    g_settings.screenCx = g_settings.screenCy = 0.5f;
    g_settings.screenXmul = g_settings.screenYmul = 0.5f;
    Frame();
    const int32_t button = Find("Interface");
    ASSERT_GE(button, 0);
    const ButtonBox box = InterfaceButtonBox(0.5f, 0.5f, 0.5f, 0.5f);
    // Ties the boxes checked above to the page itself: the drawn button must end where
    // InterfaceButtonBox says.
    EXPECT_FLOAT_EQ(g_controlList.controls[static_cast<size_t>(button)].x1, box.x1);
}

TEST_F(InterfacePage, AMarkerColourIsRepackedInTheFrameItsSliderMoves) {
    Click("Interface");
    const int32_t label = Find("Own car");
    ASSERT_GE(label, 0);
    // Red starts at 0, so any movement to the right shows as a nonzero value. Applying the colours
    // repacks the marker first; otherwise "before" would hold the old colour and differ from the
    // result even without a repack during the drag.
    g_interfaceColours.ownCar = {};
    ApplyInterfaceColours();
    const uint32_t before = g_interfaceColours.packedMarkers[3];
    // Its red slider dragged to the right: the drag calls the page back at once.
    const InterfaceControl* red = nullptr;
    for (int32_t i = label + 1; i < g_controlList.count && red == nullptr; ++i) {
        const InterfaceControl& c = g_controlList.controls[static_cast<size_t>(i)];
        // The slider is recognised by the address of the byte it edits, since the sliders after
        // the label may belong to other channels or colours.
        if (c.kind == CTL_BYTE_SLIDER && c.value.As<uint8_t*>() == &g_interfaceColours.ownCar.red) red = &c;
    }
    ASSERT_NE(red, nullptr);
    MouseState m;
    // The press lands in the middle of the slider's box.
    m.x = (red->x0 + red->x1) / 2;
    m.y = (red->y0 + red->y1) / 2;
    m.pixelX = 400;
    m.pixelY = 300;
    m.click = 1;
    m.leftHeld = 1;
    // The first call is the press, the second the drag with the button held, the third the
    // release. Between the first two only pixelX changes, so the slider has to follow the pixel
    // movement, not m.x.
    HandleControlMouse(g_currentScreen, m);
    m.click = 0;
    m.pixelX += 100;
    HandleControlMouse(g_currentScreen, m);
    // Noted before the release but asserted after it, so a failure doesn't leave the drag
    // unfinished for later tests.
    const bool moved = g_interfaceColours.ownCar.red != 0;
    m.leftHeld = 0;
    HandleControlMouse(g_currentScreen, m);
    ASSERT_TRUE(moved);
    // Frame() has not run since the press, so the new packed value can't come from a later frame
    // of the test.
    EXPECT_NE(g_interfaceColours.packedMarkers[3], before) << "repacked before the next frame";
}

} // namespace
} // namespace qv
