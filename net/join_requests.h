// A guest's join requests to a host (the host's side: net/join_handshake.h).
//
// Every request starts with the version header 2, 5, 'Z', 18, the protocol
// number 29, the request type and the game code 20023. The join request by
// local address (type 5, 52 bytes) carries the user name and, with an online
// password, a fresh salt (46) and the proof of the password (48,
// net/master_link.h), which a listed host passes to the master for its
// leave and a host on the local network ignores. Types 0 and 3 are 20-byte requests
// (type 3 with the answer to the password challenge), types 1, 2 and 4 are
// 12 bytes.
#pragma once

#include <cstdint>

namespace qv {

struct JoinTicket {
    uint32_t number = 0;
    uint16_t first = 0;
    uint16_t second = 0;
};

// What the guest says about itself in its requests.
struct JoinGuestState {
    char userName[24] = {}; // "Online Name ", else the driver name
    JoinTicket ticket;      // the master's leave to join a listed host
};
extern JoinGuestState g_joinGuest;

// Builds the request of `kind` into `packet` (room for 52 bytes); its size,
// or 0 for an unknown kind.
int32_t BuildJoinRequest(int32_t kind, uint32_t answer, uint8_t* packet);
// Sends it on link 0 (the host); false when link 0 has no socket or the send failed.
bool SendJoinHandshake(int32_t kind, uint32_t answer);
// The connect threads' hook: the request of `kind` without an answer.
bool SendJoinRequestOfKind(int32_t kind);

} // namespace qv
