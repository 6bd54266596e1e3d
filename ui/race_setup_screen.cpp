#include "ui/race_setup_screen.h"

#include "core/game_clock.h"
#include "core/keys.h"
#include "core/leave_request.h"
#include "core/message_lines.h"
#include "core/program_state.h"
#include "core/settings.h"
#include "core/string_helpers.h"
#include "links/racelink/race_link_buttons.h"
#include "net/kick_votes.h"
#include "net/multiplayer_session.h"
#include "net/multiplayer_state.h"
#include "net/store_ring.h"
#include "net/track_change.h"
#include "race/game_session.h"
#include "race/race_control.h"
#include "race/race_rules.h"
#include "race/race_setup_actions.h"
#include "race/race_setup_listener.h"
#include "race/race_setup_settings.h"
#include "race/race_state.h"
#include "scene/camera.h"
#include "sound/interface_sounds.h"
#include "ui/chat_entry.h"
#include "ui/control_list.h"
#include "ui/control_mouse.h"
#include "ui/entry_screen.h"
#include "ui/garage_screen.h"
#include "ui/game_keys.h"
#include "ui/grid_skins.h"
#include "ui/in_race_display.h"
#include "ui/interface_state.h"
#include "ui/lag_bars.h"
#include "ui/message_box.h"
#include "ui/messages.h"
#include "ui/race_setup_panels.h"
#include "ui/options_menu.h"
#include "ui/race_setup_preview.h"
#include "ui/selected_track.h"
#include "ui/track_screen.h"
#include "world/track_table.h"
#include "world/world.h"

#include <algorithm>

