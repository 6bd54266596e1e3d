// Grid files data\grids\<name>.rac: the race setup's players with their
// cars, colours and plain setups, and the race settings. A grid never changes
// the track; players whose car is unknown are dropped. A bad file is refused
// whole (docs/race-files.md). Main thread only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace qv {

struct DataFile;
struct RaceState;

// data\grids\<name>.rac; empty for a name that is not a plain file name.
std::string GridFilePath(const char* name);
void WriteGrid(const RaceState& race, DataFile& file);
// Null when read, else the reason ("wrong version", "no track", ...).
const char* ReadGrid(RaceState& race, DataFile& file, int32_t version, bool withSettings);
// A whole file in memory (tests and the fuzz target).
const char* ReadGridImage(RaceState& race, const uint8_t* bytes, size_t size, bool withSettings);

} // namespace qv
