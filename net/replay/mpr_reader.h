// Reading a multiplayer replay (docs/replays.md): the header, the start
// block and the records, every length and count checked before it is used.
//
// The reader checks the file's own rules only; what a record may do in the
// race (its connection, its frame against the step) is the player's check.
#pragma once

#include "net/replay/mpr_format.h"
#include "net/replay/spr_reader.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace qv {

struct DataFile;

struct MprHeader {
    int32_t version = 0;
    int32_t format = 0;
    uint8_t joinValue = 0; // 0, or the join value of a race joined in progress
    uint8_t connectionLimit = 0;
    uint8_t carLimit = 0;
    uint32_t carsAllowed = 0;
    uint32_t raceFlags = 0;
    uint8_t raceLength = 0;
    uint8_t aiSkill = 0;
    uint8_t wind = 0;
    uint8_t playerCount = 0;
    std::array<char, 32> trackName{};
    uint8_t config = 0;
    uint8_t reversed = 0;
    uint8_t lighting = 0;
    uint8_t resultCount = 0;
    uint32_t frames = 0; // 0: a recording that never closed
    // The skins the race's cars wore, written at the close (empty before).
    std::array<std::array<char, 20>, kMprSkinEntries> skins{};
    // The start block's join packets, the game-state packet (19) last.
    std::vector<std::vector<uint8_t>> startPackets;
    uint32_t startFrame = 0;
};

struct MprRecord {
    uint16_t frame = 0;
    uint8_t kind = 0;
    uint8_t connection = 0;
    uint16_t length = 0; // the body's bytes
    std::array<uint8_t, 256> body{};
};

// Opens data/<mpr folder>/<name>.mpr and reads the header and the start
// block, so that the records come next: SPR_OPEN_OK or why not (`error` the
// text to show).
SprOpenResult OpenMprFile(DataFile& file, const char* name, MprHeader& header, const char** error);
// The same over a whole file in memory (tests and fuzz targets).
SprOpenResult OpenMprImage(DataFile& file, const void* bytes, size_t size, MprHeader& header,
                           const char** error);

// The next record. SPR_READ_RECORD, SPR_READ_END at the end record,
// SPR_READ_CORRUPTED for an unknown kind or a length out of its range,
// SPR_READ_UNEXPECTED_END when the file ends first (inside a record too).
SprReadResult ReadMprRecord(DataFile& file, MprRecord& record);

} // namespace qv
