// The entry screen: the main menu that every screen returns to, the screen
// under which replays are opened and watched, where a host restart is carried
// out, and whose closing ends the program.
//
// It runs the autoexec script (or hands a race run to the race runner),
// follows leave requests, and shows the menu with "exit", which asks nothing
// and hands over to the credits; Esc, Q and X ask first. Quitting (the
// window's close box, a signal) skips the credits. "Training" opens the
// lesson list; "Single player" and "Hot lapping" open the race setup, through
// the track screen when no track is loaded; "Replays" the replay browser.
//
// A replay (the browser's choice, a replay check, a hand-over, a command)
// is queued, then opened a state a frame under a loading row: the file, its
// track, the length, then a replay game (GAME_SESSION_REPLAY) that this
// screen runs until it ends and the menu comes back.
#pragma once

#include "core/screen.h"

#include <cstddef>
#include <cstdint>

namespace qv {

enum HostRestartStateKind : int32_t {
    HOST_RESTART_QUIT = -1, // the program quits: the entry screen closes without the credits
    HOST_RESTART_NONE = 0,
    HOST_RESTART_ENDED = 1, // a multiplayer session was ended
    HOST_RESTART_ASKED = 2,
    HOST_RESTART_COUNTDOWN = 3,
    HOST_RESTART_ASKED_DROP = 4, // drop every guest, then restart
};

extern int32_t g_hostRestartState;

// Opening a queued replay, one state a frame.
enum EntryReplayState : int32_t {
    ENTRY_REPLAY_IDLE = 0,
    ENTRY_REPLAY_QUEUED = 1, // the loading row is drawn once before the file opens
    ENTRY_REPLAY_OPENING = 2,
    ENTRY_REPLAY_TRACK = 3,        // the replay's track is still loading
    ENTRY_REPLAY_SKINS = 4,        // the replay skin prompt is open over the screen
    ENTRY_REPLAY_LENGTH_CHECK = 5, // is the replay's length known?
    ENTRY_REPLAY_MEASURE = 6,      // "Calculating replay length"
    ENTRY_REPLAY_START = 7,        // the replay's game starts
};

inline constexpr size_t kEntryReplayNameSize = 128;

struct EntryScreen : Screen {
    bool trackScreenOpened = false; // Single player or Hot lapping opened the track screen first
    int32_t replayState = ENTRY_REPLAY_IDLE;
    int32_t replayIsMpr = 0;
    char replayName[kEntryReplayNameSize] = {};
    int32_t replaySkinDecider = 0; // ReplaySkinDecider of core/program_state.h
};

// The entry screen while it exists, else null.
extern EntryScreen* g_entryScreen;

Screen* CreateEntryScreen(Screen* parent);
// What a test harness (the race runner) is told of the replays this screen
// plays: each frame of a replay's game, after its steps, and the end of the
// replay's opening or game (a replay that could not be opened or started, a
// game that ended). Null members: not told.
struct EntryReplayWatcher {
    void (*framePlayed)() = nullptr;
    void (*over)() = nullptr;
};
void SetEntryReplayWatcher(const EntryReplayWatcher& watcher);
// The race runner's start (tools/race_runner/): in a race run the entry
// screen opens the runner's screen over itself instead of running the
// autoexec script. Null: none.
using RaceRunOpener = Screen* (*)(Screen* entry);
void SetRaceRunOpener(RaceRunOpener opener);
// Queues a replay to open, unless one is being opened already.
void QueueReplay(EntryScreen* screen, const char* name, bool isMpr);
// The replay browser's choices: the chosen replay is queued.
void PlaySprFromList(Screen* screen, const char* name);
void PlayMprFromList(Screen* screen, const char* name);
// The entry screen exists with no sub-screen, no replay being opened and no game.
bool IsEntryScreenIdle();
// A replay may start now (the pending replay is taken): the entry screen is
// idle, the replay list is up without a sub-screen, or a replay is watched
// without a sub-screen.
bool CanStartReplay();
// The "sp" command: the single-player race setup over an idle entry screen;
// false when the entry screen is not idle.
bool OpenSetupFromEntry();
// The driver's page of the options: nothing until the options screens exist.
void OpenDriverOptions(Screen* screen);
// The driver button ("Driver : <name>") from (x, y), 0.55 wide and 0.16 high.
void AddDriverPanel(Screen* screen, float x, float y, bool enabled);

} // namespace qv
