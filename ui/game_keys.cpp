#include "ui/game_keys.h"

#include "core/colours.h"
#include "core/keys.h"
#include "core/screen.h"
#include "core/settings.h"
#include "race/game_screen_listener.h"
#include "race/game_session.h"
#include "race/lessons/lesson_state.h"
#include "race/race_control.h"
#include "race/race_state.h"
#include "race/replay_control.h"
#include "links/feeds/feed_outputs.h"
#include "links/racelink/race_link_buttons.h"
#include "net/store_packets.h"
#include "net/store_send.h"
#include "net/typed_line_checks.h"
#include "race/driver_profile.h"
#include "race/vehicle_class_table.h"
#include "scene/car_drawing.h"
#include "scene/custom_views.h"
#include "scene/dashboards.h"
#include "scene/free_camera.h"
#include "scene/scene_drawing.h"
#include "sound/interface_sounds.h"
#include "ui/control_mouse.h"
#include "ui/hud_messages.h"
#include "ui/in_race_display.h"
#include "ui/info_pages.h"
#include "ui/interface_state.h"
#include "ui/live_settings.h"
#include "ui/pit_instructions.h"
#include "ui/messages.h"
#include "ui/options_menu.h"
#include "ui/replay_bar.h"
#include "vehicle/car_object.h"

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


// A car whose driver works its live settings from its dashboard, with no
// panel open: the one drawn, or an outside one fed by DashFeed.
bool SetsLiveFromDashboard(const GameSession& session, const CarObject& car) {
    if (car.vehicleClass != VCLASS_FORMULA && car.vehicleClass != VCLASS_OPEN_WHEEL_V8) return false;
    return (DashboardInCar(session) && HasDrawableDashboard(car)) || HudGaugesShown(session) || DashFeed().Enabled();
}

