/*
 * Checks the two UDP outputs, MotionFeed and DashFeed, from the bytes of one packet up to the
 * games and RaceLink programs that switch them on. The fill functions write a car into a packet,
 * and a FeedOutput then says whether a step is due and sends the packet with its ID. Above them,
 * OpenFeedsForGame and SendFeeds apply the modes. Packets go to a socket on this machine, and
 * UdpPackets hands back what arrived since it was last asked. The address, port, delay and ID come
 * from g_settings, so a test fills these in before it calls UDPConnect.
 */
#include "core/det_math.h"
#include "core/message_lines.h"
#include "core/math_constants.h"
#include "core/settings.h"
#include "links/feeds/feed_outputs.h"
#include "links/feeds/feed_packets.h"
#include "links/racelink/race_link.h"
#include "links/racelink/race_link_protocol.h"
#include "net/multiplayer_state.h"
#include "race/driver_profile.h"
#include "race/game_session.h"
#include "race/race_state.h"
#include "tests/support/race_link_fixture.h"
#include "tests/support/test_cars.h"
#include "ui/info_pages.h"
#include "ui/pit_instructions.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace qv {
namespace {

using test::RaceLinkBytes;
using test::Small;

// Copies the four bytes instead of casting the pointer, because an offset into a byte buffer need
// not be aligned for a float. The caller must leave four bytes after the offset.
float FeedFloatAt(const RaceLinkBytes& p, size_t at) {
    float value = 0;
    std::memcpy(&value, p.data() + at, sizeof value);
    return value;
}

// Reads the lowest byte first, so FE FF FF FF gives 0xFFFFFFFE. The top byte is made unsigned
// before its shift: as a plain int, a value of 0x80 or more moved up by 24 would run into the sign
// bit.
uint32_t FeedU32At(const RaceLinkBytes& p, size_t at) {
    return static_cast<uint32_t>(p[at] | p[at + 1] << 8 | p[at + 2] << 16) | static_cast<uint32_t>(p[at + 3]) << 24;
}

// Stops at a zero byte or after 16 characters, whichever comes first. A text that fills its field
// has no terminator, and a plain string read would run on into the bytes behind it.
std::string FeedTextAt(const RaceLinkBytes& p, size_t at) {
    return std::string(reinterpret_cast<const char*>(p.data() + at), strnlen(reinterpret_cast<const char*>(p.data() + at), 16));
}

// The feeds' settings, the info page and the units as each test found them.
class FeedPackets : public test::RaceLinkTest {
protected:
    // The base fixture comes up first, so what is saved here is the state each test really starts
    // from and returns to.
    void SetUp() override {
        RaceLinkTest::SetUp();
        saved_ = g_settings;
        savedPage_ = g_infoPages.page;
        savedProfile_ = g_driverProfile;
    }
    // Undoes SetUp in reverse. The feeds are closed first, while the settings they were opened
    // with and the base fixture's network are still in place.
    void TearDown() override {
        CloseFeeds();
        g_settings = saved_;
        g_infoPages.page = savedPage_;
        g_driverProfile = savedProfile_;
        RaceLinkTest::TearDown();
    }
    // A socket standing for the outside hardware, and MotionFeed pointed at it.
    int32_t Receiver() {
        platform::NetEndpoint bound;
        platform::NetError error = platform::NETERR_NONE;
        // Port 0 lets the system pick a free port, which comes back in bound and is written to the
        // settings as text. Both outputs are aimed at this one socket, but nothing is opened yet:
        // a test still has to call UDPConnect or have a game open the feeds.
        const int32_t socket = net.OpenUdp({platform::kLoopbackAddress, 0}, bound, error);
        std::snprintf(g_settings.motionFeedIp, sizeof g_settings.motionFeedIp, "127.0.0.1");
        std::snprintf(g_settings.motionFeedPort, sizeof g_settings.motionFeedPort, "%d", bound.port);
        std::snprintf(g_settings.dashFeedIp, sizeof g_settings.dashFeedIp, "127.0.0.1");
        std::snprintf(g_settings.dashFeedPort, sizeof g_settings.dashFeedPort, "%d", bound.port);
        return socket;
    }
    // One packet of `output` filled at `step` and sent, as the race frame does when due.
    static void SendAt(FeedOutput& output, const CarObject& car, int32_t step, bool dash = false) {
        // A step that is not due leaves the packet unfilled as well as unsent. For a due one the
        // time stamp is the step times 10, so step 10 carries 100.
        if (!output.Due(step)) return;
        (dash ? FillDashFeedPacket : FillMotionFeedPacket)(car, static_cast<uint32_t>(step) * 10, output.Packet());
        output.Send(step);
    }

private:
    ConfigSettings saved_;
    int32_t savedPage_ = 0;
    DriverProfile savedProfile_;
};

TEST_F(FeedPackets, AnglesFollowTheCarsAxes) {
    const float c = dmath::Cos(0.3f), s = dmath::Sin(0.3f);
    struct Case {
        const char* what;
        FloatVec3 forward, up;
        float heading, pitch, roll;
    };
    // The rows fix the signs: heading grows to the left, pitch with the nose up, and roll to the
    // right. For the nose-up row the forward axis is (0, cos 0.3, sin 0.3), and the up axis tilts
    // back by the same angle to stay at a right angle to it. Pointing straight up, the forward
    // axis has no horizontal part to take a heading from, and 0 is expected.
    for (const Case& k : {
             Case{"level, along +y", {0, 1, 0}, {0, 0, 1}, 0, 0, 0},
             Case{"turned left a quarter", {-1, 0, 0}, {0, 0, 1}, kPi / 2, 0, 0},
             Case{"turned right a quarter", {1, 0, 0}, {0, 0, 1}, -kPi / 2, 0, 0},
             Case{"nose up 0.3", {0, c, s}, {0, -s, c}, 0, 0.3f, 0},
             Case{"rolled 0.3 to the right", {0, 1, 0}, {s, 0, c}, 0, 0, 0.3f},
             Case{"pointing straight up: no heading", {0, 0, 1}, {0, -1, 0}, 0, kPi / 2, 0},
         }) {
        const FeedAngles a = FeedAnglesOfAxes(k.forward, k.up);
        EXPECT_NEAR(a.heading, k.heading, 1e-5f) << k.what;
        EXPECT_NEAR(a.pitch, k.pitch, 1e-5f) << k.what;
        EXPECT_NEAR(a.roll, k.roll, 1e-5f) << k.what;
    }
}

TEST_F(FeedPackets, TheMotionPacketCarriesTheCarsMotion) {
    std::unique_ptr<CarObject> car = test::LoadTestCar("OGT");
    ASSERT_NE(car, nullptr);
    car->orientation.SetRotationZ(0.5f);
    // The three parts differ in size and sign, so a swapped axis or a lost sign shows up in the
    // checks of offsets 40 to 48.
    car->velocity = {-3, 4, 0.5f};
    car->position = {65536 * 10, -65536 * 20, 32768};
    car->filteredAcceleration = {1, 2, 3};
    RaceLinkBytes p(kMotionFeedPacketSize);
    FillMotionFeedPacket(*car, 12340, p.data());
    EXPECT_EQ(FeedU32At(p, 0), 12340u);
    EXPECT_NEAR(FeedFloatAt(p, 16), 0.5f, 1e-5f);
    EXPECT_NEAR(FeedFloatAt(p, 20), 0.0f, 1e-5f);
    EXPECT_NEAR(FeedFloatAt(p, 24), 0.0f, 1e-5f);
    // The 3 is the third part of the acceleration set above. The first two are not compared here.
    EXPECT_EQ(FeedFloatAt(p, 36), 3.0f);
    EXPECT_EQ(FeedFloatAt(p, 40), -3.0f);
    EXPECT_EQ(FeedFloatAt(p, 44), 4.0f);
    EXPECT_EQ(FeedFloatAt(p, 48), 0.5f);
    // Positions travel as whole numbers and not as floats. The cast back to signed matters for the
    // second one, which is -1310720.
    EXPECT_EQ(static_cast<int32_t>(FeedU32At(p, 52)), 65536 * 10);
    EXPECT_EQ(static_cast<int32_t>(FeedU32At(p, 56)), -65536 * 20);
    EXPECT_EQ(static_cast<int32_t>(FeedU32At(p, 60)), 32768);
}

// Fuel and the texts belong to this machine's car: another machine's gives zeros.
TEST_F(FeedPackets, TheDashPacketCarriesTheDashboardOfThisMachinesCarOnly) {
    std::unique_ptr<CarObject> car = test::LoadTestCar("OGT");
    ASSERT_NE(car, nullptr);
    car->gear = 3;
    car->speed = 27.5f;
    car->engine.engineSpeed = 500;
    car->engine.throttle = 0.75f;
    car->brake = 0.25f;
    car->engine.clutchPedal = 1;
    // Half of whatever this car's tank holds, so the packet must carry the fraction 0.5 and the
    // text 50.0%, whichever capacity the test car has.
    car->fuel = car->fuelCapacity / 2;
    g_driverProfile.speedDisplay = 1;
    g_driverProfile.pressureDisplay = 0;
    g_infoPages.page = kInfoPagePitInstructions;
    RaceLinkBytes p(kDashFeedPacketSize);
    FillDashFeedPacket(*car, 990, p.data());
    EXPECT_EQ(FeedU32At(p, 0), 990u);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(p.data() + 4)), "OGT");
    // The three letters fill bytes 4 to 6, and this zero ends them. The string built on the line
    // above depends on it.
    EXPECT_EQ(p[7], 0);
    // Only the top two bits of byte 9 are compared: 0x40 is set by speedDisplay 1, and 0x80 stays
    // clear with pressureDisplay 0.
    EXPECT_EQ(p[9] & 0xC0, 0x40) << "km/h, not bar";
    EXPECT_EQ(p[10], 3);
    EXPECT_EQ(FeedFloatAt(p, 12), 27.5f);
    // 500 * 9.55414 is 4777.07, compared with a tolerance because the product is rounded as a
    // float.
    EXPECT_FLOAT_EQ(FeedFloatAt(p, 16), 500 * 9.55414f);
    EXPECT_FLOAT_EQ(FeedFloatAt(p, 28), 0.5f);
    EXPECT_EQ(FeedFloatAt(p, 48), 0.75f);
    EXPECT_EQ(FeedFloatAt(p, 52), 0.25f);
    EXPECT_EQ(FeedFloatAt(p, 56), 1.0f);
    // The text field starts at 60 and is 16 bytes long, so the second one follows at 76. Only the
    // ten characters of the fuel text are compared, not what fills the rest of the field.
    EXPECT_EQ(FeedTextAt(p, 60).substr(0, 10), "Fuel 50.0%");
    EXPECT_EQ(FeedTextAt(p, 76), "Pit Instructions"); // all 16 bytes, no terminator

    // The same buffer is filled again, still holding 0.5 and both texts from before. The zeros
    // expected below therefore have to be written by the fill, not merely left out.
    car->isRemote = 1;
    FillDashFeedPacket(*car, 990, p.data());
    EXPECT_EQ(FeedFloatAt(p, 28), 0.0f);
    EXPECT_EQ(FeedTextAt(p, 60), "");
    EXPECT_EQ(FeedTextAt(p, 76), "");
    EXPECT_EQ(p[10], 3) << "the gauges still come";
}

