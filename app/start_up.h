// Start-up: everything the program does, in a fixed and logged order, before
// the main loop runs its first pass.
#pragma once

#include "app/command_line.h"

#include <string>
#include <vector>

namespace qv {

struct Screen;

struct StartUpArguments {
    std::vector<std::string> options;  // the command line's options (CommandLineFromArguments)
    std::string fileArgument;          // a replay, setup or layout file given alone; or empty
    std::string startFolder;           // the working folder the program was started in
    RaceRunOptions* raceRun = nullptr; // the race runner's options: its words are known, a race run starts
};

// Runs the start-up steps. Returns the first screen (the intro), or null when
// the program ends here: a step failed (its reason shown and, for most,
// logged) or the file argument was handed to a running copy. ExitCode() then
// says which.
Screen* StartUp(const StartUpArguments& arguments);

} // namespace qv
