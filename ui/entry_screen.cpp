#include "ui/entry_screen.h"
#include "ui/interface_drawing.h"

#include "core/colours.h"
#include "core/exit_codes.h"
#include "core/game_clock.h"
#include "core/keys.h"
#include "core/leave_request.h"
#include "core/main_window.h"
#include "core/messages.h"
#include "core/message_lines.h"
#include "core/program_state.h"
#include "core/settings.h"
#include "core/string_helpers.h"
#include "core/text_command.h"
#include "links/downloads/skin_downloads.h"
#include "links/racelink/race_link_buttons.h"
#include "links/racelink/race_link_replays.h"
#include "net/connections.h"
#include "net/multiplayer_session.h"
#include "net/multiplayer_state.h"
#include "net/replay/mpr_player.h"
#include "net/replay/replay_playback.h"
#include "net/replay/spr_player.h"
#include "net/store_ring.h"
#include "race/game_session.h"
#include "race/race_setup_settings.h"
#include "race/race_state.h"
#include "sound/radio.h"
#include "ui/chat_entry.h"
#include "ui/control_list.h"
#include "ui/control_mouse.h"
#include "ui/credits_screen.h"
#include "ui/game_keys.h"
#include "ui/interface_colours.h"
#include "ui/interface_state.h"
#include "ui/lesson_list_screen.h"
#include "ui/message_box.h"
#include "ui/messages.h"
#include "ui/multiplayer_menu.h"
#include "ui/option_rows.h"
#include "ui/options_menu.h"
#include "ui/race_setup_screen.h"
#include "ui/replay_list.h"
#include "ui/replay_skin_prompt.h"
#include "ui/selected_track.h"
#include "ui/track_screen.h"
#include "world/track_table.h"
#include "world/world.h"

#include <array>
#include <cstdio>
#include <cstring>
#include <span>