// Delay 10 sends one packet in ten steps; the ID follows the packet, and a
// full second text line leaves it whole.
TEST_F(FeedPackets, OutputsSendEveryDelayStepsWithTheirId) {
    std::unique_ptr<CarObject> car = test::LoadTestCar("OGT");
    ASSERT_NE(car, nullptr);
    const int32_t receiver = Receiver();
    g_settings.motionFeedDelay = 10;
    g_settings.motionFeedId = 1234;
    g_settings.dashFeedDelay = 1;
    g_settings.dashFeedId = -2; // any 32-bit value
    g_infoPages.page = kInfoPagePitInstructions;
    ASSERT_TRUE(MotionFeed().UDPConnect());
    // With a delay of 10, steps 1 to 30 give packets at 10, 20 and 30, whose stamps are 100, 200
    // and 300. Step 1 sends nothing, although no packet has gone out before it.
    for (int32_t step = 1; step <= 30; ++step) SendAt(MotionFeed(), *car, step);
    std::vector<RaceLinkBytes> packets = UdpPackets(receiver);
    ASSERT_EQ(packets.size(), 3u);
    for (size_t i = 0; i < packets.size(); ++i) {
        ASSERT_EQ(packets[i].size(), 68u);
        EXPECT_EQ(FeedU32At(packets[i], 0), 100u * (i + 1));
        EXPECT_EQ(FeedU32At(packets[i], 64), 1234u);
    }
    // A restarted race counts from 0 again.
    SendAt(MotionFeed(), *car, 10);
    EXPECT_EQ(UdpPackets(receiver).size(), 1u);

    ASSERT_TRUE(DashFeed().UDPConnect());
    for (int32_t step = 1; step <= 3; ++step) SendAt(DashFeed(), *car, step, true);
    packets = UdpPackets(receiver);
    ASSERT_EQ(packets.size(), 3u);
    ASSERT_EQ(packets[0].size(), 96u);
    // The text takes bytes 76 to 91 and the ID 92 to 95. Text and ID are both checked, since a
    // terminator written after the 16th character would land in the ID's first byte.
    EXPECT_EQ(FeedTextAt(packets[0], 76), "Pit Instructions");
    EXPECT_EQ(FeedU32At(packets[0], 92), 0xFFFFFFFEu);

    // An ID of 0 means that no ID is sent: the packet ends after the second text, at 96 - 4 = 92
    // bytes. The output is connected again after the setting has changed.
    g_settings.dashFeedId = 0;
    ASSERT_TRUE(DashFeed().UDPConnect());
    SendAt(DashFeed(), *car, 1, true);
    packets = UdpPackets(receiver);
    ASSERT_EQ(packets.size(), 1u);
    EXPECT_EQ(packets[0].size(), 92u);
}

