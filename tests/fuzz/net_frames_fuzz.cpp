// Feeds arbitrary bytes as the TCP stream of an established link, on a host
// (byte 0 even) or a guest (odd), in pieces of the sizes the next bytes give:
// framing, channel bounds and the immediate-packet dispatcher must hold,
// closing the link rather than reading outside a frame.
#include "net/immediate_packets.h"
#include "net/net_framing.h"
#include "net/tcp_link.h"
#include "platform/net_memory.h"

#include <algorithm>
#include <cstring>

namespace {

qv::platform::MemoryNetTransport g_net;

int32_t AddLink(int32_t listener, const qv::platform::NetEndpoint& at, uint8_t connId) {
    qv::platform::NetError error;
    const int32_t peer = g_net.Connect(at, error);
    qv::platform::NetEndpoint from;
    const int32_t socket = g_net.Accept(listener, from, error);
    qv::NetClient& link = qv::g_netClients.slots[static_cast<size_t>(qv::g_netClients.established.load())];
    qv::AcceptNetClient(link, socket, from);
    link.connId = connId;
    ++qv::g_netClients.established;
    return peer;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) return 0;
    qv::platform::SetNetTransport(&g_net);
    qv::g_netTransport.isHost = (data[0] & 1) == 0;
    qv::ResetImmediatePackets();
    qv::platform::NetError error;
    qv::platform::NetEndpoint at;
    const int32_t listener = g_net.Listen({qv::platform::kLoopbackAddress, 0}, at, error);
    const uint8_t sender = qv::g_netTransport.isHost ? 1 : 0;
    const int32_t peers[] = {AddLink(listener, at, sender), AddLink(listener, at, 2)};
    const uint8_t piece = static_cast<uint8_t>(data[1] | 1);
    qv::NetClient& link = qv::g_netClients.slots[0];
    for (size_t offset = 2; offset < size && link.socket != qv::platform::kNoSocket;) {
        const int32_t room = qv::kNetFrameBufferSize - link.frame.count;
        const int32_t n = std::min<int32_t>({room, piece, static_cast<int32_t>(size - offset)});
        if (n <= 0) __builtin_trap(); // a full buffer always holds a whole frame
        std::memcpy(link.frame.buffer.data() + link.frame.count, data + offset, static_cast<size_t>(n));
        offset += static_cast<size_t>(n);
        if (qv::FeedNetFrame(link.frame, link.connId, n, qv::HandleLinkFrame)) qv::FailNetClient(link);
        if (qv::g_frameInDispatch != nullptr) __builtin_trap();
        if (link.frame.count < 0 || link.frame.count > qv::kNetFrameBufferSize) __builtin_trap();
    }
    qv::CloseAllNetClients();
    for (const int32_t peer : peers) g_net.Close(peer);
    g_net.Close(listener);
    qv::g_netTransport.isHost = true;
    qv::platform::SetNetTransport(nullptr);
    return 0;
}
