// The race setup screen ("setup"): between the entry screen and a single-player
// race or hot-lapping run, the track, the start grid and the race options;
// every change goes out as a store packet, and GO starts the race with this
// screen as the session's screen: while the game runs the screen only hands
// it its frames, keys and mouse, and when the race ends it draws again with
// the same grid.
//
// The grid of a single-player race is kept in data\grids\cfg.rac: it is read
// when the screen opens and written when it closes.
//
// In a multiplayer session the screen is the lobby that the host and every
// guest sit in between races (docs/interface.md, "The lobby"): it runs the
// session's frame clock, lists the connections, and closes with the session.
//
// Main thread only.
#pragma once

#include "core/screen.h"

#include <cstdint>

namespace qv {

class RaceSetupListener;

// What Enter does in this frame.
enum SetupEnterAction : uint8_t {
    SETUP_ENTER_NONE = 0,
    SETUP_ENTER_JOIN = 1,
    SETUP_ENTER_READY = 2, // ready, or GO
    SETUP_ENTER_CANCEL = 3,
};

// The buttons of the screen itself (RaceSetupAction).
enum SetupAction : int32_t {
    SETUP_ACTION_LEAVE = 0, // a lobby's leave question
    SETUP_ACTION_CLOSE = 1,
    SETUP_ACTION_GARAGE = 2,
    SETUP_ACTION_TRACK = 3,
    SETUP_ACTION_DRIVER = 4,
};

struct RaceSetupScreen : Screen {
    bool createdInMultiplayer = false; // a lobby: the grid is not saved on close
    bool previewReset = true; // the preview goes back to the local driver's car
    bool overlayOpen = false; // a sub-screen opened by a key: the screen keeps drawing under it
    uint8_t enterAction = SETUP_ENTER_NONE;
    uint16_t previewAngle = 0;
    uint16_t previewPitch = 0xE000;
    uint16_t previewAngleOffset = 50062;
};

// The screen while it exists, else null.
extern RaceSetupScreen* g_raceSetupScreen;

// The race setup screen over `parent`, made current; null when it cannot open.
Screen* CreateRaceSetupScreen(Screen* parent);
// The screen exists, has no sub-screen and no game runs.
bool IsSetupScreenIdle();
// The screen exists without a sub-screen (a game may run).
bool IsSetupScreenUp();

// One of the screen's own buttons (SetupAction).
void RaceSetupAction(RaceSetupScreen* screen, int32_t action);
// The own driver was sent to the garage: the garage opens over the screen.
void OpenGarageFromSetup();
// The preview shows the local driver's car again; no grid slot is selected.
void ResetPreview();
// The "ready" and "cancel" commands: false when no idle setup screen takes them.
bool SetReadyFromCommand();
bool CancelReadyFromCommand();

// The listener app/ wires into the race (race/race_setup_listener.h).
RaceSetupListener& RaceSetupScreenListener();

} // namespace qv