TEST_F(FeedPackets, OnlyADottedAddressAndAPortAreADestination) {
    struct Case {
        const char* ip;
        const char* port;
        bool opens;
    };
    for (const Case& c : {Case{"127.0.0.1", "30000", true}, Case{"0.0.0.0", "30000", false},
                          Case{"localhost", "30000", false}, Case{"127.0.0.1", "0", false},
                          Case{"127.0.0.1", "70000", false}, Case{"127.0.0.1", "12a", false},
                          Case{"127.0.0.1", "", false}}) {
        std::snprintf(g_settings.dashFeedIp, sizeof g_settings.dashFeedIp, "%s", c.ip);
        std::snprintf(g_settings.dashFeedPort, sizeof g_settings.dashFeedPort, "%s", c.port);
        // Clears the lines of the row before, so the count below is this row's alone: one message
        // for a refusal, none for a success.
        ClearMessageLines();
        EXPECT_EQ(DashFeed().UDPConnect(), c.opens) << c.ip << ":" << c.port;
        // The first row leaves the output open, so the second also shows that a failed connect
        // does not keep the earlier destination.
        EXPECT_EQ(DashFeed().Enabled(), c.opens) << c.ip << ":" << c.port;
        EXPECT_EQ(CountLines("DashFeed::UDPConnect : connect failed"), c.opens ? 0 : 1) << c.ip << ":" << c.port;
    }
}

