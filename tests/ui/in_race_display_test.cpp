// The in-race display's choices: the centre text of the start, the results
// table's rows as labels, and where a message goes before and after the
// display runs.
#include "core/game_clock.h"
#include "core/message_lines.h"
#include "net/connections.h"
#include "net/immediate_packets.h"
#include "net/player_ids.h"
#include "net/session_immediates.h"
#include "race/driver_profile.h"
#include "race/game_session.h"
#include "race/race_state.h"
#include "tests/support/message_area.h"
#include "ui/control_list.h"
#include "ui/hud_messages.h"
#include "ui/hud_text_mode.h"
#include "ui/in_race_display.h"
#include "ui/interface_state.h"
#include "core/settings.h"
#include "vehicle/car_object.h"
#include "world/wind.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace qv {
namespace {

// Checks what the in-race display chooses to show, mostly without drawing anything. Each test sets
// up a fresh race state, a car and a few globals, then calls a chooser such as ChooseHudCentreText
// or ChooseHudBottomLine and compares the text, colour and position it returns. The results table
// and the race order list are checked through the labels they leave in g_controlList. Race time is
// counted in steps of a hundredth of a second, while the display's own timers run in milliseconds.
// Much of the state is global, so what a test changes is put back by TearDown or by the test
// itself.
class InRaceDisplay : public testing::Test {
protected:
    void SetUp() override {
        ResetHudState();
        SetHudShownMs(5000); // past the race description
        g_messageArea = MessageArea{};
        ResetControlList();
        race = &CreateRaceState();
    }
    // These globals outlive a test within the same process, so a pause, a hidden text mode or a
    // session kind left set would change what the next test's choosers return. Settings, votes,
    // wind and the display level are not covered here; the tests that change them restore them.
    void TearDown() override {
        DeleteRaceState();
        ResetHudState();
        g_messageArea = MessageArea{};
        ResetControlList();
        g_paused = false;
        g_replayOutOfSync = false;
        SetHudTextMode(HUD_TEXT_SHOWN);
        g_sessionKind = SESSION_NONE;
    }
    // Points at the state made by CreateRaceState; DeleteRaceState ends its life in TearDown, so
    // nothing may use the pointer after that.
    RaceState* race = nullptr;
    CarObject viewed;
    // A car with nothing set on it has no notice of its own, so the centre text falls through to
    // the session's texts unless a test changes `viewed`.
    CarObject* SomeCar() { return &viewed; }
};

// The lights take startLightSeconds * 100 steps, here 300, and GO stays for the 200 steps after
// that.
TEST_F(InRaceDisplay, TheStartCountsDownReadyThenShowsGoInGreenForTwoSeconds) {
    race->startLightSeconds = 3;
    struct Case {
        int32_t step;
        const char* text;
    };
    // The seconds left are rounded up: step 1 leaves 299 steps and still reads 3, step 100 leaves
    // 200 and reads 2, step 201 leaves 99 and reads 1. The pairs 299/300 and 499/500 pin both
    // edges of GO.
    const Case cases[] = {
        {0, "Ready : 3"}, {1, "Ready : 3"}, {100, "Ready : 2"}, {201, "Ready : 1"},
        {299, "Ready : 1"}, {300, "GO"},    {499, "GO"},        {500, ""},
    };
    for (const Case& c : cases) {
        race->step = c.step;
        const HudCentreText centre = ChooseHudCentreText(SomeCar());
        EXPECT_STREQ(centre.text, c.text) << "step " << c.step;
        if (std::strcmp(c.text, "GO") == 0) {
            EXPECT_EQ(centre.colour.green, 240);
        }
    }
    // No car to view comes first; the pause blinks over everything else.
    race->step = 0;
    EXPECT_STREQ(ChooseHudCentreText(nullptr).text, "no cars in race");
    g_paused = true;
    // The blink follows the game clock: 1024 ms falls in a phase where the text shows, 0 ms in one
    // where it gives way to the text beneath. The clock is set by hand so the result does not
    // depend on when the test runs.
    g_gameClock.gameMs = 1024;
    EXPECT_STREQ(ChooseHudCentreText(SomeCar()).text, "paused");
    // With the texts hidden ("hidetext yes") the first texts go, the start stays.
    SetHudTextMode(HUD_TEXT_HIDDEN);
    // The game is still paused and the clock still in the visible phase, so only the text mode can
    // have removed "paused" here.
    EXPECT_STREQ(ChooseHudCentreText(SomeCar()).text, "Ready : 3");
    SetHudTextMode(HUD_TEXT_SHOWN);
    g_gameClock.gameMs = 0;
    EXPECT_STREQ(ChooseHudCentreText(SomeCar()).text, "Ready : 3");
    // A replay out of sync blinks the same way, before the pause.
    g_replayOutOfSync = true;
    g_gameClock.gameMs = 1024;
    // g_paused is still set, which is what proves that the replay error outranks the pause.
    EXPECT_STREQ(ChooseHudCentreText(SomeCar()).text, "replay OOS error");
    g_gameClock.gameMs = 0;
    g_replayOutOfSync = false;
    g_paused = false;

    // The own driver on the grid without a car: "car error", but not in a replay.
    GameSession session;
    // The session is a local object, so the global pointer has to be cleared before the test
    // returns.
    g_gameSession = &session;
    race->playerCount = 1;
    race->players[0].join.kind = PLAYER_LOCAL_HUMAN;
    EXPECT_STREQ(ChooseHudCentreText(SomeCar()).text, "car error");
    session.replayPlayback = true;
    EXPECT_STREQ(ChooseHudCentreText(SomeCar()).text, "Ready : 3");
    session.replayPlayback = false;
    // Giving the driver a car removes the error, so it hangs on the missing car and not on the
    // driver's kind alone.
    race->players[0].car = &viewed;
    EXPECT_STREQ(ChooseHudCentreText(SomeCar()).text, "Ready : 3");
    race->players[0].car = nullptr;
    g_gameSession = nullptr;
}

// Several rows set two conditions at once, and the expected text is the one that must win. Wrong
// way beats retired, retired beats a lesson, a lesson beats a penalty, and pit work beats a time
// penalty. Changing the order of checks in ChooseHudCentreText shows up here by the row's name.
TEST_F(InRaceDisplay, TheViewedCarsNoticesComeInTheirOrderWithTheirSmallLines) {
    race->startLightSeconds = 3;
    race->step = 100; // "Ready" unless something above it shows
    struct Case {
        const char* what;
        void (*arrange)(CarObject&);
        const char* text;
        const char* small;
        uint8_t red;
    };
    // With the step at 100, a workEndStep of 351 leaves 251 steps, rounded up to "PIT STOP : 3".
    // In the served penalty row, firstStopStep is -900, so 1000 steps lie between it and the
    // current step, shown as 10.
    const Case cases[] = {
        {"wrong way", [](CarObject& c) { c.race.wrongWayWarningAge = 60; c.race.retired = 1; }, "WARNING : WRONG WAY", "", 255},
        {"retired over lesson", [](CarObject& c) { c.race.retired = 1; SetLessonStatusText("Brake now"); }, "RETIRED", "", 255},
        {"lesson over a penalty", [](CarObject& c) { SetLessonStatusText("Brake now"); c.race.penaltyKind = PENALTY_STOP_GO; }, "Brake now", "", 255},
        {"pit work", [](CarObject& c) { c.race.pitWorkIndex = kPitWorkRefuel; c.race.pitLaneState = PIT_LANE_WORKING; c.race.penaltyKind = PENALTY_30_SECONDS; }, "PIT STOP", "REFUELLING", 255},
        {"timed work", [](CarObject& c) { c.race.pitWorkIndex = kPitWorkHeavyBody; c.race.pitLaneState = PIT_LANE_WORKING; c.race.workEndStep = 351; }, "PIT STOP : 3", "MAJOR DAMAGE", 255},
        {"tyre change", [](CarObject& c) { c.race.pitWorkIndex = 11; c.race.pitLaneState = PIT_LANE_WORKING; c.race.workEndStep = 351; }, "PIT STOP : 3", "LEFT REAR TYRE CHANGE", 255},
        {"axle tyres", [](CarObject& c) { c.race.pitWorkIndex = 9; c.race.pitLaneState = PIT_LANE_WORKING; c.race.workEndStep = 351; }, "PIT STOP : 3", "REAR TYRE CHANGE", 255},
        {"wheel damage", [](CarObject& c) { c.race.pitWorkIndex = 6; c.race.pitLaneState = PIT_LANE_WORKING; c.race.workEndStep = 351; }, "PIT STOP : 3", "DAMAGE TO FRONT", 255},
        {"penalty served", [](CarObject& c) { c.race.pitWorkIndex = 1; c.race.pitLaneState = PIT_LANE_STOP_DONE; c.race.penaltyKind = PENALTY_STOP_GO_VALID; c.race.firstStopStep = -900; }, "PIT STOP [penalty] : 10", "", 255},
        {"stop-go", [](CarObject& c) { c.race.penaltyKind = PENALTY_STOP_GO_VALID; }, "STOP-GO PENALTY", "Pit stop required :", 255},
        {"time penalty", [](CarObject& c) { c.race.penaltyKind = PENALTY_45_SECONDS; }, "45 SECOND TIME PENALTY", "", 255},
        {"nothing", [](CarObject&) {}, "Ready : 2", "", 255},
    };
    for (const Case& c : cases) {
        // A new car for every row keeps one row's fields out of the next. The lesson text is not
        // part of the car, so it is emptied separately before `arrange` runs.
        CarObject car;
        SetLessonStatusText("");
        c.arrange(car);
        const HudCentreText centre = ChooseHudCentreText(&car);
        EXPECT_STREQ(centre.text, c.text) << c.what;
        EXPECT_STREQ(centre.small, c.small) << c.what;
        EXPECT_EQ(centre.colour.red, c.red) << c.what;
        // The wrong way warning is the one expected text beginning with W, and it is pure red; the
        // other rows keep full green as well.
        EXPECT_EQ(centre.colour.green, c.text[0] == 'W' ? 0 : 255) << c.what;
    }
    SetLessonStatusText("");
}

// A warning is four bytes: the packet type 68, the player id, the host's action and the reason.
// The test follows it from the host's own count into the car's wrongWayNotice, and then feeds in
// packets directly to reach values the count does not produce.
TEST_F(InRaceDisplay, TheOwnCarShowsTheHostsWrongWayWarningsUntilItDrivesTheRightWay) {
    race->startLightSeconds = 3;
    race->step = 100;
    // The fixture does not restore these two, so they are saved here and written back at the end.
    const int32_t savedAutoKick = g_settings.autoKick, savedCount = g_connections.count;
    g_settings.autoKick = 1; // kick
    g_connections.count = 1;
    g_connections.ownIndex = 0;
    InstallSessionImmediateHandlers();
    race->playerCount = 2;
    RacePlayer& own = race->players[0];
    own.car = &viewed;
    own.join.kind = PLAYER_LOCAL_HUMAN;
    // Notices are matched to cars by this id: packets carrying 9 concern the own car, those
    // carrying 12 the other one.
    own.join.playerId = 9;
    std::snprintf(own.join.name.data(), own.join.name.size(), "Ann");
    CarObject other;
    RacePlayer& remote = race->players[1];
    remote.car = &other;
    remote.join.kind = PLAYER_REMOTE_HUMAN;
    remote.join.playerId = 12;
    g_messageArea = MessageArea{};

    // The first mark warns: kept by the car, no line.
    viewed.gear = 3;
    // The counter is set just short of a mark so that a single call crosses it: from 14 the call
    // returns 1, and from 44 further down it returns 2.
    viewed.wrongWayCounter = 14;
    ASSERT_EQ(viewed.CountWrongWay(), 1);
    // Action 0 means a warning alone, so the text gets no suffix; with action 1 it ends in "-
    // KICK".
    EXPECT_EQ(viewed.race.wrongWayNotice, (std::array<uint8_t, 4>{68, 9, 0, 2}));
    HudCentreText centre = ChooseHudCentreText(&viewed);
    EXPECT_STREQ(centre.text, "WARNING : WRONG WAY");
    EXPECT_EQ(centre.colour.red, 255);
    EXPECT_EQ(centre.colour.green, 0);
    EXPECT_TRUE(test::LiveLineTexts().empty());

    // The second names the host's action and why, on the screen and in a line.
    viewed.wrongWayCounter = 44;
    ASSERT_EQ(viewed.CountWrongWay(), 2);
    EXPECT_STREQ(ChooseHudCentreText(&viewed).text, "WARNING : WRONG WAY - KICK");
    EXPECT_TRUE(test::HasLiveLine("Ann^8 - WRONG WAY - KICK"));

    // Another machine's car keeps nothing; a reason or action not known reads "UNKNOWN" or none.
    const uint8_t others[4] = {68, 12, 2, 2};
    HandleImmediatePacket(others, 0, sizeof others);
    EXPECT_EQ(other.race.wrongWayNotice, (std::array<uint8_t, 4>{}));
    // The first packet has a known action and an unknown reason, 40, giving "UNKNOWN - KICK". The
    // second has an unknown action, 7, and a known reason, so the reason shows with no action
    // after it.
    const uint8_t strange[][4] = {{68, 9, 1, 40}, {68, 9, 7, 3}};
    const char* shown[] = {"WARNING : UNKNOWN - KICK", "WARNING : WRONG WAY"};
    for (size_t i = 0; i < std::size(strange); ++i) {
        HandleImmediatePacket(strange[i], 0, 4);
        EXPECT_STREQ(ChooseHudCentreText(&viewed).text, shown[i]);
    }

    // Driving the right way again clears it.
    viewed.race.ClearWrongWayWarning();
    EXPECT_STREQ(ChooseHudCentreText(&viewed).text, "Ready : 2");

    // `other` is destroyed when the test body ends, before TearDown deletes the race state, so the
    // players must not keep pointing at it.
    own.car = remote.car = nullptr;
    g_settings.autoKick = savedAutoKick;
    g_connections.count = savedCount;
}

// Choosing the text has a side effect here: each call counts as one frame of the flag's afterglow.
// An extra call to ChooseHudCentreText in this test would shift the count.
TEST_F(InRaceDisplay, TheBlueFlagShowsWhileLappedAndAHundredFramesAfterOnlyAtRacingSpeed) {
    race->startLightSeconds = 1;
    // The lights end at step 100 and GO at 300, so at 5000 no start text is left and an empty
    // result really means no flag.
    race->step = 5000;
    viewed.speed = 30;
    viewed.race.paceThreshold = 10;
    viewed.race.flagBits = 1;
    HudCentreText centre = ChooseHudCentreText(SomeCar());
    EXPECT_STREQ(centre.text, "BLUE FLAG");
    EXPECT_EQ(centre.colour.blue, 255);
    viewed.race.flagBits = 0;
    // Once the bit is cleared, 99 more calls still show the flag and the next one returns nothing.
    for (int i = 0; i < 99; ++i) EXPECT_STREQ(ChooseHudCentreText(SomeCar()).text, "BLUE FLAG") << i;
    EXPECT_STREQ(ChooseHudCentreText(SomeCar()).text, "");
    viewed.race.flagBits = 1;
    // The bit is set again, but 5 is under the paceThreshold of 10, so speed alone suppresses the
    // flag.
    viewed.speed = 5; // slower than the flag speed: no flag
    EXPECT_STREQ(ChooseHudCentreText(SomeCar()).text, "");
}

TEST(HudFrameRate, TheBottomLinesFrameRateIsInLargeDigitsAndNeverGarbage) {
    const struct {
        float fps;
        const char* shown;
    } cases[] = {{59.96f, "60.0"}, {0, "0.0"}, {-3, "0.0"}, {std::nanf(""), "0.0"}, {1e9f, "9999.9"}};
    for (const auto& c : cases) {
        char glyphs[16];
        FormatFrameRateGlyphs(c.fps, glyphs, sizeof glyphs);
        std::string plain;
        // Large digits sit 112 above their plain characters, so '0' (48) is stored as 160;
        // subtracting 112 gives back readable text to compare.
        for (const char* g = glyphs; *g != '\0'; ++g) plain += static_cast<char>(static_cast<uint8_t>(*g) - 112);
        EXPECT_EQ(plain, c.shown) << c.fps;
    }
}

// The wording depends on both the vote's result and the running session: result 2 reads "RESTARTS"
// during a race but "STARTS" during qualifying. The countdown is in hundredths and rounds up, so
// 201 reads 3 and both 50 and 1 read 1.
TEST_F(InRaceDisplay, ASessionChangeCountsDownOverEverythingButLeaving) {
    race->startLightSeconds = 3;
    race->raceLength = 5;
    const struct {
        uint8_t result;
        int32_t kind;
        int32_t countdown;
        const char* text;
    } cases[] = {
        {1, SESSION_RACE, 300, "Race ENDS : 3"},
        {2, SESSION_RACE, 201, "Race RESTARTS : 3"},
        {2, SESSION_QUALIFY, 100, "Race STARTS : 1"},
        {3, SESSION_RACE, 1, "Qualifying STARTS : 1"},
        {1, SESSION_QUALIFY, 50, "Qualifying ENDS : 1"},
        {2, SESSION_RACE, 0, "Ready : 3"}, // carried out: nothing counts
    };
    for (const auto& c : cases) {
        g_gameVotes.result = c.result;
        g_gameVotes.countdown = c.countdown;
        g_sessionKind = c.kind;
        // The result is cast to int for the failure message because a uint8_t would be streamed as
        // a character.
        EXPECT_STREQ(ChooseHudCentreText(SomeCar()).text, c.text) << int(c.result) << " " << c.countdown;
    }
    // TearDown does not clear the votes, and a countdown left running would cover the centre text
    // in later tests.
    g_gameVotes = {};
}

TEST_F(InRaceDisplay, TheRaceDescriptionShowsForTheFirstFiveSeconds) {
    std::snprintf(race->trackName.data(), race->trackName.size(), "Harbour Ring");
    race->startLightSeconds = 3;
    race->raceLength = 5;
    // Undoes the 5000 ms from SetUp, so the description is back in its window and covers the
    // "Ready : 3" that would otherwise show.
    SetHudShownMs(0);
    EXPECT_STREQ(ChooseHudCentreText(SomeCar()).text, "Harbour Ring : 5 laps");
    race->reversed = 1;
    race->raceLength = 0;
    EXPECT_STREQ(ChooseHudCentreText(SomeCar()).text, "Harbour Ring [reversed] : practice");
    // raceLength is still 0 here, so the qualifying session must be looked at before the lap count
    // or this would read "practice".
    g_sessionKind = SESSION_QUALIFY;
    race->qualifyMinutes = 1;
    EXPECT_STREQ(ChooseHudCentreText(SomeCar()).text, "Harbour Ring [reversed] : 1 min qualifying");
    // The small line: the wind's speed in the driver's unit.
    EXPECT_STREQ(ChooseHudCentreText(SomeCar()).small, "");
    const WindState savedWind = g_wind;
    const auto savedUnit = g_driverProfile.speedDisplay;
    // Until this is set the small line stays empty. A strength of 5 then converts as metres per
    // second: 5 * 3.6 = 18 km/h, and 5 * 2.237 = 11.2, shown as 11 mph.
    race->wind = 1;
    g_wind.baseStrength = 5;
    g_driverProfile.speedDisplay = 1;
    EXPECT_STREQ(ChooseHudCentreText(SomeCar()).small, "wind speed 18 km/h");
    g_driverProfile.speedDisplay = 0;
    EXPECT_STREQ(ChooseHudCentreText(SomeCar()).small, "wind speed 11 mph");
    g_wind = savedWind;
    g_driverProfile.speedDisplay = savedUnit;
    // Exactly 5000 ms is already outside the window, so the start text returns.
    SetHudShownMs(5000);
    EXPECT_STREQ(ChooseHudCentreText(SomeCar()).text, "Ready : 3");
}

// ShowHudMessage has two destinations, picked by displayRunning: the message area while it is
// false, the bottom line while it is true. The counts of 1 and later 2 in the message area show
// that nothing went to both.
TEST_F(InRaceDisplay, AMessageIsALineUntilTheDisplayRunsThenItsBottomLineForFourSeconds) {
    ShowHudMessage("before", kColourInfo);
    EXPECT_EQ(g_messageArea.lineCount, 1);
    EXPECT_EQ(g_hudMessage.remainingMs, 0);

    g_hudMessage.displayRunning = true; // as the first drawn frame leaves it
    ShowHudMessage("during", kColourInfo);
    EXPECT_EQ(g_messageArea.lineCount, 1);
    EXPECT_STREQ(g_hudMessage.text.data(), "during");
    EXPECT_EQ(g_hudMessage.remainingMs, 4000);
    // A new message replaces the one showing at once, together with its remaining time.
    ShowHudMessageShort("short", kColourInfo);
    EXPECT_EQ(g_hudMessage.remainingMs, 1000);
    DrawHudBottomLine(600);
    EXPECT_EQ(g_hudMessage.remainingMs, 400);
    // Only 400 ms were left, so taking off 600 must stop at 0 and not go negative.
    DrawHudBottomLine(600);
    EXPECT_EQ(g_hudMessage.remainingMs, 0);

    // A queued message waits for the one on the line, then shows for 4 s;
    // the long form lasts 8 s.
    ShowHudMessageFor("long", kColourInfo, kHudMessageLongMs);
    QueueHudMessage("next", kColourInfo);
    // 7999 of the 8000 ms leaves one, so the long message still holds the line. The next
    // millisecond ends it, and the same draw brings in the queued message with its full 4000 ms.
    DrawHudBottomLine(7999);
    EXPECT_STREQ(g_hudMessage.text.data(), "long");
    DrawHudBottomLine(1);
    EXPECT_STREQ(g_hudMessage.text.data(), "next");
    EXPECT_EQ(g_hudMessage.remainingMs, 4000);
    EXPECT_FALSE(g_hudMessage.queued.pending);

    ResetHudState(); // a new game: lines again until its display runs
    ShowHudMessage("after", kColourInfo);
    EXPECT_EQ(g_messageArea.lineCount, 2);
}

// Characters moved into the large-digit glyphs, as the line shows numbers.
std::string Digits(std::string text) {
    for (char& c : text) c = static_cast<char>(static_cast<uint8_t>(c) + 112);
    return text;
}

// One line serves three uses in a fixed order: a message first, then a skin transfer, then the
// frame rate or time. showFps also picks the side, 2 being the right and 0 or 1 the left, even for
// texts that are not a frame rate.
TEST_F(InRaceDisplay, TheBottomLineShowsTheMessageTheSkinTransferOrTheFrameRateAtTheFrameRatesSide) {
    const int32_t savedFps = g_settings.showFps, savedOptions = g_settings.editorOptions;
    const GameClock savedClock = g_gameClock;
    g_gameClock.localHour = 19;
    g_gameClock.localMinute = 5;
    struct Case {
        const char* what;
        int32_t showFps, editorOptions;
        bool message, skinSave, skinDownload;
        std::string text;
        float x;
        bool right;
    };
    // The first row sets a message and a skin save together to show that the message wins. Numbers
    // on the left start at -0.88 and texts at -0.98, while on the right both end at 0.98. With
    // showFps 0 the time option alone shows nothing.
    const Case cases[] = {
        {"message at the left", 1, 0, true, true, false, "on the line", -0.98f, false},
        {"message at the right", 2, 0, true, false, false, "on the line", 0.98f, true},
        {"message without a frame rate", 0, 0, true, false, false, "on the line", -0.98f, false},
        {"saving a skin", 1, 0, false, true, false, "Saving skin : blue", -0.98f, false},
        {"downloading a skin", 2, 0, false, false, true, "Downloading Skin : AF6_blue", 0.98f, true},
        {"frame rate", 1, 0, false, false, false, Digits("59.9"), -0.88f, false},
        {"frame rate right", 2, 0, false, false, false, Digits("59.9"), 0.98f, true},
        {"time of day", 1, kEditorTimeForFps, false, false, false, Digits("19:05"), -0.88f, false},
        {"12-hour time", 2, kEditorTimeForFps | kEditorTwelveHourClock, false, false, false, Digits("7:05"), 0.98f, true},
        {"nothing", 0, kEditorTimeForFps, false, false, false, "", -0.98f, false},
    };
    g_hudMessage.displayRunning = true;
    for (const Case& c : cases) {
        g_settings.showFps = c.showFps;
        g_settings.editorOptions = c.editorOptions;
        // Ends the previous row's message; otherwise its 4000 ms would still hold the line and
        // hide the transfer or number under test.
        g_hudMessage.remainingMs = 0;
        if (c.message) ShowHudMessage("on the line", kColourInfo);
        EndSkinTransfer();
        if (c.skinSave || c.skinDownload) ShowSkinTransfer(c.skinSave, "AF6", "blue");
        const HudBottomLine line = ChooseHudBottomLine(59.94f);
        EXPECT_EQ(line.text.data(), c.text) << c.what;
        EXPECT_FLOAT_EQ(line.x, c.x) << c.what;
        EXPECT_EQ(line.rightAligned, c.right) << c.what;
    }
    EndSkinTransfer();
    g_settings.showFps = savedFps;
    g_settings.editorOptions = savedOptions;
    g_gameClock = savedClock;
}

// Returns the labels in the order they were added, which lets the table tests cut the list into
// rows of seven.
std::vector<std::string> LabelTexts() {
    std::vector<std::string> texts;
    for (int32_t i = 0; i < g_controlList.count; ++i) {
        const char* text = g_controlList.controls[static_cast<size_t>(i)].text.Text();
        // A control may have no text, and building a std::string from a null pointer is undefined,
        // so it becomes an empty string.
        texts.emplace_back(text ? text : "");
    }
    return texts;
}

void SetResult(RaceResult& result, const char* name, uint16_t laps, uint32_t total, uint32_t best, uint8_t flags,
               uint8_t id) {
    std::snprintf(result.name.data(), result.name.size(), "%s", name);
    // Copies the three characters only, without a terminator. Times passed to this helper are in
    // hundredths, so 5900 is shown as 0:59.00.
    std::memcpy(&result.carCode, "VV8", 3);
    result.laps = laps;
    result.total = total;
    result.bestLap = best;
    result.flags = flags;
    result.playerId = id;
}

TEST_F(InRaceDisplay, ResultsRowsShowPlaceGapLapsBehindAndDisqualificationAsLabels) {
    race->raceLength = 3;
    race->resultCount = 4;
    SetResult(race->results[0], "Ana", 3, 18000, 5900, kResultFinal, 1);
    SetResult(race->results[1], "Bo", 3, 18250, 5850, kResultFinal | kResult30Seconds, 2);
    SetResult(race->results[2], "Cy", 2, 17000, 6000, 0, 3);
    SetResult(race->results[3], "Di", 3, 19000, 6100, kResultFinal | kResultStopGoDq, 4);
    // The second argument is the own player's id, so Bo's row, id 2, is the one to be highlighted.
    const float rowHeight = DrawHudResults(*race, 2);
    EXPECT_FLOAT_EQ(rowHeight, 0.04f);
    const std::vector<std::string> texts = LabelTexts();
    ASSERT_EQ(texts.size(), 7u * 5u); // a header and four rows of seven
    const std::vector<std::string> header(texts.begin(), texts.begin() + 7);
    EXPECT_EQ(header, (std::vector<std::string>{"", "DRIVER", "CAR", "BEST LAP", "3 LAPS", "PIT", "PTY"}));
    // Row 0 is the first result; the + 1 skips the header's seven labels.
    const auto row = [&texts](int r) { return std::vector<std::string>(texts.begin() + 7 * (r + 1), texts.begin() + 7 * (r + 2)); };
    EXPECT_EQ(row(0), (std::vector<std::string>{"1", "Ana", "VV8", "0:59.00", "3:00.00", "0", ""}));
    // The gap is the difference of the totals: 18250 - 18000 = 250 hundredths, or 2.50 seconds.
    EXPECT_EQ(row(1), (std::vector<std::string>{"2", "Bo", "VV8", "0:58.50", "+0:02.50", "0", "[30]"}));
    // Cy's total is lower than the winner's, but with 2 laps against 3 the laps behind are shown
    // and not a time. Without kResultFinal the place is "?".
    EXPECT_EQ(row(2), (std::vector<std::string>{"?", "Cy", "VV8", "1:00.00", "+1 lap", "0", ""}));
    EXPECT_EQ(row(3), (std::vector<std::string>{"4", "Di", "VV8", "1:01.00", "DISQUALIFIED", "0", "[SG]"}));
    // The own row and the fastest lap stand out.
    const InterfaceControl* controls = g_controlList.controls.data();
    EXPECT_NE(controls[7 * 2 + 1].style, controls[7 * 1 + 1].style);
    // Bo holds both highlights: 5850 is the lowest best lap, and its cell must still differ from
    // the rest of his own row.
    EXPECT_NE(controls[7 * 2 + 3].style, controls[7 * 2 + 1].style);
}

TEST_F(InRaceDisplay, TheResultsPageListsTheFinishersThenTheCarsStillRacingInOrder) {
    race->raceLength = 3;
    std::array<CarObject, 3> cars;
    race->playerCount = 3;
    const char* names[] = {"Ana", "Bo", "Cy"};
    for (int i = 0; i < 3; ++i) {
        RacePlayer& player = race->players[static_cast<size_t>(i)];
        player.car = &cars[static_cast<size_t>(i)];
        std::snprintf(player.join.name.data(), player.join.name.size(), "%s", names[i]);
        player.join.playerId = static_cast<uint8_t>(i + 1);
    }
    // Bo finished; Cy leads Ana on the road.
    race->resultCount = 1;
    SetResult(race->results[0], "Bo", 3, 18000, 5900, kResultFinal, 2);
    // Bo is in the race order too; this flag marks him as already in the results, and the count of
    // 3 below shows he is listed once.
    cars[1].race.resultRecorded = 1;
    race->orderLength = 3;
    race->raceOrder = {1, 2, 0};
    cars[2].race.lapsDone = 2;
    cars[2].race.raceTime = 12100;
    cars[2].race.bestLap = 6000;
    cars[0].race.lapsDone = 2;
    cars[0].race.raceTime = 12350;
    std::array<RaceResult, kMaxRacePlayers> rows{};
    ASSERT_EQ(CurrentOrderResults(*race, rows), 3);
    EXPECT_STREQ(rows[0].name.data(), "Bo");
    EXPECT_STREQ(rows[1].name.data(), "Cy");
    EXPECT_STREQ(rows[2].name.data(), "Ana");
    EXPECT_EQ(rows[2].bestLap, 0u); // no lap timed yet
    DrawHudResultRows(rows.data(), 3, 3, 1);
    const std::vector<std::string> texts = LabelTexts();
    ASSERT_EQ(texts.size(), 7u * 4u);
    const auto row = [&texts](int r) { return std::vector<std::string>(texts.begin() + 7 * (r + 1), texts.begin() + 7 * (r + 2)); };
    EXPECT_EQ(row(1)[0], "?"); // still racing: not confirmed
    // Cy has done 2 laps against the 3 of Bo at the top, so the row shows laps and not a gap in
    // time.
    EXPECT_EQ(row(1)[4], "+1 lap");
    // The cars are local to this test and are gone before TearDown deletes the race state.
    for (auto& player : race->players) player.car = nullptr;
}

TEST_F(InRaceDisplay, ThirtyResultsShrinkTheRowsToFitTwentyFour) {
    race->resultCount = 30;
    for (int i = 0; i < 30; ++i)
        SetResult(race->results[static_cast<size_t>(i)], "Driver", 1, 6000 + i, 6000, kResultFinal,
                  static_cast<uint8_t>(i + 1));
    // Full rows are 0.04 high, so 24 of them take 0.96; 30 rows in the same space get 0.96 / 30 =
    // 0.032 each.
    EXPECT_NEAR(DrawHudResults(*race, 0), 0.032f, 1e-6f);
    // Controls 0 to 6 are the header, so 7 is the first cell of the first result.
    const InterfaceControl& first = g_controlList.controls[7];
    const InterfaceControl& last = g_controlList.controls[static_cast<size_t>(g_controlList.count - 1)];
    EXPECT_NEAR(last.y1 - first.y0, 30 * 0.032f, 1e-4f);
}

TEST_F(InRaceDisplay, TheReducedDisplayKeepsTheCentreTextButNoListAndTheOffOneDrawsNothing) {
    const int32_t flags = g_settings.screenFlags;
    g_settings.screenFlags |= 0x1000; // the race order list
    race->orderLength = 2;
    race->raceOrder = {0, 1};
    struct Case {
        int32_t level;
        int32_t textMode;
        int32_t rows;
        bool running;
    };
    // Hiding the texts leaves the list's two rows in place, whereas HUD_DISPLAY_OFF removes them
    // even at the full level. A display that draws nothing must also leave displayRunning false,
    // so that messages keep going to the message area.
    const Case cases[] = {
        {DISPLAY_FULL, HUD_TEXT_SHOWN, 2, true},   {DISPLAY_REDUCED, HUD_TEXT_SHOWN, 0, true},
        {DISPLAY_OFF, HUD_TEXT_SHOWN, 0, false},   {DISPLAY_FULL, HUD_TEXT_HIDDEN, 2, true},
        {DISPLAY_FULL, HUD_DISPLAY_OFF, 0, false}, // the display switched off whatever its level
    };
    for (const Case& c : cases) {
        ResetControlList();
        // Cleared before every draw so that a true value afterwards can only come from this
        // DrawHud call.
        g_hudMessage.displayRunning = false;
        SetInRaceDisplayMode(c.level);
        SetHudTextMode(c.textMode);
        DrawHud(nullptr, nullptr, nullptr, 10);
        EXPECT_EQ(g_controlList.count, c.rows) << c.level << " " << c.textMode;
        EXPECT_EQ(g_hudMessage.displayRunning, c.running) << c.level << " " << c.textMode;
    }
    // TearDown restores the text mode but not the display level, so the level is put back here.
    SetInRaceDisplayMode(DISPLAY_FULL);
    g_settings.screenFlags = flags;
}

} // namespace
} // namespace qv
