// The single-player replay file, data/spr/<name>.spr (docs/replays.md).
//
// A fixed header of 1168 bytes (the data-file header's magic and version
// first), a record of each player, the layout body, then the records: each
// {frame 16, kind 8, argument 8} and its payload. The frame is the race step's
// low 16 bits; the kinds below are the only ones a file holds.
#pragma once

#include <cstddef>
#include <cstdint>

namespace qv {

inline constexpr const char* kSprMagic = "QVRSPR";
inline constexpr int32_t kSprVersion = 251;
inline constexpr int32_t kSprOldestVersion = 250;
inline constexpr int32_t kSprFormat = 14;
inline constexpr int32_t kSprOldestFormat = 12;

// Offsets from the start of the file (the 8-byte magic and version included).
inline constexpr long kSprFormatOffset = 8;
inline constexpr long kSprResultsOffset = 64; // the part written again when the recording closes
inline constexpr size_t kSprTimesSize = 18;
inline constexpr size_t kSprSkinBytes = 960; // 48 skin entries of 20 bytes
inline constexpr int32_t kSprSkinEntries = 48;
inline constexpr size_t kSprFixedHeaderSize = 1168; // up to the start places of the players

enum SprRecordKind : uint8_t {
    SPR_IMMEDIATE = 250, // argument: length; an immediate packet
    SPR_STORE = 251,     // argument: length; a store packet
    SPR_SYNC = 252,      // argument 0; the 32-bit hash of the car positions
    SPR_CONTROLS = 254,  // argument: the player slot; control changes
    SPR_END = 255,       // argument 0; the end of the recording
};

inline constexpr size_t kSprRecordHeaderSize = 4;
// A controls entry: {count (first entry) or 0, channel, value 16}.
inline constexpr size_t kSprControlEntrySize = 4;
inline constexpr int32_t kSprControlChannels = 18;
// A sync record every 256 race steps (the step's low byte 0).
inline constexpr int32_t kSprSyncMask = 255;

// The longest packet a record carries: the argument is one byte.
inline constexpr size_t kSprMaxPacketLength = 255;

// The recording's file before it is saved under a name.
inline constexpr const char* kSprTempName = "temp_spr";
inline constexpr const char* kSprFolder = "data\\spr";
inline constexpr const char* kSprExtension = ".spr";
// Replay names are plain file names shorter than this.
inline constexpr size_t kReplayNameLimit = 64;

} // namespace qv