// A game opens what its modes ask for; the intro's background race never
// does, and a multiplayer replay has no MotionFeed.
TEST_F(FeedPackets, AGameOpensTheOutputsItsModesAskFor) {
    Receiver();
    g_settings.motionFeedMode = 1;
    g_settings.dashFeedMode = 2;
    struct Case {
        const char* what;
        int32_t kind;
        bool networkReplay;
        bool motion, dash;
    };
    for (const Case& c : {Case{"a race", GAME_SESSION_NORMAL, false, true, true},
                          Case{"the intro", GAME_SESSION_INTRO, false, false, false},
                          Case{"a multiplayer replay", GAME_SESSION_NORMAL, true, false, true}}) {
        // A fresh session for each row, with both outputs wanted by their modes. What stays closed
        // is therefore closed by the kind of session or by the network replay, not by the
        // settings.
        GameSession session;
        session.kind = c.kind;
        g_multiplayer.replayPlaying = c.networkReplay;
        OpenFeedsForGame(session);
        // Cleared right after the opening, so the global flag does not reach the next row or a
        // later test.
        g_multiplayer.replayPlaying = false;
        EXPECT_EQ(MotionFeed().Enabled(), c.motion) << c.what;
        EXPECT_EQ(DashFeed().Enabled(), c.dash) << c.what;
        CloseFeeds();
    }
}

