// The command line: how the program starts (an ordinary start, a host, a
// join, a replay check without graphics) and the options that preset a
// host's race rules, the program's folders and its log.
//
// An option is a slash, the option word, "=" or a second slash, and the value
// up to the next slash ("/host=My Host /pass=secret /laps=10"). A "//" after
// a value starts a comment up to the end of its line. The "cfg" option reads
// the options from a file instead.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace qv {

enum StartModeKind : int32_t {
    START_ERROR = 0, // the command line was refused: g_commandLineError says why
    START_NORMAL = 1,
    START_HOST = 2,         // host a multiplayer game
    START_JOIN = 3,         // join a host by name
    START_REPLAY_CHECK = 4, // check a replay without graphics and quit with an exit code
    START_KILL = 6,         // an ordinary start without the parts only START_NORMAL does
};

extern int32_t g_startMode;

inline constexpr size_t kCommandLineErrorSize = 64;
extern char g_commandLineError[kCommandLineErrorSize];

enum PendingFileKind : int32_t {
    PENDING_NONE = 0,
    PENDING_SINGLE_REPLAY = 1, // .spr
    PENDING_MULTI_REPLAY = 2,  // .mpr
    PENDING_SETUP = 3,         // .set, only while a command-line file is handled
    PENDING_LAYOUT = 4,        // .lyt, likewise
};

// A replay to play or check once the program is up.
struct PendingReplay {
    char name[64] = {};
    int32_t kind = PENDING_NONE;
    int32_t fromCommand = 0; // named on the command line
};

extern PendingReplay g_pendingReplay;

// The port the "racelink" option asked RaceLink to listen on; -1: none.
extern int32_t g_raceLinkPortOption;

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

// The index of the word in the list, case ignored; -1 when it is not there.
int32_t FindWordNoCase(std::string_view word, std::span<const char* const> list);

} // namespace qv
