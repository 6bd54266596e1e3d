// Playing single-player (.spr) and multiplayer (.mpr) replays back, and the
// replay check start mode that plays one without graphics.
//
// Playback is not built yet: opening a replay fails and the log says so. In
// the replay check mode the program then ends as it does for a replay it
// cannot open (exit code 2).
#pragma once

#include <cstdint>

namespace qv {

// The replay check's exit code for a replay that could not be opened.
inline constexpr int32_t kReplayCheckCouldNotOpen = 2;

// Opens data\spr\<name>.spr (multiplayer: the multiplayer replay folder's
// <name>.mpr) for playback. False when it cannot be played.
bool OpenReplayForPlayback(bool multiplayer, const char* name);

// True while a replay is being wound to another time (never yet: no replay plays).
bool ReplaySeekInProgress();

} // namespace qv
