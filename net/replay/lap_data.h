// Lap data: the telemetry of one lap of a car, written to data/raf/<name>.raf
// (docs/lap-data.md). A car is armed with a file name; the file opens when
// the car next crosses the finish line, takes one frame per race step while
// the car is on its path and is completed at the following finish line.
// Nothing in the program reads the files back.
//
// Main thread only.
#pragma once

#include <cstdint>

namespace qv {

class CarObject;

inline constexpr int32_t kLapDataHeaderSize = 1024;
inline constexpr int32_t kLapDataFrameSize = 192;

// The text entry's answer for the viewed car (null: no car): no car, already
// writing, armed with `name`, or (empty name) disarmed. The reply is shown.
void SetNextLapDataFile(CarObject* car, const char* name);

// At a finish-line crossing of an armed car: opens the file (the state
// becomes writing), or shows why not (the state becomes off). True when open.
bool OpenLapDataFile(CarObject& car);
// One race step of a writing car.
void WriteLapDataFrame(CarObject& car);
// A writing car's file is completed (frame count, lap validity, times) and
// closed; any car's state becomes off. Also when a car is placed on the grid
// or deleted.
void CloseLapDataFile(CarObject& car);

// The replay check: at the lap line counted `count` (0 the flying start, else
// the laps done before this line plus one), the car is armed with the
// checked replay's name when the lap starting here is the replay's best, so
// that its file holds exactly that lap.
void ArmReplayCheckLapData(CarObject& car, int32_t count);
// The replay check at the end of the written lap: the program ends with 1
// (valid, the stored best time), 11 (valid, another time) or 12 (not valid).
void EndReplayCheckLap(const CarObject& car, bool valid);

// Writes data/raf/<car code>_info.bin with the car's static properties
// (docs/lap-data.md). False, with "Output : Could not write file", when it
// cannot be written.
bool RafCarInfoFile(const CarObject& car);

// The frames written so far by the car's open file; 0 without one.
uint32_t LapDataFrameCount(const CarObject& car);

} // namespace qv