// A replay fed in mode 1 stays quiet to its last frame, the one whose end
// asks the game to close; mode 2 feeds the replay but not that frame.
TEST_F(FeedPackets, TheFrameThatEndsAReplayFeedsNothing) {
    std::unique_ptr<CarObject> car = test::LoadTestCar("OGT");
    ASSERT_NE(car, nullptr);
    const int32_t receiver = Receiver();
    g_settings.dashFeedDelay = 1;
    // The step starts above 0 and is raised before each SendFeeds. With a delay of 1 every call is
    // then due, and a missing packet can only come from the mode or the ending game.
    CreateRaceState().step = 20;
    GameSession session;
    session.kind = GAME_SESSION_REPLAY;
    session.viewedCar = car.get();
    g_gameSession = &session;
    for (int32_t mode : {1, 2}) {
        g_settings.dashFeedMode = mode;
        ASSERT_TRUE(DashFeed().UDPConnect());
        // Set again in each round, because the round before finished by asking the game to exit.
        session.running = true;
        g_sessionState = SESSION_STATE_REPLAY;
        ++g_raceState->step;
        SendFeeds(session);
        // UdpPackets also empties the socket, so the second count in this round sees only what the
        // ending frame sent.
        EXPECT_EQ(UdpPackets(receiver).size(), mode == 1 ? 0u : 1u) << "mode " << mode << ", playing";
        RequestGameExit();
        ++g_raceState->step;
        SendFeeds(session);
        EXPECT_EQ(UdpPackets(receiver).size(), 0u) << "mode " << mode << ", the ending frame";
    }
    // The session is a local object, so the global pointer to it is cleared before the test
    // returns.
    g_gameSession = nullptr;
    DeleteRaceState();
}

TEST_F(FeedPackets, SendingFollowsTheModeTheViewTheReplayAndTheViewedCar) {
    // Fields that are not named keep their defaults, so each scene states just what sets it apart.
    // The variants are copies with one field changed, which pins a different answer to that field.
    const FeedScene live{.live = true, .viewMode = VIEW_DRIVER};
    FeedScene chase = live;
    chase.viewMode = VIEW_FOLLOW;
    FeedScene custom = live;
    custom.viewMode = VIEW_CUSTOM;
    const FeedScene replay{.singleReplay = true, .viewMode = VIEW_DRIVER};
    const FeedScene netReplay{.multiplayer = true, .multiplayerReplay = true, .viewMode = VIEW_DRIVER};
    const FeedScene ownCar{.multiplayer = true, .live = true, .viewMode = VIEW_DRIVER, .viewingOwnCar = true};
    FeedScene remoteCar = ownCar;
    remoteCar.viewingOwnCar = false;
    struct Case {
        const char* what;
        FeedScene scene;
        int32_t mode;
        bool motion, dash;
    };
    // Mode 1 feeds live driving only, and mode 2 adds replays. The chase view holds back
    // MotionFeed but not DashFeed, and mode 3 lifts that. Another machine's car holds back
    // MotionFeed even in mode 3, while DashFeed is still allowed to send.
    for (const Case& c : {
             Case{"live, cockpit", live, 1, true, true},
             Case{"live, custom view", custom, 1, true, true},
             Case{"live, chase view", chase, 1, false, true},
             Case{"live, chase view, started by a program", chase, 3, true, true},
             Case{"replay, mode 1", replay, 1, false, false},
             Case{"replay, mode 2", replay, 2, true, true},
             Case{"replay, mode 3", replay, 3, true, true},
             Case{"multiplayer replay, mode 1", netReplay, 1, false, false},
             Case{"multiplayer, own car", ownCar, 1, true, true},
             Case{"multiplayer, another machine's car", remoteCar, 1, false, true},
             Case{"multiplayer, another car, mode 3", remoteCar, 3, false, true},
         }) {
        EXPECT_EQ(MotionFeedMaySend(c.mode, c.scene), c.motion) << c.what;
        EXPECT_EQ(DashFeedMaySend(c.mode, c.scene), c.dash) << c.what;
    }
}

