// The game's display keys: the name tags' three values and their texts, the
// display level, the mirror by view, the racing line's refusals and the
// overlay pages.
#include "core/keys.h"
#include "core/message_lines.h"
#include "core/settings.h"
#include "race/game_session.h"
#include "race/race_state.h"
#include "scene/custom_views.h"
#include "ui/game_keys.h"
#include "ui/hud_messages.h"
#include "ui/interface_state.h"

#include <gtest/gtest.h>

#include <string>

namespace qv {
namespace {

class GameKeys : public testing::Test {
protected:
    void SetUp() override {
        saved = g_settings;
        g_gameSession = &session;
        session.viewMode = VIEW_FOLLOW;
        SetInRaceDisplayMode(DISPLAY_FULL);
        SetOverlayPage(OVERLAY_NONE);
        SetRacingLineShown(false);
        g_hudInfoText = {};
    }
    void TearDown() override {
        g_gameSession = nullptr;
        g_settings = saved;
        g_keys = {};
        SetInRaceDisplayMode(DISPLAY_FULL);
        SetOverlayPage(OVERLAY_NONE);
        SetRacingLineShown(false);
        g_hudInfoText = {};
        if (g_raceState != nullptr) DeleteRaceState();
    }
    void Press(int32_t key, bool shift = false) {
        g_keys.shiftDown = shift ? 1 : 0;
        HandleGameScreenKey(key);
        g_keys.shiftDown = 0;
    }
    std::string Info() const { return g_hudInfoText.text.data(); }
    ConfigSettings saved;
    GameSession session;
};

TEST_F(GameKeys, NCyclesTheNameValuesAndSaysWhatEachShows) {
    g_settings.showNames = SHOW_NAMES_OFF;
    g_settings.dedicatedHost = 0;
    const struct {
        int32_t names;
        const char* text;
    } steps[] = {{SHOW_NAMES_LIST, "connection list"}, {SHOW_NAMES_TAGS, "names over cars"}, {SHOW_NAMES_OFF, "names off"}};
    for (const auto& step : steps) {
        Press('N');
        EXPECT_EQ(g_settings.showNames, step.names);
        EXPECT_EQ(Info(), step.text);
    }
    // An overlay page closes and the list shows; a reduced display comes back whole with the list.
    g_settings.showNames = SHOW_NAMES_TAGS;
    SetOverlayPage(OVERLAY_RESULTS);
    Press('N');
    EXPECT_EQ(CurrentOverlayPage(), OVERLAY_NONE);
    EXPECT_EQ(g_settings.showNames, SHOW_NAMES_LIST);
    SetInRaceDisplayMode(DISPLAY_REDUCED);
    g_settings.showNames = SHOW_NAMES_TAGS;
    Press('N');
    EXPECT_EQ(CurrentInRaceDisplayMode(), DISPLAY_FULL);
    EXPECT_EQ(g_settings.showNames, SHOW_NAMES_LIST);
    // A dedicated host has no tags to show.
    g_settings.dedicatedHost = 1;
    Press('N');
    EXPECT_EQ(g_settings.showNames, SHOW_NAMES_OFF);
}

TEST_F(GameKeys, ShiftFStepsTheDisplayDownAndBackAndNothingClearsTheLines) {
    Press('F', true);
    EXPECT_EQ(CurrentInRaceDisplayMode(), DISPLAY_REDUCED);
    Press('F', true);
    EXPECT_EQ(CurrentInRaceDisplayMode(), DISPLAY_FULL);
    session.replayPlayback = true;
    AddMessageLine("a line", kColourInfo, -1);
    ASSERT_EQ(g_messageArea.lineCount, 1);
    Press('F', true);
    Press('F', true);
    EXPECT_EQ(CurrentInRaceDisplayMode(), DISPLAY_OFF);
    EXPECT_EQ(g_messageArea.lineCount, 0);
    Press('F', true);
    EXPECT_EQ(CurrentInRaceDisplayMode(), DISPLAY_FULL);
}

TEST_F(GameKeys, ShiftMCyclesTheMirrorOnlyInTheCockpitViews) {
    g_settings.mirrorInternal = 1;
    Press('M', true); // the follow view: refused
    EXPECT_EQ(g_settings.mirrorInternal, 1);
    session.viewMode = VIEW_DRIVER;
    Press('M', true);
    EXPECT_EQ(g_settings.mirrorInternal, 2);
    EXPECT_EQ(Info(), "mirror : virtual");
    g_settings.mirrorInternal = 3;
    Press('M', true);
    EXPECT_EQ(g_settings.mirrorInternal, 0);
    session.viewMode = VIEW_CUSTOM;
    g_customViews.mirrorMode = 2;
    g_customViews.changed = false;
    Press('M', true);
    EXPECT_EQ(g_customViews.mirrorMode, 3);
    EXPECT_TRUE(g_customViews.changed);
    EXPECT_EQ(Info(), "mirror : all");
}

TEST_F(GameKeys, FourLaysTheRacingLineUnlessHotLappingAndPagesOpenAndClose) {
    Press('4');
    EXPECT_TRUE(RacingLineShown());
    Press(kVkNumpad0 + 4);
    EXPECT_FALSE(RacingLineShown());
    CreateRaceState().hotLapping = 1;
    Press('4');
    EXPECT_FALSE(RacingLineShown());
    EXPECT_EQ(Info(), "Hot lapping racing line display is not available");

    Press('L', true);
    EXPECT_EQ(CurrentOverlayPage(), OVERLAY_RESULTS);
    Press('A', true);
    EXPECT_EQ(CurrentOverlayPage(), OVERLAY_CONNECTIONS);
    Press('A', true);
    EXPECT_EQ(CurrentOverlayPage(), OVERLAY_NONE);
    Press('L', true);
    Press(kVkEscape); // closes the page, opens no menu
    EXPECT_EQ(CurrentOverlayPage(), OVERLAY_NONE);
}

} // namespace
} // namespace qv
