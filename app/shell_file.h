// A replay, setup or layout file given alone on the command line (opened
// from a file manager): it is checked, copied into the data folder and, when
// a copy of the program is already running, handed to that copy.
//
// The hand-over is one message to the running copy (platform/single_instance.h):
// "file <kind>" for a setup or layout the running copy should list again,
// "file <kind> <name>" for a replay it should play. The running copy answers
// with one of the HandOverReply numbers.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace qv {

enum HandOverReply : int32_t {
    HANDOVER_IGNORED = 0, // a setup or layout: nothing to answer
    HANDOVER_PLAYING = 1, // the replay is taken
    HANDOVER_BUSY = 3,    // not in a screen that can start a replay
    HANDOVER_NAME_UNREADABLE = 4,
};

// The longest replay name a hand-over carries (the pending replay's field).
inline constexpr size_t kHandOverNameSize = 64;

// The kind named by the last three letters of the text (a closing quote or
// other non-letters after them skipped); PENDING_NONE for any other.
int32_t KindOfFileText(std::string_view text);

std::string FormatHandOverMessage(int32_t kind, std::string_view replayName);
// The kind and replay name (empty for a setup or layout) of a hand-over
// message; false for anything else.
bool ParseHandOverMessage(std::string_view message, int32_t& kind, std::string& replayName);

// Handles `text`, the file argument (IsFileArgument, app/command_line.h):
// returns true when the program should go
// on starting (no file, or a replay this copy plays itself) and false when it
// should end (the file was handed over, nothing was to do, or an error was
// shown; ExitCode() tells which).
bool HandleShellFileArgument(bool otherCopyRunning, const char* text);

} // namespace qv