// A program starts an output towards itself (mode 3, its address and UDP
// port), with its value as the delay; cfg.txt's outputs are not its to change.
TEST_F(FeedPackets, RaceLinkProgramsStartAndStopTheFeeds) {
    // Stands for the program's own receiving end. Its port is the one given to RaceLink, and the
    // feed's settings must later show that same port.
    platform::NetEndpoint replyEnd;
    platform::NetError error = platform::NETERR_NONE;
    net.OpenUdp({platform::kLoopbackAddress, 0}, replyEnd, error);
    const int32_t program = UdpProgram({.udpPort = replyEnd.port});
    SendUdp(program, Small(SMALL_MOTIONFEED, 0, 500));
    Poll();
    EXPECT_TRUE(Shown("MotionFeed : enabled"));
    EXPECT_EQ(g_settings.motionFeedMode, 3);
    // A value of 500 ends up as a delay of 100, and the -4 sent below as 1: a value outside the
    // range is moved to its nearer end and not refused.
    EXPECT_EQ(g_settings.motionFeedDelay, 100);
    EXPECT_STREQ(g_settings.motionFeedIp, "127.0.0.1");
    EXPECT_EQ(std::string(g_settings.motionFeedPort), std::to_string(replyEnd.port));
    EXPECT_FALSE(MotionFeed().Enabled()) << "no game runs: the next game opens it";
    SendUdp(program, Small(SMALL_MOTIONFEED, 0, static_cast<uint32_t>(-4)));
    Poll();
    EXPECT_EQ(g_settings.motionFeedDelay, 1);

    // Without a UDP port there is nowhere to send.
    const int32_t tcp = TcpProgram();
    PeerSend(tcp, Small(SMALL_DASHFEED, 0, 1));
    Poll();
    EXPECT_TRUE(Shown("DashFeed : UDPPort was not specified"));
    EXPECT_EQ(g_settings.dashFeedMode, 0);

    // Set by hand to stand for an output that cfg.txt turned on. The request that follows has the
    // value 0, which would stop a program's own output, but here it must leave mode 2 as it is.
    g_settings.dashFeedMode = 2;
    SendUdp(program, Small(SMALL_DASHFEED, 0, 0));
    Poll();
    EXPECT_TRUE(Shown("DashFeed : already enabled by cfg.txt"));
    EXPECT_EQ(g_settings.dashFeedMode, 2);

    // The value 0 closes an output that a program started, and its mode falls back to 0.
    SendUdp(program, Small(SMALL_MOTIONFEED, 0, 0));
    Poll();
    EXPECT_TRUE(Shown("MotionFeed : closed"));
    EXPECT_EQ(g_settings.motionFeedMode, 0);

    // Closing RaceLink stops what its programs started, and only that.
    SendUdp(program, Small(SMALL_MOTIONFEED, 0, 1));
    Poll();
    EXPECT_EQ(g_settings.motionFeedMode, 3);
    // MotionFeed is in mode 3 here and DashFeed still in mode 2, so this one call shows both
    // sides: the first is switched off and the second is left alone.
    CloseRaceLink();
    EXPECT_EQ(g_settings.motionFeedMode, 0);
    EXPECT_EQ(g_settings.dashFeedMode, 2);
}

} // namespace
} // namespace qv