namespace qv {

int32_t g_hostRestartState = HOST_RESTART_NONE;
EntryScreen* g_entryScreen = nullptr;

namespace {

constexpr uint32_t kHostRestartDelayMs = 3000;
constexpr RgbColour kColourLightCyan{160, 250, 250, 0};

// Game milliseconds at which a pending host restart fires.
uint32_t g_restartAt = 0;
RaceRunOpener g_raceRunOpener = nullptr;

// Carries out leave requests and host restarts. False when the frame ends here.
bool FollowLeaveAndRestart(EntryScreen* entry) {
    if (LeavePending()) {
        if (g_leaveRequest.toEntry != 0) {
            g_hostRestartState = HOST_RESTART_NONE;
            g_leaveRequest = {};
        } else {
            g_hostRestartState = HOST_RESTART_QUIT; // the request stays: every screen closes
        }
    }
    switch (g_hostRestartState) {
    case HOST_RESTART_ASKED_DROP:
        RemoveGuestConns();
        [[fallthrough]];
    case HOST_RESTART_ASKED:
        AddSystemLine(msg::HostRestartIn3Seconds, kColourLightCyan);
        g_hostRestartState = HOST_RESTART_COUNTDOWN;
        g_restartAt = g_gameClock.gameMs + kHostRestartDelayMs;
        return false;
    case HOST_RESTART_COUNTDOWN:
        if (static_cast<int32_t>(g_gameClock.gameMs - g_restartAt) < 0) return false;
        g_startMode = START_HOST;
        OpenSubScreen(entry, OpenMultiplayerMenu(entry));
        break;
    default:
        break;
    }
    // A host without a window has no menu: it closes once a session ended or
    // the program quits.
    const bool close = IsHostWithoutScreens() ? g_hostRestartState != HOST_RESTART_NONE
                                              : g_hostRestartState == HOST_RESTART_QUIT;
    if (close) {
        CloseScreen(entry);
        return false;
    }
    g_hostRestartState = HOST_RESTART_NONE;
    if (g_pendingReplay.kind != PENDING_NONE && g_startMode == START_NORMAL) {
        QueueReplay(entry, g_pendingReplay.name, g_pendingReplay.kind != PENDING_SINGLE_REPLAY);
        entry->replaySkinDecider = g_pendingReplay.skinDecider;
        g_pendingReplay.kind = PENDING_NONE;
        g_pendingReplay.skinDecider = REPLAY_SKINS_BY_SETTING;
    }
    return true;
}

// --- opening a queued replay ------------------------------------------------------

EntryReplayWatcher g_replayWatcher;

// Only a RaceLink program's request decides the skins for its own start.
bool AskedByProgram(const EntryScreen* entry) {
    return entry->replaySkinDecider != REPLAY_SKINS_BY_SETTING;
}

// A replay that could not be opened or started: the menu again (a replay
// check has nothing to check and ends with `checkCode`).
void DropQueuedReplay(EntryScreen* entry, int32_t checkCode = kReplayCheckCouldNotOpen) {
    CloseReplayPlayback();
    if (AskedByProgram(entry)) RaceLinkReplayFailed();
    g_pendingReplay.fromCommand = 0;
    entry->replayState = ENTRY_REPLAY_IDLE;
    if (g_startMode == START_REPLAY_CHECK) QuitWithExitCode(checkCode);
    if (g_replayWatcher.over) g_replayWatcher.over();
}

// With a window and a skin server, skins the replay's drivers use and this
// machine lacks are offered for download first, unless the option (or the
// asking program) says never.
void OfferMissingSkins(EntryScreen* entry) {
    if (g_graphicsOn == 0 || !SkinServerConfigured()) return;
    const auto skins = entry->replayIsMpr != 0 ? std::span<const std::array<char, 20>>(MprPlaybackHeader().skins)
                                               : std::span<const std::array<char, 20>>(SprPlaybackHeader().skins);
    if (CountMissingReplaySkins(skins) == 0) return;
    const int32_t option = ReplaySkinOptionForStart(entry->replaySkinDecider);
    if (option == 0) return;
    CreateReplaySkinPrompt(entry, option);
    entry->replayState = ENTRY_REPLAY_SKINS;
}

// The file is open and its track loaded.
void FinishReplayOpening(EntryScreen* entry) {
    if (g_world == nullptr) {
        AddSystemLinePair(msg::CouldNotOpenFile, g_settings.mapName, kColourError);
        DropQueuedReplay(entry, kReplayCheckTrackNotLoaded);
    } else if (!ReplayHasLapToCheck()) {
        DropQueuedReplay(entry, kReplayCheckNoBestLap);
    } else if (!ReplayPlaybackFitsWorld()) {
        DropQueuedReplay(entry, kReplayCheckStartPlaces);
    } else {
        entry->replayState = ENTRY_REPLAY_LENGTH_CHECK;
        OfferMissingSkins(entry);
    }
}

void StartReplayGame(EntryScreen* entry) {
    entry->replayState = ENTRY_REPLAY_IDLE;
    if (!StartReplayPlayback(entry)) {
        RequestGameExit();
        RunGameSessionFrame(); // a game started with a car missing closes at once
        DropQueuedReplay(entry);
        return;
    }
    // The list opens on it again.
    RememberReplayChoice(entry->replayIsMpr != 0 ? REPLAY_CHOICE_MULTI : REPLAY_CHOICE_SINGLE, entry->replayName);
    if (AskedByProgram(entry)) RaceLinkReplayStarted();
}

// One state a frame.
void StepReplayOpening(EntryScreen* entry) {
    switch (entry->replayState) {
    case ENTRY_REPLAY_QUEUED:
        entry->replayState = ENTRY_REPLAY_OPENING;
        break;
    case ENTRY_REPLAY_OPENING:
        if (!OpenReplayForPlayback(entry->replayIsMpr != 0, entry->replayName)) {
            DropQueuedReplay(entry);
            break;
        }
        ApplyTrackSelectionToWorld();
        if (IsSelectedTrackLoading())
            entry->replayState = ENTRY_REPLAY_TRACK;
        else
            FinishReplayOpening(entry);
        break;
    case ENTRY_REPLAY_TRACK:
        StepSelectedTrackLoad();
        if (!IsSelectedTrackLoading()) FinishReplayOpening(entry);
        break;
    case ENTRY_REPLAY_SKINS:
        if (!entry->subScreen) entry->replayState = ENTRY_REPLAY_LENGTH_CHECK;
        break;
    case ENTRY_REPLAY_LENGTH_CHECK:
        entry->replayState = ReplayLengthKnown() ? ENTRY_REPLAY_START : ENTRY_REPLAY_MEASURE;
        break;
    case ENTRY_REPLAY_MEASURE:
        MeasureReplayLength();
        entry->replayState = ENTRY_REPLAY_START;
        break;
    case ENTRY_REPLAY_START:
        StartReplayGame(entry);
        break;
    default:
        break;
    }
}

// The loading row's text in each opening state.
const char* ReplayLoadingText(const EntryScreen* entry) {
    if (entry->replayState == ENTRY_REPLAY_TRACK && g_world != nullptr) return g_world->ProgressText();
    if (entry->replayState == ENTRY_REPLAY_MEASURE) return msg::CalculatingReplayLength;
    return msg::LoadingRow;
}

// A replay's game runs on this screen: its frame, then what was opened over
// it (the ESC menu, the chat line). Its end brings the menu back.
void RunReplayGame(EntryScreen* entry) {
    if (IsSelectedTrackLoading()) StepSelectedTrackLoad();
    RunGameSessionFrame();
    if (!GameSessionRunning()) {
        if (g_world != nullptr) g_world->RemoveLayoutObjects();
        SetOwnConnName();
        if (g_replayWatcher.over) g_replayWatcher.over();
        return;
    }
    if (g_replayWatcher.framePlayed) g_replayWatcher.framePlayed();
    RunSubScreen(entry);
}

enum EntryMenuCode : int32_t {
    MENU_SINGLE_PLAYER = 1,
    MENU_MULTIPLAYER = 2,
    MENU_OPTIONS = 3,
    MENU_REPLAYS = 4,
    MENU_TRAINING = 5,
    MENU_HOT_LAPPING = 6,
};

struct EntryMenuItem {
    const char* const* text;
    int32_t code;
};

// The menu's entries, top to bottom.
constexpr EntryMenuItem kEntryMenu[] = {
    {&msg::MenuTraining, MENU_TRAINING},         {&msg::MenuMultiplayer, MENU_MULTIPLAYER},
    {&msg::MenuSinglePlayer, MENU_SINGLE_PLAYER}, {&msg::MenuHotLapping, MENU_HOT_LAPPING},
    {&msg::MenuReplays, MENU_REPLAYS},           {&msg::MenuOptions, MENU_OPTIONS},
};
constexpr int32_t kMenuLayout = 1;
constexpr int32_t kLoadingLayout = 2;
// Every menu entry starts from these session limits; the race setup raises
// the grid's for a single-player race.
constexpr int32_t kMenuGridLimit = 12;
// Hot lapping starts from a fresh load of this row of the track table.
constexpr int kHotLapReloadedTrack = 3;
constexpr uint32_t kAllCarsAllowed = 0xFFFFF;

// The race setup, through the track screen while no track is loaded.
void OpenSinglePlayer(EntryScreen* entry) {
    if (g_world != nullptr) {
        OpenSubScreen(entry, CreateRaceSetupScreen(entry));
        return;
    }
    entry->trackScreenOpened = OpenSubScreen(entry, CreateTrackScreen(entry, false)) != nullptr;
    if (!entry->trackScreenOpened) g_raceSetup.hotLapping = 0;
}

void EntryMenuCallback(Screen* screen, const ControlWord&, const ControlWord& code) {
    auto* entry = static_cast<EntryScreen*>(screen);
    g_singlePlayerLimit = kMenuGridLimit;
    switch (code.As<int32_t>()) {
    case MENU_HOT_LAPPING:
        if (g_world != nullptr && FindTrackIndex(g_world->trackName.data()) == kHotLapReloadedTrack) UnloadTrack();
        g_raceSetup.hotLapping = 1;
        OpenSinglePlayer(entry);
        break;
    case MENU_SINGLE_PLAYER:
        OpenSinglePlayer(entry);
        break;
    case MENU_OPTIONS:
        OpenSubScreen(entry, OpenOptionsMenu(entry, 0));
        break;
    case MENU_MULTIPLAYER:
        OpenSubScreen(entry, OpenMultiplayerMenu(entry));
        break;
    case MENU_TRAINING:
        OpenSubScreen(entry, CreateLessonListScreen(entry));
        break;
    case MENU_REPLAYS:
        OpenReplayList(entry, PlaySprFromList, PlayMprFromList);
        break;
    default:
        break;
    }
}

// The track screen opened from the menu closed: with a track the race setup follows.
void FollowTrackScreen(EntryScreen* entry) {
    if (!entry->trackScreenOpened) return;
    entry->trackScreenOpened = false;
    if (g_world != nullptr)
        OpenSubScreen(entry, CreateRaceSetupScreen(entry));
    else
        g_raceSetup.hotLapping = 0;
}

void ExitCallback(Screen* screen, const ControlWord&, const ControlWord&) {
    CloseScreen(screen);
}

void ConfirmExit(Screen* screen, int32_t, int32_t) {
    CloseScreen(screen);
}

void DrawEntryMenu(EntryScreen* entry) {
    DrawTitleLogo(0xFFFFFFFFu, 2, 1);
    SelectOptionRowLayout(kMenuLayout);
    const float h = CurrentRowLayout().height;
    float y = -3 * h - 0.0625f;
    for (const EntryMenuItem& item : kEntryMenu) {
        AddOptionTab(entry, *item.text, y, item.code, EntryMenuCallback, &g_interfaceColours.textUnselected);
        y += h + 0.025f;
    }
    AddBackButton(entry, {}, ExitCallback, msg::ButtonExit);
}

// While a replay opens: the logo on its band and one row saying how far.
void DrawEntryLoadingRow(const EntryScreen* entry) {
    const float band = DrawTitleLogo(0xFFFFFFFFu, 2, 0);
    SelectOptionRowLayout(kLoadingLayout);
    static char text[64]; // alive while the frame's controls are drawn
    CopyStringPadded(text, ReplayLoadingText(entry), sizeof text);
    AddOptionTab(nullptr, text, 1 - band, {}, nullptr, &g_interfaceColours.textUnselected);
}

// The entry screen closed: the credits follow with graphics, unless the
// program is quitting (the window's close box, a signal, a leave request).
Screen* FinishEntryScreen(EntryScreen* entry) {
    FreeSelectedTrack();
    g_entryScreen = nullptr;
    Screen* next = nullptr;
    if (g_graphicsOn != 0 && !IsHostWithoutScreens() && g_hostRestartState != HOST_RESTART_QUIT)
        next = CreateCreditsScreen(entry->parent);
    delete entry;
    return next;
}

// The programs' buttons over the menu and the race view; while a dialog
// covers them only the always-on ones (a screen below that showed them all
// has set the flag).
void AddEntryButtons(EntryScreen* entry) {
    if (g_noDrawThisFrame != 0 || RaceLinkButtonSummary() == 0) return;
    if (!entry->subScreen && entry->replayState == ENTRY_REPLAY_IDLE)
        AddRaceLinkButtonControls(entry, true);
    else if (!RaceLinkButtonsShown() && (RaceLinkButtonSummary() & kRlButtonsAlwaysOn) != 0)
        AddRaceLinkButtonControls(entry, false);
}

Screen* EntryScreenFrame(Screen* screen) {
    auto* entry = static_cast<EntryScreen*>(screen);
    if (!entry->alive) return FinishEntryScreen(entry);
    ResetRaceLinkButtonsShown();
    // Only the replay game started here; a game under a sub-screen (a race,
    // a lesson) is that screen's to run, once a frame.
    if (GameSessionRunsOn(entry)) {
        RunReplayGame(entry);
        AddEntryButtons(entry);
        UpdateRadio(false);
        return entry;
    }
    if (g_startMode == START_JOIN) OpenSubScreen(entry, OpenMultiplayerMenu(entry));
    const bool hadSubScreen = entry->subScreen != nullptr;
    RunSubScreen(entry);
    // A track screen that hands over to the race setup itself leaves nothing to follow.
    if (entry->trackScreenOpened && entry->subScreen && std::strcmp(entry->subScreen->name, "track") != 0)
        entry->trackScreenOpened = false;
    if (hadSubScreen && !entry->subScreen && !GameSessionRunning()) {
        FollowTrackScreen(entry);
        if (entry->subScreen) return entry;
    }
    if (!entry->subScreen && !GameSessionRunning() && !FollowLeaveAndRestart(entry)) return entry;
    // A session joined by a typed "mp" gets its lobby through the multiplayer menu, as a host's does.
    if (!entry->subScreen && !GameSessionRunning() && CurrentSessionRole() == SESSION_ROLE_GUEST &&
        !IsHostWithoutScreens()) {
        OpenSubScreen(entry, OpenMultiplayerMenu(entry));
        return entry;
    }
    StepReplayOpening(entry);
    if (!entry->subScreen && !GameSessionRunning() && g_noDrawThisFrame == 0) {
        if (entry->replayState != ENTRY_REPLAY_IDLE)
            DrawEntryLoadingRow(entry);
        else
            DrawEntryMenu(entry);
    }
    AddEntryButtons(entry);
    UpdateRadio(false);
    return entry;
}

void EntryScreenKey(Screen* screen, int32_t key) {
    if (GameSessionRunsOn(screen)) {
        HandleGameScreenKey(key);
        return;
    }
    const auto* entry = static_cast<const EntryScreen*>(screen);
    if (entry->subScreen || entry->replayState != ENTRY_REPLAY_IDLE) return;
    if (HandleRaceLinkButtonKey(key, g_keys.shiftDown != 0)) return;
    switch (key) {
    case kVkEscape:
    case 'Q':
    case 'X':
        OpenMessageBox(screen, ConfirmExit, msg::ExitProgramQuestion, nullptr, 0, 0, MESSAGEBOX_PLAIN);
        break;
    case 'H':
        g_messageArea.showHistory ^= 1;
        break;
    case 'T':
        OpenSubScreen(screen, OpenChatEntry(screen, nullptr));
        break;
    case kVkSlash:
    case kVkDivide:
        OpenSubScreen(screen, OpenChatEntry(screen, "/"));
        break;
    case 'N':
        if (g_keys.shiftDown) ToggleSound();
        break;
    case 'O':
        if (g_keys.shiftDown) OpenSubScreen(screen, OpenOptionsMenu(screen, 0));
        break;
    default:
        break;
    }
}

void EntryScreenMouse(Screen* screen, const MouseState& mouse) {
    if (GameSessionRunsOn(screen)) {
        HandleGameScreenMouse(screen, mouse);
        return;
    }
    if (static_cast<const EntryScreen*>(screen)->replayState != ENTRY_REPLAY_IDLE) return;
    HandleControlMouse(screen, mouse);
}

} // namespace

Screen* CreateEntryScreen(Screen* parent) {
    auto* entry = new EntryScreen;
    g_entryScreen = entry;
    InitScreen(entry, parent, EntryScreenFrame, EntryScreenKey, EntryScreenMouse, "entry", true);
    // A full-screen start that lost the input focus goes on in a window.
    if (g_graphicsOn != 0 && g_settings.startWindowed == 0 && g_mainWindow.appInactive != 0 &&
        !MainWindowIsWindowed())
        g_mainWindow.windowRequest = 1;
    g_settings.welcomeZ = 0;
    if (g_settings.plyName[0] == '\0')
        CopyStringPadded(g_settings.plyName, "unnamed", sizeof g_settings.plyName);
    g_multiplayer.carsAllowed = kAllCarsAllowed;
    g_multiplayer.raceFlags = 0;
    SetCurrentScreen(entry);
    if (g_startMode == START_HOST || g_startMode == START_JOIN) {
        OpenSubScreen(entry, OpenMultiplayerMenu(entry));
    } else if (g_startMode == START_REPLAY_CHECK) {
        QueueReplay(entry, g_pendingReplay.name, false);
    } else if (g_startMode == START_RACE_RUN && g_raceRunOpener != nullptr) {
        OpenSubScreen(entry, g_raceRunOpener(entry));
        return entry;
    }
    RunScriptFile("autoexec");
    return entry;
}

void SetEntryReplayWatcher(const EntryReplayWatcher& watcher) {
    g_replayWatcher = watcher;
}

void SetRaceRunOpener(RaceRunOpener opener) {
    g_raceRunOpener = opener;
}

void QueueReplay(EntryScreen* screen, const char* name, bool isMpr) {
    if (screen->replayState != ENTRY_REPLAY_IDLE) return;
    screen->replayIsMpr = isMpr ? 1 : 0;
    screen->replaySkinDecider = REPLAY_SKINS_BY_SETTING;
    screen->replayState = ENTRY_REPLAY_QUEUED;
    CopyStringPadded(screen->replayName, name, sizeof screen->replayName);
}

void PlaySprFromList(Screen* screen, const char* name) {
    QueueReplay(static_cast<EntryScreen*>(screen), name, false);
}

void PlayMprFromList(Screen* screen, const char* name) {
    QueueReplay(static_cast<EntryScreen*>(screen), name, true);
}

bool OpenSetupFromEntry() {
    if (!IsEntryScreenIdle()) return false;
    OpenSubScreen(g_entryScreen, CreateRaceSetupScreen(g_entryScreen));
    return true;
}

void OpenDriverOptions(Screen* screen) {
    if (screen == nullptr || screen->subScreen != nullptr) return;
    g_settings.options = OPTIONS_DRIVER;
    OpenSubScreen(screen, OpenOptionsMenu(screen, 0));
}

namespace {

void DriverPanelClicked(Screen* screen, const ControlWord&, const ControlWord&) {
    OpenDriverOptions(screen);
}

} // namespace

void AddDriverPanel(Screen* screen, float x, float y, bool enabled) {
    static char text[64];
    std::snprintf(text, sizeof text, msg::DriverPanelText, msg::SetupDriverButton, g_settings.plyName);
    AddControl(screen, x, y, x + 0.55f, y + 0.16f, {}, "", {}, {}, CTL_BUTTON,
               enabled ? &g_interfaceColours.bigText : &g_interfaceColours.textUnselected, DriverPanelClicked);
    AddPlainControl(nullptr, x + 0.02f, y + 0.02f, x + 0.53f, y + 0.08f, {}, text, {}, {}, CTL_TEXT_NO_BOX,
                    enabled ? &g_interfaceColours.textSelected : &g_interfaceColours.textUnselected, nullptr);
}

bool IsEntryScreenIdle() {
    return g_entryScreen && !g_entryScreen->subScreen && g_entryScreen->replayState == ENTRY_REPLAY_IDLE &&
           !GameSessionRunning();
}

bool CanStartReplay() {
    return IsEntryScreenIdle() || IsReplayListOpen() || IsReplayViewerIdle();
}

} // namespace qv
