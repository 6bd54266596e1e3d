// The channels of an established link's frames and their bounds.
//
// Payload byte 0 holds the channel in its low 7 bits:
//   0 a store block  [0][frame u16][lag s16] then packets, each [length][bytes]
//   1 an immediate packet  [1][packet]
//   2 a forward  [2][connection id][inner payload]: to the host a request to
//     pass an empty store block on, from the host a frame of that connection
//   3 car states  [3][records]
// A frame outside these bounds is refused and its link closed: a store
// block under 5 bytes, a packet length of 0 or past the block, a forward
// under 2 bytes (a guest's request must carry exactly an empty store block;
// the host's forward a store block or an immediate packet), an immediate
// packet of no bytes, any other channel.
#pragma once

#include <cstdint>

namespace qv {

inline constexpr int32_t kStoreBlockHeaderSize = 5; // channel, frame, lag

// True when the payload of `size` bytes keeps the bounds of its channel.
// `isHost`: this copy is the host (the frame came from a guest).
bool CheckChannelPayload(const uint8_t* payload, int32_t size, bool isHost);

// The frame handler of established links (key: the sender's connection id):
// on the host the admitted joiner's frames go to HandleJoinerPayload; the
// sender's id is mapped to its connection index once (a link whose
// connection is gone is only closed for a frame out of bounds); frames out
// of bounds are refused, closing their link, and the rest go to their
// channel (net/payload_receive.h) and immediate packets to
// HandleImmediatePacket, with the sender's index.
void HandleLinkFrame(int32_t connection, int32_t size, const uint8_t* payload);

} // namespace qv
