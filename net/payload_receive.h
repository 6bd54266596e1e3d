// What an established link's checked frames do (net/net_framing.h checks
// their bounds first): store blocks go into the sender's ring, forwards are
// passed on (host) or unwrapped (guest), and the host's blocks drive a
// guest's clock. Also the store lag with its report and emergency restart.
//
// The clock: each block from the host says how far this machine is behind
// (the host's frame ahead of the own) and how far the host sees it ahead.
// Five samples of one kind move the session start time by their average,
// the largest dropped, and after four warm-up rounds also the clock
// correction (-50..50 ms over 5 s); between them the smaller minima of 20
// blocks nudge the start time by at most 2 ms. Four rounds in a row that
// moved in one direction without changing the correction change it by one.
//
// Main thread only.
#pragma once

#include <array>
#include <cstdint>

namespace qv {

struct ClockAdjustState {
    int32_t sampleCounter = 0; // 0..23
    std::array<int16_t, 5> hostAhead{};
    std::array<int16_t, 5> ownAhead{};
    int32_t hostAheadCount = 0;
    int32_t ownAheadCount = 0;
    int32_t minHostLag = 32767;
    int32_t minOwnLag = 32767;
    uint32_t lastAdjustMs = 0; // game ms
    int32_t warmUpRounds = 0;
    std::array<int8_t, 4> steps{};
};
extern ClockAdjustState g_clockAdjust;

struct StoreLagState {
    double smoothed = 0.0;
    int32_t passes = 0;
    int32_t waits = 0;
    int32_t reportCalls = 0;
    bool restartAnnounced = false;
};
extern StoreLagState g_storeLag;

// A store block ([0][frame][lag][packets], bounds checked) from the
// connection at index `sender`.
void ReceiveStoreBlock(int32_t sender, const uint8_t* payload, int32_t size);
// A channel-2 frame from the connection at `sender`: on the host a guest's
// request to pass an empty block on to a connection its blocks do not reach
// yet (anything else refuses the sender); on a guest a frame of another
// connection, forwarded by the host. A forwarded frame is never the host's
// own: one that names the host (id 0) carries only an immediate packet,
// taken as another connection's.
void ReceiveForward(int32_t sender, const uint8_t* payload, int32_t size);
// Car states over TCP (channel 3) from the connection at `sender`
// (net/car_states.h).
void ReceiveTcpPositions(int32_t sender, const uint8_t* records, int32_t size);

// One block of the host on a guest: `hostLag` the host's frames behind the
// own (negative: the host is ahead), `ownLag` the host's view of this machine.
void AdjustClockFromHost(int16_t hostLag, int16_t ownLag);
// Shifts the last three steps and adds one; four alike change the correction by one.
void RecordClockStep(int8_t step);

// Once per race-frame pass in a session: every connection's store lag, the
// host's emergency restart, the smoothed lag and the host's frame delay.
void UpdateStoreLag();
// After each processed network frame: every 800th call queues the lag report.
void SendLagReport();

// A new session: clock and lag state cleared.
void ResetPayloadReceive();

} // namespace qv
