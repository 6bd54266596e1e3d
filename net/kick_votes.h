// Kick and ban votes: a guest names another guest (not an admin) to be kicked
// or banned; the host counts the connections that agree and, once half of
// them (at most 8) did, kicks or bans the target's user name. A vote no one
// joins within 16 s of game time ends. The host decides; guests only show
// the vote's state (immediate 37) and its end (immediate 21). Votes count
// only while the host's race flags allow them.
//
// Main thread only.
#pragma once

#include <cstdint>

namespace qv {

inline constexpr int32_t kKickVoteSize = 56;
inline constexpr int32_t kKickVoteMs = 16000;
inline constexpr int32_t kMostVotesNeeded = 8;

enum KickVoteKind : uint8_t {
    KICK_VOTE_NONE = 0,
    KICK_VOTE_KICK = 1,
    KICK_VOTE_BAN = 2,
};

// The vote as the host keeps it and guests see it (the body of immediate 37).
struct KickVote {
    uint8_t kind = KICK_VOTE_NONE;
    uint8_t targetId = 0;
    uint8_t votes = 0;
    uint8_t needed = 0;
    uint8_t lastVoterId = 0;
    char userName[24] = {};
    char driverName[24] = {};
    int32_t msLeft = 0; // the host's
};
extern KickVote g_kickVote;

// Votes needed among `connections`: half of them, rounded up, at most 8.
int32_t KickVotesNeeded(int32_t connections);
// Immediate 21 from the connection at `sender`: on the host a vote, on a guest the end of one.
void HandleKickVotePacket(const uint8_t* packet, int32_t size, int32_t sender);
// Immediate 37 on a guest: the host's record of the running vote.
void HandleKickVoteState(const uint8_t* packet, int32_t size, int32_t sender);
// This machine agrees with the running vote (key 1).
void SendKickVote();
// The host's vote time runs by `ms` of game time; none left ends the vote.
void UpdateKickVote(int32_t ms);
// The host ends the vote ("Vote cancelled" everywhere), e.g. its target left.
void CancelKickVote();
void ClearKickVote();

} // namespace qv
