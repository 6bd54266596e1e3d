// The head tracker's pose receiver on a real loopback UDP socket.
#include "vehicle/controls/head_tracker.h"

#include "core/settings.h"
#include "platform/net.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

namespace qv {
namespace {

using platform::Net;

// Packs six doubles into 48 bytes, each low byte first. The tests below use the order x, y, z in
// centimetres, then yaw, pitch, roll in degrees.
std::vector<uint8_t> Pose(std::array<double, 6> values) {
    std::vector<uint8_t> bytes;
    for (double v : values) {
        uint64_t bits = 0;
        std::memcpy(&bits, &v, sizeof v);
        for (int32_t i = 0; i < 8; ++i) bytes.push_back(static_cast<uint8_t>(bits >> (8 * i)));
    }
    return bytes;
}

class HeadTracker : public ::testing::Test {
protected:
    void SetUp() override {
        // The tracker state is global, so a receiver left over from before must go first.
        UnloadHeadTracker();
        platform::NetError error{};
        platform::NetEndpoint bound;
        sender = Net().OpenUdp({platform::kLoopbackAddress, 0}, bound, error);
        ASSERT_NE(sender, platform::kNoSocket);
        // A port nobody holds: the one the system just gave, freed again.
        const int32_t probe = Net().OpenUdp({platform::kLoopbackAddress, 0}, bound, error);
        // The sender is still open at this point, so the probe's port differs from the sender's.
        ASSERT_NE(probe, platform::kNoSocket);
        port = bound.port;
        Net().Close(probe);
    }
    void TearDown() override {
        UnloadHeadTracker();
        Net().Close(sender);
        // The settings are global too; a port left here would carry over into later tests.
        g_settings.headTrackerPort = 0;
    }
    void Load() {
        g_settings.headTrackerPort = port;
        g_headTrackerState = LoadHeadTracker();
        // A failed ASSERT leaves only this helper, not the test that called it.
        ASSERT_EQ(g_headTrackerState, HEAD_TRACKER_RUNNING);
    }
    void Send(const std::vector<uint8_t>& bytes) const {
        platform::NetError error{};
        ASSERT_EQ(Net().SendTo(sender, {platform::kLoopbackAddress, port}, bytes.data(), bytes.size(), error),
                  static_cast<int32_t>(bytes.size()));
    }
    static HeadTrackerData Data() {
        HeadTrackerData d;
        // EXPECT rather than ASSERT, because ASSERT cannot be used in a function that returns a
        // value.
        EXPECT_EQ(GetHeadTrackerData(d), 0);
        return d;
    }
    int32_t sender = platform::kNoSocket;
    uint16_t port = 0;
};

TEST_F(HeadTracker, OffUnlessAPortIsSet) {
    // 1023 is the highest value tried, so ports below 1024 count as no source, just like 0.
    for (int32_t setting : {0, 80, 1023}) {
        g_settings.headTrackerPort = setting;
        EXPECT_EQ(LoadHeadTracker(), HEAD_TRACKER_NO_SOURCE) << setting;
    }
    HeadTrackerData d;
    EXPECT_NE(GetHeadTrackerData(d), 0);
    EXPECT_FALSE(HeadTrackerPoseFresh());
}

TEST_F(HeadTracker, APortHeldByAnotherProgramRefusesTheTracker) {
    platform::NetError error{};
    platform::NetEndpoint bound;
    const int32_t holder = Net().OpenUdp({platform::kLoopbackAddress, port}, bound, error);
    ASSERT_NE(holder, platform::kNoSocket);
    g_settings.headTrackerPort = port;
    // A taken port gives a different result from an unset one, so callers can tell the two apart.
    EXPECT_EQ(LoadHeadTracker(), HEAD_TRACKER_NOT_LOADED);
    Net().Close(holder);
}

TEST_F(HeadTracker, PosesFillTheRecordWhileTheGameStreams) {
    Load();
    // This pose must be thrown away by the pump, not kept for later; otherwise the frame count
    // after streaming starts would be 2.
    Send(Pose({10.0, 0.0, 0.0, 90.0, -30.0, 0.0}));
    PumpHeadTracker();
    EXPECT_EQ(Data().frame, 0); // no game streaming yet: dropped

    ASSERT_EQ(StartHeadTrackerData(), 0);
    Send(Pose({10.0, 0.0, -50.0, 90.0, -30.0, 400.0}));
    PumpHeadTracker();
    const HeadTrackerData d = Data();
    // Angles scale by 16383 / 180, so 90 gives 8191.5 and -30 gives -2730.5, while 400 hits the
    // limit. Positions go from centimetres to 1/65536 m: 10 cm is 0.1 * 65536 = 6553.6, and -50 cm
    // would be -32768, so it stops at -16383.
    EXPECT_EQ(d.frame, 1);
    EXPECT_FLOAT_EQ(d.yaw, 8191.5f); // 16383 = 180 degrees
    EXPECT_FLOAT_EQ(d.pitch, -2730.5f);
    EXPECT_FLOAT_EQ(d.roll, 16383.0f); // clamped
    EXPECT_FLOAT_EQ(d.x, 6553.6f);     // 1/65536 m
    EXPECT_FLOAT_EQ(d.z, -16383.0f);   // clamped at about 25 cm
    EXPECT_TRUE(HeadTrackerPoseFresh());

    // Wrong sizes and values that are not numbers are dropped.
    std::vector<uint8_t> shortPose = Pose({1, 1, 1, 1, 1, 1});
    shortPose.pop_back();
    std::vector<uint8_t> longPose = Pose({1, 1, 1, 1, 1, 1});
    longPose.push_back(0);
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    // One bad value rejects the whole datagram, and an infinite position is dropped rather than
    // clamped. The frame count and the yaw therefore stay as the last good pose left them.
    for (const std::vector<uint8_t>& bad : {shortPose, longPose, Pose({1, 1, 1, nan, 1, 1}),
                                            Pose({inf, 1, 1, 1, 1, 1}), std::vector<uint8_t>{}})
        Send(bad);
    PumpHeadTracker();
    EXPECT_EQ(Data().frame, 1);
    EXPECT_FLOAT_EQ(Data().yaw, 8191.5f);

    // 30 frames without a pose: stale, and the look target takes over.
    for (int32_t frame = 2; frame < 30; ++frame) PumpHeadTracker();
    EXPECT_TRUE(HeadTrackerPoseFresh());
    PumpHeadTracker();
    EXPECT_FALSE(HeadTrackerPoseFresh());

    ASSERT_EQ(StopHeadTrackerData(), 0);
    // After the stop the record can still be read, but new poses no longer change it.
    Send(Pose({0, 0, 0, 0, 0, 0}));
    PumpHeadTracker();
    EXPECT_EQ(Data().frame, 1);
}

TEST_F(HeadTracker, AFrameTakesAtMost64Datagrams) {
    Load();
    ASSERT_EQ(StartHeadTrackerData(), 0);
    // Each yaw equals its send index, so the final yaw tells which datagram was applied last.
    for (int32_t i = 0; i < 70; ++i) Send(Pose({0, 0, 0, static_cast<double>(i), 0, 0}));
    PumpHeadTracker();
    // The frame number counts accepted poses, not pump calls. The six datagrams over the limit
    // wait in the socket for the next pump, which ends on yaw 69.
    EXPECT_EQ(Data().frame, 64);
    PumpHeadTracker();
    EXPECT_EQ(Data().frame, 70);
    EXPECT_FLOAT_EQ(Data().yaw, 69.0f * 16383.0f / 180.0f);
}

TEST_F(HeadTracker, UnloadingClosesTheReceiver) {
    Load();
    EXPECT_EQ(UnloadHeadTracker(), 0);
    EXPECT_EQ(g_headTrackerState, HEAD_TRACKER_NOT_LOADED);
    HeadTrackerData d;
    // Once unloaded, reading fails instead of returning the last pose.
    EXPECT_NE(GetHeadTrackerData(d), 0);
    // The port is free again.
    Load();
}

} // namespace
} // namespace qv
