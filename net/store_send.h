// The outgoing store: game code anywhere queues store packets with
// AddStorePacket; once per frame of game time the block is closed, sent to
// the other machines (none yet: no sockets) and added to the own ring, so
// this machine runs its own packets at the same network frame as everybody
// else. A block holds at most 246 bytes of packets; a packet that does not
// fit sends the block at once ("Emergency send"). Main thread only.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace qv {

inline constexpr uint32_t kStoreBlockHeader = 6;
inline constexpr uint32_t kStoreBlockLimit = 253; // offset + length + 1 never exceeds it

// The outgoing block, laid out as on the wire: [length][channel 0][frame 16]
// [lag 16][packets].
struct StoreBlock {
    std::array<uint8_t, 256> bytes{};
    uint32_t offset = kStoreBlockHeader;
    uint32_t blockCounter = 0; // frames added to the own ring
    uint32_t lastSentFrame = 0;
    bool sendNow = false; // horn or flash changed: the race frame sends at once
};

extern StoreBlock g_storeBlock;

// Appends [length][packet]; nothing while a multiplayer replay plays. A
// length of 0 or above 246 is a caller's fault and is dropped with a log line.
void AddStorePacket(const void* packet, uint32_t length);
// As AddStorePacket, for a packet a single-player replay records as it is sent
// (docs/replays.md); nothing during playback, which queues the file's packets.
void AddRecordedStorePacket(const void* packet, uint32_t length);
// As AddStorePacket, false (nothing queued) during replay playback or when
// the own ring is too full ("Avoiding buffer overflow").
bool AddStorePacketChecked(const void* packet, uint32_t length);
bool IsStoreTooFull(uint32_t length);
// SendFrame from the game clock.
void SetNetFrameNumber(uint32_t gameMilliseconds);
// Closes the block, adds it to the own ring and the blank frames up to
// StoreLead + SendFrame.
void SendStoreFrame();
// The per-frame network step of one machine: sends the block when due.
void PollMultiplayer(bool sendNow);
// Empties the block and its counters (ResetNetGame).
void ResetStoreBlock();

} // namespace qv