namespace qv {

RaceSetupScreen* g_raceSetupScreen = nullptr;

namespace {

constexpr int32_t kSinglePlayerGridLimit = 20;
constexpr uint32_t kAllCarsAllowed = 0xFFFFF;
constexpr int32_t kDefaultRaceLaps = 3;
constexpr int32_t kInvalidKeySound = 3;
constexpr const char* kKeptGridName = "cfg";

// --- the multiplayer lobby's parts of the frame (the lobby screens build them) ---

// A lobby's creation: the car the host allows; a host shares the track's
// layout (or says there is none) once its world is ready.
void PrepareLobby() {
    IsSelectedCarAllowed();
    if (IsActiveHost() && g_world != nullptr && !g_world->IsLoading()) SendLayoutToGuests();
}

// A lobby's network frame clock: the multiplayer layer polls and processes
// the store frames every connection can reach.
void RunLobbyFrameClock() {
    RunIdleFrameClock(g_gameClock.gameMs);
}

// The lobby's race ended: the host sets the grid of the next one.
void FinishLobbyRace(const RaceSetupScreen& screen) {
    if (screen.createdInMultiplayer && g_gameSession == nullptr) BuildStartOrder();
}

// Leaving the session: the host ends it, a guest says goodbye (refused
// while a guest connects); the lobby closes once the session is gone.
void LeaveLobby() {
    if (IsActiveHost())
        LeaveMultiplayer();
    else
        LeaveHost();
}

void LeaveQuestionAnswered(Screen* screen, int32_t, int32_t) {
    RaceSetupAction(static_cast<RaceSetupScreen*>(screen), SETUP_ACTION_CLOSE);
}

// --- single player ----------------------------------------------------------------

bool RaceConfiguration() {
    return g_racePath.closedLap && !g_racePath.layoutStart;
}

void SendJoinWhenCarAllowed() {
    if (IsSelectedCarAllowed()) SendJoinRequest();
}

// The single-player race state: the grid "cfg" kept from the last time, or
// the local driver alone (3 laps); hot lapping starts from an empty grid.
void PrepareSinglePlayer() {
    g_singlePlayerLimit = kSinglePlayerGridLimit;
    g_multiplayer.carsAllowed = kAllCarsAllowed;
    g_multiplayer.raceFlags = 0;
    ApplyMpFlags();
    SetOwnConnName();
    RaceState& race = CreateRaceState();
    race.Reset();
    if (g_world != nullptr) {
        const int track = FindTrackIndex(g_world->trackName.data());
        const int32_t configs = track >= 0 ? TrackTable()[static_cast<size_t>(track)].configCount : 1;
        g_settings.config = std::clamp(g_settings.config, 1, std::max(1, configs));
        g_settings.flip = g_settings.flip != 0 ? 1 : 0;
        if (g_raceSetup.hotLapping) {
            SendJoinWhenCarAllowed();
        } else if (race.LoadGrid(kKeptGridName, nullptr, true)) {
            ApplyLoadedGrid();
        } else if (RaceConfiguration()) {
            SetRaceLengthSetting(kDefaultRaceLaps);
            SendJoinWhenCarAllowed();
        }
    } else {
        SendJoinWhenCarAllowed();
    }
    CopyStringPadded(race.trackName.data(), g_settings.mapName, race.trackName.size());
    race.lighting = g_settings.lighting;
    race.reversed = g_settings.flip;
    race.config = g_settings.config;
    if (g_raceSetup.hotLapping) g_raceSetup = {.hotLapping = 1};
}

// The idle frame clock, only while no race runs and no restart is pending.
void RunSetupFrameClock() {
    if (g_sessionState != SESSION_STATE_IDLE || g_hostRestartState != HOST_RESTART_NONE) return;
    if (g_multiplayer.gameActive)
        RunLobbyFrameClock();
    else
        RunIdleFrameClock(g_gameClock.gameMs);
}

// Leave requests and the end of a session close the screen. False when it closed.
bool FollowLeave(RaceSetupScreen& screen) {
    if (g_gameSession != nullptr || screen.subScreen != nullptr) return true;
    if (g_hostRestartState != HOST_RESTART_NONE && !IsTrackChangeBusy()) {
        if (g_hostRestartState == HOST_RESTART_ENDED && g_graphicsOn != 0)
            g_hostRestartState = HOST_RESTART_NONE;
        CloseScreen(&screen);
        return false;
    }
    if (LeavePending()) {
        if (!screen.createdInMultiplayer) {
            RaceSetupAction(&screen, SETUP_ACTION_CLOSE);
            return false;
        }
        if (!g_netFrames.guestConnecting) LeaveLobby(); // the session ends once the guest is in
    }
    // A lobby whose session has gone (left, ended by the host, lost) closes.
    if (screen.createdInMultiplayer && !g_multiplayer.gameActive) {
        CloseScreen(&screen);
        return false;
    }
    return true;
}

// The grid selection shows its car for a while, then the preview returns to
// the local driver's; with none selected the local driver's slot is.
void UpdateGridSelection(RaceSetupScreen& screen) {
    if (g_raceState == nullptr) return;
    RaceState& race = *g_raceState;
    if (race.selectTimer > 0) {
        race.selectTimer = std::max(0, race.selectTimer - g_gameClock.frameGameMs);
        if (race.selectTimer == 0) {
            const bool localHuman =
                race.selectedSlot >= 0 && race.selectedSlot < race.playerCount &&
                race.players[static_cast<size_t>(race.selectedSlot)].join.kind == PLAYER_LOCAL_HUMAN;
            if (!localHuman) screen.previewReset = true;
        }
    }
    if (race.selectedSlot >= race.playerCount) screen.previewReset = true;
    if (!screen.previewReset) return;
    ResetPreview();
    screen.previewReset = false;
    int32_t last = -1;
    for (int32_t slot = 0; slot < race.playerCount; ++slot)
        if (race.players[static_cast<size_t>(slot)].join.kind == PLAYER_LOCAL_HUMAN) last = slot;
    race.selectedSlot = last;
}

bool SetupDrawsNow() {
    return g_noDrawThisFrame == 0 && !LeavePending() && g_hostRestartState == HOST_RESTART_NONE;
}

// What goes on under the screen, drawn or not: the track's load, the track
// change; a lobby's network status while network debug lines are on.
void AfterDrawing(const RaceSetupScreen& screen) {
    StepSelectedTrackLoad();
    RunTrackChangeStep();
    if (screen.createdInMultiplayer && g_multiplayer.gameActive && NetDebugLinesOn() && g_noDrawThisFrame == 0)
        DrawLagBars();
}

// The screen closed: the grid is kept for next time (not a lobby's, not hot lapping's).
Screen* FinishRaceSetupScreen(RaceSetupScreen* screen) {
    g_raceSetupScreen = nullptr;
    if (g_raceState != nullptr) {
        RaceState& race = *g_raceState;
        race.config = g_world != nullptr ? g_world->configuration : 0;
        race.reversed = g_world != nullptr && g_world->reversed ? 1 : 0;
        race.lighting = g_world != nullptr ? g_world->lightScheme : 0;
        race.hotLapMode = 0;
        if (!screen->createdInMultiplayer && !g_raceSetup.hotLapping) race.SaveGrid(kKeptGridName, nullptr);
    }
    g_raceSetup.hotLapping = 0;
    FreePreviewCar();
    if (screen->createdInMultiplayer) LeaveMultiplayer(); // the session goes before its race state
    DeleteRaceState();
    if (g_world != nullptr) g_world->RemoveLayoutObjects();
    delete screen;
    return nullptr;
}

Screen* RaceSetupScreenFrame(Screen* base) {
    auto* screen = static_cast<RaceSetupScreen*>(base);
    if (!screen->alive) return FinishRaceSetupScreen(screen);
    if (!FollowLeave(*screen)) return screen;
    RunSetupFrameClock();
    if (g_multiplayer.gameActive) EnterRunningRace();
    if (g_gameSession != nullptr) {
        // Clickable program buttons keep the pointer of use in the race view.
        g_gameSession->pointerWanted = (RaceLinkButtonSummary() & kRlButtonsClickable) != 0;
        RunGameSessionFrame();
        FinishLobbyRace(*screen);
        if (g_gameSession != nullptr) {
            RunSubScreen(screen); // the ESC menu or the chat line opened from the race
            if (screen->subScreen == nullptr && g_noDrawThisFrame == 0) AddRaceLinkButtonControls(screen, true);
            return screen;
        }
    }
    screen->enterAction = SETUP_ENTER_NONE;
    if (screen->overlayOpen) {
        RunSubScreen(screen);
        if (screen->subScreen == nullptr) screen->overlayOpen = false;
    } else if (screen->subScreen != nullptr) {
        RunSubScreen(screen);
        AfterDrawing(*screen);
        return screen;
    }
    if (SetupDrawsNow()) {
        UpdateGridSelection(*screen);
        LoadGridSkins();
        AddRaceSetupControls(*screen);
        UpdatePreviewCar(*screen);
        DrawPreview(*screen);
    }
    AfterDrawing(*screen);
    if (screen->subScreen == nullptr && SetupDrawsNow()) AddRaceLinkButtonControls(screen, true);
    return screen;
}

void OpenOverlay(RaceSetupScreen* screen, const char* chatText) {
    screen->overlayOpen = true;
    OpenSubScreen(screen, OpenChatEntry(screen, chatText));
    if (screen->subScreen == nullptr) screen->overlayOpen = false;
}

void RaceSetupScreenKey(Screen* base, int32_t key) {
    if (g_gameSession != nullptr) {
        HandleGameScreenKey(key);
        return;
    }
    auto* screen = static_cast<RaceSetupScreen*>(base);
    if (screen->subScreen != nullptr || g_hostRestartState != HOST_RESTART_NONE) return;
    const bool shift = g_keys.shiftDown != 0;
    switch (key) {
    case kVkEnter:
        if (screen->enterAction == SETUP_ENTER_JOIN) JoinOrSwap(false);
        if (screen->enterAction == SETUP_ENTER_READY) SetReady();
        if (screen->enterAction == SETUP_ENTER_CANCEL) CancelReady();
        break;
    case kVkEscape:
    case 'Q':
    case 'X':
        RaceSetupAction(screen, g_multiplayer.gameActive ? SETUP_ACTION_LEAVE : SETUP_ACTION_CLOSE);
        break;
    case 'H':
        g_messageArea.showHistory ^= 1;
        break;
    case 'T':
        OpenOverlay(screen, nullptr);
        break;
    case kVkSlash:
    case kVkDivide:
        OpenOverlay(screen, "/");
        break;
    case 'N':
        if (!shift) return PlayInterfaceSound(kInvalidKeySound);
        ToggleSound();
        break;
    case 'W':
        if (!shift) return PlayInterfaceSound(kInvalidKeySound);
        ReinitialiseSound();
        break;
    case 'P':
        if (!shift) return PlayInterfaceSound(kInvalidKeySound);
        if (!IsHostWithoutScreens()) {
            const Conn* own = OwnConn();
            if (own == nullptr || own->ready == 0) RaceSetupAction(screen, SETUP_ACTION_GARAGE);
        }
        break;
    case 'O':
        if (!shift) return PlayInterfaceSound(kInvalidKeySound);
        OpenSubScreen(screen, OpenOptionsMenu(screen, 0));
        break;
    case '1':
    case kVkNumpad0 + 1: // yes in the running kick or ban vote
        if (!g_multiplayer.gameActive || g_multiplayer.replayPlaying) return PlayInterfaceSound(kInvalidKeySound);
        SendKickVote();
        break;
    case 'B': // clears this machine's RaceLink buttons
    case 'I': // clears the other machines' RaceLink buttons
        if (!HandleRaceLinkButtonKey(key, shift)) PlayInterfaceSound(kInvalidKeySound);
        break;
    case kVkShift:
    case kVkControl:
    case kVkAlt:
        break;
    default:
        PlayInterfaceSound(kInvalidKeySound);
        break;
    }
}

void RaceSetupScreenMouse(Screen* screen, const MouseState& mouse) {
    if (g_gameSession != nullptr) {
        HandleGameScreenMouse(screen, mouse);
        return;
    }
    if (g_hostRestartState != HOST_RESTART_NONE) return;
    HandleControlMouse(screen, mouse);
}

// The race that starts runs under the setup screen; the garage opens over it.
class SetupScreenListener final : public RaceSetupListener {
public:
    Screen* RaceScreen() override { return g_raceSetupScreen; }
    void RaceStarting() override { ResetPreview(); }
    void OpenGarage() override {
        if (IsSetupScreenUp()) OpenGarageFromSetup();
    }
};

SetupScreenListener g_setupListener;

} // namespace

Screen* CreateRaceSetupScreen(Screen* parent) {
    auto* screen = new RaceSetupScreen;
    g_raceSetupScreen = screen;
    InitScreen(screen, parent, RaceSetupScreenFrame, RaceSetupScreenKey, RaceSetupScreenMouse, "setup", true);
    g_gameClock.seed = (g_gameClock.seed * 5 + 1) % 65536;
    SetCurrentScreen(screen);
    // Without a track the preview car is lit by the settings' sun; a track keeps its light scheme's.
    if (g_world == nullptr || !g_world->IsLoaded()) ApplyCameraLightColours();
    screen->createdInMultiplayer = g_multiplayer.gameActive;
    if (screen->createdInMultiplayer)
        PrepareLobby();
    else
        PrepareSinglePlayer();
    if (g_raceState != nullptr) {
        g_raceState->qualifyMinutes = static_cast<uint8_t>(g_raceSetup.qualifyingMinutes);
        g_raceState->raceLength = static_cast<uint8_t>(g_raceSetup.raceLength);
        g_raceState->wind = static_cast<uint8_t>(g_raceSetup.wind);
    }
    screen->previewReset = true;
    return screen;
}

bool IsSetupScreenIdle() {
    return g_raceSetupScreen != nullptr && g_raceSetupScreen->subScreen == nullptr &&
           g_gameSession == nullptr;
}

bool IsSetupScreenUp() {
    return g_raceSetupScreen != nullptr && g_raceSetupScreen->subScreen == nullptr;
}

void RaceSetupAction(RaceSetupScreen* screen, int32_t action) {
    switch (action) {
    case SETUP_ACTION_LEAVE:
        if (RefuseWhileGuestConnecting(msg::LobbyLeaveAction)) break;
        screen->overlayOpen = true;
        OpenMessageBox(screen, LeaveQuestionAnswered,
                       IsActiveHost() ? msg::LobbyEndHostQuestion : msg::LobbyLeaveQuestion, nullptr, 0, 0,
                       MESSAGEBOX_PLAIN);
        if (screen->subScreen == nullptr) screen->overlayOpen = false;
        break;
    case SETUP_ACTION_CLOSE:
        if (screen->createdInMultiplayer)
            LeaveLobby();
        else
            CloseScreen(screen);
        break;
    case SETUP_ACTION_GARAGE:
        GoToGarage();
        break;
    case SETUP_ACTION_TRACK:
        OpenSubScreen(screen, CreateTrackScreen(screen, true));
        break;
    case SETUP_ACTION_DRIVER:
        OpenDriverOptions(screen);
        break;
    default:
        break;
    }
}

void OpenGarageFromSetup() {
    if (g_raceSetupScreen == nullptr) return;
    ResetPreview();
    OpenSubScreen(g_raceSetupScreen, CreateGarageScreen(g_raceSetupScreen, false));
}

void ResetPreview() {
    FreePreviewCar();
    if (g_raceSetupScreen != nullptr) g_raceSetupScreen->previewReset = true;
    if (g_raceState == nullptr) return;
    g_raceState->selectTimer = 0;
    g_raceState->selectedSlot = -1;
}

bool SetReadyFromCommand() {
    if (!IsSetupScreenIdle()) return false;
    SetReady();
    return true;
}

bool CancelReadyFromCommand() {
    if (!IsSetupScreenIdle()) return false;
    CancelReady();
    return true;
}

RaceSetupListener& RaceSetupScreenListener() {
    return g_setupListener;
}

} // namespace qv
