// RaceLink on the in-memory network with the injected clock: tests connect
// programs over TCP and UDP, send them packets and read what comes back.
#pragma once

#include "tests/support/net_fixture.h"

#include <cstdint>
#include <string>
#include <vector>

namespace qv::test {

using RaceLinkBytes = std::vector<uint8_t>;

// An RLI packet: request id, UDP port, flags, prefix, interval (ms), password, name.
struct RaceLinkInit {
    uint8_t requestId = 1;
    uint16_t udpPort = 0;
    uint16_t flags = 0;
    char prefix = 0;
    uint16_t intervalMs = 0;
    std::string password = "";
    std::string name = "prog";
    bool nameFillsField = false; // all 16 name bytes used, no terminator
};
RaceLinkBytes InitPacket(const RaceLinkInit& init);
// A packet of `size` bytes (a multiple of 4) with its type and request id;
// `fill` is copied from byte 3 on.
RaceLinkBytes Packet(uint8_t type, size_t size, uint8_t requestId, const RaceLinkBytes& fill = {});
RaceLinkBytes Tiny(uint8_t subtype, uint8_t requestId);
RaceLinkBytes Small(uint8_t subtype, uint8_t requestId, uint32_t value);
// A text packet: the header's byte 3, then the text from byte 4 (or 8).
RaceLinkBytes TextPacket(uint8_t type, size_t size, const std::string& text, size_t at = 4,
                         uint8_t byte3 = 0);

class RaceLinkTest : public MemoryNetTest {
protected:
    void SetUp() override;
    void TearDown() override;

    // One poll at the current time; `ms` later first.
    void Poll(uint32_t ms = 0);
    // A TCP connection accepted (not yet introduced).
    int32_t ConnectTcp();
    // A TCP program that sent its RLI; its RL_VERSION reply is read away.
    int32_t TcpProgram(const RaceLinkInit& init = {});
    // A UDP program's own socket, which sent its RLI; the reply is read away.
    int32_t UdpProgram(const RaceLinkInit& init = {});
    void SendUdp(int32_t socket, const RaceLinkBytes& packet);
    // The packets that came to a TCP program (split by their size bytes).
    std::vector<RaceLinkBytes> TcpPackets(int32_t socket);
    std::vector<RaceLinkBytes> UdpPackets(int32_t socket);
    bool PeerGone(int32_t socket);
    uint16_t Port() const;
    // The text of every message line shown since the test started.
    bool Shown(const std::string& text) const;
    std::vector<std::string> ShownLines() const;
};

} // namespace qv::test
