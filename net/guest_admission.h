// The host's side of admitting a guest once the socket handshake accepted
// it (net/join_handshake.h): the store packet that tells everyone a guest is
// connecting, the session info, the join data streamed on each "ready" of
// the joiner, the checks on its name and the store packet that makes it a
// connection on every machine at the same frame.
//
// Join data (host to joiner, one frame each, no channel byte): 46 a block
// of up to 16 layout records (the world's added objects, then the circles;
// byte 1 the count, byte 2 set on the last block), 4 a player, 5 its car
// choice, 2 its car's damage, 58 its car's dents, 49 a result, 7 a
// connection, 59 the race-state records, then 19 the joiner's own start with
// the id it is given. The joiner answers every layout block, every player
// and the last result with "ready" (22). The joiner answers 19 with its name (24),
// whose id must be the one it was given.
//
// Main thread only.
#pragma once

#include <cstdint>

namespace qv {

inline constexpr int32_t kSessionInfoSize = 68;
inline constexpr int32_t kGameStatePacketSize = 72;
inline constexpr int32_t kConnInfoPacketSize = 60;
inline constexpr int32_t kResultPacketSize = 88;
inline constexpr int32_t kJoinNameSize = 36;
// {58, player id, 0, 0, the car's dents as 4-byte records, unused ones zero}.
inline constexpr uint8_t kDentListPacketType = 58;
inline constexpr int32_t kDentListPacketSize = 68;

enum JoinDataStep : uint8_t {
    JOIN_DATA_LAYOUT = 0,
    JOIN_DATA_PLAYERS = 1,
    JOIN_DATA_RESULTS = 2,
    JOIN_DATA_CONNS = 3,
    JOIN_DATA_DONE = 4,
};

// The joiner's frames on its admitted link (the payload after the channel
// byte): 22 ready, 24 its name, 44 positions over TCP; anything else, or a
// wrong size, is ignored.
void HandleJoinerPayload(const uint8_t* packet, int32_t size);

// The socket handshake admitted link `link`: every machine is told a guest connects.
void AnnounceNewGuest(int32_t link);
// MPS_NEW_GUEST processed on the host: the session info goes to the joiner.
void SendSessionInfo();
// MPS_NEW_USER processed on the host: the joiner's link becomes the new
// connection's, gets the clock and an empty block; the join is over.
void CompleteJoin(uint8_t connId, int32_t index);

// Refuses the joiner with numbered message `number` (sent untranslated,
// shown here translated); its failed link then ends the join.
void RefuseJoiner(int32_t number);

// The whole join data a joiner would get now, each packet handed to `sink`
// (a multiplayer replay's start block); packet 19 gives no id. A join under
// way keeps its place.
void WriteAllJoinData(void (*sink)(const uint8_t* packet, int32_t size));

// A new session: the join-data sender cleared.
void ResetGuestAdmission();

} // namespace qv
