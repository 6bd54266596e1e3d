#include "net/net_framing.h"

#include "net/immediate_packets.h"
#include "net/tcp_link.h"

namespace qv {

ChannelHandlers g_channelHandlers;

namespace {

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
        if (isHost) return innerSize == kStoreBlockHeaderSize && (inner[0] & 0x7F) == NETCH_STORE;
        if (innerSize < 1) return false;
        const int32_t channel = inner[0] & 0x7F;
        return (channel == NETCH_STORE || channel == NETCH_IMMEDIATE) && CheckChannelPayload(inner, innerSize, false);
    }
    case NETCH_POSITIONS: return true;
    default: return false;
    }
}

void HandleLinkFrame(int32_t connection, int32_t size, const uint8_t* payload) {
    if (!CheckChannelPayload(payload, size, g_netTransport.isHost)) {
        RejectInvalidPacket(connection, payload[0]);
        return;
    }
    switch (payload[0] & 0x7F) {
    case NETCH_STORE:
        if (g_channelHandlers.store) g_channelHandlers.store(connection, payload, size);
        return;
    case NETCH_IMMEDIATE: HandleImmediatePacket(payload + 1, connection, size - 1); return;
    case NETCH_FORWARD:
        if (g_channelHandlers.forward) g_channelHandlers.forward(connection, payload, size);
        return;
    case NETCH_POSITIONS:
        if (g_channelHandlers.positions) g_channelHandlers.positions(connection, payload, size);
        return;
    }
}

} // namespace qv
