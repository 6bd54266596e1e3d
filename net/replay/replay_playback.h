// The way into replay playback for the entry screen, which opens and watches
// replays, and for the replay check start mode, which plays one without
// graphics.
//
// A replay is opened and its header checked: in the replay check (single-
// player replays only) a refusal ends the program with its code (2
// unreadable, 3 later, 4 obsolete, 5 not a hot lap). One replay is open at a
// time; the functions below act on it.
#pragma once

#include <cstdint>

namespace qv {

struct GameSession;
struct Screen;
struct SprPlaybackEnd;

// The replay check's exit codes: a replay that could not be opened (or
// ended damaged), not a hot lap, its track not loaded, no best lap in it,
// too few start places for it, out of sync, ended before the lap did. The
// lap's own result (1, 11, 12) comes at its end (net/replay/lap_data.h).
inline constexpr int32_t kReplayCheckCouldNotOpen = 2;
inline constexpr int32_t kReplayCheckNotHotLap = 5;
inline constexpr int32_t kReplayCheckTrackNotLoaded = 7;
inline constexpr int32_t kReplayCheckNoBestLap = 8;
inline constexpr int32_t kReplayCheckStartPlaces = 9;
inline constexpr int32_t kReplayCheckOutOfSync = 10;
inline constexpr int32_t kReplayCheckReplayEnded = 13;

// Opens data\spr\<name>.spr (multiplayer: the multiplayer replay folder's
// <name>.mpr) for playback; its track becomes the selected one. False (the
// reason shown and logged) when it cannot be played.
bool OpenReplayForPlayback(bool multiplayer, const char* name);

// With the replay's track loaded: false (shown and logged) in the replay
// check when the replay holds no best lap.
bool ReplayHasLapToCheck();

// With the replay's track loaded: false (logged, the file closed) when the
// world has too few start places for a single-player replay's players (a
// multiplayer replay's are counted as its race is rebuilt).
bool ReplayPlaybackFitsWorld();
// The replay's header gives its length (else MeasureReplayLength finds it).
bool ReplayLengthKnown();
void MeasureReplayLength();
// The replay's game starts on `screen`; false when it cannot be played.
bool StartReplayPlayback(Screen* screen);
// The replay being played starts again in `session` from its file.
bool RestartReplayPlayback(GameSession& session);
// A replay is open for playback, of either kind.
bool ReplayPlaybackActive();
bool ReplayPlaybackIsMultiplayer();
// The replay's end (and how), with its step and hash then.
const SprPlaybackEnd& ReplayPlaybackState();
// Closes whichever replay is open.
void CloseReplayPlayback();

// True while a replay is being wound to another race step.
bool ReplaySeekInProgress();

} // namespace qv
