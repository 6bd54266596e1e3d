// The race runner, quivra-race: a development tool that starts as the
// program does, without graphics, sets up a single-player race of AI drivers
// as the race setup would, runs it on the virtual clock to its end and writes
// the results to data/results/<name>.json (docs/race-runner.md).
//
// The program itself never starts it: only the runner's executable, and any
// other that drives races with the same settings (a benchmark), call
// RunRaceRunner.
#pragma once

#include "app/command_line.h"
#include "race/slot_drivers.h"

#include <functional>
#include <span>

namespace qv {

// What an executable that drives the runner itself (the content kit's lap
// measurement, the race benchmark) changes in a run.
struct RaceRunHooks {
    bool writeResults = true;  // false: no data/results file
    bool resetsAllowed = true; // false: the race refuses car resets
    // Once the track has loaded, before any driver joins; the hook may read
    // another command line into `options` (the same race with another car).
    // False ends the run there: no race, no results, exit code 0.
    std::function<bool(RaceRunOptions& options)> atTrackLoaded;
    // Once the race has ended ("finished", "stalled" or "step cap"), before
    // the session closes.
    std::function<void(const RaceState& race, const char* end)> atEnd;
    // Once every car has its final result, the race steps on while this
    // says so (within the step cap); the end is still "finished".
    std::function<bool(const RaceState& race)> stepOnAfterFinish;
};

// Runs a race from the command-line words after the program's name; the AI
// slots are driven by the drivers `driverMaker` makes. Returns the exit code
// (docs/exit-codes.md).
int RunRaceRunner(std::span<const char* const> words, SlotDriverMaker driverMaker, RaceRunHooks hooks = {});

} // namespace qv
