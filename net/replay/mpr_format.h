// The multiplayer replay file, data/<mpr folder>/<name>.mpr (docs/replays.md).
//
// A fixed header of 3920 bytes (the data-file header's magic and version
// first), the start block (the join data a newcomer gets, each packet after
// its length byte, ended by the game-state packet), the start frame, then the
// records: each {frame 16, kind 8, connection 8} and its body, in frame order.
#pragma once

#include <cstddef>
#include <cstdint>

namespace qv {

inline constexpr const char* kMprMagic = "QVRMPR";
inline constexpr int32_t kMprVersion = 5;
inline constexpr int32_t kMprFormat = 14;

// Offsets from the start of the file (the 8-byte magic and version included).
inline constexpr long kMprFormatOffset = 8;
inline constexpr long kMprRaceBlockOffset = 20;
inline constexpr long kMprClosingOffset = 72; // configuration on: written again at the close
inline constexpr long kMprResultsOffset = 80;
inline constexpr long kMprSkinsOffset = 2640;
inline constexpr long kMprStartBlockOffset = 3920;
inline constexpr size_t kMprResultSize = 80;
inline constexpr int32_t kMprResultSlots = 32;
inline constexpr size_t kMprSkinBytes = 1280; // 64 entries of 20 bytes
inline constexpr size_t kMprSkinEntries = kMprSkinBytes / 20;

enum MprRecordKind : uint8_t {
    MPR_STORE = 252,     // u16 length 1..256: a connection's store packets of one frame
    MPR_IMMEDIATE = 253, // u16 length 4..256: one immediate packet
    MPR_POSITION = 254,  // a 68-byte car state record
    MPR_END = 255,       // the end: {last frame, 255, 0}
};

inline constexpr size_t kMprRecordHeaderSize = 4;
inline constexpr uint32_t kMprMaxPacketLength = 256;
// Records are written this many network frames behind the frame being run,
// so what arrives late for a frame still goes out with it.
inline constexpr uint32_t kMprWriteDelay = 100;

inline constexpr const char* kMprTempName = "temp_mpr";

} // namespace qv
