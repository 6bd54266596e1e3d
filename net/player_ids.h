// Player and connection ids, game votes, ready marks and the helpers that
// clear or count the race players of a connection.
//
// Ids are single bytes 1..255 shared by players and connections; the last
// 64 released ids are not given again, so a packet about a player who just
// left never reaches a newcomer. Main thread only.
#pragma once

#include <array>
#include <cstdint>

namespace qv {

inline constexpr int32_t kRecentIdCount = 64;

// The game vote of the session (the votes themselves are in the connections).
struct GameVoteState {
    uint8_t result = 0;    // 0 none, 1 end race, 2 restart, 3 qualify
    int32_t countdown = 0; // processed frames until the result is carried out
    bool hold = false;     // set while a guest is connecting
    bool broadcast = false;
    std::array<uint8_t, kRecentIdCount> recentIds{};
};

extern GameVoteState g_gameVotes;

// The smallest id from 1 that no player, connection or recent id holds; it
// becomes the newest recent id.
uint8_t AllocatePlayerId();
void RememberUsedId(uint8_t id);
bool AnyGameVote();
void ClearGameVotes();
void ClearReadyFlags();
// Every car and player of the race state.
void ClearRacePlayers();
int32_t CountConnPlayers(int32_t connectionIndex);
// MPS_GAME_VOTES.
void HandleGameVotesPacket(const uint8_t* packet);
// The 52-byte packet of the current votes (or ready marks outside a race).
void BuildGameVotesPacket(uint8_t* packet);

} // namespace qv
