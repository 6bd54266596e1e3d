// The game's display keys: the name tags' three values and their texts, the
// display level, the mirror by view, the racing line's refusals and the
// overlay pages.
#include "core/keys.h"
#include "core/message_lines.h"
#include "core/screen.h"
#include "core/settings.h"
#include "links/feeds/feed_outputs.h"
#include "net/multiplayer_state.h"
#include "net/store_packets.h"
#include "net/store_send.h"
#include "race/driver_profile.h"
#include "race/game_screen_listener.h"
#include "race/game_session.h"
#include "race/vehicle_class_table.h"
#include "race/race_rules.h"
#include "race/race_state.h"
#include "scene/camera.h"
#include "scene/car_drawing.h"
#include "scene/custom_views.h"
#include "scene/free_camera.h"
#include "vehicle/car_dashboard_block.h"
#include "vehicle/car_object.h"
#include "ui/game_keys.h"
#include "ui/hud_messages.h"
#include "ui/info_pages.h"
#include "ui/interface_state.h"
#include "ui/options_menu.h"
#include "tests/support/screen_clicks.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace qv {
namespace {

// The tests hand keys and mouse input straight to the game's handlers, with no main loop running,
// and read the effect from globals, the session and the HUD text. SetUp and TearDown restore only
// the state named in them. A test that changes g_multiplayer, g_driverProfile, g_storeBlock,
// g_infoPages, g_paused or the cameras has to put it back itself, or the change carries into the
// next test.
class GameKeys : public testing::Test {
protected:
    // The starting point the tests rely on: follow view, full display, no overlay page, no racing
    // line and an empty info text. A test that needs a cockpit view or a replay sets it on the
    // session.
    void SetUp() override {
        saved = g_settings;
        g_gameSession = &session;
        session.viewMode = VIEW_FOLLOW;
        SetInRaceDisplayMode(DISPLAY_FULL);
        SetOverlayPage(OVERLAY_NONE);
        SetRacingLineShown(false);
        g_hudInfoText = {};
        ClearMessageLines(); // an earlier race's lines are not this test's
    }
    void TearDown() override {
        g_gameSession = nullptr;
        g_settings = saved;
        g_keys = {};
        SetInRaceDisplayMode(DISPLAY_FULL);
        SetOverlayPage(OVERLAY_NONE);
        SetRacingLineShown(false);
        g_hudInfoText = {};
        g_forceDisplay = 0;
        // Only a test that called CreateRaceState leaves one to delete; the others run with none.
        if (g_raceState != nullptr) DeleteRaceState();
        SetCurrentScreen(nullptr); // a test's screen goes with it
    }
    // The handler takes Shift from g_keys rather than as an argument, so it is set around the call
    // and cleared afterwards, keeping one shifted press from colouring the next.
    void Press(int32_t key, bool shift = false) {
        g_keys.shiftDown = shift ? 1 : 0;
        HandleGameScreenKey(key);
        g_keys.shiftDown = 0;
    }
    // The last text a key put on the HUD. It is not cleared between presses, so after a key that
    // writes nothing this still returns the earlier text.
    std::string Info() const { return g_hudInfoText.text.data(); }
    ConfigSettings saved;
    GameSession session;
};

TEST_F(GameKeys, NCyclesTheNameValuesAndSaysWhatEachShows) {
    g_settings.showNames = SHOW_NAMES_OFF;
    g_settings.dedicatedHost = 0;
    // The expected value and text after each press, starting from off: list, then tags, then off
    // again.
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
    // From tags, N would normally step to off. With a page open it closes the page and goes to the
    // list instead, so the value is checked as well as the page.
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
    // The value is still the list here, whose next step would be tags; a dedicated host skips them
    // and lands on off.
    Press('N');
    EXPECT_EQ(g_settings.showNames, SHOW_NAMES_OFF);
}

TEST_F(GameKeys, ShiftFStepsTheDisplayDownAndBackAndNothingClearsTheLines) {
    // Outside a replay the display has two levels, full and reduced, so the second press is
    // already back at full. In a replay a third level, off, follows reduced.
    Press('F', true);
    EXPECT_EQ(CurrentInRaceDisplayMode(), DISPLAY_REDUCED);
    Press('F', true);
    EXPECT_EQ(CurrentInRaceDisplayMode(), DISPLAY_FULL);
    session.replayPlayback = true;
    // One line is put up first so that its removal can be seen: two presses later the display is
    // off and the count has gone from 1 to 0.
    AddMessageLine("a line", kColourInfo, -1);
    ASSERT_EQ(g_messageArea.lineCount, 1);
    Press('F', true);
    Press('F', true);
    EXPECT_EQ(CurrentInRaceDisplayMode(), DISPLAY_OFF);
    EXPECT_EQ(g_messageArea.lineCount, 0);
    Press('F', true);
    EXPECT_EQ(CurrentInRaceDisplayMode(), DISPLAY_FULL);
}

TEST_F(GameKeys, FTogglesTheForceArrowsUnlessTheHostForcesTheCockpitView) {
    Press('F');
    EXPECT_EQ(g_forceDisplay, 1);
    Press('F');
    EXPECT_EQ(g_forceDisplay, 0);
    // Turns the arrows on again before the flag is set, so that the next press has something to
    // switch off.
    Press('F');
    g_multiplayer.raceFlags |= kRaceFlagForceCockpitView;
    Press('F');
    EXPECT_EQ(g_forceDisplay, 0) << "forced off";
    // The press that tells a refusal from a toggle: going from 1 to 0 above would pass either way,
    // but a toggle would now give 1.
    Press('F');
    EXPECT_EQ(g_forceDisplay, 0);
    // TearDown leaves the race flags alone, so the bit is cleared here, or later tests would run
    // with the cockpit view forced.
    g_multiplayer.raceFlags &= ~kRaceFlagForceCockpitView;
}

TEST_F(GameKeys, ShiftMCyclesTheMirrorOnlyInTheCockpitViews) {
    g_settings.mirrorInternal = 1;
    Press('M', true); // the follow view: refused
    EXPECT_EQ(g_settings.mirrorInternal, 1);
    session.viewMode = VIEW_DRIVER;
    Press('M', true);
    EXPECT_EQ(g_settings.mirrorInternal, 2);
    EXPECT_EQ(Info(), "mirror : virtual");
    // 3 is the last mode, so the next press wraps to 0.
    g_settings.mirrorInternal = 3;
    Press('M', true);
    EXPECT_EQ(g_settings.mirrorInternal, 0);
    // The custom view keeps its own mirror mode in g_customViews, apart from the settings. A press
    // steps it from 2 to 3 and also marks the views as changed.
    session.viewMode = VIEW_CUSTOM;
    g_customViews.mirrorMode = 2;
    g_customViews.changed = false;
    Press('M', true);
    EXPECT_EQ(g_customViews.mirrorMode, 3);
    EXPECT_TRUE(g_customViews.changed);
    EXPECT_EQ(Info(), "mirror : all");
}

TEST_F(GameKeys, FourLaysTheRacingLineUnlessTheCockpitIsForcedOrHotLappingAndPagesOpenAndClose) {
    Press('4');
    EXPECT_TRUE(RacingLineShown());
    // The numpad digit works as the same key, so this second press takes the line away again.
    Press(kVkNumpad0 + 4);
    EXPECT_FALSE(RacingLineShown());
    g_multiplayer.raceFlags |= kRaceFlagForceCockpitView;
    Press('4');
    g_multiplayer.raceFlags &= ~kRaceFlagForceCockpitView;
    EXPECT_FALSE(RacingLineShown());
    EXPECT_EQ(Info(), "Force cockpit view : racing line display is not available");
    // The cockpit flag is already cleared, so the refusal that follows, with its own text, comes
    // from hot lapping alone. TearDown deletes this race state.
    CreateRaceState().hotLapping = 1;
    Press('4');
    EXPECT_FALSE(RacingLineShown());
    EXPECT_EQ(Info(), "Hot lapping racing line display is not available");

    Press('L', true);
    EXPECT_EQ(CurrentOverlayPage(), OVERLAY_RESULTS);
    // Another page's key swaps the open page directly; the same key pressed again closes it.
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

namespace qv {
namespace {

TEST_F(GameKeys, TheNumberKeysReachTheOwnCarUnlessItsDashboardTakesThem) {
    CarObject car;
    session.ownCar = session.viewedCar = &car;
    // Keys 0, 7, 8 and 9 give events 1 to 4 in keyEvent, while 3 has a field of its own. The last
    // two rows show that numpad digits give the same events.
    const struct {
        int32_t key;
        uint8_t keyEvent, key3Event;
    } cases[] = {
        {'0', 1, 0}, {'7', 2, 0}, {'8', 3, 0}, {'9', 4, 0}, {'3', 0, 1}, {kVkNumpad0 + 9, 4, 0}, {kVkNumpad0 + 3, 0, 1},
    };
    for (const auto& c : cases) {
        // Both fields are cleared for each key, so an event left by the previous row cannot
        // satisfy this one.
        session.ownInput.keyEvent = session.ownInput.key3Event = 0;
        Press(c.key);
        EXPECT_EQ(session.ownInput.keyEvent, c.keyEvent) << c.key;
        EXPECT_EQ(session.ownInput.key3Event, c.key3Event) << c.key;
    }
    // A single-seater's number keys work its dashboard instead.
    car.vehicleClass = 4;
    session.ownInput.keyEvent = 0;
    Press('7');
    EXPECT_EQ(session.ownInput.keyEvent, 0);
}

// With no panel open a single-seater's arrows work its live settings while
// its dashboard shows: in the car, as the HUD gauges, or outside through DashFeed.
TEST_F(GameKeys, ASingleSeatersArrowsWorkItsLiveSettingsWhileItsDashboardShows) {
    CarObject car;
    car.vehicleClass = VCLASS_FORMULA;
    car.flags |= kCarFlagLiveBrakeBalance;
    car.liveSettings.brakeBalance = 50;
    session.ownCar = session.viewedCar = &car;
    g_infoPages = {};
    g_settings.clocksExternal = 0;
    // Brake balance counts the presses that got through: it stays at 50 with no dashboard, then
    // becomes 51 and 52 as each kind of dashboard is shown on its own.
    Press(KEY_RIGHT);
    EXPECT_EQ(car.liveSettings.brakeBalance, 50u) << "the follow view shows no dashboard";
    g_settings.clocksExternal = 1;
    Press(KEY_RIGHT);
    EXPECT_EQ(car.liveSettings.brakeBalance, 51u) << "the HUD gauges";
    g_settings.clocksExternal = 0;
    std::snprintf(g_settings.dashFeedIp, sizeof g_settings.dashFeedIp, "127.0.0.1");
    std::snprintf(g_settings.dashFeedPort, sizeof g_settings.dashFeedPort, "30000");
    // The feed has to be connected before the press, since with the HUD gauges off again it is the
    // only dashboard left.
    ASSERT_TRUE(DashFeed().UDPConnect());
    Press(KEY_RIGHT);
    // The connection outlasts a single call, so it is closed here to keep later tests from seeing
    // an outside dashboard.
    DashFeed().Close();
    EXPECT_EQ(car.liveSettings.brakeBalance, 52u) << "an outside dashboard";
    g_infoPages = {};
}

TEST_F(GameKeys, ShiftHCyclesTheHornAndShiftGTheGearShiftBySaidTexts) {
    // The text counts from 1 and the stored value from 0: 3 steps to 4, shown as "Horn type 5",
    // and the next press wraps to 0, shown as "Horn type 1".
    session.ownInput.hornType = 3;
    Press('H', true);
    EXPECT_EQ(Info(), "Horn type 5");
    Press('H', true);
    EXPECT_EQ(session.ownInput.hornType, 0);
    EXPECT_EQ(Info(), "Horn type 1");

    const DriverProfile savedProfile = g_driverProfile;
    g_settings.controlType = 1; // a wheel: the three modes
    g_driverProfile.gearShiftMode = 2;
    Press('G', true);
    EXPECT_EQ(g_driverProfile.gearShiftMode, 0);
    EXPECT_EQ(Info(), "SHIFT + G : Gear shift mode - auto");
    g_settings.controlType = 0; // the keyboard: automatic or not
    g_driverProfile.autoGearShift = 1;
    Press('G', true);
    EXPECT_EQ(Info(), "SHIFT + G : Auto gear shift - Off");
    // Not while a replay plays.
    session.replayPlayback = true;
    Press('G', true);
    // Still 0 from the press before; had this one got through, the toggle would have made it 1.
    EXPECT_EQ(g_driverProfile.autoGearShift, 0);
    g_driverProfile = savedProfile;
}

TEST_F(GameKeys, MinusBlocksTheMessagesAndTellsTheOthersAtOnce) {
    ResetStoreBlock();
    Press(kVkMinus);
    // One press queues one packet of five bytes after the block's header, with the packet type in
    // its second byte and the new state in its third.
    ASSERT_EQ(g_storeBlock.offset, kStoreBlockHeader + 5);
    EXPECT_EQ(g_storeBlock.bytes[kStoreBlockHeader + 1], MPS_BLOCK_MESSAGES);
    EXPECT_EQ(g_storeBlock.bytes[kStoreBlockHeader + 2], 1);
    EXPECT_TRUE(g_storeBlock.sendNow);
    Press(kVkSubtract, true); // within the typing flood time: refused
    // A second packet would have moved the offset on to header + 10.
    EXPECT_EQ(g_storeBlock.offset, kStoreBlockHeader + 5);
    ResetStoreBlock();
}

TEST_F(GameKeys, AReplayPausesOnSpaceAndF2F3QueueItsSpeedThroughTheStore) {
    session.replayPlayback = true;
    g_paused = false;
    Press(kVkSpace);
    EXPECT_TRUE(g_paused);
    Press(kVkSpace);
    EXPECT_FALSE(g_paused);
    session.replayPlayback = false;
    Press(kVkSpace);
    EXPECT_FALSE(g_paused) << "Space pauses only a replay";

    ResetStoreBlock();
    Press(KEY_F2);
    Press(KEY_F3);
    // Two five-byte packets, in the order of the presses. No replay is playing at this point, and
    // the keys queue them all the same. The assertion comes first because the bytes below mean
    // something only if both packets are there.
    ASSERT_EQ(g_storeBlock.offset, kStoreBlockHeader + 10);
    EXPECT_EQ(g_storeBlock.bytes[kStoreBlockHeader + 1], MPS_RACE_CONTROL);
    EXPECT_EQ(g_storeBlock.bytes[kStoreBlockHeader + 2], 5); // slower
    EXPECT_EQ(g_storeBlock.bytes[kStoreBlockHeader + 6], MPS_RACE_CONTROL);
    EXPECT_EQ(g_storeBlock.bytes[kStoreBlockHeader + 7], 6); // faster
    ResetStoreBlock();
}

TEST_F(GameKeys, AMenuOverTheGamePassesOnlyTheViewAndDisplayKeys) {
    g_paused = false;
    ForwardKeyToGame('P');
    EXPECT_TRUE(g_paused);
    ForwardKeyToGame('P'); // back
    g_keys.shiftDown = 1;
    ForwardKeyToGame('P'); // the pits: not from a menu
    g_keys.shiftDown = 0;
    // Covers two presses: the second P undid the pause, and the shifted P did not set it again.
    EXPECT_FALSE(g_paused);
    ForwardKeyToGame('L'); // the results page: not passed
    EXPECT_EQ(CurrentOverlayPage(), OVERLAY_NONE);
    g_settings.showNames = SHOW_NAMES_OFF;
    ForwardKeyToGame('N');
    EXPECT_EQ(g_settings.showNames, SHOW_NAMES_LIST);
    // Nothing reaches a game in the free view.
    session.freeView = true;
    ForwardKeyToGame('N');
    // Had the key got through, N would have moved the list on to tags.
    EXPECT_EQ(g_settings.showNames, SHOW_NAMES_LIST);
    g_paused = false;
}

TEST_F(GameKeys, ShiftOOpensTheOptionsMenuOverTheGamesScreenOnce) {
    Screen screen;
    test::OpenParentScreen(screen, "setup");
    session.screen = &screen;
    Press('O');
    EXPECT_EQ(screen.subScreen, nullptr) << "O alone is no menu key";
    Press('O', true);
    Screen* menu = screen.subScreen;
    ASSERT_NE(menu, nullptr);
    EXPECT_STREQ(menu->name, "options");
    // This goes straight to the game's handler although the menu is open, so it is the handler
    // that must refuse a second menu.
    Press('O', true);
    EXPECT_EQ(screen.subScreen, menu) << "no second menu over the first";
    CloseScreen(menu);
    // Closing takes effect in the parent's next frame, which is when the menu leaves subScreen.
    screen.frame(&screen);
    EXPECT_EQ(screen.subScreen, nullptr);
    EXPECT_EQ(g_currentOptionsPage, OPTIONS_NONE);
    // The screen is a local of this test, so the session must let go of it before it is destroyed.
    session.screen = nullptr;
}

// Stands in for the game's listener and counts the requests to centre the pointer.
class CursorCount final : public GameScreenListener {
public:
    void CentreCursor() override { ++centred; }
    int32_t centred = 0;
};

TEST_F(GameKeys, ARightPressCentresThePointerOnlyWhileTheMouseLooksAround) {
    CursorCount cursor;
    // Kept so the listener can be put back at the end; the counter is a local, and the global must
    // not point at it once the test returns.
    GameScreenListener& wired = GetGameScreenListener();
    SetGameScreenListener(&cursor);
    g_settings.steerLook = 2;
    g_settings.controlType = 1; // not steering with the mouse
    session.viewMode = VIEW_DRIVER;
    MouseState right;
    right.click = 2;
    HandleGameScreenMouse(nullptr, right);
    EXPECT_EQ(cursor.centred, 1);
    g_settings.steerLook = 1; // the look follows the steering
    HandleGameScreenMouse(nullptr, right);
    MouseState left;
    left.click = 1;
    g_settings.steerLook = 3;
    HandleGameScreenMouse(nullptr, left);
    // Checks both presses above at once: neither the right press with look mode 1 nor the left
    // press with mode 3 added to the count.
    EXPECT_EQ(cursor.centred, 1);
    SetGameScreenListener(&wired);
}

TEST_F(GameKeys, TheFreeViewsMouseTurnsItsCameraAndCentresNothing) {
    CursorCount cursor;
    GameScreenListener& wired = GetGameScreenListener();
    SetGameScreenListener(&cursor);
    // The same look mode and view in which a right press centres the pointer in the test above;
    // here the free view takes the press first.
    g_settings.steerLook = 2;
    session.viewMode = VIEW_DRIVER;
    session.freeView = true;
    const Camera saved = g_camera;
    const FreeCamera savedFree = g_freeCamera;
    g_freeCamera.mode = FREE_CAMERA_FLIGHT;
    g_camera.pitch = 0; // level, whatever an earlier test left: a pitch at its limit cannot move up
    MouseState drag;
    drag.click = 2;
    drag.rightHeld = 1;
    drag.moveX = 40;
    drag.moveY = -10;
    const uint16_t heading = g_camera.heading;
    const int16_t pitch = g_camera.pitch;
    HandleGameScreenMouse(nullptr, drag);
    // Only that both angles moved is checked, not by how much or which way.
    EXPECT_NE(g_camera.heading, heading);
    EXPECT_NE(g_camera.pitch, pitch);
    EXPECT_EQ(cursor.centred, 0) << "the right press turns the camera instead";
    g_camera = saved;
    g_freeCamera = savedFree;
    SetGameScreenListener(&wired);
}

} // namespace
} // namespace qv
