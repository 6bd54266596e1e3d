/*
 * Opens a TCP listener, then a UDP socket on the port it got, and starts over with a fresh pick if
 * port 0 was asked and that UDP port is taken.
 */
#include "net/port_pair.h"

namespace qv {

bool OpenPortPair(uint32_t address, uint16_t port, PortPair& pair) {
    using platform::Net;
    // Overwrites the pair without closing anything, so sockets still open in it must be closed
    // first.
    pair = {};
    for (int32_t attempt = 0; attempt < (port == 0 ? kPortPairTries : 1); ++attempt) {
        platform::NetEndpoint bound;
        pair.listener = Net().Listen({address, port}, bound, pair.error);
        if (pair.listener == platform::kNoSocket) return false;
        platform::NetEndpoint udpBound;
        pair.udp = Net().OpenUdp({address, bound.port}, udpBound, pair.error);
        if (pair.udp != platform::kNoSocket) {
            pair.port = bound.port;
            return true;
        }
        Net().Close(pair.listener);
        pair.listener = platform::kNoSocket;
        pair.udpFailed = true;
        if (port != 0 || pair.error != platform::NETERR_ADDRINUSE) return false;
    }
    return false; // every pick's UDP port was taken
}

} // namespace qv
