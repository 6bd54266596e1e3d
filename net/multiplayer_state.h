// How this copy takes part in a multiplayer game: the flags that other
// subsystems read.
//
// The multiplayer session does not exist yet, so nothing sets them: no game
// is hosted or joined. Tests set them to stand for one.
#pragma once

namespace qv {

struct MultiplayerState {
    bool hosting = false;         // this copy hosts (the game may not be active yet)
    bool gameActive = false;      // a multiplayer game is active
    bool replayPlaying = false;   // a multiplayer replay is being played
    char joinedHostName[32] = {}; // a guest: the name of the host it joined
    bool hostAllowsTcpPositions = false; // a guest may ask for positions over TCP (Ctrl+T)
};

extern MultiplayerState g_multiplayer;

// Hosting a live multiplayer game (not playing a replay).
bool IsActiveHost();
// A guest asks its host for position updates over TCP.
void RequestTcpPositions();

} // namespace qv
