// Watching a single-player replay: its speed, seeks to another race step,
// restarts from its first step and what happens at its end.
//
// A forward seek runs the race steps up to the target at a bounded number
// per frame (the game clock jumps with them); a backward one restarts the
// replay from its file and runs forward to the target. The replay's known
// length starts as its header's frame count and grows while it plays.
//
// Main thread only.
#pragma once

#include <cstdint>

namespace qv {

struct GameSession;

// SeekReplay's answers.
inline constexpr int32_t kSeekStarted = 0;
inline constexpr int32_t kSeekAlreadyThere = 1;
inline constexpr int32_t kSeekNoReplay = 9;
inline constexpr int32_t kSeekPastEnd = 11;
// EndReplaySeek's codes: the target reached, the seek cancelled by a key,
// the replay ended before the target.
inline constexpr int32_t kSeekEndReached = 0;
inline constexpr int32_t kSeekEndCancelled = 10;
inline constexpr int32_t kSeekEndReplayEnded = 11;

// Replay speeds: halving stops at 0.125, doubling at 32.
inline constexpr float kSlowestReplaySpeed = 0.125f;
inline constexpr float kFastestReplaySpeed = 32.0f;

struct ReplaySeek {
    bool seeking = false;
    bool pauseAfter = false;
    bool endedDuringSeek = false;
    int32_t target = 0;
    uint8_t viewedPlayerId = 0; // the car watched when the seek began, watched again after a restart
    bool viewedPlayerKept = false;
};

// The seek under way, if any.
const ReplaySeek& CurrentReplaySeek();

// A single-player replay is being watched.
bool WatchingReplay();

// The replay's first race step and its known length in steps (set when
// playback starts; the length grows as it plays).
void SetReplaySpan(int32_t startStep, int32_t length);
void NoteReplayStepPlayed(int32_t step);
int32_t ReplayStartStep();
int32_t ReplayKnownLength();

// The race steps a frame of a forward seek runs towards a target `distance`
// steps ahead: at most 1024 car steps shared by the cars.
int32_t SeekStepsThisFrame(int32_t distance, int32_t players);
// A multiplayer replay's: beyond the last 128 steps at most 4096 a frame,
// the last 128 in one frame.
int32_t MultiplayerSeekStepsThisFrame(int32_t distance);

// The replay speed (the game clock's time factor): halved down to 0.125,
// doubled up to 32; each change shows the speed.
void HalveReplaySpeed();
void DoubleReplaySpeed();
// Shows the replay speed for 4 seconds; a speed within 0.1 of 1 becomes 1.
void ShowReplaySpeed();

// Seeks the replay being watched to `targetStep` (clamped into the replay),
// pausing there when `pauseAfter`: kSeekStarted, kSeekAlreadyThere (only the
// pause is matched), kSeekNoReplay without one, kSeekPastEnd when the replay
// ended before a target ahead.
int32_t SeekReplay(int32_t targetStep, bool pauseAfter);
// Ends the seek under way with one of the codes above; the log says where,
// and the race's report listener hears the code.
void EndReplaySeek(int32_t code);
// The replay plays again from its first step (at the next frame's start);
// in a live single-player race the recording (more than 500 steps) is saved
// under its generated name and watched.
void RestartReplay();

// Key 2 in a single-player race: a recording of more than 500 steps is
// saved under a name the driver types, then watched; without a recording
// "Replay was not being recorded".
void AskReplaySaveName(GameSession& session);
// The recording closed and saved under `name` (a used name gets _2, _3...),
// then watched in the same session (WatchSavedReplay). False when it could
// not be saved or played.
bool SaveSprReplayAs(const char* name);
// The end of a session, a restart or a leave: the recordings close. A race
// of at least 3000 steps is saved under its automatic name when "MPR Auto
// Save " (multiplayer) or "SPR Auto Save " (single player, no replay
// playing, nothing open over the race) is 2.
void StopRecordingAndAutoSave(const GameSession& session);
// The game session plays the named single-player replay from its start.
bool WatchSavedReplay(GameSession& session, const char* name);

// "Test drive": the single-player replay being watched becomes a live race
// from the grid, its first local human's car driven here as "Test Drive"
// ("TEST DRV"). False when no such replay plays or it has no local human.
bool TestDriveReplay();

// Called by the race step when the replay's end was met in it: a replay
// check ends with 13 (2 when the file was damaged); a replay named by a
// command ends its game; otherwise the replay plays again from the next frame.
void OnReplayEndedInStep();

// A seek far ahead: the loading background covers the race view, unless one
// covers it already.
void ShowFastForwardScreen(GameSession& session);
// The loading background goes once the seek has ended (and the session has
// run its first 50 steps), or at once when `now`.
void EndFastForwardScreen(GameSession& session, bool now = false);

// The race frame's parts: before its steps (a restart asked for, the seek's
// steps for this frame put on the game clock) and after them (the seek's end).
void RunReplayControlBeforeSteps(GameSession& session);
void RunReplayControlAfterSteps();

// Forgets the seek, the restart request and the span (a session's end).
void ResetReplayControl();

} // namespace qv
