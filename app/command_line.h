// The command line: how the program starts (an ordinary start, a host, a
// join, a replay check without graphics) and the options that preset a
// host's race rules, the program's folders and its log.
//
// In a text (an options file), an option is a slash, the option word, "=" or
// a second slash, and the value up to the next slash ("/host=My Host
// /pass=secret /laps=10"); a "//" after a value starts a comment up to the end
// of its line. Among the program's arguments, which the shell has split
// already, each argument that begins with a slash is one option whose value
// runs to the argument's end, slashes included (/cfg=/home/me/race.txt); an
// argument without a slash continues the value before it, joined by a blank
// (/host=My Host). The "cfg" option reads the options from a file instead.
// File values (cfg, welcome, tracks, log) are paths of at most 255 bytes,
// relative to the folder the program was started from (docs/command-line.md).
#pragma once

#include "core/program_state.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace qv {

// The option words, in table order: 5 start parameters, then 41 info parameters.
std::span<const char* const> CommandLineOptionWords();

// The longest path a file value may be.
inline constexpr size_t kMaxFileValueLength = 255;

// True for an argument that, given alone, is a file to hand over: one that
// does not begin with a slash, or one that does, holds no '=' and ends in a
// file kind's letters (an absolute path to a replay, setup or layout, whether
// or not the file exists).
bool IsFileArgument(std::string_view argument);

// The program's arguments as options: each argument that begins with a slash
// starts one, an argument without starts one only when it comes first (the
// parser refuses it) and otherwise is added to the option before it after a
// blank. One argument alone that IsFileArgument is a file to hand over
// (HandleShellFileArgument) and is returned in `fileArgument` instead.
void CommandLineFromArguments(std::span<const char* const> arguments, std::vector<std::string>& options,
                              std::string& fileArgument);

// The race runner's own options (tools/race_runner/, docs/race-runner.md).
// Its words are known only where the runner parses its command line: the
// program refuses them as unknown. "race" is the runner's start parameter,
// in place of the program's.
inline constexpr size_t kMaxRaceRunNameSize = 48; // a race's name: 47 characters at most
inline constexpr int32_t kMaxRunGuests = 47;        // a hosted race's guests: the connections but the host's

// A seek the race runner makes in the replay it plays: to step `to` when
// playback first reaches step `at`.
struct ReplaySeekOrder {
    int32_t at = 0;
    int32_t to = 0;
};

struct RaceRunOptions {
    std::string name;     // race: the results go to data/results/<name>.json
    int32_t drivers = 1;  // drivers: 1..20
    int32_t seed = 1;     // seed: 0..65535, the race's random numbers
    int32_t maxSteps = 0; // maxsteps: the race step cap; 0 for the default of the laps
    uint32_t carMask = 0; // cars: the drivers take these in turn; 0 for the selected car
    int32_t watchView = -1; // watch: the view mode the race is shown in, in a window; -1 not shown
    std::string sprName;    // spr: the race's recording is saved as data/spr/<name>.spr (replacing)
    std::string replayName; // replay: data/spr/<name>.spr is played back instead of a race
    bool replayIsMpr = false; // replay named <name>.mpr: the multiplayer replay data/<mpr folder>/<name>.mpr
    int32_t programWait = 0; // rlwait: RaceLink programs let in before the race setup, 1..8; 0 none
    std::vector<ReplaySeekOrder> seeks; // seeks: while a replay plays, each pair once
    bool hotLap = false; // hotlap: the one driver is the local human, driving flying laps, its car on autopilot
    int32_t lanPort = -1; // lan: the race is hosted on 127.0.0.1 at this port (0: the system's pick); -1 not hosted
    int32_t guests = 0;   // guests: with lan, the windowless guests waited for before the race setup
    std::string mprName;  // mpr: with lan, the race's recording is saved as <mpr folder>/<name>.mpr (replacing)
};

// Parses "<at>:<to>[,<at>:<to>...]" (race steps, 0..2^31-1) into `seeks`;
// false, `seeks` left empty, on any other text.
bool ParseReplaySeeks(std::string_view text, std::vector<ReplaySeekOrder>& seeks);

// Parses the options of CommandLineFromArguments into the settings and
// g_startMode; relative file values are taken from `startFolder` (empty: the
// working folder). On an error g_startMode is START_ERROR and
// g_commandLineError holds the message; options applied before the error
// stay applied. With `raceRun` the runner's words are known too, the start
// is START_RACE_RUN and a race without laps is refused.
void ParseCommandLineOptions(std::span<const std::string> options, const std::string& startFolder,
                             RaceRunOptions* raceRun = nullptr);

// Parses a command line given as one text, its options split at slashes (the
// form of an options file); as ParseCommandLineOptions otherwise.
void ParseCommandLine(const char* text);


} // namespace qv
