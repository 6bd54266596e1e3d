// The program's exit code and the orderly way out of the program.
//
// Replay checks end with their own codes 1..13; the codes below are outside
// that range and distinct from each other (docs/exit-codes.md).
//
// A replay check ends with its result or with kExitReplayCheckInterrupted,
// never with 0: a quit that comes before the result keeps that code.
#pragma once

#include <cstdint>

namespace qv {

inline constexpr int32_t kExitOk = 0;
// The command line or its options file was refused.
inline constexpr int32_t kExitCommandLineError = 20;
// A start-up step failed (missing data, no graphics, no window, ...).
inline constexpr int32_t kExitStartupFailure = 21;
// A file given on the command line could not be read, checked or copied.
inline constexpr int32_t kExitFileArgumentError = 22;
// The running copy did not take the replay handed to it (not in the entry
// screen, or no answer).
inline constexpr int32_t kExitHandOverFailed = 23;
// The race runner: a track, path, start place or car failed, or the run was
// interrupted; no results were written.
inline constexpr int32_t kExitRaceRunFailed = 24;
// The race runner: the race step reached its cap; the results were written.
inline constexpr int32_t kExitRaceStepCap = 25;
// A file saved at shutdown (cfg.txt, ...) could not be written; the old one stays.
inline constexpr int32_t kExitSettingsNotSaved = 26;
// The replay check was ended (a script's /exit, a key, a signal) before it had its result.
inline constexpr int32_t kExitReplayCheckInterrupted = 27;
// A windowless guest's join ended before "Ready..." (refused, timed out, no connection).
inline constexpr int32_t kExitJoinFailed = 28;

// The value the program returns; 0 until a code is kept.
int32_t ExitCode();
// Keeps `code` unless a non-zero code is kept already.
void KeepExitCode(int32_t code);
// KeepExitCode, then leaves the program (RequestLeave(0)).
void QuitWithExitCode(int32_t code);
// Forgets the kept code and any awaited replay check result (tests).
void ResetExitCode();

// The program runs a replay check: until a code is kept, a quit keeps
// kExitReplayCheckInterrupted (NoteQuitRequest).
void AwaitReplayCheckResult();
// Called for every request to quit the program.
void NoteQuitRequest();

// Shows that the file `path` could not be saved (deb.log and the terminal,
// whatever the host level) and keeps kExitSettingsNotSaved. Every file saved
// at shutdown reports a failed save through here.
void ReportFailedSave(const char* path);

} // namespace qv
