#include "app/key_dispatch.h"

#include "core/function_key_texts.h"
#include "core/leave_request.h"
#include "core/program_state.h"
#include "core/screen.h"
#include "race/game_session.h"
#include "ui/hud_text_mode.h"
#include "ui/info_pages.h"

#include <gtest/gtest.h>

#include <vector>

namespace qv {
namespace {

struct RecordingScreen : Screen {
    std::vector<int32_t> keys;
};

void Record(Screen* screen, int32_t key) {
    static_cast<RecordingScreen*>(screen)->keys.push_back(key);
}

// A current screen with graphics on, as the window would deliver to it.
class KeyDispatch : public testing::Test {
protected:
    void SetUp() override {
        g_keys = {};
        g_leaveRequest = {};
        g_infoPages = {};
        g_sessionState = SESSION_STATE_IDLE;
        g_graphicsOn = 1;
        InitScreen(&screen, nullptr, nullptr, Record, nullptr, nullptr, false);
        g_currentScreen = &screen;
    }
    void TearDown() override {
        g_currentScreen = nullptr;
        g_keys = {};
        g_leaveRequest = {};
        g_infoPages = {};
        g_sessionState = SESSION_STATE_IDLE;
        g_graphicsOn = 1;
    }

    // Presses and releases the key with the modifiers, as the press commands do.
    std::vector<int32_t> Press(int32_t key, int32_t ctrl = 0, int32_t shift = 0, int32_t alt = 0) {
        screen.keys.clear();
        PressKeyWithModifiers(ctrl, shift, alt, key, ORIGIN_FUNCTION_KEY);
        return screen.keys;
    }

