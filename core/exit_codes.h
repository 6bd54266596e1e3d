// The program's exit code and the orderly way out of the program.
//
// Replay checks end with their own codes 1..13; the codes below are outside
// that range and distinct from each other (docs/exit-codes.md).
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

// The value the program returns; 0 until a code is kept.
int32_t ExitCode();
// Keeps `code` unless a non-zero code is kept already.
void KeepExitCode(int32_t code);
// KeepExitCode, then leaves the program (RequestLeave(0)).
void QuitWithExitCode(int32_t code);
// Forgets the kept code (tests).
void ResetExitCode();

} // namespace qv
