// The host's side of a join: a new TCP connection stays a joiner until this
// handshake admits it into the established links or drops it.
//
// The joiner sends a 52-byte join request (type 5) or, to a host listed on
// the master server, the ticket request the master gave it (type 3); a
// listed host lets a joiner by address go on only once the master vouched
// for it (net/master_joins.h). The host checks its
// version, game code, protocol and name, asks the password challenge when a
// password is set (net/join_password.h), sends the track packet, queues it
// behind other joiners, learns its UDP address from its probe
// (net/net_session.h), checks that its built-in car data matches, and
// admits it. The same handler answers the host-list's name and ping
// requests. Packets are told apart by their size alone. Every line shown
// here is a network debug line; none holds a password, answer or challenge.
//
// Main thread only.
#pragma once

#include "net/multiplayer_options.h"
#include "net/tcp_link.h"

#include <cstdint>
#include <string>

namespace qv {

inline constexpr uint8_t kProtocolNumber = 29;
inline constexpr int32_t kJoinRequestSize = 52;
inline constexpr int32_t kShortRequestSize = 12;
inline constexpr int32_t kTicketRequestSize = 20;
inline constexpr int32_t kCheckAnswerSize = 16;
inline constexpr int32_t kTrackPacketSize = 44;
inline constexpr int32_t kWelcomeTrackPacketSize = 244;
inline constexpr int32_t kSkinListSize = 196;
inline constexpr int32_t kSkinsPerListPacket = 8; // entries of 24 bytes from byte 4
// A host's answers to a checking client's name and ping requests.
inline constexpr int32_t kNameReplySize = 36;
inline constexpr int32_t kPingReplySize = 12;

enum JoinRequestType : uint8_t {
    JOINREQ_CONNECT = 0,
    JOINREQ_SEND_NAME = 1,
    JOINREQ_SEND_PING = 2,
    JOINREQ_SEND_TRACK = 3,
    JOINREQ_ALIVE = 4,
    JOINREQ_HOST_AUTH = 5,
};

// What the host's handshake reads; set by the host's start and commands.
struct JoinHostSettings {
    std::string gamePassword;  // at most 15 characters; empty: none
    std::string adminPassword; // empty: none
    int32_t maxConnections = 16; // the host included
    int32_t adminSlots = 0;
    bool dedicated = false;
    char hostName[32] = {};
    uint32_t raceFlags = 0;
    uint32_t allowedCars = 0xFFFFF;
    bool qualifying = false;
    char welcome[kWelcomeTextSize] = {}; // empty: no welcome text
};
extern JoinHostSettings g_joinHost;

// What the handshake asks of the race session and the game core. Absent
// members answer as a host with a loaded track, no race state and nobody
// joining or leaving.
struct JoinHostHooks {
    bool (*loadingTrack)() = nullptr;        // a track is being loaded
    bool (*guestConnecting)() = nullptr;     // the game core still admits a guest
    bool (*connLeavingOrFailed)() = nullptr; // a connection is leaving or its link failed
    bool (*userBanned)(const char* name) = nullptr;
    // Fills bytes 0..43 of the track packet (flags, track, race flags, name).
    void (*fillTrackPacket)(uint8_t* packet) = nullptr;
    // The game core takes the new established link; absent: the store packet
    // that tells every machine a guest connects (net/guest_admission.h).
    void (*admitted)(int32_t link) = nullptr;
};
extern JoinHostHooks g_joinHostHooks;

// The frame handler of joiners (key: the joiner number).
void HandleJoinerPacket(int32_t joiner, int32_t size, const uint8_t* packet);

// The master accepted a listed host's joiner: its handshake goes on.
void ContinueAuthorisedJoiner(NetClient& joiner);
// Established links and joiners past the track packet, and the host.
int32_t CountConnectionsInUse();
// A join ended (the game core finished or cancelled it): the next joiner
// waits 2 s more.
void NoteJoinEnded();
// 1 for 127.0.0.1 and the private ranges 10/8, 172.16/12, 192.168/16.
bool IsLanAddress(uint32_t address);
// Clears the per-session state (a new session).
void ResetJoinHandshake();

} // namespace qv
