// A TCP listener and a UDP socket on one port of one address: a host's
// sockets and RaceLink's. Port 0 lets the system pick: TCP first, then UDP
// on that number, another pick when that UDP port is taken.
#pragma once

#include "platform/net.h"

#include <cstdint>

namespace qv {

struct PortPair {
    int32_t listener = platform::kNoSocket;
    int32_t udp = platform::kNoSocket;
    uint16_t port = 0;
    // On failure: the error, and whether the UDP socket was the one refused.
    platform::NetError error = platform::NETERR_NONE;
    bool udpFailed = false;

    // The failure was the bind (the port or address refused), not the listen.
    bool BindFailed() const {
        return udpFailed || error == platform::NETERR_ADDRINUSE || error == platform::NETERR_ACCES ||
               error == platform::NETERR_ADDRNOTAVAIL;
    }
};

inline constexpr int32_t kPortPairTries = 10;

// True with both sockets open; false with neither (port 0: after kPortPairTries picks).
bool OpenPortPair(uint32_t address, uint16_t port, PortPair& pair);

} // namespace qv
