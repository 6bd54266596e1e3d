// The host's admin commands: the slash commands that the text commands
// (core/text_command.h) do not handle themselves.
//
// The multiplayer session and the master-server link do not exist yet, so
// none of the host's commands exists either: "me" is chat, the master chat
// words do nothing while this copy is not listed by a master server, and every
// other word is an unknown command.
//
// Main thread only.
#pragma once

#include <cstddef>
#include <cstdint>

namespace qv {

inline constexpr size_t kAdminWordSize = 16;

enum AdminCommandResult : int32_t {
    ADMIN_NOT_A_COMMAND = 0, // the caller sends the line as chat
    ADMIN_DONE = 1,
    ADMIN_FAILED = 2, // the reason is in AdminErrorText
};

// Runs `line` (it begins with a slash) for connection `connection` (0: this copy).
AdminCommandResult RunAdminCommand(const char* line, int32_t connection);
// The reason of the last failed admin command (a numbered message's text).
const char* AdminErrorText();

// "m" 1, "find" 2, "w" 3, "ws" 4, "i" 5 (case ignored), else 0.
int32_t MasterChatCommandKind(const char* word);

} // namespace qv
