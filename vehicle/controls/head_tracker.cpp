/*
 * Receives head poses on a loopback UDP socket and keeps the newest as a scaled record.
 * LoadHeadTracker opens the socket and returns a state without storing it; the caller has to put
 * it in g_headTrackerState, because the pump and the two stream functions do nothing unless that
 * says running. PumpHeadTracker then empties the socket once per frame, and TakePose fills the
 * record while streaming is on. Readers copy the record and ask separately whether it is fresh.
 */
#include "vehicle/controls/head_tracker.h"

#include "core/debug_log.h"
#include "core/settings.h"
#include "platform/net.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>

namespace qv {

int32_t g_headTrackerState = HEAD_TRACKER_NOT_LOADED;

namespace {

struct Receiver {
    int32_t socket = platform::kNoSocket;
    bool streaming = false;
    HeadTrackerData data;
    int32_t framesSincePose = kHeadTrackerStaleFrames; // stale until the first pose
};
Receiver g_receiver;

double ReadDouble(const uint8_t* bytes) {
    uint64_t bits = 0;
    // Starts at byte 7, the most significant, so a little-endian value comes out right whatever
    // the byte order of the host.
    for (int32_t i = 7; i >= 0; --i) bits = (bits << 8) | bytes[i];
    double v = 0.0;
    std::memcpy(&v, &bits, sizeof v);
    return v;
}

float ToRecord(double value, double full) {
    // Scales so that full becomes 16383: a yaw of 90 degrees gives 90 * 16383 / 180 = 8191.5, and
    // 200 degrees is held at 16383.
    return static_cast<float>(
        std::clamp(value * kHeadTrackerFull / full, -double{kHeadTrackerFull}, double{kHeadTrackerFull}));
}

// One pose datagram into the record; false when a value is not a number.
bool TakePose(const uint8_t* bytes) {
    std::array<double, 6> v{};
    for (size_t i = 0; i < v.size(); ++i) {
        v[i] = ReadDouble(bytes + 8 * i);
        // Leaving here, before the record is touched, keeps the previous pose whole.
        if (!std::isfinite(v[i])) return false;
    }
    // Positions: centimetres into 1/65536 m; angles: degrees into 16383 = 180.
    constexpr double kCentimetresFull = 100.0 * kHeadTrackerFull / 65536.0;
    HeadTrackerData& d = g_receiver.data;
    d.x = ToRecord(v[0], kCentimetresFull);
    d.y = ToRecord(v[1], kCentimetresFull);
    d.z = ToRecord(v[2], kCentimetresFull);
    d.yaw = ToRecord(v[3], 180.0);
    d.pitch = ToRecord(v[4], 180.0);
    d.roll = ToRecord(v[5], 180.0);
    d.status = 0;
    ++d.frame;
    return true;
}

} // namespace

int32_t LoadHeadTracker() {
    const int32_t port = g_settings.headTrackerPort;
    if (port < kMinHeadTrackerPort || port > 65535) return HEAD_TRACKER_NO_SOURCE;
    platform::NetEndpoint bound;
    platform::NetError error = platform::NETERR_NONE;
    const int32_t socket =
        platform::Net().OpenUdp({platform::kLoopbackAddress, static_cast<uint16_t>(port)}, bound, error);
    if (socket == platform::kNoSocket) return HEAD_TRACKER_NOT_LOADED;
    g_receiver = Receiver{};
    g_receiver.socket = socket;
    return HEAD_TRACKER_RUNNING;
}

int32_t UnloadHeadTracker() {
    if (g_receiver.socket != platform::kNoSocket) platform::Net().Close(g_receiver.socket);
    g_receiver = Receiver{};
    g_headTrackerState = HEAD_TRACKER_NOT_LOADED;
    return 0;
}

int32_t StartHeadTrackerData() {
    if (g_receiver.socket == platform::kNoSocket) return 1;
    g_receiver.streaming = true;
    return 0;
}

int32_t StopHeadTrackerData() {
    if (g_receiver.socket == platform::kNoSocket) return 1;
    g_receiver.streaming = false;
    return 0;
}

void StartHeadTrackerStream() {
    if (g_headTrackerState != HEAD_TRACKER_RUNNING || StartHeadTrackerData() == 0) return;
    LogLine("head tracker : could not start");
    UnloadHeadTracker();
}

void StopHeadTrackerStream() {
    if (g_headTrackerState != HEAD_TRACKER_RUNNING || StopHeadTrackerData() == 0) return;
    LogLine("head tracker : could not stop");
    UnloadHeadTracker();
}

void PumpHeadTracker() {
    Receiver& r = g_receiver;
    if (g_headTrackerState != HEAD_TRACKER_RUNNING || r.socket == platform::kNoSocket) return;
    // Ages the pose before reading, so one taken in this call leaves the count at 0. The count
    // stops at 30: after 29 pumps without a pose the last one is still fresh, after the 30th it is
    // stale.
    if (r.framesSincePose < kHeadTrackerStaleFrames) ++r.framesSincePose;
    // One byte more than a pose, so a longer datagram shows as one.
    std::array<uint8_t, kHeadTrackerDatagramBytes + 1> buffer{};
    for (int32_t i = 0; i < kHeadTrackerReadsPerFrame; ++i) {
        platform::NetEndpoint from;
        platform::NetError error = platform::NETERR_NONE;
        const int32_t size = platform::Net().ReceiveFrom(r.socket, from, buffer.data(), buffer.size(), error);
        // Other errors don't end the loop; they fail the size test below and use up one of the 64
        // reads.
        if (size < 0 && error == platform::NETERR_WOULDBLOCK) break;
        // Datagrams are read and dropped even while streaming is off, so old poses don't wait in
        // the socket until a game starts.
        if (size != kHeadTrackerDatagramBytes || from.address != platform::kLoopbackAddress || !r.streaming)
            continue;
        if (TakePose(buffer.data())) r.framesSincePose = 0;
    }
}

int32_t GetHeadTrackerData(HeadTrackerData& data) {
    if (g_receiver.socket == platform::kNoSocket) return 1;
    data = g_receiver.data;
    return 0;
}

bool HeadTrackerPoseFresh() {
    return g_receiver.socket != platform::kNoSocket && g_receiver.framesSincePose < kHeadTrackerStaleFrames;
}

} // namespace qv
