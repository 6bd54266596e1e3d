// A test aid (QV_CAR_TRACE=<file>): where every car of the race is, every
// tenth race step, and what each car state taken from another machine did;
// and the setup each car's next pit stop fits (its slot's requested setup),
// when it is first seen and whenever it changed.
//
//   pos <race step> <player id> <x> <y> <z> <speed> <local>
//   state <race step> <player id> <behind> <correction> <contacts>
//   setup <race step> <player id> <checksum of the setup, 8 hex digits>
//
// Metres to 3 decimals, m/s to 2; local 1 for this machine's own cars;
// behind in steps, correction the metres the state moved the car, contacts
// 1 when the car met the others. The file is emptied at the start and
// flushed each second.
//
// Main thread only.
#pragma once

#include <cstdint>

namespace qv {

// Starts the trace into `path` (emptied); false when it cannot be written.
bool StartCarTrace(const char* path);
void StopCarTrace();
// After a race step: every tenth step, a line per car.
void TraceCarPositions(int32_t raceStep);
// A car state taken by a car.
void TraceCarState(uint8_t playerId, int32_t behind, float correction, bool contacts);

} // namespace qv
