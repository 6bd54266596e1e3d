/*
 * Builds a guest's request packets and sends them to the host. BuildJoinRequest takes the size
 * from the kind, zeroes that many bytes and fills them from g_joinGuest, which must be set
 * beforehand; SendJoinHandshake sends the result.
 */
#include "net/join_requests.h"

#include "net/join_handshake.h"
#include "net/master_link.h"
#include "net/net_session.h"
#include "net/tcp_link.h"
#include "net/wire_bytes.h"

#include <cstring>
#include <string_view>

namespace qv {

JoinGuestState g_joinGuest;

int32_t BuildJoinRequest(int32_t kind, uint32_t answer, uint8_t* packet) {
    int32_t size = 0;
    switch (kind) {
    case JOINREQ_CONNECT:
    case JOINREQ_SEND_TRACK: size = kTicketRequestSize; break;
    case JOINREQ_HOST_AUTH: size = kJoinRequestSize; break;
    case JOINREQ_SEND_NAME:
    case JOINREQ_SEND_PING:
    case JOINREQ_ALIVE: size = kShortRequestSize; break;
    default: return 0;
    }
    std::memset(packet, 0, static_cast<size_t>(size));
    const uint8_t head[6] = {2, 5, 'Z', 18, kProtocolNumber, static_cast<uint8_t>(kind)};
    std::memcpy(packet, head, sizeof head);
    PutU16(packet + 6, kGameCode);
    if (size == kTicketRequestSize) {
        // Type 0 sends the same ticket as type 3, but 0 in place of an answer.
        PutU32(packet + 8, kind == JOINREQ_SEND_TRACK ? answer : 0);
        PutU32(packet + 12, g_joinGuest.ticket.number);
        PutU16(packet + 16, g_joinGuest.ticket.first);
        PutU16(packet + 18, g_joinGuest.ticket.second);
    } else if (size == kJoinRequestSize) {
        // At most 23 bytes go into the zeroed packet, so byte 35 stays 0 and ends the name.
        std::memcpy(packet + 12, g_joinGuest.userName, sizeof g_joinGuest.userName - 1);
        const std::string_view password = MasterPassword();
        if (!password.empty()) {
            const uint16_t salt = NewMasterSalt();
            PutU16(packet + 46, salt);
            // The proof covers the name as it stands in the packet, so the name must be copied
            // first.
            PutU32(packet + 48, HostJoinProof(password, packet + 12, salt));
        }
    }
    return size;
}

bool SendJoinHandshake(int32_t kind, uint32_t answer) {
    uint8_t packet[kJoinRequestSize];
    const int32_t size = BuildJoinRequest(kind, answer, packet);
    return size > 0 && SendHandshakeToHost(packet, size);
}

bool SendJoinRequestOfKind(int32_t kind) { return SendJoinHandshake(kind, 0); }

} // namespace qv
