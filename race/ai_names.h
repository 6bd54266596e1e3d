// The names of the 20 AI drivers that can be added to a race, with their
// number plates and driver models: data\misc\drv.nam.
//
// Main thread only.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace qv {

struct DataFile;

inline constexpr int32_t kAiNameCount = 20;
inline constexpr size_t kAiNameSize = 24; // 23 characters and the terminator
inline constexpr size_t kAiPlateSize = 8;
inline constexpr char kAiNamesPath[] = "data\\misc\\drv.nam";
inline constexpr char kAiNamesMagic[] = "KXAINM";
inline constexpr int32_t kAiNamesVersion = 247;
inline constexpr int32_t kAiNamesOldestVersion = 246;

// 36 bytes in the file.
struct AiNameRecord {
    char name[kAiNameSize] = {};
    char plate[kAiPlateSize] = {};  // as the plate field holds it: not always terminated
    uint8_t model = 0;              // 0 or 1: which driver model the AI joins with
    std::array<uint8_t, 3> spare{}; // kept as read and written back
};

using AiNameTable = std::array<AiNameRecord, kAiNameCount>;

extern AiNameTable g_aiNames;

// The default drivers: our own twenty names, each with a plate.
void SetDefaultAiNames(AiNameTable& names);
// Reads drv.nam into g_aiNames. A missing file, one older than version 246
// or newer than 247, or a damaged one gives the defaults; a file with fewer
// than 20 records keeps the defaults of the rest.
void LoadAiNames();
// Writes g_aiNames; false when the file could not be written (the old one stays).
bool SaveAiNames();
// The body after the header: the record count, three spare bytes, the
// records. Fills `names` over the defaults; false, leaving `names` alone, for
// a file that ends early.
bool ReadAiNames(DataFile& stream, AiNameTable& names);

// The index of the last record with this name (case ignored); 0 when none has it.
int32_t FindAiNameIndex(const char* name);

// The driver body record of a model choice: the first driver of that body
// (the scene's driver bodies tell, wired at start-up; the choice itself
// until then). A record past the bodies' records seats their first driver.
using DriverBodyLookup = int32_t (*)(int32_t modelChoice);
void SetAiDriverBodyLookup(DriverBodyLookup lookup);
// The body byte the AI of name record `nameIndex` joins with (record 0's
// choice for an index outside the table).
uint8_t AiDriverBody(int32_t nameIndex);

} // namespace qv
