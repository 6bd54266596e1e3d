/*
 * Decides what each key press, character and key release does. HandleKeyDown sorts presses in a
 * fixed order: function keys, the Alt block, modifiers, editing keys and arrows, Ctrl
 * combinations, then the rest. Codes go to the current screen, or to the host console without
 * graphics, while g_keys holds the modifiers and the keys held down. Characters arrive separately
 * through HandleCharacter, and a flag there drops one that belongs to a press already dealt with.
 * PressKeyWithModifiers sends a made-up press through the same path.
 */
#include "app/key_dispatch.h"

#include "core/function_key_texts.h"
#include "core/keys.h"
#include "core/language_files.h"
#include "core/leave_request.h"
#include "core/main_window.h"
#include "core/message_lines.h"
#include "core/messages.h"
#include "core/program_state.h"
#include "core/screen.h"
#include "core/settings.h"
#include "core/text_command.h"
#include "gfx/text/code_pages.h"
#include "net/multiplayer_state.h"
#include "net/typed_line_checks.h"
#include "race/game_session.h"
#include "sound/interface_sounds.h"
#include "ui/control_mouse.h"
#include "ui/host_console_window.h"
#include "ui/hud_messages.h"
#include "ui/hud_text_mode.h"
#include "ui/info_pages.h"
#include "ui/interface_state.h"
#include "ui/text_entry.h"
#include "world/world.h"

#include <cstdio>