    RecordingScreen screen;
};

TEST_F(KeyDispatch, KeysWithoutCharactersReachTheScreenAsSpecialCodes) {
    const struct {
        int32_t key, ctrl, shift;
        int32_t code;
    } cases[] = {
        {kVkUp, 0, 0, KEY_UP},         {kVkDown, 0, 0, KEY_DOWN},      {kVkRight, 0, 0, KEY_RIGHT},
        {kVkLeft, 0, 0, KEY_LEFT},     {kVkPageUp, 0, 0, KEY_PAGE_UP}, {kVkPageDown, 0, 0, KEY_PAGE_DOWN},
        {kVkDelete, 0, 0, KEY_DELETE}, {kVkHome, 0, 0, KEY_HOME},      {kVkEnd, 0, 0, KEY_END},
        {kVkInsert, 0, 0, KEY_INSERT}, {kVkInsert, 1, 0, KEY_COPY},    {kVkInsert, 0, 1, KEY_PASTE},
        {'V', 1, 0, KEY_PASTE},        {kVkF1, 0, 1, KEY_F1},          {kVkF1 + 2, 0, 1, KEY_F3},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Press(c.key, c.ctrl, c.shift), std::vector<int32_t>{c.code}) << c.key;
    }
    // Keys with characters wait for their character; Ctrl+letters only count as held.
    for (int32_t key : {int32_t{'A'}, kVkTab, kVkF1 + 5}) EXPECT_TRUE(Press(key).empty()) << key;
    EXPECT_TRUE(Press('A', 1).empty());
}

TEST_F(KeyDispatch, TheKeyStateFollowsDownAndUp) {
    HandleKeyDown(kVkUp, ORIGIN_FUNCTION_KEY);
    HandleKeyDown('W', ORIGIN_FUNCTION_KEY);
    HandleKeyDown(kVkDelete, ORIGIN_FUNCTION_KEY);
    EXPECT_EQ(g_keys.keyDown[KEY_UP], 1);
    EXPECT_EQ(g_keys.arrowHeld[0], 1);
    EXPECT_EQ(g_keys.keyDown['W'], 1);
    EXPECT_EQ(g_keys.keyDown[kVkDelete], 1);
    HandleKeyUp(kVkUp);
    HandleKeyUp('W');
    HandleKeyUp(kVkDelete);
    EXPECT_EQ(g_keys.keyDown, (std::array<uint8_t, kKeyStateSize>{}));
    EXPECT_EQ(g_keys.arrowHeld[0], 0);

    // A modal dialog keeps keys from being recorded; losing the focus lets go of all.
    g_keys.modalDialogOpen = 1;
    HandleKeyDown('W', ORIGIN_FUNCTION_KEY);
    EXPECT_EQ(g_keys.keyDown['W'], 0);
    g_keys.modalDialogOpen = 0;
    HandleKeyDown(kVkShift, ORIGIN_FUNCTION_KEY);
    HandleKeyDown('W', ORIGIN_FUNCTION_KEY);
    ReleaseAllKeys();
    EXPECT_EQ(g_keys.shiftDown, 0);
    EXPECT_EQ(g_keys.keyDown['W'], 0);
}

TEST_F(KeyDispatch, FunctionKeysPickTheirText) {
    // Under a modal dialog the chosen text is only remembered: the routing shows.
    g_keys.modalDialogOpen = 1;
    const struct {
        int32_t key, ctrl, alt;
        int32_t text;
    } cases[] = {
        {kVkF1, 0, 0, 0},  {kVkF1 + 7, 0, 0, 7}, {kVkF1, 1, 0, 8},   {kVkF12, 1, 0, 19},
        {kVkF1, 0, 1, 20}, {kVkF12, 0, 1, 31},   {kVkF12, 1, 1, 19},
    };
    for (const auto& c : cases) {
        g_keys.pendingFunctionKeyText = 0;
        Press(c.key, c.ctrl, 0, c.alt);
        EXPECT_EQ(g_keys.pendingFunctionKeyText, c.text + 1)
            << c.key << " ctrl " << c.ctrl << " alt " << c.alt;
    }

    // F9..F12 show the information pages instead; F1..F3 are replay keys during a replay.
    g_keys.pendingFunctionKeyText = 0;
    Press(kVkF1 + 9);
    EXPECT_EQ(g_infoPages.page, 2);
    g_sessionState = SESSION_STATE_REPLAY;
    EXPECT_EQ(Press(kVkF1 + 1), std::vector<int32_t>{KEY_F2});
    EXPECT_EQ(g_keys.pendingFunctionKeyText, 0);
}

TEST_F(KeyDispatch, InformationPagesToggle) {
    SetHudTextMode(HUD_TEXT_SHOWN);
    Press(kVkF1 + 8);
    EXPECT_EQ(g_infoPages.page, 1);
    Press(kVkF1 + 8);
    EXPECT_EQ(g_infoPages.page, 0); // its own key hides it
    Press(kVkF1 + 8);
    g_infoPages.covered = 1;
    Press(kVkF1 + 8);
    EXPECT_EQ(g_infoPages.page, 1); // a covered page is shown again, not hidden
    EXPECT_EQ(g_infoPages.covered, 0);
    Press(kVkF1 + 11);
    EXPECT_EQ(g_infoPages.page, 4);
}

TEST_F(KeyDispatch, AltDigitsTypeACharacter) {
    HandleKeyDown(kVkAlt, ORIGIN_FUNCTION_KEY);
    for (char digit : {'0', '6', '5', '9'}) HandleCharacter(digit); // the fourth is refused
    HandleKeyDown(kVkAlt, ORIGIN_FUNCTION_KEY);                     // auto-repeat keeps the digits
    screen.keys.clear();
    HandleKeyUp(kVkAlt);
    EXPECT_EQ(screen.keys, std::vector<int32_t>{'A'});

    // A code that text entry does not take is dropped.
    HandleKeyDown(kVkAlt, ORIGIN_FUNCTION_KEY);
    for (char digit : {'3', '1'}) HandleCharacter(digit);
    screen.keys.clear();
    HandleKeyUp(kVkAlt);
    EXPECT_TRUE(screen.keys.empty());
}

TEST_F(KeyDispatch, NothingHappensWhileLeaving) {
    g_keys.modalDialogOpen = 1;
    RequestLeave(0);
    EXPECT_TRUE(Press(kVkUp).empty());
    Press(kVkF1);
    EXPECT_EQ(g_keys.pendingFunctionKeyText, 0);
    g_keys.swallowNextChar = 1;
    HandleCharacter('a');
    EXPECT_TRUE(screen.keys.empty());
    EXPECT_EQ(g_keys.swallowNextChar, 0);
}

} // namespace
} // namespace qv
