// How the program was started (the command line's results) and program-wide
// switches that start-up takes from the settings; the main loop and every
// subsystem read them.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace qv {

enum StartModeKind : int32_t {
    START_ERROR = 0, // the command line was refused: g_commandLineError says why
    START_NORMAL = 1,
    START_HOST = 2,         // host a multiplayer game
    START_JOIN = 3,         // join a host by name
    START_REPLAY_CHECK = 4, // check a replay without graphics and quit with an exit code
    START_KILL = 6,         // an ordinary start without the parts only START_NORMAL does
    START_RACE_RUN = 7,     // the race runner: a race without graphics, its results to a file
};

extern int32_t g_startMode;

inline constexpr size_t kCommandLineErrorSize = 64;
extern char g_commandLineError[kCommandLineErrorSize];

enum PendingFileKind : int32_t {
    PENDING_NONE = 0,
    PENDING_SINGLE_REPLAY = 1, // .spr
    PENDING_MULTI_REPLAY = 2,  // .mpr
    PENDING_SETUP = 3,         // .set, only while a command-line file is handled
    PENDING_LAYOUT = 4,        // .lyt, likewise
};

// Who decides on downloading a replay's missing skins: "Replay Skins ", or
// a RaceLink program's replay request with its skin bit clear or set.
enum ReplaySkinDecider : int32_t {
    REPLAY_SKINS_BY_SETTING = 0,
    REPLAY_SKINS_PROGRAM_NO = 1,
    REPLAY_SKINS_PROGRAM_YES = 2,
};

// A replay to play or check once the program is up.
struct PendingReplay {
    char name[64] = {};
    int32_t kind = PENDING_NONE;
    int32_t fromCommand = 0; // named on the command line
    int32_t skinDecider = REPLAY_SKINS_BY_SETTING;
};

extern PendingReplay g_pendingReplay;

// The port the "racelink" option asked RaceLink to listen on; -1: none.
extern int32_t g_raceLinkPortOption;

// How a dedicated host runs (the "dedicated" command-line option). Started
// from the command line, a dedicated host runs without graphics in its console
// window; made dedicated in the host setup, it keeps its graphics window.
enum HostLevelKind : int32_t {
    HOST_LEVEL_ORDINARY = 0,
    HOST_LEVEL_DEDICATED = 1,
    HOST_LEVEL_NO_GRAPHICS = 2,
    HOST_LEVEL_INVISIBLE = 3, // no window at all
};

// 0 when the program runs without graphics (a replay check, a host without graphics).
extern int32_t g_graphicsOn;
extern int32_t g_hostLevel;

// A dedicated host in its console window.
inline bool IsConsoleHost() {
    return g_hostLevel == HOST_LEVEL_DEDICATED && g_graphicsOn == 0;
}
// A host without the game's screens: the console's, the terminal's or one
// without any window.
inline bool IsHostWithoutScreens() {
    return g_hostLevel >= HOST_LEVEL_NO_GRAPHICS || IsConsoleHost();
}

// Set by the main loop each pass: no graphics, or a back buffer of zero size.
extern int32_t g_noDrawThisFrame;

// The chosen full-screen display mode and the four display modes that
// Shift+F9..F12 switch to, as indexes into the adapter's mode list; -1: none.
extern int32_t g_fullScreenModeIndex;
extern std::array<int32_t, 4> g_displayModeSlotIndex;

// The current time in minutes, as the data folder's file system keeps it:
// downloaded skins and other files are aged against it.
extern uint32_t g_fileTimeNow;

} // namespace qv
