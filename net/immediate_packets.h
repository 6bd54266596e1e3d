// Immediate packets: the session's messages that act at once (chat,
// requests to the host, messages from it, votes, buttons, clock setting).
//
// Each packet starts with its type byte and has one size per type. Every
// receiver checks the size (a wrong size closes the sender's link) and the
// sender: a type that only the host sends is taken from connection 0 alone
// (on the host: its own sends; on a guest: the host link, never a frame
// forwarded from another guest), and a type that only guests send is
// ignored on a guest. Unknown types are ignored.
//
// Main thread only.
#pragma once

#include <array>
#include <cstdint>

namespace qv {

enum ImmediateType : uint8_t {
    MPI_CHAT = 1,
    MPI_JOIN_REQUEST = 3,
    MPI_TRACK_REQUEST = 10,
    MPI_KICK_VOTE = 21,
    MPI_JOIN_READY = 22,
    MPI_TRACK_READY = 23,
    MPI_JOIN_NAME = 24,
    MPI_BYE = 25,
    MPI_CLOCK_SYNC = 34,
    MPI_KICK_VOTE_STATE = 37,
    MPI_RACE_SEEDS_REQUEST = 41,
    MPI_BUTTON_DEL = 42,
    MPI_MESSAGE = 43,
    MPI_USE_TCP = 44,
    MPI_BUTTON = 45,
    MPI_BUTTON_CLICK = 46,
    MPI_BUTTON_TYPE = 47,
    MPI_MASTER_REPORT = 48,
    MPI_RESYNC = 59,
    MPI_CODE_CHECK = 61,
    MPI_CODE_CHECK_REPLY = 62,
    MPI_SKIN = 65,
    MPI_AUTO_ACTION = 68,
    MPI_CAR_RESET = 80,
    MPI_ADMIN_BAN = 83,
    MPI_PREFIXES = 84,
    MPI_HOST_LIMITS = 87,
};

// A message line's packet: type, two bytes, the text and its terminator.
inline constexpr int32_t kMessagePacketSize = 68;
inline constexpr int32_t kMessagePacketTextSize = 64;

// Who may send a type.
enum ImmediateDirection : uint8_t {
    IMDIR_BOTH = 0,
    IMDIR_TO_HOST = 1,   // sent by guests; ignored on a guest
    IMDIR_FROM_HOST = 2, // sent by the host; taken from connection 0 only
};

// How a type's size is checked.
enum ImmediateSizeRule : uint8_t {
    IMSIZE_FIXED = 0,    // exactly `size`
    IMSIZE_CHAT = 1,     // 8..100, a multiple of 4, byte 1 the size, last byte 0; else ignored
    IMSIZE_RACELINK = 2, // 12..252, a multiple of 4, byte 1 the size
};

struct ImmediateTypeInfo {
    uint8_t type = 0;
    uint8_t size = 0;
    ImmediateSizeRule sizeRule = IMSIZE_FIXED;
    ImmediateDirection direction = IMDIR_BOTH;
};

// The entry of a type, or null for a type that is not handled.
const ImmediateTypeInfo* FindImmediateType(uint8_t type);

enum ImmediateVerdict : int32_t {
    IMM_HANDLE = 0,
    IMM_IGNORE = 1, // unknown type, wrong sender, or a chat line out of shape
    IMM_REJECT = 2, // wrong size: the sender's link is closed
};

// The size and sender rule: a packet of `size` bytes (size 0 allowed) from
// the connection at index `connection` (0: the host) on a host or a guest.
// A packet `forwarded` by the host from another connection is never the
// host's own, whatever connection it names.
ImmediateVerdict CheckImmediatePacket(const uint8_t* packet, int32_t size, int32_t connection, bool isHost,
                                      bool forwarded = false);

// The handler of one type, called after the checks with the sender's
// connection index; tests and the game core install the types they serve.
using ImmediateHandler = void (*)(const uint8_t* packet, int32_t size, int32_t connection);
void SetImmediateHandler(uint8_t type, ImmediateHandler handler);

// The one dispatcher, on the host and on a guest: checks, then the type's
// handler. `connection` is the sender's index in the connection table.
void HandleImmediatePacket(const uint8_t* packet, int32_t connection, int32_t size, bool forwarded = false);

// Closes the link of the connection at `connection` that sent an invalid
// packet: "Invalid (type) - rejecting (connection)", or "could not find connection".
void RejectInvalidPacket(int32_t connection, int32_t type);

// A connection id was freed: the next holder starts without its chat and request times.
void ForgetConnectionTimes(uint8_t id);

// The RaceLink message prefixes of the host's programs (packet 84 on a guest).
extern std::array<char, 8> g_hostMessagePrefixes;

// Clears the per-connection chat times (a new session).
void ResetImmediatePackets();

} // namespace qv
