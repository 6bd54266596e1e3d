/*
 * Builds race link packets byte by byte and plays the outside programs that exchange them with the
 * engine. RaceLinkTest adds an open race link to the in-memory network session of its base.
 * Nothing moves by itself: a test sends, calls Poll to advance the clock and let the link work,
 * then reads the answers. TcpProgram and UdpProgram do this for the opening packet.
 */
#include "tests/support/race_link_fixture.h"

#include "core/settings.h"
#include "links/racelink/race_link.h"
#include "links/racelink/race_link_server.h"

#include <algorithm>
#include <cstring>
#include <fstream>
#include <sstream>

namespace qv::test {

RaceLinkBytes InitPacket(const RaceLinkInit& init) {
    // The first byte is the packet's size, and the numbers of two bytes go low byte first: a port
    // of 30000 is stored as 0x30 0x75.
    RaceLinkBytes p(44, 0);
    p[0] = 44;
    p[1] = 1;
    p[2] = init.requestId;
    p[4] = static_cast<uint8_t>(init.udpPort);
    p[5] = static_cast<uint8_t>(init.udpPort >> 8);
    p[6] = static_cast<uint8_t>(init.flags);
    p[7] = static_cast<uint8_t>(init.flags >> 8);
    p[9] = static_cast<uint8_t>(init.prefix);
    p[10] = static_cast<uint8_t>(init.intervalMs);
    p[11] = static_cast<uint8_t>(init.intervalMs >> 8);
    // A password of 16 bytes fills its field and leaves no ending zero.
    std::memcpy(p.data() + 12, init.password.data(), std::min<size_t>(init.password.size(), 16));
    // The first form fills all 16 bytes so that the name has no ending zero; the other stops at 15
    // and keeps one.
    if (init.nameFillsField)
        std::memset(p.data() + 28, 'N', 16);
    else
        std::memcpy(p.data() + 28, init.name.data(), std::min<size_t>(init.name.size(), 15));
    return p;
}

RaceLinkBytes Packet(uint8_t type, size_t size, uint8_t requestId, const RaceLinkBytes& fill) {
    RaceLinkBytes p(size, 0);
    p[0] = static_cast<uint8_t>(size);
    p[1] = type;
    p[2] = requestId;
    // The fill starts at byte 3 and is cut to the packet, the rest staying zero. The size must be
    // at least 3, or the subtraction wraps round.
    std::copy_n(fill.begin(), std::min(fill.size(), size - 3), p.begin() + 3);
    return p;
}

RaceLinkBytes Tiny(uint8_t subtype, uint8_t requestId) {
    return Packet(3, 4, requestId, {subtype});
}

RaceLinkBytes Small(uint8_t subtype, uint8_t requestId, uint32_t value) {
    // The subtype lands in byte 3 and the value in bytes 4 to 7, low byte first: 1000 gives E8 03
    // 00 00.
    return Packet(4, 8, requestId,
                  {subtype, static_cast<uint8_t>(value), static_cast<uint8_t>(value >> 8),
                   static_cast<uint8_t>(value >> 16), static_cast<uint8_t>(value >> 24)});
}

RaceLinkBytes TextPacket(uint8_t type, size_t size, const std::string& text, size_t at, uint8_t byte3) {
    RaceLinkBytes p = Packet(type, size, 0, {byte3});
    // Text too long for the packet is cut at its end, without an ending zero; `at` must not exceed
    // the size.
    std::memcpy(p.data() + at, text.data(), std::min(text.size(), size - at));
    return p;
}

void RaceLinkTest::SetUp() {
    // The base comes first, as the link opens on the transport and clock it installs.
    MemoryNetTest::SetUp();
    g_settings.gameAdmin[0] = '\0';
    std::snprintf(g_settings.gameIp, sizeof g_settings.gameIp, "auto");
    ASSERT_TRUE(OpenRaceLink(0));
}

void RaceLinkTest::TearDown() {
    // Closed before the base removes the transport and the clock.
    CloseRaceLink();
    g_settings.gameAdmin[0] = '\0';
    std::snprintf(g_settings.gameIp, sizeof g_settings.gameIp, "auto");
    MemoryNetTest::TearDown();
}

void RaceLinkTest::Poll(uint32_t ms) {
    nowMs += ms;
    PollRaceLink();
}

uint16_t RaceLinkTest::Port() const {
    return static_cast<uint16_t>(RaceLinkPort());
}

int32_t RaceLinkTest::ConnectTcp() {
    platform::NetError error = platform::NETERR_NONE;
    const int32_t socket =
        net.ConnectFrom({platform::kLoopbackAddress, 0}, {platform::kLoopbackAddress, Port()}, error);
    // Gives the link a turn to take the connection before the caller sends on it.
    Poll();
    return socket;
}

int32_t RaceLinkTest::TcpProgram(const RaceLinkInit& init) {
    const int32_t socket = ConnectTcp();
    PeerSend(socket, InitPacket(init));
    Poll();
    // Reads and drops the answers to the opening packet, so that a test's next read holds only
    // later ones.
    TcpPackets(socket);
    return socket;
}

int32_t RaceLinkTest::UdpProgram(const RaceLinkInit& init) {
    platform::NetEndpoint bound;
    platform::NetError error = platform::NETERR_NONE;
    const int32_t socket = net.OpenUdp({platform::kLoopbackAddress, 0}, bound, error);
    SendUdp(socket, InitPacket(init));
    Poll();
    // Drops the first answers, as for TCP.
    UdpPackets(socket);
    return socket;
}

void RaceLinkTest::SendUdp(int32_t socket, const RaceLinkBytes& packet) {
    platform::NetError error = platform::NETERR_NONE;
    net.SendTo(socket, {platform::kLoopbackAddress, Port()}, packet.data(), packet.size(), error);
}

std::vector<RaceLinkBytes> RaceLinkTest::TcpPackets(int32_t socket) {
    const std::vector<uint8_t> bytes = PeerReceive(socket);
    std::vector<RaceLinkBytes> packets;
    // The stream is cut by each packet's first byte, which counts itself: 4 x x x 8 starts a
    // second packet at offset 4. One that is cut short is kept with the bytes it has, and a zero
    // size ends the loop because it could not move on.
    for (size_t at = 0; at < bytes.size() && bytes[at] != 0;) {
        const size_t size = std::min<size_t>(bytes[at], bytes.size() - at);
        packets.emplace_back(bytes.begin() + static_cast<std::ptrdiff_t>(at),
                             bytes.begin() + static_cast<std::ptrdiff_t>(at + size));
        at += size;
    }
    return packets;
}

std::vector<RaceLinkBytes> RaceLinkTest::UdpPackets(int32_t socket) {
    std::vector<RaceLinkBytes> packets;
    for (;;) {
        RaceLinkBytes datagram(512);
        platform::NetEndpoint from;
        platform::NetError error = platform::NETERR_NONE;
        const int32_t got = net.ReceiveFrom(socket, from, datagram.data(), datagram.size(), error);
        // Only a negative result ends the reading; a datagram of no bytes is kept as an empty
        // packet.
        if (got < 0) return packets;
        datagram.resize(static_cast<size_t>(got));
        packets.push_back(datagram);
    }
}

bool RaceLinkTest::PeerGone(int32_t socket) {
    uint8_t byte = 0;
    platform::NetError error = platform::NETERR_NONE;
    // Takes a byte if one is waiting and then answers false, so read the pending packets first.
    return net.Receive(socket, &byte, 1, error) == 0;
}

std::vector<std::string> RaceLinkTest::ShownLines() const {
    // The lines come from the log file that the base's SetUp named, read afresh at each call.
    std::ifstream file(logPath);
    std::vector<std::string> lines;
    for (std::string line; std::getline(file, line);) lines.push_back(line);
    return lines;
}

bool RaceLinkTest::Shown(const std::string& text) const {
    const auto lines = ShownLines();
    return std::any_of(lines.begin(), lines.end(),
                       [&](const std::string& l) { return l.find(text) != l.npos; });
}

} // namespace qv::test
