// Reading single-player replay files: the header, then one record at a time.
//
// A replay file is outside input: every count and length is checked against
// its table and the bytes left, every text is terminated and names pass the
// catalogue, track table or central name check. A damaged file ends the
// reading cleanly ("Corrupted file"); one that stops before its end record
// ends it as "Unexpected end of file". Playback, the browser's peek and the
// end search read through here.
#pragma once

#include "net/replay/spr_format.h"
#include "net/replay/spr_recorder.h"
#include "race/race_state.h"

#include <array>
#include <cstddef>
#include <cstdint>

namespace qv {

struct DataFile;

// Why a replay cannot be played; the replay check's exit code of each.
enum SprOpenResult : int32_t {
    SPR_OPEN_OK = 0,
    SPR_OPEN_UNREADABLE = 2, // missing, not a replay file, or its header is damaged
    SPR_OPEN_LATER = 3,      // a later format or version
    SPR_OPEN_OBSOLETE = 4,
};

struct SprHeader {
    int32_t version = 0;
    int32_t format = 0;
    int32_t maxCars = 0;
    int32_t startLightSeconds = 0;
    int32_t qualifyMinutes = 0;
    int32_t raceLength = 0;
    int32_t aiSkill = 0;
    int32_t wind = 0;
    int32_t hotLapMode = 0;
    std::array<char, 9> versionText{};
    std::array<char, 5> trackCode{};
    int32_t addedMass = 0;
    int32_t restriction = 0;
    std::array<char, 32> trackName{};
    std::array<char, 32> driverName{};
    std::array<char, 32> carName{};
    int32_t config = 0;
    int32_t reversed = 0;
    int32_t lighting = 0;
    int32_t playerCount = 0;
    uint16_t playerFlags = 0;
    std::array<uint8_t, kSprTimesSize> times{};
    uint32_t raceFlags = 0;
    uint32_t frameCount = 0;
    std::array<char, 32> nameText{};
    uint32_t seed = 0;
    uint32_t validation = 0;
    int32_t skinCount = 0;
    std::array<std::array<char, 20>, kSprSkinEntries> skins{};
    int32_t startPlaces = 0;
    std::array<std::array<int32_t, 3>, kMaxRacePlayers> startPositions{};
    std::array<RacePlayer, kMaxRacePlayers> players{}; // join and car choice, setups deciphered
};

// A replay header's skin entry: empty, or "<code>_<name>" as a plain file
// name ending inside the entry's name bytes.
bool ReplaySkinEntryAllowed(const std::array<char, 20>& entry);

// Reads the header and the player records, up to the layout body. On a
// refusal the result says why and `error` (when given) holds the message.
SprOpenResult ReadSprHeader(DataFile& file, int32_t version, SprHeader& header, const char** error);

// One record read by ReadSprRecord.
struct SprRecord {
    uint16_t frame = 0;
    uint8_t kind = 0;
    uint8_t argument = 0;
    uint32_t hash = 0;                               // SPR_SYNC
    int32_t changeCount = 0;                         // SPR_CONTROLS
    std::array<SprControlChange, kSprControlChannels> changes{};
    uint32_t length = 0;                             // SPR_IMMEDIATE, SPR_STORE
    std::array<uint8_t, kSprMaxPacketLength> packet{};
};

enum SprReadResult : int32_t {
    SPR_READ_RECORD = 0,
    SPR_READ_END = 1,            // the end record
    SPR_READ_UNEXPECTED_END = 2, // the file stops before its end record, or inside a record
    SPR_READ_CORRUPTED = 3,      // an unknown kind or a record out of its bounds
};

// The next record. A controls record must name a slot below `playerCount`.
SprReadResult ReadSprRecord(DataFile& file, int32_t playerCount, SprRecord& record);

// Record frames are a race step's low 16 bits: the step of `frame` that is the
// first at or after `lastStep`.
int32_t SprFrameStep(uint16_t frame, int32_t lastStep);

// How a replay's records end: the step of the last record and the result that
// ended the reading (SPR_READ_END for a whole file).
struct SprEnd {
    int32_t lastStep = 0;
    SprReadResult result = SPR_READ_END;
    int32_t records = 0;
    int32_t syncRecords = 0;
};
// Reads every record from the file's position (after the layout body),
// starting at `startStep`, without applying any.
SprEnd FindSprEnd(DataFile& file, int32_t playerCount, int32_t startStep);

// Opens data/spr/<name>.spr, reads the header and skips the layout body, so
// that the records come next. SPR_OPEN_OK or why not.
SprOpenResult OpenSprFile(DataFile& file, const char* name, SprHeader& header, const char** error);
// The same over a whole file in memory (tests and fuzz targets).
SprOpenResult OpenSprImage(DataFile& file, const void* bytes, size_t size, SprHeader& header, const char** error);

} // namespace qv