// Enter and the arrows work the live settings of the own car while it is
// viewed: in their panel, or on the dashboard of a car made for it.
bool HandleLiveSettingKey(const GameSession& session, int32_t key) {
    CarObject* car = session.ownCar;
    if (car == nullptr || car != session.viewedCar || session.replayPlayback) return false;
    const int32_t page = g_infoPages.page;
    if (page == kInfoPageLiveSettings || (page == 0 && SetsLiveFromDashboard(session, *car))) {
        LiveSettingKey(*car, key);
        return true;
    }
    if (page == kInfoPagePitInstructions) {
        PitInstructionKey(*car, key);
        return true;
    }
    return false;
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
        if (!shift) {
            // The cars' force arrows, never while the host holds its drivers in the cockpit.
            g_forceDisplay = g_forceDisplay == 0 && !HostForcesCockpitView() ? 1 : 0;
            return true;
        }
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
    case 'O':
        // The options menu over the race (the replay viewer's too), not over a lesson.
        if (!shift) return false;
        if (session.screen != nullptr && session.screen->subScreen == nullptr && !InTrainingLesson())
            OpenSubScreen(session.screen, OpenOptionsMenu(session.screen, 0));
        return true;
    case 'Z':
        if (!shift) return false;
        g_settings.showMouse ^= 1;
        ShowKeyInfo(g_settings.showMouse != 0 ? msg::ShowMouseText : msg::HideMouseText);
        return true;
    case 'U':
        // The layout editor over the race: its screen takes the keys until Esc closes it.
        if (!shift) return false;
        if (session.freeView)
            session.freeView = false;
        else if (InTrainingLesson())
            RefuseGameKey();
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
    case kVkEnter:
    case KEY_UP:
    case KEY_DOWN:
    case KEY_RIGHT:
    case KEY_LEFT:
        return HandleLiveSettingKey(session, key);
    case 'W':
        if (!shift) return false;
        ReinitialiseSound();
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

// Minus: the other players' messages blocked (1, 2 with Shift) or let through again.
int32_t g_messageBlock = 0;

// The number keys reach the own car's controls, unless its dashboard is
// worked by them (the single-seaters').
bool CarTakesNumberKeys(const CarObject& car) {
    return car.vehicleClass != VCLASS_FORMULA && car.vehicleClass != VCLASS_OPEN_WHEEL_V8 &&
           car.vehicleClass != VCLASS_FSAE;
}

// 0, 7, 8, 9: the own car's numbered requests 1..4; 3 its pit request.
bool NumberKeyToCar(GameSession& session, int32_t key) {
    const int32_t digit = key >= kVkNumpad0 ? key - kVkNumpad0 : key - '0';
    if (session.ownCar == nullptr || session.replayPlayback || !CarTakesNumberKeys(*session.ownCar)) return true;
    if (digit == 3)
        session.ownInput.key3Event = 1;
    else
        session.ownInput.keyEvent = static_cast<uint8_t>(digit == 0 ? 1 : digit - 5);
    return true;
}

// Shift+G: a wheel's gear shift mode cycles, other controls toggle the
// automatic shift; every machine hears of the driver's new control flags.
void CycleGearShiftMode() {
    DriverProfile& profile = g_driverProfile;
    char text[64];
    if (g_settings.controlType == 1) {
        profile.gearShiftMode = static_cast<uint8_t>((profile.gearShiftMode + 1) % 3);
        const char* const modes[] = {msg::GearModeAuto, msg::GearModeSequential, msg::GearModeShifter};
        std::snprintf(text, sizeof text, msg::GearShiftModeText, modes[profile.gearShiftMode]);
    } else {
        profile.autoGearShift = profile.autoGearShift != 0 ? 0 : 1;
        std::snprintf(text, sizeof text, msg::AutoGearShiftText,
                      profile.autoGearShift != 0 ? msg::SoundKeyOn : msg::SoundKeyOff);
    }
    ShowKeyInfo(text);
    SendLocalCarFlags();
}

// Minus: sent at once, so the others know before the next message.
void StepMessageBlock(bool shift) {
    if (!CheckTypingFlood()) return;
    const int32_t blocked = shift ? 2 : 1;
    g_messageBlock = g_messageBlock == 0 ? blocked : 0;
    const uint8_t packet[4] = {MPS_BLOCK_MESSAGES, static_cast<uint8_t>(g_messageBlock), 0, 0};
    AddStorePacket(packet, sizeof packet);
    g_storeBlock.sendNow = true;
}

// The keys of the driver and the own car (not in the intro, nor in the
// replay viewer); false for the keys the session handles.
bool HandleCarKey(GameSession& session, int32_t key) {
    if (session.kind != GAME_SESSION_NORMAL) return false;
    const bool shift = g_keys.shiftDown != 0;
    switch (key) {
    case '0':
    case '3':
    case '7':
    case '8':
    case '9':
    case kVkNumpad0:
    case kVkNumpad0 + 3:
    case kVkNumpad0 + 7:
    case kVkNumpad0 + 8:
    case kVkNumpad0 + 9:
        return NumberKeyToCar(session, key);
    case 'G':
        if (!shift) return false;
        if (session.replayPlayback || InTrainingLesson())
            RefuseGameKey();
        else
            CycleGearShiftMode();
        return true;
    case 'H':
        if (!shift) return false;
        {
            uint8_t& horn = session.ownInput.hornType;
            horn = static_cast<uint8_t>((horn + 1) % 5);
            char text[32];
            std::snprintf(text, sizeof text, msg::HornTypeText, horn + 1);
            ShowKeyInfo(text);
        }
        return true;
    case kVkMinus:
    case kVkSubtract:
        StepMessageBlock(shift);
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

void ForwardKeyToGame(int32_t key) {
    const GameSession* session = g_gameSession;
    if (session == nullptr || HostActionPending() || session->freeView) return;
    const bool shift = g_keys.shiftDown != 0;
    switch (key) {
    case kVkTab:
    case 'F':
    case 'N':
    case 'V':
    case KEY_HOME:
    case KEY_F1:
    case KEY_F2:
    case KEY_F3:
        break;
    case 'M':
        if (!shift) return;
        break;
    case 'P':
        if (shift) return;
        break;
    default:
        return;
    }
    HandleGameScreenKey(key);
}

void HandleGameScreenMouse(Screen* screen, const MouseState& mouse) {
    GameSession* session = g_gameSession;
    if (session == nullptr || HostActionPending()) return;
    // The free view's mouse flies its camera and does nothing else.
    if (session->freeView) {
        FreeCameraMouseEvent event;
        event.dx = mouse.moveX;
        event.dy = mouse.moveY;
        event.x = mouse.pixelX;
        event.y = mouse.pixelY;
        event.left = mouse.leftHeld != 0;
        event.right = mouse.rightHeld != 0;
        event.ctrl = g_keys.ctrlDown != 0;
        event.wheel = mouse.wheel;
        MoveFreeCameraByMouse(event);
        return;
    }
    const int32_t button = mouse.click & 3;
    if (g_replayBar.dragging) {
        UpdateReplayBarDrag(mouse.x);
        if (mouse.release == 1) {
            if (const int32_t step = EndReplayBarDrag(true); step >= 0) SeekReplay(step, false);
        } else if (button == 2) {
            EndReplayBarDrag();
        }
        return;
    }
    const bool controlsShown = session->cursor.visible || g_garagePanel != GARAGE_PANEL_CLOSED;
    if (controlsShown && screen != nullptr && HandleControlMouse(screen, mouse) != 0) return;
    if (button == 1 && session->replayPlayback && session->kind != GAME_SESSION_INTRO &&
        BeginReplayBarDrag(mouse.x, mouse.y, GetReplayProgress()))
        return;
    if (button == 2 && CockpitLookMode(*session) > 1) GetGameScreenListener().CentreCursor();
}

void HandleGameScreenKey(int32_t key) {
    if (HandleRaceLinkButtonKey(key, g_keys.shiftDown != 0)) return;
    GameSession* session = g_gameSession;
    if (session != nullptr && session->kind != GAME_SESSION_INTRO && !HostActionPending() &&
        (HandleDisplayKey(*session, key) || HandleCarKey(*session, key)))
        return;
    HandleGameKey(key);
}

} // namespace qv
