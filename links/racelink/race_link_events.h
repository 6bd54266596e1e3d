// RaceLink's player and connection events: sent to every program at the
// moment the change is applied, so every machine of a session reports alike.
#pragma once

#include <cstdint>

namespace qv {

struct RacePlayer;

// RL_NEW_PLAYER of one player (nothing when its connection is not in the
// table), and of every player slot for TINY_NPL.
void SendNewPlayer(const RacePlayer& player, uint8_t requestId);
void SendNewPlayers(uint8_t requestId);
// RL_PLAYER_LEFT, RL_PLAYER_PITTED, TINY_PLAYERS_CLEARED.
void ReportPlayerLeaving(const RacePlayer& player);
void ReportPlayerPitted(const RacePlayer& player);
void ReportPlayersCleared();
// TINY_LAYOUT_CLEARED.
void ReportLayoutCleared();
// The event of a store packet about one player's car, before it is applied
// (the car still holds the penalty it replaces): penalties, time penalties,
// race flags, player flags, views, pit stops, resets.
void ReportPlayerPacket(const RacePlayer& player, const uint8_t* storePacket);
// RL_NEW_CONNECTION for every connection in table order (byte 53 the count,
// byte 54 4 for another machine's, 0 for this one's); of the one that joined
// at `index`; RL_CONNECTION_LEFT.
void SendConnections(uint8_t requestId);
void ReportConnectionAdded(int32_t index);
void ReportConnectionRemoved(uint8_t id, uint8_t reason, int32_t remaining);
// RL_CONNECTION_RENAME of the connection at `index`; RL_TAKE_OVER.
void ReportConnectionRenamed(int32_t index);
void ReportCarTakenOver(const RacePlayer& player, uint8_t from, uint8_t to);
// RL_VOTE of the connection at `index`; SMALL_VOTE_ACTION; TINY_VOTE_CANCEL.
void ReportVote(int32_t index);
void ReportVotePassed(uint8_t kind);
void ReportVotesCancelled();
// RL_USER_COMMAND: a connection's "/i" text (cut to 63 bytes).
void ReportUserCommand(int32_t index, const char* text);
// RL_MULTIPLAYER when a session starts, TINY_MULTIPLAYER_END when it ends.
void ReportMultiplayerStarted();
void ReportMultiplayerEnded();

} // namespace qv
