// A single machine's store loop for tests: a fresh session with the own
// connection (or several connections), a race state, and frames run by
// advancing the network frame as the race frame does.
#pragma once

#include "net/connections.h"
#include "race/race_state.h"

#include <cstdint>
#include <vector>

namespace qv::test {

class StoreLoop {
public:
    // `connections` connections, the own one at `ownIndex`; every connection
    // gets an id, slot 0 the admin mark. StoreLead stays 0 (single player).
    explicit StoreLoop(int32_t connections = 1, int32_t ownIndex = 0);
    ~StoreLoop();

    // Advances the network frame by one and runs what is due.
    void RunFrame();
    void RunFrames(int32_t n);
    // Queues a packet from this machine.
    void Queue(std::vector<uint8_t> packet);
    // Pushes one frame holding these packets into connection `index`'s ring
    // (as a received block would), and what this machine queued into its own,
    // and processes the next frame.
    void Receive(int32_t index, const std::vector<std::vector<uint8_t>>& packets);
    // A player of connection `index` added through MPS_PLAYER_JOIN from the host's ring.
    uint8_t AddPlayer(int32_t index, const char* name, uint8_t kind);
    // A bare car (no definition) for a slot, owned by the race state.
    CarObject& GiveCar(uint8_t playerId);

private:
    uint32_t gameMs = 0;
};

} // namespace qv::test