namespace qv {

namespace {


// Relies on the four arrow codes being consecutive, from Left to Down.
bool IsArrowKey(int32_t key) {
    return key >= kVkLeft && key <= kVkDown;
}

// Up, Down, Right, Left: the order of the arrows' key-state entries.
int32_t ArrowIndex(int32_t key) {
    // Any other key falls into the Left case, so callers test IsArrowKey first.
    switch (key) {
    case kVkUp:
        return 0;
    case kVkDown:
        return 1;
    case kVkRight:
        return 2;
    default:
        return 3;
    }
}

bool IsDigitKey(int32_t key, int32_t first) {
    return key >= first && key <= first + 8; // 0..8
}

// Graphics on and no world loading: the display may change.
// Ctrl+C: the cursor clip of the current window mode, said on the in-race display.
void ToggleCursorClipAndSay() {
    const bool clipped = ToggleCursorClip();
    char text[128];
    std::snprintf(text, sizeof text, msg::TwoWords, clipped ? msg::CtrlCMouseClipped : msg::CtrlCFreeMouse,
                  MainWindowIsWindowed() ? msg::InWindow : msg::InFullScreen);
    ShowHudMessage(text, kColourLightOrange);
}

bool DisplayMayChange() {
    return g_graphicsOn != 0 && !(g_world && g_world->IsLoading());
}

// While a modal dialog is open the key is not marked as held, so typing in it does not act as held
// keys elsewhere. The index is not checked here; callers keep it inside the table.
void RecordKey(int32_t index) {
    if (!g_keys.modalDialogOpen) g_keys.keyDown[index] = 1;
}

bool IsReplayPlaying() {
    return g_multiplayer.replayPlaying || g_sessionState == SESSION_STATE_REPLAY;
}

// A key code or character: to the current screen, or without graphics to the
// host console.
void DeliverCode(int32_t code) {
    // When CancelControlDrag returns true, the press was spent on ending a slider drag and the
    // screen does not get it.
    if (g_graphicsOn == 0) {
        HandleConsoleKey(code);
    } else if (g_currentScreen && !CancelControlDrag()) {
        g_currentScreen->key(g_currentScreen, code);
    }
}

// A virtual key for a screen that takes key-downs. A screen created during
// the call swallows the character of the same key press.
void PassOnKeyDown(int32_t key) {
    Screen* screen = g_currentScreen;
    if (screen && screen->wantsKeyDown && g_graphicsOn != 0) {
        // This return also skips RecordKey, so a press that ended a drag is not marked as held.
        if (CancelControlDrag()) return;
        g_keys.deliveringKeyDown = 1;
        screen->key(screen, key);
        g_keys.deliveringKeyDown = 0;
    }
    RecordKey(key);
}

void CycleShowResults() {
    // Steps 0, 1, 2 and back to 0. The words below are indexed by this value and must stay in the
    // order no, auto, yes.
    g_infoPages.showResults = (g_infoPages.showResults + 1) % 3;
    const char* const words[] = {msg::ShowResultsNo, msg::ShowResultsAuto, msg::ShowResultsYes};
    char text[128];
    std::snprintf(text, sizeof text, msg::LabelledLine, msg::CtrlTabShowResults,
                  words[g_infoPages.showResults]);
    ShowHudMessage(text, kColourLightYellow);
}

void ReloadLanguage() {
    // Without a language set there is nothing to reload. The code page is chosen after the load
    // because it depends on the translation then in force.
    if (g_languageSetting[0] == '\0') return;
    char name[kLanguageNameSize];
    std::snprintf(name, sizeof name, "%s", g_languageSetting);
    LoadLanguageFile(name, true);
    SelectTranslationCodePage();
}

void ToggleNetDebugLines() {
    SetNetDebugLines(!NetDebugLinesOn());
    char text[128];
    std::snprintf(text, sizeof text, msg::ShiftF8NetDebug, NetDebugLinesOn() ? msg::On : msg::Off);
    ShowHudMessage(text, kColourOrange);
}

void ToggleFullScreen() {
    // Leaves a request in g_mainWindow and changes nothing here; the window is switched by whoever
    // takes the request up.
    if (MainWindowIsWindowed())
        g_mainWindow.fullScreenRequest = g_fullScreenModeIndex;
    else
        g_mainWindow.windowRequest = 1;
}

// F1..F12 without Shift; true when the key was handled here.
bool HandleFunctionKey(int32_t key, CommandOrigin origin) {
    // n runs from 0 for F1 to 11 for F12. Ctrl wins over Alt: with both held, the Alt branch is
    // passed over and the Ctrl text runs.
    const int32_t n = key - kVkF1;
    if (g_keys.altDown && !g_keys.ctrlDown) {
        RunFunctionKeyText(kFirstAltFunctionKeyText + n, origin);
        return true;
    }
    // F9 to F12 stand for pages 1 to 4, since n - 7 turns 8 into 1 and 11 into 4. In a replay F11
    // and F12 close the page instead.
    if (n >= 8 && !g_keys.ctrlDown) {
        g_infoPages.selectedEntry = 0;
        if (g_sessionState == SESSION_STATE_REPLAY && n >= 10)
            g_infoPages.page = 0;
        else
            ToggleInfoPage(n - 7);
        return true;
    }
    // Returning false lets HandleKeyDown deliver F1 to F3 to the screen as codes instead of
    // running their texts.
    if (IsReplayPlaying() && n < 3 && !g_keys.ctrlDown) return false; // codes 267..269
    RunFunctionKeyText(n + (g_keys.ctrlDown ? kFirstCtrlFunctionKeyText : 0), origin);
    return true;
}

// Shift+F1..F12: the copy, paste and replay codes, display and language keys.
void HandleShiftedFunctionKey(int32_t key) {
    const int32_t n = key - kVkF1;
    if (n < 3) {
        DeliverCode(KEY_F1 + n);
    } else if (n == 3) { // Shift+F4
        if (DisplayMayChange()) ToggleFullScreen();
    } else if (n == 4) { // Shift+F5
        ReloadLanguage();
    } else if (n == 7) { // Shift+F8
        ToggleNetDebugLines();
    } else if (n >= 8) { // Shift+F9..F12: the display-mode slots
        // F9 to F12 pick slots 0 to 3.
        if (DisplayMayChange()) RequestFullScreenMode(g_displayModeSlotIndex[n - 8]);
    } else if (!g_keys.ctrlDown) {
        // Shift+F6 and Shift+F7 have no meaning of their own, so the screen gets them; with Ctrl
        // held as well they are just marked as held.
        PassOnKeyDown(key);
    } else {
        RecordKey(key);
    }
}

} // namespace

void RunFunctionKeyText(int32_t index, CommandOrigin pressOrigin);

// Runs one entry of the table that holds the plain, Ctrl and Alt texts in a row. The command's
// origin combines where the text came from with where the press came from, so neither is lost.
void RunFunctionKeyText(int32_t index, CommandOrigin pressOrigin) {
    if (index < 0 || index >= kFunctionKeyTextCount) return;
    if (g_keys.modalDialogOpen) {
        // Stored one higher than the index, so that the first text gives 1 and not 0.
        g_keys.pendingFunctionKeyText = index + 1; // the text entry inserts it
        return;
    }
    // A copy: the command may store another text in this very slot.
    const FunctionKeyText entry = g_functionKeyTexts[index];
    if (VetTypedLine(entry.text, false))
        RunTextCommand(entry.text, CombineOrigins(entry.origin, pressOrigin), false);
}

void HandleKeyDown(int32_t key, CommandOrigin origin) {
    if (LeavePending()) return;
    const bool functionKey = key >= kVkF1 && key <= kVkF12;
    // Function keys are looked at before the Alt test below, or Alt+F1 to Alt+F12 would never
    // reach their texts.
    if (functionKey && !g_keys.shiftDown && HandleFunctionKey(key, origin)) return;
    // While Alt is held nothing happens, so that its auto-repeat keeps the typed digits.
    if (g_keys.altDown) return;

    if (functionKey && !g_keys.shiftDown) { // F1..F3 in a replay
        // F2 gives KEY_F1 + 1, which is 268.
        DeliverCode(KEY_F1 + key - kVkF1);
        return;
    }
    if (functionKey) {
        HandleShiftedFunctionKey(key);
        return;
    }

    const bool ctrl = g_keys.ctrlDown != 0;
    switch (key) {
    case kVkShift:
        g_keys.shiftDown = 1;
        return;
    case kVkControl:
        g_keys.ctrlDown = 1;
        return;
    case kVkAlt:
        g_keys.altDown = 1;
        // Each new hold of Alt starts an empty number; HandleKeyUp reads the digits when Alt is
        // released.
        g_keys.altDigitCount = 0;
        return;
    case kVkBackspace:
    case kVkPause:
    case kVkNumLock:
    case kVkScrollLock:
        return;
    case kVkTab:
        if (ctrl)
            CycleShowResults();
        else
            PassOnKeyDown(key);
        return;
    case kVkPageUp:
    case kVkPageDown: {
        const int32_t code = key == kVkPageUp ? KEY_PAGE_UP : KEY_PAGE_DOWN;
        // Marked as held under its KEY_ code and not its virtual key, even while a dialog is open.
        // HandleKeyUp clears the same entry.
        g_keys.keyDown[code] = 1;
        DeliverCode(code);
        return;
    }
    case kVkInsert:
        // Ctrl is tested first, so Ctrl+Shift+Insert copies.
        DeliverCode(ctrl ? KEY_COPY : g_keys.shiftDown ? KEY_PASTE : KEY_INSERT);
        return;
    case kVkDelete:
        g_keys.keyDown[kVkDelete] = 1;
        DeliverCode(KEY_DELETE);
        return;
    case kVkHome:
        DeliverCode(KEY_HOME);
        return;
    case kVkEnd:
        DeliverCode(KEY_END);
        return;
    default:
        break;
    }
    if (IsArrowKey(key)) {
        const int32_t index = ArrowIndex(key);
        // arrowHeld is left alone while a dialog is open, but keyDown is set either way.
        if (!g_keys.modalDialogOpen) g_keys.arrowHeld[index] = 1;
        g_keys.keyDown[KEY_UP + index] = 1;
        DeliverCode(KEY_UP + index);
        return;
    }
    if (ctrl) {
        switch (key) {
        case 'C':
            if (g_keys.modalDialogOpen)
                DeliverCode(KEY_COPY);
            else
                ToggleCursorClipAndSay();
            return;
        case 'S':
            g_mainWindow.screenshotRequest = 1;
            return;
        case 'T':
            if (g_multiplayer.hostAllowsTcpPositions)
                RequestTcpPositions();
            else
                AddSystemLine(msg::UsingTcpPositions, kColourInfo);
            return;
        case 'V':
            DeliverCode(KEY_PASTE);
            return;
        case 'H':
            ClearMessageLines();
            return;
        default:
            break;
        }
        if (IsDigitKey(key, '0') || IsDigitKey(key, kVkNumpad0)) {
            // Ctrl+digit reaches the screen even if it does not ask for key-downs. For such a
            // screen a running drag is ended first and takes the press, which is then not marked
            // as held either.
            if (g_graphicsOn == 0) {
                HandleConsoleKey(key);
            } else if (Screen* screen = g_currentScreen) {
                if (!screen->wantsKeyDown && CancelControlDrag()) return;
                screen->key(screen, key);
            }
            RecordKey(key);
            return;
        }
    }
    if (key >= KEY_UP) return; // codes of 256 and more are not keys
    // Any other key with Ctrl is marked as held but not passed to the screen.
    if (ctrl)
        RecordKey(key);
    else
        PassOnKeyDown(key);
}

void HandleCharacter(int32_t character) {
    Screen* screen = g_currentScreen;
    // Without graphics the characters are the console's.
    const bool screenTakesNone = g_graphicsOn != 0 && (!screen || screen->wantsKeyDown);
    // A screen that takes key-downs has already had the press, so its character is dropped. The
    // swallow flag is cleared with whatever character is dropped first, so it costs one character
    // at most.
    if (LeavePending() || screenTakesNone || g_keys.swallowNextChar) {
        g_keys.swallowNextChar = 0;
        return;
    }
    if (character > 255) {
        AddSystemLineInt(msg::UnknownKey, character, kColourLightYellow);
        return;
    }
    // Digits typed with Alt held are collected and not delivered. Past kMaxAltDigits a further
    // digit is refused with a sound, which also keeps the write inside the array.
    if (g_keys.altDown && character >= '0' && character <= '9') {
        if (g_keys.altDigitCount < kMaxAltDigits)
            g_keys.altDigits[g_keys.altDigitCount++] = static_cast<char>(character);
        else
            PlayInterfaceSound(kRefusedKeySound);
        return;
    }
    DeliverCode(character);
}

void HandleKeyUp(int32_t key) {
    // A key released during a slider drag ends it too (key-ups reach no screen).
    CancelControlDrag();
    switch (key) {
    case kVkShift:
        g_keys.shiftDown = 0;
        return;
    case kVkControl:
        g_keys.ctrlDown = 0;
        return;
    case kVkAlt: {
        g_keys.altDown = 0;
        // Alt pressed and released without digits types nothing.
        if (g_keys.altDigitCount == 0) return;
        int32_t code = 0;
        // Reads the digits as a decimal number: 6 then 5 gives 6, then 6 * 10 + 5 = 65. The result
        // is delivered if IsTypableChar accepts it.
        for (int32_t i = 0; i < g_keys.altDigitCount; ++i) code = code * 10 + (g_keys.altDigits[i] - '0');
        if (IsTypableChar(code)) DeliverCode(code);
        return;
    }
    case kVkPageUp:
        g_keys.keyDown[KEY_PAGE_UP] = 0;
        return;
    case kVkPageDown:
        g_keys.keyDown[KEY_PAGE_DOWN] = 0;
        return;
    default:
        break;
    }
    if (IsArrowKey(key)) {
        const int32_t index = ArrowIndex(key);
        g_keys.arrowHeld[index] = 0;
        g_keys.keyDown[KEY_UP + index] = 0;
    } else if (key >= 0 && key < 256) {
        g_keys.keyDown[key] = 0;
    }
}

// Plays a full press and release under the given modifiers, then puts the real ones back. Without
// the restore, a command that presses keys would leave Ctrl, Shift or Alt stuck or lost for the
// person at the keyboard.
void PressKeyWithModifiers(int32_t ctrl, int32_t shift, int32_t alt, int32_t virtualKey,
                           CommandOrigin origin) {
    const int32_t savedCtrl = g_keys.ctrlDown;
    const int32_t savedShift = g_keys.shiftDown;
    const int32_t savedAlt = g_keys.altDown;
    g_keys.ctrlDown = ctrl;
    g_keys.shiftDown = shift;
    g_keys.altDown = alt;
    HandleKeyDown(virtualKey, origin);
    HandleKeyUp(virtualKey);
    g_keys.ctrlDown = savedCtrl;
    g_keys.shiftDown = savedShift;
    g_keys.altDown = savedAlt;
}

void ToggleInfoPage(int32_t page) {
    if (IsFreeViewModeOn()) return;
    // The page counts as showing when it is the chosen one, the HUD text is visible and nothing
    // covers it. A hidden or covered page is therefore brought back by its key and not closed.
    const bool showing = g_infoPages.page == page && HudTextMode() == HUD_TEXT_SHOWN && !g_infoPages.covered;
    // The connection list gives way to the tags over the cars, and the page stays.
    const bool listWasShown = g_settings.showNames == SHOW_NAMES_LIST;
    if (listWasShown) g_settings.showNames = SHOW_NAMES_TAGS;
    if (showing) {
        // Page 0 means none. If the connection list was up, this press has removed the list and it
        // takes a second press to close the page.
        if (!listWasShown) g_infoPages.page = 0;
        return;
    }
    g_infoPages.page = page;
    SetHudTextMode(HUD_TEXT_SHOWN);
    g_infoPages.covered = 0;
}

} // namespace qv
