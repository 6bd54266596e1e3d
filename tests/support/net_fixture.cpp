/*
 * Runs the network engine on an in-memory transport and a clock that moves only when a test
 * changes nowMs. SetUp installs both in global hooks, and TearDown takes them out again. The peer
 * helpers act as the remote side through the same transport, while the free functions build the
 * bytes they send.
 */
#include "tests/support/net_fixture.h"

#include "core/debug_log.h"
#include "core/message_lines.h"
#include "net/immediate_packets.h"
#include "net/net_session.h"
#include "net/tcp_link.h"
#include "net/wire_bytes.h"
#include "platform/clock.h"

#include <cstring>

namespace qv::test {

std::vector<uint8_t> RequestBytes(uint8_t type, size_t size, const char* name, uint32_t answer) {
    std::vector<uint8_t> packet(size, 0);
    // The game code goes low byte first: 0x37 + 0x4E * 256 = 20023.
    const uint8_t head[] = {2, 5, 'Z', 18, 29, type, 0x37, 0x4E}; // game code 20023
    std::memcpy(packet.data(), head, sizeof head);
    PutU32(packet.data() + 8, answer);
    // At most 23 bytes are copied, so the last of the 24 from offset 12 stays zero and ends the
    // name.
    if (size == 52) std::strncpy(reinterpret_cast<char*>(packet.data() + 12), name, 23);
    return packet;
}

// The count is a single byte, so a payload may have at most 255 bytes.
std::vector<uint8_t> Framed(const std::vector<uint8_t>& payload) {
    std::vector<uint8_t> frame(payload.size() + 1);
    frame[0] = static_cast<uint8_t>(payload.size());
    std::copy(payload.begin(), payload.end(), frame.begin() + 1);
    return frame;
}

void MemoryNetTest::SetUp() {
    platform::SetNetTransport(&net);
    logPath = folder / "deb.log";
    SetLogFileName(logPath.c_str());
    platform::SetClockSource([this] { return nowMs; });
    ClearMessageLines();
    ResetImmediatePackets();
    SetNetDebugLines(true);
}

void MemoryNetTest::TearDown() {
    // Threads and session end while the transport and the clock are still installed. The clock
    // source holds a pointer to this fixture and must be gone before it is.
    CloseConnectThreads();
    StopNetSession();
    g_netHooks = {};
    SetNetDebugLines(false);
    ClearMessageLines();
    platform::SetClockSource({});
    platform::SetNetTransport(nullptr);
    SetLogFileName("");
}

int32_t MemoryNetTest::CountLines(const std::string& text) {
    int32_t count = 0;
    // A line counts once, however often the text occurs in it.
    for (int32_t i = 0; i < g_messageArea.lineCount; ++i)
        if (std::strstr(g_messageArea.live[static_cast<size_t>(i)].text, text.c_str())) ++count;
    return count;
}

int32_t MemoryNetTest::ConnectPeer(uint32_t address) {
    platform::NetError error = platform::NETERR_NONE;
    return net.ConnectFrom({address, 0}, {platform::kLoopbackAddress, HostPort()}, error);
}

int32_t MemoryNetTest::EstablishPeer(uint8_t connId) {
    const int32_t peer = ConnectPeer();
    platform::NetError error = platform::NETERR_NONE;
    platform::NetEndpoint from;
    const int32_t socket = net.Accept(g_netTransport.listenSocket, from, error);
    // The established links fill the slots from the front, so their count is the index of the next
    // free one. It is raised last, once the slot is filled in.
    NetClient& link = g_netClients.slots[static_cast<size_t>(g_netClients.established.load())];
    AcceptNetClient(link, socket, from);
    link.connId = connId;
    ++g_netClients.established;
    return peer;
}

void MemoryNetTest::PeerSend(int32_t socket, const std::vector<uint8_t>& bytes) {
    platform::NetError error = platform::NETERR_NONE;
    ASSERT_EQ(net.Send(socket, bytes.data(), bytes.size(), error), static_cast<int32_t>(bytes.size()));
}

std::vector<uint8_t> MemoryNetTest::PeerReceive(int32_t socket) {
    std::vector<uint8_t> bytes(65536);
    platform::NetError error = platform::NETERR_NONE;
    const int32_t got = net.Receive(socket, bytes.data(), bytes.size(), error);
    // A closed connection, an error and nothing waiting all give an empty result.
    bytes.resize(got > 0 ? static_cast<size_t>(got) : 0);
    return bytes;
}

bool MemoryNetTest::SplitFrames(const std::vector<uint8_t>& bytes, std::vector<std::vector<uint8_t>>& frames) {
    frames.clear();
    for (size_t at = 0; at < bytes.size();) {
        const size_t n = bytes[at];
        // A zero count is refused too. The bytes 2 A B 1 C give two frames; 3 A B gives false, and
        // frames found before a cut remain in the list.
        if (n == 0 || at + 1 + n > bytes.size()) return false;
        frames.emplace_back(bytes.begin() + static_cast<std::ptrdiff_t>(at + 1),
                            bytes.begin() + static_cast<std::ptrdiff_t>(at + 1 + n));
        at += 1 + n;
    }
    return true;
}

} // namespace qv::test
