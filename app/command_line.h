// The command line: how the program starts (an ordinary start, a host, a
// join, a replay check without graphics) and the options that preset a
// host's race rules, the program's folders and its log.
//
// An option is a slash, the option word, "=" or a second slash, and the value
// up to the next slash ("/host=My Host /pass=secret /laps=10"). A "//" after
// a value starts a comment up to the end of its line. The "cfg" option reads
// the options from a file instead.
#pragma once

#include "core/program_state.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace qv {

// The option words, in table order: 5 start parameters, then 41 info parameters.
std::span<const char* const> CommandLineOptionWords();

// The program's arguments as the command line: joined with single blanks.
// One argument that does not begin with a slash, or that names an existing
// file (an absolute path), is a file to hand over (HandleShellFileArgument)
// and is returned in `fileArgument` instead.
void CommandLineFromArguments(std::span<const char* const> arguments, std::string& commandLine,
                              std::string& fileArgument);

// Parses the command line into the settings and g_startMode. On an error
// g_startMode is START_ERROR and g_commandLineError holds the message;
// options applied before the error stay applied.
void ParseCommandLine(const char* text);

// The car mask of a car list such as "ALL-RACE" or "TA2+DUNE": car codes and
// group words joined by "+" (add) and "-" (remove), ended by a blank or the
// end. False for an unknown word, a word under 3 characters or an empty mask.
bool ParseCarMask(const char* text, uint32_t& mask);

} // namespace qv
