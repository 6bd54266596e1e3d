// The RaceLink server's state and its sending rules, shared by the server
// (race_link_server.cpp) and the request handlers (race_link_requests.cpp).
#pragma once

#include "core/colours.h"
#include "links/racelink/race_link_protocol.h"
#include "platform/net.h"

#include <array>
#include <cstdint>
#include <span>

namespace qv {

inline constexpr int32_t kRaceLinkSlots = 8;
inline constexpr size_t kRaceLinkReceiveBuffer = 2048;
inline constexpr int32_t kRaceLinkStoreLimit = 64;
inline constexpr uint32_t kRaceLinkInitTimeoutMs = 5000;
inline constexpr uint32_t kRaceLinkSilenceTimeoutMs = 70000;
inline constexpr uint32_t kRaceLinkKeepAliveMs = 30000;
inline constexpr size_t kRaceLinkDatagramLimit = 256;

enum RaceLinkSlotState : int32_t {
    RLS_FREE = 0,
    RLS_UDP = 1,      // a UDP program that sent its RLI
    RLS_TCP_WAIT = 2, // a TCP connection accepted, no RLI yet
    RLS_TCP = 3,      // a TCP program that sent its RLI
};

// TCP bytes a send did not take, kept in order for the next send.
struct RaceLinkStoredPacket {
    uint8_t size = 0;
    std::array<uint8_t, kRaceLinkMaxPacket> bytes{};
};

struct RaceLinkSlot {
    RaceLinkSlotState state = RLS_FREE;
    int32_t socket = platform::kNoSocket;
    platform::NetEndpoint address;
    uint16_t udpPort = 0; // where UDP replies go; 0: to the source
    uint16_t flags = 0;   // RLF_ bits
    std::array<RaceLinkStoredPacket, kRaceLinkStoreLimit> store{};
    int32_t storeCount = 0;
    uint32_t errorCount = 0;
    int32_t interval = 0; // automatic reports every this many steps; 0: off
    uint32_t lastReceive = 0;
    uint32_t lastKeepAlive = 0;
    char prefix = 0;
    char name[kRaceLinkNameSize] = {};
    int32_t fill = 0;
    std::array<uint8_t, kRaceLinkReceiveBuffer> buffer{};
};

struct RaceLinkServer {
    bool open = false;
    int32_t tcpSocket = platform::kNoSocket;
    int32_t udpSocket = platform::kNoSocket;
    char portText[8] = {};
    platform::NetEndpoint bound;
    bool loopbackForced = false; // another address was asked for without an admin password
    uint32_t now = 0;
    std::array<RaceLinkSlot, kRaceLinkSlots> slots{};
    RaceLinkSlot* requester = nullptr;
    bool sendOneWithoutRequest = false;
    std::array<uint8_t, kRaceLinkStateSize> lastState{};
    int32_t stateCountdown = 0;
    bool prefixesChanged = false;
    bool timeStopped = false;
    std::array<uint8_t, 32> cameraRequest{}; // the last RL_CPP, its field of view clamped
    int32_t programsAccepted = 0;
};

extern RaceLinkServer g_raceLink;

inline bool SlotReady(const RaceLinkSlot& slot) {
    return slot.state == RLS_UDP || slot.state == RLS_TCP;
}
inline int32_t SlotIndex(const RaceLinkSlot& slot) {
    return static_cast<int32_t>(&slot - g_raceLink.slots.data());
}

// A line of RaceLink's own: shown here, never heard by the programs.
void ShowRaceLinkLine(const char* text, const RgbColour& colour);
// A message line of RaceLink's own (never heard by the programs): the label
// and the text joined by one blank, in the error colour unless `info`.
void RaceLinkSays(const char* label, const char* text, bool info = false);
// Frees a slot silently; CloseNamingProgram then shows the label and the program's name.
void CloseRaceLinkSlot(RaceLinkSlot& slot);
void CloseNamingProgram(RaceLinkSlot& slot, const char* label, bool info = false);

// The send rule: while a request is answered, only to the asking program;
// otherwise to every ready program, and never a packet with a request id.
void SendRaceLink(std::span<const uint8_t> packet, bool viaUdp = false);
void GuestSend(RaceLinkSlot& slot, std::span<const uint8_t> packet, bool viaUdp);
// RL_TINY and RL_SMALL of a subtype, by the send rule.
void SendTiny(uint8_t subtype, uint8_t requestId = 0);
void SendSmall(uint8_t requestId, uint8_t subtype, uint32_t value);
// RL_MULTIPLAYER: this machine's part and its host's name (zeros outside multiplayer).
std::array<uint8_t, kRaceLinkMultiplayerSize> BuildMultiplayerInfo(uint8_t requestId);
// Runs `reply` with `slot` as the requester, so its packets go to that slot alone.
template <typename Reply> void AnswerSlot(RaceLinkSlot& slot, bool withoutRequest, Reply reply) {
    RaceLinkSlot* const earlier = g_raceLink.requester;
    const bool earlierWithout = g_raceLink.sendOneWithoutRequest;
    g_raceLink.requester = &slot;
    g_raceLink.sendOneWithoutRequest = withoutRequest;
    reply();
    g_raceLink.requester = earlier;
    g_raceLink.sendOneWithoutRequest = earlierWithout;
}

// Runs `events` as the game's own news while a request is handled: their
// packets go to every program, not to the asking one alone.
template <typename Events> void SendAsEvents(Events events) {
    RaceLinkSlot* const earlier = g_raceLink.requester;
    g_raceLink.requester = nullptr;
    events();
    g_raceLink.requester = earlier;
}

// Handles one whole packet of a program that sent its RLI (the type's
// handler of race_link_requests.cpp).
void HandleRaceLinkRequest(RaceLinkSlot& slot, const uint8_t* packet, size_t size);
// A closing slot's outstanding requests are dropped: their answers would reach the slot's next program.
void ForgetSlotRequests(const RaceLinkSlot& slot);
// The RL_STATE packet of this moment.
std::array<uint8_t, kRaceLinkStateSize> BuildRaceLinkState();
// The RL_VERSION reply with a request id.
std::array<uint8_t, kRaceLinkVersionSize> BuildRaceLinkVersion(uint8_t requestId);

// Handles a packet as if it had arrived in the slot (tests, fuzzing): `from`
// is the UDP source, null for TCP.
void HandleRaceLinkPacket(RaceLinkSlot& slot, const uint8_t* packet, size_t size,
                          const platform::NetEndpoint* from);

} // namespace qv
