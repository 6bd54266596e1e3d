// The options menu's Screen page on a recording device's mode table: every
// mode is listed whatever its shape, the colour-depth filter recounts the
// rows and scrolls back to the top, refresh rates of one size share a row,
// a listed mode asks the main loop for full screen in it, and SHIFT + F9..F12
// take the mode in use (or say that they hold it already).
#include "core/main_window.h"
#include "core/program_state.h"
#include "core/screen.h"
#include "core/settings.h"
#include "gfx/display_modes.h"
#include "gfx/render_engine.h"
#include "tests/support/recording_engine.h"
#include "tests/support/screen_clicks.h"
#include "ui/control_list.h"
#include "ui/screen_options_page.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace qv {
namespace {

// Opens the options page as a sub-screen of a bare parent, with a recording engine supplying the
// adapter's modes. Tests press buttons by their shown text through Click, then read the settings,
// the mode slots or the full-screen request.
class ScreenPage : public testing::Test {
protected:
    void SetUp() override {
        // Saved before the first ASSERT, because TearDown runs and restores these even when SetUp
        // fails.
        savedSettings = g_settings;
        savedGraphics = g_graphicsOn;
        savedSlots = g_displayModeSlotIndex;
        savedMode = g_fullScreenModeIndex;
        g_graphicsOn = 1;
        engine = std::make_unique<test::RecordingEngine>([](RecordingDevice& device) {
            // The expected row counts follow from this table: the two 640 x 480 modes differ only
            // in refresh rate and share one 16-bit row, and the other two make two 32-bit rows, so
            // the filters give 1, 2 and 3 rows.
            device.adapters[0].modes = {{640, 480, 60, FMT_R5G6B5},
                                        {640, 480, 75, FMT_R5G6B5},
                                        {800, 600, 60, FMT_X8R8G8B8},
                                        {1920, 1080, 60, FMT_X8R8G8B8}};
        });
        ASSERT_TRUE(engine->Create());
        // Filter 3 lists every depth, so the first Frame shows all the modes.
        g_settings.smowModes = 3;
        test::OpenParentScreen(parent, nullptr);
        OpenSubScreen(&parent, CreateScreenOptionsPage(&parent));
        Frame();
    }
    void TearDown() override {
        // A page still open is closed and given one more pass while the engine is there; the
        // engine goes only after that.
        if (parent.subScreen != nullptr) {
            CloseScreen(parent.subScreen);
            Frame();
        }
        SetCurrentScreen(nullptr);
        engine.reset();
        g_settings = savedSettings;
        g_graphicsOn = savedGraphics;
        g_displayModeSlotIndex = savedSlots;
        g_fullScreenModeIndex = savedMode;
        // Clicking a mode leaves its index here, so it is put back to -1 for the next test.
        g_mainWindow.fullScreenRequest = -1;
    }
    void Frame() {
        ResetControlList();
        g_noDrawThisFrame = 0;
        parent.frame(&parent);
    }
    const InterfaceControl* Find(const std::string& text) const { return test::FindShown(text); }
    // The closing Frame lets the page act on the click and rebuilds the list, so the next Find
    // sees the result. Controls found earlier must not be used after it.
    void Click(const std::string& text) {
        const InterfaceControl* c = Find(text);
        ASSERT_NE(c, nullptr) << text;
        test::ClickOn(*c);
        Frame();
    }
    // The message over the page, closed again.
    std::string Message() {
        // Gives an empty string when no screen lies over the page, otherwise the first control
        // text that isn't empty. The message stays open: the test closes it or clicks one of its
        // buttons.
        Screen* page = parent.subScreen;
        if (page->subScreen == nullptr) return {};
        std::string shown;
        for (int32_t i = 0; i < g_controlList.count && shown.empty(); ++i)
            shown = test::ShownText(g_controlList.controls[static_cast<size_t>(i)]);
        return shown;
    }
    // The pixel format isn't compared, so a mode added to the table needs its own size and rate to
    // be told apart. Gives -1 when nothing matches.
    static int32_t ModeIndex(uint32_t width, uint32_t height, uint8_t refresh) {
        const auto& modes = GetCurrentAdapter()->modes;
        for (size_t i = 0; i < modes.size(); ++i)
            if (modes[i].width == width && modes[i].height == height && modes[i].refreshRate == refresh)
                return static_cast<int32_t>(i);
        return -1;
    }

