// Whether a game (a race, its practice or a replay) is running, and what the
// main loop and the keys ask of it.
//
// The game session does not exist yet, so no game ever runs: the state is
// idle, no key reaches a game and the free view is never on.
#pragma once

#include "core/fixed_point.h"

#include <cstdint>

namespace qv {

enum SessionStateKind : int32_t {
    SESSION_STATE_IDLE = 1,   // menus, no game
    SESSION_STATE_LIVE = 2,   // a game runs (also a multiplayer replay)
    SESSION_STATE_REPLAY = 3, // a single-player replay plays
};

extern int32_t g_sessionState;

enum SessionKind : int32_t {
    SESSION_NONE = 0,
    SESSION_RACE = 1,
    SESSION_QUALIFY = 2,
};

extern int32_t g_sessionKind;

bool GameSessionRunning();
// The frame-floor flag the game sets each frame: keep the menus' least frame time.
bool GameSessionWantsMenuFloor();
bool IsFreeViewModeOn();
// The running game's key handling (views, pause, replay keys...).
void HandleGameKey(int32_t key);
// A replay is being watched with no sub-screen over it.
bool ReplayWatchedWithoutSubScreen();
// Shows the replay speed for 4 seconds (after the main loop reset it).
void ShowReplaySpeed();
// A movable object (its position and radius in metres) was knocked while
// the loaded layout sets the start position.
void ReportObjectHit(const FixedVec3& position, float radius);

} // namespace qv
