// RaceLink's wire format: packet types, sizes, subtypes and flag bits.
//
// Every packet starts with its size (a multiple of 4, 4..252), its type, a
// request id (nonzero asks for a reply, which carries it back) and one data
// byte. Multi-byte values are little-endian. docs/racelink.md lists them all.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace qv {

inline constexpr int32_t kRaceLinkProtocolVersion = 4;
// The size travels in one byte, and 252 is the largest multiple of 4 that fits. It is also the
// capacity of RaceLinkPacketBuffer: a full RL_NODE_LAP takes 4 + 32 * 6 = 196 bytes and a full
// RL_CAR_INFO 4 + 8 * 28 = 228.
inline constexpr size_t kRaceLinkMaxPacket = 252;

// These values are byte 1 of a packet, so changing one breaks every connected program. The
// numbering has gaps (28, 43, 46, 47), which is why each value is written out.
enum RaceLinkPacketType : uint8_t {
    RL_INIT = 1, // "RLI"
    RL_VERSION = 2,
    RL_TINY = 3,
    RL_SMALL = 4,
    RL_STATE = 5,
    RL_SCH = 6,
    RL_SFP = 7,
    RL_SCC = 8,
    RL_CPP = 9,
    RL_MULTIPLAYER = 10,
    RL_MESSAGE_OUT = 11,
    RL_USER_COMMAND = 12,
    RL_MST = 13,
    RL_MTC = 14,
    RL_MOD = 15,
    RL_VOTE = 16,
    RL_RACE_START = 17,
    RL_NEW_CONNECTION = 18,
    RL_CONNECTION_LEFT = 19,
    RL_CONNECTION_RENAME = 20,
    RL_NEW_PLAYER = 21,
    RL_PLAYER_PITTED = 22,
    RL_PLAYER_LEFT = 23,
    RL_LAP_TIME = 24,
    RL_SPLIT_TIME = 25,
    RL_PIT_STOP = 26,
    RL_PIT_STOP_TIME = 27,
    RL_PLAYER_VIEW = 29,
    RL_PENALTY = 30,
    RL_TAKE_OVER = 31,
    RL_RACE_FLAG = 32,
    RL_PLAYER_FLAGS = 33,
    RL_PLAYER_FINISHED = 34,
    RL_RESULT = 35,
    RL_REO = 36,
    RL_NODE_LAP = 37,
    RL_CAR_INFO = 38,
    RL_MSX = 39,
    RL_MSL = 40,
    RL_CAR_RESET = 41,
    RLP_BFN = 42,
    RL_TIME_PENALTY = 44,
    RL_BTN = 45,
    RL_RIP = 48,
    RL_SSH = 49,
};

// Whole packet sizes, the four leading bytes included. HandleRaceLinkRequest refuses a tiny or
// small packet of another size.
inline constexpr size_t kRaceLinkInitSize = 44;
inline constexpr size_t kRaceLinkVersionSize = 20;
inline constexpr size_t kRaceLinkTinySize = 4;
inline constexpr size_t kRaceLinkSmallSize = 8;
inline constexpr size_t kRaceLinkStateSize = 28;
inline constexpr size_t kRaceLinkMultiplayerSize = 40;
inline constexpr size_t kRaceLinkMessageOutSize = 136;
// The text starts at byte 8 (8 + 128 = 136) and its last byte is a zero, so 127 characters fit.
inline constexpr size_t kRaceLinkMessageOutText = 128;

// Byte 3 of an RL_TINY. Both directions share the numbering: TINY_PING comes in, TINY_PING_REPLY
// goes out.
enum RaceLinkTiny : uint8_t {
    TINY_KEEPALIVE = 0,
    TINY_VER = 1,
    TINY_CLOSE = 2,
    TINY_PING = 3,
    TINY_PING_REPLY = 4,
    TINY_VOTE_CANCEL = 5,
    TINY_SCP = 6,
    TINY_SST = 7,
    TINY_GTH = 8,
    TINY_MULTIPLAYER_END = 9,
    TINY_ISM = 10,
    TINY_GAME_CLOSED = 11,
    TINY_PLAYERS_CLEARED = 12,
    TINY_NCN = 13,
    TINY_NPL = 14,
    TINY_RES = 15,
    TINY_NLP = 16,
    TINY_MCI = 17,
    TINY_REO = 18,
    TINY_RST = 19,
    TINY_AXI = 20,
    TINY_LAYOUT_CLEARED = 21,
    TINY_RIP = 22,
};

// Byte 3 of an RL_SMALL; a 32-bit value follows at byte 4, whose unit depends on the subtype:
// SMALL_INTERVAL takes ms, SMALL_TIME_STEP steps of 10 ms.
enum RaceLinkSmall : uint8_t {
    SMALL_NONE = 0,
    SMALL_MOTIONFEED = 1,
    SMALL_DASHFEED = 2,
    SMALL_VOTE_ACTION = 3,
    SMALL_TIME_STOP = 4,
    SMALL_TIME_STEP = 5,
    SMALL_GAME_TIME = 6,
    SMALL_INTERVAL = 7,
};

// The RLI flags word.
inline constexpr uint16_t RLF_LOCAL = 0x04;
inline constexpr uint16_t RLF_KEEP_COLOURS = 0x08;
// This flag and the next choose the periodic reports; neither has an effect while the slot's
// interval is 0.
inline constexpr uint16_t RLF_NODE_LAP = 0x10;
inline constexpr uint16_t RLF_CAR_INFO = 0x20;

// The RLI packet's fields.
inline constexpr size_t kInitUdpPort = 4;
inline constexpr size_t kInitFlags = 6;
inline constexpr size_t kInitPrefix = 9;
inline constexpr size_t kInitInterval = 10;
inline constexpr size_t kInitPassword = 12;
inline constexpr size_t kInitName = 28;
inline constexpr size_t kRaceLinkPasswordSize = 16;
inline constexpr size_t kRaceLinkNameSize = 16;

// Intervals of the automatic reports, in 10 ms steps.
inline constexpr int32_t kMinReportInterval = 5;
inline constexpr int32_t kMaxReportInterval = 800;

inline uint16_t ReadRaceLinkU16(const uint8_t* p) {
    return static_cast<uint16_t>(p[0] | p[1] << 8);
}
inline uint32_t ReadRaceLinkU32(const uint8_t* p) {
    // Each byte is widened before its shift: as a plain int, a top byte of 128 or more would be
    // shifted into the sign bit.
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
           static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
}
inline void WriteRaceLinkU16(uint8_t* p, uint16_t v) {
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
}
inline void WriteRaceLinkU32(uint8_t* p, uint32_t v) {
    for (int32_t i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}
inline void WriteRaceLinkFloat(uint8_t* p, float v) {
    uint32_t bits = 0;
    // Copies the bit pattern; a cast would convert the value and lose the fraction.
    std::memcpy(&bits, &v, sizeof bits);
    WriteRaceLinkU32(p, bits);
}

// A ms interval as report steps: 0 stays 0 (off), else clamped to 5..800.
inline int32_t ReportIntervalSteps(uint32_t ms) {
    if (ms == 0) return 0;
    // The division drops the remainder, so 59 ms gives 5 steps. 9 ms gives 0, which the clamp
    // raises to 5, so a nonzero request cannot switch the reports off.
    const uint32_t steps = ms / 10;
    return steps < kMinReportInterval   ? kMinReportInterval
           : steps > kMaxReportInterval ? kMaxReportInterval
                                        : static_cast<int32_t>(steps);
}

} // namespace qv
