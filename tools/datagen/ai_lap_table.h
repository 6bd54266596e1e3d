// Keeping the AI's measured laps' table (measured_ai_laps.h): the kit's
// --measure-ai-laps drives every lap again and writes the table's source,
// and --check-ai-laps drives a fixed sample of the table's runs again and
// finds any figure that differs from the table by a bit.
#pragma once

#include "tools/datagen/ai_lap_measurement.h"
#include "tools/datagen/measured_ai_laps.h"

#include <string>
#include <vector>

namespace qv::datagen {

// The source of the table holding `laps` (each with its figures).
std::string MeasuredAiLapsSource(const std::vector<AiLapJob>& laps);

// The runs --check-ai-laps drives again: every car, each on a configuration
// of its own, and every track, about 24 runs in all.
std::vector<AiLapJob> AiLapSample();

// The kit's own program, for the measuring processes; empty when unknown.
std::string KitProgram();

// Drives the sample again from the working folder, whose `data` is the
// kit's content, and compares each figure with the table, printing every
// difference and the CPU time taken. Returns the exit code: 0 when every
// figure has the table's bits.
int CheckAiLapSample();

} // namespace qv::datagen
