// A program's replay requests: RL_RIP asks for a replay at a position, and
// TINY_RIP for the one loaded. Each is answered with an RL_RIP result code.
#pragma once

#include <cstdint>

namespace qv {

enum RaceLinkReplayResult : uint8_t {
    RIP_DONE = 0,
    RIP_DEDICATED = 2,
    RIP_WRONG_SCREEN = 3,
    RIP_NONE_LOADED = 4,
    RIP_INVALID = 5,
    RIP_OPEN_FAILED = 6,
    RIP_LATER_OR_OBSOLETE = 7,
    RIP_BEYOND_END = 8,
    RIP_START_FAILED = 9,
    RIP_GAME_CLOSED = 10,
};

// An 80-byte RL_RIP request (its size and request id already checked).
void HandleReplayRequest(const uint8_t* packet);
void SendLoadedReplay(uint8_t requestId);
// Who decides on the missing skins of a replay the request starts: its
// option bit 1 (ReplaySkinDecider of core/program_state.h).
int32_t SkinDeciderOfRequest(uint8_t options);

} // namespace qv
