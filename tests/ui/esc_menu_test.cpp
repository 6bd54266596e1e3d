// The ESC menu's rows and shortcuts in each kind, and the menu as a screen
// over a game's screen (the garage panel closes): a Shift shortcut chooses,
// the menu closes and its parent is current again.
#include "core/keys.h"
#include "core/program_state.h"
#include "core/screen.h"
#include "net/multiplayer_state.h"
#include "race/race_state.h"
#include "tests/support/game_folder.h"
#include "tests/support/screen_clicks.h"
#include "ui/control_list.h"
#include "ui/esc_menu_screen.h"
#include "ui/in_race_display.h"
#include "ui/options_menu.h"
#include "ui/text_entry_dialog.h"
#include "race/car_race_fields.h"
#include "race/game_session.h"
#include "vehicle/car_object.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace qv {
namespace {

class EscMenu : public testing::Test {
protected:
    void SetUp() override {
        race = &CreateRaceState();
        savedGraphics = g_graphicsOn;
        g_graphicsOn = 1; // the menu draws only when frames are drawn
        g_noDrawThisFrame = 0;
    }
    void TearDown() override {
        g_graphicsOn = savedGraphics;
        DeleteRaceState();
        g_multiplayer = {};
        g_keys.shiftDown = 0;
        SetCurrentScreen(nullptr); // a test's parent screen goes with it
    }
    void AddLocalDriver() {
        PlayerJoinInfo join;
        join.kind = PLAYER_LOCAL_HUMAN;
        race->AddPlayer(join);
    }
    RaceState* race = nullptr;
    int32_t savedGraphics = 0;
};

// Each row as "text[shortcut]", "(unavailable)" or "_bottom".
std::string Describe(const EscMenuRows& list) {
    std::string out;
    for (int32_t i = 0; i < list.count; ++i) {
        const EscMenuRow& row = list.rows[static_cast<size_t>(i)];
        if (!out.empty()) out += ", ";
        out += row.bottom ? "_" : "";
        out += row.text;
        if (row.shortcut == 27)
            out += "[ESC]";
        else if (row.shortcut != 0)
            out += std::string("[") + row.shortcut + "]";
        if (!row.available) out += "(unavailable)";
    }
    return out;
}

TEST_F(EscMenu, EachKindListsItsRowsInSinglePlayer) {
    race->started = 1;
    EXPECT_EQ(Describe(ListEscMenuRows(ESC_MENU_RACE)),
              "Options[O], Garage[P], Join[J], Replay[1], Restart[R], "
              "Resume[ESC], _end race[X]");
    AddLocalDriver();
    EXPECT_EQ(Describe(ListEscMenuRows(ESC_MENU_RACE)),
              "Options[O], Pits[P], Spectate[S], Replay[1], Restart[R], Resume[ESC], "
              "_end race[X]");
    EXPECT_EQ(Describe(ListEscMenuRows(ESC_MENU_PLAYBACK)),
              "Options[O], Replay[1], Output lap data, Restart[R], "
              "Resume[ESC], _end race[X]");
    EXPECT_EQ(Describe(ListEscMenuRows(ESC_MENU_REPLAY)),
              "Options[O], Replay[1], Output lap data, "
              "Test drive, Resume[ESC], _end race[X]");
    race->started = 0;
    EXPECT_NE(Describe(ListEscMenuRows(ESC_MENU_RACE)).find("Start race[R]"), std::string::npos);
    // A guest votes and leaves.
    g_multiplayer.gameActive = true;
    EXPECT_EQ(Describe(ListEscMenuRows(ESC_MENU_RACE)),
              "Options[O], Pits[P], Spectate[S], Vote to start race[R], Vote to end race[X], "
              "Resume[ESC], _leave");
    // A multiplayer replay has no host to ask or leave: it ends as a replay does.
    g_multiplayer.replayPlaying = true;
    EXPECT_EQ(Describe(ListEscMenuRows(ESC_MENU_MULTIPLAYER_REPLAY)), "Options[O], Replay[1], Resume[ESC], _end race[X]");
}

TEST_F(EscMenu, ShiftShortcutsChooseOnlyOfferedAvailableRows) {
    AddLocalDriver();
    struct Case {
        int32_t kind;
        int32_t key;
        bool shift;
        int32_t action;
    };
    const Case cases[] = {
        {ESC_MENU_RACE, 'P', true, ESC_PITS},       {ESC_MENU_RACE, 'S', true, ESC_SPECTATE},
        {ESC_MENU_RACE, 'R', true, ESC_RESTART},    {ESC_MENU_RACE, 'X', true, ESC_END_RACE},
        {ESC_MENU_RACE, 'P', false, ESC_NONE},      // without Shift a letter is no shortcut
        {ESC_MENU_RACE, 'O', true, ESC_OPTIONS},    //
        {ESC_MENU_REPLAY, 'O', true, ESC_OPTIONS},  // the options in every kind
        {ESC_MENU_RACE, 'J', true, ESC_NONE},       // a driver in the race cannot join
        {ESC_MENU_REPLAY, 'P', true, ESC_NONE},     // no pits in a replay
        {ESC_MENU_REPLAY, 'R', true, ESC_NONE},     // nor a restart
        {ESC_MENU_REPLAY, 'X', true, ESC_END_RACE}, //
        {ESC_MENU_PLAYBACK, 'S', true, ESC_NONE},   // spectating is a live race's
        {ESC_MENU_RACE, '1', false, ESC_REPLAY},    // a live race's recording is watched
        {ESC_MENU_REPLAY, '1', false, ESC_REPLAY},  // a watched replay plays again
    };
    for (const Case& c : cases)
        EXPECT_EQ(EscMenuShortcut(c.kind, c.key, c.shift), c.action)
            << "kind " << c.kind << " key " << static_cast<char>(c.key) << " shift " << c.shift;
}

TEST_F(EscMenu, AsAScreenItDrawsItsRowsAndAShortcutClosesItIntoItsParent) {
    AddLocalDriver();
    Screen parent;
    test::OpenParentScreen(parent, nullptr);
    g_garagePanel = GARAGE_PANEL_ENGINE_SOUND;
    Screen* menu = CreateEscMenuScreen(&parent, ESC_MENU_RACE);
    ASSERT_EQ(parent.subScreen, menu);
    ASSERT_EQ(g_currentScreen, menu);
    EXPECT_EQ(g_garagePanel, GARAGE_PANEL_CLOSED) << "the menu closes the garage panel";

    ResetControlList();
    parent.frame(&parent);
    std::vector<std::string> texts;
    for (int32_t i = 0; i < g_controlList.count; ++i)
        if (const char* text = g_controlList.controls[static_cast<size_t>(i)].text.Text()) texts.emplace_back(text);
    for (const char* wanted : {"Pits", "SHIFT + P", "Spectate", "SHIFT + S", "Resume", "ESC", "end race"})
        EXPECT_NE(std::find(texts.begin(), texts.end(), wanted), texts.end()) << wanted;

    // Shift+J (not offered to a driver in the race) does nothing.
    g_keys.shiftDown = 1;
    menu->key(menu, 'J');
    ResetControlList();
    parent.frame(&parent);
    EXPECT_EQ(parent.subScreen, menu);
    // Esc closes it (resume): the parent is current again and the menu is gone after its frame.
    g_keys.shiftDown = 0;
    menu->key(menu, kVkEscape);
    ResetControlList();
    parent.frame(&parent);
    EXPECT_EQ(parent.subScreen, nullptr);
    EXPECT_EQ(g_currentScreen, &parent);

    // Shift+O: the options menu takes the menu's place over the parent, on its page (which saves on closing).
    test::GameFolder folder;
    Screen* again = CreateEscMenuScreen(&parent, ESC_MENU_RACE);
    g_keys.shiftDown = 1;
    again->key(again, 'O');
    g_keys.shiftDown = 0;
    for (int frame = 0; frame < 3; ++frame) {
        ResetControlList();
        parent.frame(&parent);
    }
    ASSERT_NE(parent.subScreen, nullptr);
    EXPECT_STREQ(parent.subScreen->name, "options");
    EXPECT_EQ(g_currentOptionsPage, OPTIONS_AUDIO);
    EXPECT_TRUE(test::ListShows("Options - Audio"));
    g_currentScreen->key(g_currentScreen, kVkEscape);
    for (int frame = 0; frame < 3; ++frame) parent.frame(&parent);
    EXPECT_EQ(parent.subScreen, nullptr);
    EXPECT_EQ(g_currentOptionsPage, OPTIONS_NONE);
}

TEST_F(EscMenu, OutputLapDataAsksTheNameOfTheViewedCarsNextLap) {
    Screen parent;
    test::OpenParentScreen(parent, nullptr);
    CarObject car;
    GameSession session;
    session.screen = &parent;
    session.viewedCar = &car;
    g_gameSession = &session;

    CreateEscMenuScreen(&parent, ESC_MENU_REPLAY);
    ResetControlList();
    parent.frame(&parent);
    const InterfaceControl* row = test::FindShown("Output lap data");
    ASSERT_NE(row, nullptr);
    test::ClickOn(*row);
    for (int frame = 0; frame < 2; ++frame) {
        ResetControlList();
        parent.frame(&parent);
    }
    EXPECT_EQ(parent.subScreen, nullptr);
    EXPECT_TRUE(session.askLapDataName);

    // The game's next frame, with nothing over it, asks.
    session.RunFrame();
    EXPECT_FALSE(session.askLapDataName);
    ASSERT_EQ(parent.subScreen, &g_textEntryDialog);
    EXPECT_STREQ(g_textEntryDialog.title, "Name of next lap data file");
    g_textEntryDialog.callback(&parent, "best lap", g_textEntryDialog.value);
    EXPECT_EQ(car.race.lapDataState, LAPDATA_ARMED);
    EXPECT_STREQ(car.race.lapDataName.data(), "best lap");

    CloseScreen(&g_textEntryDialog);
    parent.frame(&parent);
    g_gameSession = nullptr;
}

} // namespace
} // namespace qv
