// The AI's own lap: the lap time and fuel per lap of a knowledge file,
// measured by the game's AI driver through the race runner. The car runs
// alone, at the highest skill, from a full tank, for two laps; the second,
// flying lap gives both figures. A run that needed a reset, whose driver
// stopped, that made a pit stop (a damaged car's forced stop, say) or that
// did not finish gives no figures, only the reason.
//
// The runner drives the whole program, so the measurements run in processes
// of their own (this executable started again with kAiLapRunOption): one per
// configuration, as many at once as the machine has cores. Each loads its
// track once and then races each car in a copy of itself forked from that
// loaded state, which is the state a process started for that car alone
// would reach; so the figures never depend on how many ran side by side, nor
// on which cars share a process.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace qv::datagen {

inline constexpr const char* kAiLapRunOption = "--ai-lap-run";

struct AiLapJob {
    std::string trackCode; // "HA1R"
    std::string carCode;   // "VV8"
    // The results: the flying lap, or why there is none.
    float lapTime = 0;    // seconds
    float fuelPerLap = 0; // litres
    std::string failure;  // empty when the figures are good
};

// Measures every job from the working folder, whose `data` is the data
// folder the knowledge files are in, the jobs of one configuration in one
// process of `program` (the kit). False when a measuring process could not
// be started; a run that fails names its reason in its job.
bool MeasureAiLaps(const std::string& program, std::vector<AiLapJob>& jobs, std::string& error);

// The CPU time of the measuring processes that have ended, and of theirs.
double MeasuringCpuSeconds();

// The measuring process: loads `trackCode` from `folder` (which holds the
// `data` link), races each of `carCodes` in a forked copy of itself and
// leaves each car's figures in the folder. Returns the exit code.
int RunAiLapMeasurement(const char* folder, const char* trackCode, std::span<const char* const> carCodes);

} // namespace qv::datagen