    std::unique_ptr<test::RecordingEngine> engine;
    Screen parent;
    ConfigSettings savedSettings{};
    int32_t savedGraphics = 0;
    std::array<int32_t, 4> savedSlots{};
    int32_t savedMode = -1;
};

TEST_F(ScreenPage, TheFilterListsModesByDepthWhateverTheirShape) {
    struct Case {
        int32_t filter;
        const char* button;
        int32_t rows;
        bool wideListed, sixteenListed;
    };
    // Starting from filter 3, the order 1, 2, 3 makes each click a real change, and ending on
    // "all" keeps the 640 x 480 row listed for the checks after the loop.
    for (const Case& c : {Case{1, "16 bit", 1, false, true}, Case{2, "32 bit", 2, true, false},
                          Case{3, "all", 3, true, true}}) {
        SCOPED_TRACE(c.button);
        Click(c.button);
        EXPECT_EQ(g_settings.smowModes, c.filter);
        EXPECT_EQ(CountModeRows(c.filter).rows, c.rows);
        EXPECT_EQ(Find("1920 x 1080 (32 bit)") != nullptr, c.wideListed);
        EXPECT_EQ(Find("640 x 480 (16 bit)") != nullptr, c.sixteenListed);
    }
    // The refresh rates of one size and depth are buttons on its row.
    EXPECT_TRUE(CountModeRows(3).refreshVariants);
    ASSERT_NE(Find("75"), nullptr);
    // The same upper edge means the same row.
    EXPECT_EQ(Find("75")->y0, Find("640 x 480 (16 bit)")->y0);
}

TEST_F(ScreenPage, AListedModeAsksForFullScreenInIt) {
    Click("75");
    EXPECT_EQ(g_mainWindow.fullScreenRequest, ModeIndex(640, 480, 75));
}

TEST_F(ScreenPage, ModeKeysTakeTheModeInUseOrSayTheyHoldItAlready) {
    g_fullScreenModeIndex = ModeIndex(800, 600, 60);
    // An index of -1 would look just like an empty slot and make the checks below meaningless.
    ASSERT_GE(g_fullScreenModeIndex, 0);
    // Slot 0 belongs to F9 and slot 1 to F10, so F10 already holds the mode and F9 is free.
    g_displayModeSlotIndex = {-1, g_fullScreenModeIndex, -1, -1};
    Click("F10");
    EXPECT_EQ(Message(), "SHIFT + F10 is already assigned to selected mode");
    CloseScreen(parent.subScreen->subScreen);
    Frame();
    Frame();

    Click("F9");
    EXPECT_EQ(Message(), "Assign SHIFT + F9 to mode 800 x 600 (32 bit 60 Hz)?");
    // "yes" belongs to the question, so it has to be clicked while that is still open.
    Click("yes");
    EXPECT_EQ(g_displayModeSlotIndex[0], g_fullScreenModeIndex);
    // The settings keep the mode by size, rate and depth, while g_displayModeSlotIndex holds its
    // place in the adapter's table; assigning a key has to update both.
    const DisplayModeInfo& slot = g_settings.displayModeSlots[0];
    EXPECT_EQ(slot.width, 800);
    EXPECT_EQ(slot.height, 600);
    EXPECT_EQ(slot.refreshRate, 60);
    EXPECT_EQ(slot.sixteenBit, 0);
}

} // namespace
} // namespace qv
