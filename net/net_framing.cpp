/*
 * Checks the shape of a payload that came over a link, then hands it to the handler of its
 * channel. The low seven bits of the first byte name the channel in both steps. On a host, frames
 * of the joiner's connection go to the admission code before either step.
 */
#include "net/net_framing.h"

#include "net/connections.h"
#include "net/guest_admission.h"
#include "net/immediate_packets.h"
#include "net/payload_receive.h"
#include "net/session_links.h"
#include "net/tcp_link.h"

namespace qv {

namespace {

// Each entry is a length byte and that many bytes, and the last must end exactly at the block's
// end: with 5 bytes left, length 4 fits and 5 is refused. A header alone passes.
bool StoreBlockValid(const uint8_t* payload, int32_t size) {
    if (size < kStoreBlockHeaderSize) return false;
    for (int32_t at = kStoreBlockHeaderSize; at < size;) {
        const int32_t length = payload[at];
        if (length == 0 || at + 1 + length > size) return false;
        at += 1 + length;
    }
    return true;
}

} // namespace

bool CheckChannelPayload(const uint8_t* payload, int32_t size, bool isHost) {
    if (size < 1) return false;
    switch (payload[0] & 0x7F) {
    case NETCH_STORE: return StoreBlockValid(payload, size);
    case NETCH_IMMEDIATE: return size >= 2;
    case NETCH_FORWARD: {
        if (size < 2) return false;
        const uint8_t* inner = payload + 2;
        const int32_t innerSize = size - 2;
        // A host takes only a bare store header here, without entries.
        if (isHost) return innerSize == kStoreBlockHeaderSize && (inner[0] & 0x7F) == NETCH_STORE;
        if (innerSize < 1) return false;
        const int32_t channel = inner[0] & 0x7F;
        // Testing the channel first keeps a forward from nesting in another, so the recursion goes
        // one level deep.
        return (channel == NETCH_STORE || channel == NETCH_IMMEDIATE) && CheckChannelPayload(inner, innerSize, false);
    }
    case NETCH_POSITIONS: return true;
    default: return false;
    }
}

void HandleLinkFrame(int32_t connection, int32_t size, const uint8_t* payload) {
    if (g_netTransport.isHost && connection == kJoinerConnId) return HandleJoinerPayload(payload + 1, size - 1);
    // Handlers know the sender by its place in the connection table, found once here.
    const int32_t index = FindConnIndexById(static_cast<uint8_t>(connection));
    // Without a table index no handler can run: the frame is dropped, and a malformed one also
    // fails its link if that is found.
    if (index < 0) {
        if (!CheckChannelPayload(payload, size, g_netTransport.isHost)) {
            const int32_t link = FindNetClientByConn(connection);
            if (link >= 0) FailNetClient(g_netClients.slots[static_cast<size_t>(link)]);
        }
        return;
    }
    if (!CheckChannelPayload(payload, size, g_netTransport.isHost)) {
        RejectInvalidPacket(index, payload[0]);
        return;
    }
    switch (payload[0] & 0x7F) {
    case NETCH_STORE: return ReceiveStoreBlock(index, payload, size);
    case NETCH_IMMEDIATE: return HandleImmediatePacket(payload + 1, index, size - 1);
    case NETCH_FORWARD: return ReceiveForward(index, payload, size);
    case NETCH_POSITIONS: return ReceiveTcpPositions(index, payload + 1, size - 1);
    }
}

} // namespace qv
