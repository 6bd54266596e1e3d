// The host's admin commands: the slash commands that the text commands
// (core/text_command.h) do not handle themselves.
//
// "me" is chat; the master chat words do nothing while no master server
// lists this copy. Every other word needs the admin mark of the connection
// that sent it (this copy has it), apart from the track and race-length words
// while the host lets guests choose the track. The limit words are built:
// "maxguests", "adminslots" and "carsmax" change the host's limits, and the
// guests learn them at once. Any other word is an unknown command.
//
// Main thread only.
#pragma once

#include "core/command_origin.h"

#include <cstddef>
#include <cstdint>

namespace qv {

inline constexpr size_t kAdminWordSize = 16;

enum AdminCommandResult : int32_t {
    ADMIN_NOT_A_COMMAND = 0, // the caller sends the line as chat
    ADMIN_DONE = 1,
    ADMIN_FAILED = 2, // the reason is in AdminErrorText
};

// Runs `line` (it begins with a slash) for the connection at index
// `connection` (0: this copy), which sent it from `origin`.
AdminCommandResult RunAdminCommand(const char* line, int32_t connection, CommandOrigin origin = ORIGIN_TYPED);
// The reason of the last failed admin command (a numbered message's text).
const char* AdminErrorText();

// "m" 1, "find" 2, "w" 3, "ws" 4, "i" 5 (case ignored), else 0.
int32_t MasterChatCommandKind(const char* word);

} // namespace qv
