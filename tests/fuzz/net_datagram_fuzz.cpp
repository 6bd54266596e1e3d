// Arbitrary datagrams, from the waiting joiner's address or another, to a
// host that waits for a UDP probe, or to a guest waiting for its answer.
// Layout: byte 0 even for a host; then records [source selector][length][bytes].
#include "net/net_session.h"
#include "net/tcp_link.h"
#include "platform/clock.h"
#include "platform/net_memory.h"

#include <vector>

namespace {

// Outlives each call, so sockets left open by one input would still be there for the next.
qv::platform::MemoryNetTransport g_net;

void NoFrames(int32_t, int32_t, const uint8_t*) {}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    using qv::platform::kLoopbackAddress;
    qv::platform::SetNetTransport(&g_net);
    uint32_t now = 1000;
    // The clock reads this local by reference, so it must be replaced before the function returns.
    qv::platform::SetClockSource([&now] { return now; });
    const bool host = (data[0] & 1) == 0;
    int32_t peer = qv::platform::kNoSocket;
    qv::platform::NetEndpoint target;
    if (host) {
        if (!qv::StartNetSession(true, "127.0.0.1", "0")) __builtin_trap();
        qv::platform::NetError error;
        peer = g_net.ConnectFrom({0x0A000002, 0}, {kLoopbackAddress, qv::HostPort()}, error);
        qv::PollHostSockets(NoFrames, NoFrames);
        // The wait for a probe is set by hand instead of being reached through a join exchange, so
        // the first record already meets it.
        qv::g_netClients.slots[qv::kNetClientSlots - 1].udpState = 1;
        qv::g_netTransport.joinState = qv::JS_WAIT_UDP;
        target = {kLoopbackAddress, qv::HostPort()};
    } else {
        qv::StartNetSession(false, "", "");
        qv::UdpConnect("127.0.0.1", "63392");
        // The guest's receiving end is known only once its UDP socket exists.
        target = g_net.LocalEnd(qv::g_netTransport.udpSocket);
    }
    // Both header bytes must be present; an empty record still advances by two, so the loop ends.
    for (size_t at = 1; at + 2 <= size;) {
        const uint8_t selector = data[at];
        // Doubling lets one byte ask for up to 510 bytes, cut to what remains.
        const size_t length = std::min<size_t>(data[at + 1] * 2u, size - at - 2);
        const qv::platform::NetEndpoint from = selector & 1 ? qv::platform::NetEndpoint{0x0A000002, 5000}
                                                           : qv::platform::NetEndpoint{kLoopbackAddress, 63392};
        g_net.InjectDatagram(target, from, std::vector<uint8_t>(data + at + 2, data + at + 2 + length));
        at += 2 + length;
        // Bit 0 chose the sender; the other seven move the clock, so selector 7 adds 300.
        now += (selector >> 1) * 100u;
        qv::PollHostSockets(NoFrames, NoFrames);
        qv::PollUdp();
    }
    // The session stops while its transport and clock are still installed.
    qv::StopNetSession();
    if (peer != qv::platform::kNoSocket) g_net.Close(peer);
    qv::platform::SetClockSource({});
    qv::platform::SetNetTransport(nullptr);
    return 0;
}
