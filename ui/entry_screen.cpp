#include "ui/entry_screen.h"
#include "ui/interface_drawing.h"

#include "core/game_clock.h"
#include "core/keys.h"
#include "core/leave_request.h"
#include "core/message_lines.h"
#include "core/program_state.h"
#include "core/settings.h"
#include "core/string_helpers.h"
#include "core/text_command.h"
#include "net/connections.h"
#include "net/replay/replay_playback.h"
#include "race/game_session.h"
#include "sound/radio.h"
#include "ui/chat_entry.h"
#include "ui/control_list.h"
#include "ui/control_mouse.h"
#include "ui/credits_screen.h"
#include "ui/interface_colours.h"
#include "ui/interface_state.h"
#include "ui/message_box.h"
#include "ui/messages.h"
#include "ui/multiplayer_menu.h"
#include "ui/option_rows.h"
#include "ui/selected_track.h"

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
    const bool close = g_hostLevel >= HOST_LEVEL_NO_GRAPHICS ? g_hostRestartState != HOST_RESTART_NONE
                                                             : g_hostRestartState == HOST_RESTART_QUIT;
    if (close) {
        CloseScreen(entry);
        return false;
    }
    g_hostRestartState = HOST_RESTART_NONE;
    if (g_pendingReplay.kind != PENDING_NONE && g_startMode == START_NORMAL) {
        QueueReplay(entry, g_pendingReplay.name, g_pendingReplay.kind != PENDING_SINGLE_REPLAY);
        g_pendingReplay.kind = PENDING_NONE;
    }
    return true;
}

void StepReplayOpening(EntryScreen* entry) {
    switch (entry->replayState) {
    case ENTRY_REPLAY_QUEUED:
        entry->replayState = ENTRY_REPLAY_OPENING;
        break;
    case ENTRY_REPLAY_OPENING:
        if (!OpenReplayForPlayback(entry->replayIsMpr != 0, entry->replayName)) {
            g_pendingReplay.fromCommand = 0;
            entry->replayState = ENTRY_REPLAY_IDLE;
        }
        break;
    default:
        break;
    }
}

// The menu's entries, top to bottom. The screens they open are still to
// come: until one is built its entry is drawn unavailable, without owner,
// and takes no click.
constexpr const char* const* kEntryMenu[] = {
    &msg::MenuTraining,   &msg::MenuMultiplayer, &msg::MenuSinglePlayer,
    &msg::MenuHotLapping, &msg::MenuReplays,     &msg::MenuOptions,
};
constexpr int32_t kMenuLayout = 1;
constexpr int32_t kLoadingLayout = 2;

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
    for (const char* const* text : kEntryMenu) {
        AddOptionTab(nullptr, *text, y, {}, nullptr, &g_interfaceColours.textUnavailable);
        y += h + 0.025f;
    }
    AddBackButton(entry, {}, ExitCallback, msg::ButtonExit);
}

// While a replay opens: the logo on its band and one row saying so.
void DrawEntryLoadingRow() {
    const float band = DrawTitleLogo(0xFFFFFFFFu, 2, 0);
    SelectOptionRowLayout(kLoadingLayout);
    AddOptionTab(nullptr, msg::LoadingRow, 1 - band, {}, nullptr, &g_interfaceColours.textUnselected);
}

// The entry screen closed: the credits follow with graphics, unless the
// program is quitting (the window's close box, a signal, a leave request).
Screen* FinishEntryScreen(EntryScreen* entry) {
    FreeSelectedTrack();
    g_entryScreen = nullptr;
    Screen* next = nullptr;
    if (g_graphicsOn != 0 && g_hostLevel < HOST_LEVEL_NO_GRAPHICS && g_hostRestartState != HOST_RESTART_QUIT)
        next = CreateCreditsScreen(entry->parent);
    delete entry;
    return next;
}

Screen* EntryScreenFrame(Screen* screen) {
    auto* entry = static_cast<EntryScreen*>(screen);
    if (!entry->alive) return FinishEntryScreen(entry);
    if (g_startMode == START_JOIN) OpenSubScreen(entry, OpenMultiplayerMenu(entry));
    RunSubScreen(entry);
    if (!entry->subScreen && !GameSessionRunning() && !FollowLeaveAndRestart(entry)) return entry;
    StepReplayOpening(entry);
    if (!entry->subScreen && !GameSessionRunning() && g_noDrawThisFrame == 0) {
        if (entry->replayState != ENTRY_REPLAY_IDLE)
            DrawEntryLoadingRow();
        else
            DrawEntryMenu(entry);
    }
    UpdateRadio(false);
    return entry;
}

void EntryScreenKey(Screen* screen, int32_t key) {
    if (GameSessionRunning()) {
        HandleGameKey(key);
        return;
    }
    const auto* entry = static_cast<const EntryScreen*>(screen);
    if (entry->subScreen || entry->replayState != ENTRY_REPLAY_IDLE) return;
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
    default:
        break;
    }
}

void EntryScreenMouse(Screen* screen, const MouseState& mouse) {
    if (GameSessionRunning() || static_cast<const EntryScreen*>(screen)->replayState != ENTRY_REPLAY_IDLE)
        return;
    HandleControlMouse(screen, mouse);
}

} // namespace

Screen* CreateEntryScreen(Screen* parent) {
    auto* entry = new EntryScreen;
    g_entryScreen = entry;
    InitScreen(entry, parent, EntryScreenFrame, EntryScreenKey, EntryScreenMouse, "entry", true);
    g_settings.welcomeZ = 0;
    if (g_settings.plyName[0] == '\0')
        CopyStringPadded(g_settings.plyName, "unnamed", sizeof g_settings.plyName);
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

void SetRaceRunOpener(RaceRunOpener opener) {
    g_raceRunOpener = opener;
}

void QueueReplay(EntryScreen* screen, const char* name, bool isMpr) {
    if (screen->replayState != ENTRY_REPLAY_IDLE) return;
    screen->replayIsMpr = isMpr ? 1 : 0;
    screen->replayState = ENTRY_REPLAY_QUEUED;
    CopyStringPadded(screen->replayName, name, sizeof screen->replayName);
}

bool IsEntryScreenIdle() {
    return g_entryScreen && !g_entryScreen->subScreen && g_entryScreen->replayState == ENTRY_REPLAY_IDLE &&
           !GameSessionRunning();
}

} // namespace qv
