#include "ui/game_keys.h"

#include "core/colours.h"
#include "core/keys.h"
#include "core/settings.h"
#include "race/game_session.h"
#include "race/race_control.h"
#include "race/race_state.h"
#include "scene/custom_views.h"
#include "sound/interface_sounds.h"
#include "ui/hud_messages.h"
#include "ui/interface_state.h"
#include "ui/messages.h"

#include <algorithm>
#include <cstdio>

namespace qv {

namespace {

constexpr int32_t kSoundRefusedKey = 3;
constexpr int32_t kKeyInfoMs = 2000;
constexpr int32_t kResultsScrollStep = 4;
constexpr int32_t kResultsScrollLast = 23;
constexpr float kForceStep = 5;
constexpr float kForceMost = 200;

bool g_racingLine = false;

void RefuseGameKey() {
    PlayInterfaceSound(kSoundRefusedKey);
}

void ShowKeyInfo(const char* text) {
    ShowInfoText(text, kColourInfo, kKeyInfoMs);
}

const char* NamesText(int32_t value) {
    switch (value) {
    case SHOW_NAMES_LIST:
        return msg::NamesConnectionList;
    case SHOW_NAMES_TAGS:
        return msg::NamesOverCars;
    default:
        return msg::NamesOff;
    }
}

// N: with an overlay page open it closes and the connection list shows; at
// the full display the next value; else the full display with the list.
void CycleNames() {
    if (CurrentOverlayPage() != OVERLAY_NONE) {
        SetOverlayPage(OVERLAY_NONE);
        g_settings.showNames = SHOW_NAMES_LIST;
    } else if (CurrentInRaceDisplayMode() == DISPLAY_FULL) {
        g_settings.showNames = (g_settings.showNames + 1) % (g_settings.dedicatedHost != 0 ? 2 : 3);
    } else {
        SetInRaceDisplayMode(DISPLAY_FULL);
        g_settings.showNames = SHOW_NAMES_LIST;
    }
    ShowKeyInfo(NamesText(g_settings.showNames));
}

// Shift+F: one level less shown; from nothing back to all (to nothing in a replay).
void StepDisplayLevel() {
    const int32_t mode = CurrentInRaceDisplayMode();
    if (mode > DISPLAY_REDUCED)
        SetInRaceDisplayMode(mode - 1);
    else
        SetInRaceDisplayMode(IsReplayPlayback() ? DISPLAY_OFF : DISPLAY_FULL);
}

// Shift+M: the cockpit's mirror setting, or the custom view's; refused in the outside views.
void CycleMirror(const GameSession& session) {
    int32_t mode = 0;
    if (session.viewMode == VIEW_DRIVER) {
        g_settings.mirrorInternal = (g_settings.mirrorInternal + 1) % 4;
        mode = g_settings.mirrorInternal;
    } else if (session.viewMode == VIEW_CUSTOM) {
        g_customViews.mirrorMode = static_cast<uint8_t>((g_customViews.mirrorMode + 1) % 4);
        g_customViews.changed = true;
        mode = g_customViews.mirrorMode;
    } else {
        RefuseGameKey();
        return;
    }
    const char* const words[] = {msg::MirrorOff, msg::MirrorReal, msg::MirrorVirtual, msg::MirrorAll};
    char text[64];
    std::snprintf(text, sizeof text, "%s %s", msg::MirrorLabel, words[mode]);
    ShowKeyInfo(text);
}

// 4: the racing line off, or on where the view and the session allow it.
void ToggleRacingLine() {
    if (g_racingLine) {
        g_racingLine = false;
        return;
    }
    const char* refusal = HostForcesCockpitView()                                  ? msg::ForceCockpitView
                          : g_raceState != nullptr && g_raceState->hotLapping != 0 ? msg::HotLappingLabel
                                                                                   : nullptr;
    if (refusal != nullptr) {
        char text[96];
        std::snprintf(text, sizeof text, "%s %s", refusal, msg::RacingLineUnavailable);
        ShowKeyInfo(text);
        return;
    }
    g_racingLine = true;
}

// Shift+A, Shift+L: the page opens at the full display, or closes when it shows.
void ToggleOverlayPage(int32_t page) {
    if (g_settings.dedicatedHost != 0) return;
    if (CurrentOverlayPage() == page && CurrentInRaceDisplayMode() == DISPLAY_FULL) {
        SetOverlayPage(OVERLAY_NONE);
        return;
    }
    SetInRaceDisplayMode(DISPLAY_FULL);
    SetOverlayPage(page);
}

void ScrollResults(int32_t rows) {
    if (g_raceState == nullptr) return;
    uint8_t& scroll = g_raceState->resultScroll;
    if (rows < 0 && scroll >= kResultsScrollStep) scroll = static_cast<uint8_t>(scroll - kResultsScrollStep);
    if (rows > 0 && scroll + kResultsScrollStep <= kResultsScrollLast)
        scroll = static_cast<uint8_t>(scroll + kResultsScrollStep);
}

void ViewOwnCar() {
    if (g_raceState == nullptr) return;
    const int32_t slot = g_raceState->FindFirstLocalHuman();
    if (slot >= 0) RequestViewedCar(RaceSlotCar(slot));
}

// Comma and full stop: the wheel's force by 5 within 0..200.
void StepForce(float by) {
    g_settings.ffStrength = std::clamp(g_settings.ffStrength + by, 0.0f, kForceMost);
    ShowForceText();
}

// The display's keys; false for the keys the session handles.
bool HandleDisplayKey(GameSession& session, int32_t key) {
    const bool shift = g_keys.shiftDown != 0;
    switch (key) {
    case 'N':
        if (shift) return false; // the sound key
        CycleNames();
        return true;
    case 'F':
        if (!shift) return false;
        StepDisplayLevel();
        return true;
    case 'M':
        if (!shift) return false;
        CycleMirror(session);
        return true;
    case 'A':
    case 'L':
        if (!shift) return false;
        ToggleOverlayPage(key == 'L' ? OVERLAY_RESULTS : OVERLAY_CONNECTIONS);
        return true;
    case 'Z':
        if (!shift) return false;
        g_settings.showMouse ^= 1;
        ShowKeyInfo(g_settings.showMouse != 0 ? msg::ShowMouseText : msg::HideMouseText);
        return true;
    case 'U':
        // The free view; until its own screen leaves it, Shift+U again does.
        if (!shift) return false;
        if (session.freeView)
            session.freeView = false;
        else
            EnterFreeViewMode();
        return true;
    case kVkEscape:
        if (CurrentOverlayPage() == OVERLAY_NONE) return false;
        SetOverlayPage(OVERLAY_NONE);
        return true;
    case '4':
    case kVkNumpad0 + 4:
        ToggleRacingLine();
        return true;
    case KEY_PAGE_UP:
    case KEY_PAGE_DOWN:
        ScrollResults(key == KEY_PAGE_UP ? -1 : 1);
        return true;
    case KEY_HOME:
        ViewOwnCar();
        return true;
    case kVkComma:
    case kVkPeriod:
        if (session.replayPlayback) return false; // the replay's step keys
        StepForce(key == kVkComma ? -kForceStep : kForceStep);
        return true;
    default:
        return false;
    }
}

} // namespace

bool RacingLineShown() {
    return g_racingLine;
}

void SetRacingLineShown(bool shown) {
    g_racingLine = shown;
}

void HandleGameScreenKey(int32_t key) {
    GameSession* session = g_gameSession;
    if (session != nullptr && session->kind != GAME_SESSION_INTRO && !HostActionPending() &&
        HandleDisplayKey(*session, key))
        return;
    HandleGameKey(key);
}

} // namespace qv
