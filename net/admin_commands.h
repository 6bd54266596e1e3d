// The host's admin commands: the slash commands that the text commands
// (core/text_command.h) do not handle themselves, typed on the host, sent by
// an admin guest in a chat line, run from a script or by a RaceLink program.
//
// "me" is chat. The master chat words do nothing while no master server
// lists this copy ("i" goes to RaceLink programs, which answer none yet).
// "axlist" is for anyone. Without the admin mark a guest may use only the
// layout, track and race-length words, and those only while the host lets
// guests choose the track (the race-length words only between races); every
// other word needs the mark ("You do not have admin rights"). The words that
// name files of the host (hlog, hrun, welcome, tracks) run only on the host
// itself, from its own keyboard, console or scripts, and take plain file
// names only. A failed command leaves its reason (a numbered message) in
// AdminErrorText.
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
// "qual" 1, "laps" 2, "hours" 3, "wind" 4, else 0.
int32_t RaceLengthCommandKind(const char* word);

// "name number": the number (digits, "^" and "-", at most 6 characters,
// after a blank) read past an optional colour code; the name of 3..23
// characters. 0, or the numbered message of the fault.
int32_t ParseNameAndNumber(const char* argument, char (&name)[24], int32_t& number);
// A user name argument of 3..23 characters: false ("User name is not valid") otherwise.
bool CheckUserNameArg(const char* text);
// True, with the reason as the error text, when a layout may not change now:
// not the setup state for a guest without the admin mark, a guest
// connecting, or a track loading.
bool RefuseLayoutChange(bool admin);

// The dedicated host's console shows user names instead of driver names ("names").
bool ConsoleShowsUserNames();

} // namespace qv
