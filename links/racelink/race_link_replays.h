// A program's replay requests: RL_RIP asks for a replay at a position, and
// TINY_RIP for the one loaded. Each is answered with an RL_RIP result code;
// a replay that has to be opened or sought first is answered once it is
// there, its start failed, the seek ended or the game closed.
#pragma once

#include <cstdint>

namespace qv {

struct RaceLinkSlot;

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

// An 80-byte RL_RIP request of `slot` (its size and request id already checked).
void HandleReplayRequest(RaceLinkSlot& slot, const uint8_t* packet);
// TINY_RIP: the replay being watched (0), or 4 without one.
void SendLoadedReplay(uint8_t requestId);
// Who decides on the missing skins of a replay the request starts: its
// option bit 1 (ReplaySkinDecider of core/program_state.h).
int32_t SkinDeciderOfRequest(uint8_t options);

// The replay a program asked for started playing: it is sought to the asked
// position (answered at once when it is there already).
void RaceLinkReplayStarted();
// The replay a program asked for could not be opened or started: 9.
void RaceLinkReplayFailed();
// A seek ended (EndReplaySeek's code): a program waiting for it is answered
// with that code.
void AnswerRaceLinkReplaySeek(int32_t code);
// The game closed while a program waited for its replay's seek: 10.
void RaceLinkReplayGameClosed();
// A closing slot's request is dropped.
void ForgetReplayRequestOf(const RaceLinkSlot& slot);

} // namespace qv
