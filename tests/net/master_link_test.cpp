// A host's master-server link against a scripted master on the in-memory
// network, with the game time given by the test: its registration, duties,
// what it takes from the master and what it reports.
#include "core/car_catalogue.h"
#include "core/command_origin.h"
#include "core/game_clock.h"
#include "core/message_lines.h"
#include "core/program_state.h"
#include "core/settings.h"
#include "net/admin_commands.h"
#include "net/connections.h"
#include "net/immediate_packets.h"
#include "net/master_host.h"
#include "net/master_link.h"
#include "net/master_reports.h"
#include "net/multiplayer_options.h"
#include "net/net_session.h"
#include "net/store_packets.h"
#include "net/store_send.h"
#include "net/wire_bytes.h"
#include "race/race_state.h"
#include "tests/support/net_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <string_view>
#include <thread>
#include <tuple>
#include <utility>
#include <vector>

namespace qv {
namespace {

using platform::kLoopbackAddress;
using platform::NetEndpoint;
using platform::NetError;
using Frames = std::vector<std::vector<uint8_t>>;

// Appends each value as four bytes, low byte first as the expected frames need: 700 becomes 188,
// 2, 0, 0. The vector grows before data() is taken, since growing may move the bytes and leave an
// earlier pointer dangling.
std::vector<uint8_t> MasterWords(std::initializer_list<uint32_t> values) {
    std::vector<uint8_t> bytes;
    for (uint32_t value : values) {
        bytes.resize(bytes.size() + 4);
        PutU32(bytes.data() + bytes.size() - 4, value);
    }
    return bytes;
}

// A frame under four bytes, or one whose fourth byte is not zero, gives an empty string, so a
// comparison with a tag fails instead of reading past the frame's end.
std::string MasterTag(const std::vector<uint8_t>& frame) {
    return frame.size() >= 4 && frame[3] == 0 ? std::string(frame.begin(), frame.begin() + 3) : std::string();
}

TEST(MasterLink, LoginCarriesTheRequestAndAProofThatTheMasterCanCheck) {
    MasterLoginFields fields;
    fields.request = MASTER_HOST;
    fields.flags = 0x81;
    std::memcpy(fields.data.data(), "BarPublic", 9);
    fields.dedicatedHost = true;
    fields.word72 = 63392;
    const auto login = BuildMasterLogin(fields, "Runner", "secret", 0x1234);
    // The length is passed as 6 because the expected text holds a zero byte, where a string
    // comparison would stop.
    EXPECT_EQ(0, std::memcmp(login.data(), "QVR\0\x04\x1d", 6));
    EXPECT_EQ(0x82, login[6]); // the request, bit 7 set
    EXPECT_EQ(0x81, login[7]);
    EXPECT_STREQ("BarPublic", reinterpret_cast<const char*>(login.data() + 8));
    EXPECT_STREQ("Runner", reinterpret_cast<const char*>(login.data() + 40));
    EXPECT_EQ(27, login[64]);
    EXPECT_EQ(0x1234, GetU16(login.data() + 66));
    // The value the stand-in computes with its own HMAC for this user, name and salt.
    EXPECT_EQ(0x476f2e25u, GetU32(login.data() + 68));
    EXPECT_EQ(63392, GetU16(login.data() + 72));
    EXPECT_EQ(kGameCode, GetU16(login.data() + 74));

    // Without a password neither salt nor proof; a name too long is cut to 23 characters.
    const auto open = BuildMasterLogin({}, "ABCDEFGHIJKLMNOPQRSTUVWXYZ", "", 0x1234);
    // The two fields are joined with OR, so one check proves both the 16-bit salt and the 32-bit
    // proof zero.
    EXPECT_EQ(0u, GetU16(open.data() + 66) | GetU32(open.data() + 68));
    EXPECT_EQ(25, open[64]);
    // The name has 24 bytes, 40 to 63, right before the byte at 64. The 26 letters must be cut to
    // 23 so that a zero still ends them; without that zero strnlen would stop at its bound and
    // give 24.
    EXPECT_EQ(23u, strnlen(reinterpret_cast<const char*>(open.data() + 40), 24));
}

TEST(MasterLink, FramesAreHandedOutWholeAndALengthOfZeroEndsTheLink) {
    // The callback captures nothing, so it reaches its results through a static. A static outlives
    // the test body, hence the clear() before use when the test is run again in one process.
    static Frames got;
    got.clear();
    MasterFrameReader reader;
    // Each frame is a length byte and that many bytes. Of these seven, 3 + 2 are used up by "ab"
    // and "c"; the last two, a length of 3 and 'd', must stay in the reader.
    const uint8_t bytes[] = {2, 'a', 'b', 1, 'c', 3, 'd'}; // the last frame is cut short
    std::memcpy(reader.buffer.data(), bytes, sizeof bytes);
    reader.count = sizeof bytes;
    auto keep = [](int32_t size, const uint8_t* frame) { got.emplace_back(frame, frame + size); };
    ASSERT_TRUE(FeedMasterFrames(reader, keep));
    EXPECT_EQ((Frames{{'a', 'b'}, {'c'}}), got);
    EXPECT_EQ(2, reader.count); // the cut frame waits for its rest
    // The remainder has moved to the front of the buffer: its length is at 0 and 'd' at 1, so the
    // missing bytes belong at 2 and 3. The zero at 4 is the next length. The completed frame "def"
    // is still handed out before the call returns false, which makes three.
    reader.buffer[2] = 'e';
    reader.buffer[3] = 'f';
    reader.buffer[4] = 0;
    reader.count = 5;
    EXPECT_FALSE(FeedMasterFrames(reader, keep));
    EXPECT_EQ(3u, got.size());
}

// Plays the master by hand: `listener` is where the host connects and `master` is the accepted
// end. A registration runs in a fixed order: start the thread, AnswerRegistration() as the master,
// then FinishRegistration() as the host's frame loop. Register() does all three for tests that
// begin with a listed host.
class MasterLinkHost : public test::MemoryNetTest {
protected:
    void SetUp() override {
        MemoryNetTest::SetUp();
        NetEndpoint bound;
        NetError error;
        // Port 0 asks for a free port; the one given comes back in `bound` and goes into the
        // settings, which is how the host finds this listener.
        listener = net.Listen({kLoopbackAddress, 0}, bound, error);
        std::strcpy(g_settings.masterServer, "127.0.0.1");
        g_settings.masterPort = bound.port;
        g_settings.connToMaster = 1;
        std::strcpy(g_settings.gameName, "BarPublic");
        std::strcpy(g_settings.onlineName, "Runner");
        std::strcpy(g_settings.onlinePass, "secret");
        g_settings.maxConns = 8;
        g_hostLevel = HOST_LEVEL_DEDICATED;
        g_connections = {};
        // Slot 0 is the dedicated host itself and holds no player, so guests begin at slot 1.
        g_connections.count = 1;
        g_gameClock = {};
    }
    void TearDown() override {
        StopHostListing();
        net.Close(listener);
        // A test that closes this socket itself sets it back to kNoSocket, which keeps it from
        // being closed a second time here.
        if (master != platform::kNoSocket) net.Close(master);
        g_hostLevel = HOST_LEVEL_ORDINARY;
        g_settings.masterServer[0] = 0;
        g_settings.onlineName[0] = 0;
        g_settings.onlinePass[0] = 0;
        g_connections = {};
        MemoryNetTest::TearDown();
    }

    // The master's side of a registration: accepts, reads the login, answers.
    std::vector<uint8_t> AnswerRegistration(const std::vector<uint8_t>& reply) {
        NetEndpoint from;
        NetError error;
        // The host connects from its own thread, so the accept is polled until it succeeds. An
        // already open `master` ends this wait at once: a test that registers twice must close it
        // and reset it to kNoSocket first, or the second login would be awaited on the old link.
        SpinUntil([&] { return master != platform::kNoSocket; }, [&] { master = net.Accept(listener, from, error); });
        EXPECT_NE(platform::kNoSocket, master);
        Frames login;
        SpinUntil([&] { return !login.empty(); }, [&] { SplitFrames(PeerReceive(master), login); });
        // An empty reply sends nothing and leaves the host waiting, which is how a silent master
        // is played.
        if (!reply.empty()) PeerSend(master, test::Framed(reply));
        return login.empty() ? std::vector<uint8_t>() : login.front();
    }
    // Runs the host's frames until the registration thread ended and its outcome was taken.
    void FinishRegistration() {
        // A thread that has ended is not enough: its outcome takes effect in
        // RunHostMasterDuties(), so frames run until everTried is set too. They pass 0 ms as
        // elapsed time, so that waiting here adds nothing to the count of silence, whatever the
        // number of turns.
        SpinUntil([] { return !MasterRegisterRunning() && g_hostMaster.everTried; },
                  [&] { RunHostMasterDuties(nowMs, 0); });
        ASSERT_TRUE(g_hostMaster.everTried);
    }
    // Registered with {0}: the frames that followed the answer.
    Frames Register() {
        // The one-word answer suits a dedicated host; an ordinary one is answered with its user id
        // as well. Returning Received() also empties the socket, so a later Received() shows just
        // what the test itself caused.
        EXPECT_TRUE(StartMasterRegisterThread());
        AnswerRegistration(MasterWords({0}));
        FinishRegistration();
        EXPECT_TRUE(IsHostOnMaster());
        return Received();
    }
    Frames Received() {
        Frames frames;
        EXPECT_TRUE(SplitFrames(PeerReceive(master), frames));
        return frames;
    }
    // Game time moves on by `ms` in frames of 10 ms.
    void Run(uint32_t ms) {
        // Small steps let timers fire within 10 ms of their moment, as in a running game. A span
        // that is no multiple of 10 is rounded up: 25 would run three frames, 30 ms.
        for (uint32_t t = 0; t < ms; t += 10) {
            nowMs += 10;
            RunHostMasterDuties(nowMs, 10);
        }
    }

    int32_t listener = platform::kNoSocket;
    int32_t master = platform::kNoSocket;
};

TEST_F(MasterLinkHost, AnAcceptedHostSaysHelloAndSendsItsInfo) {
    StartMasterRegisterThread();
    const auto login = AnswerRegistration(MasterWords({0}));
    ASSERT_EQ(static_cast<size_t>(kMasterLoginSize), login.size());
    EXPECT_EQ(MASTER_HOST | 0x80, login[6]);
    EXPECT_STREQ("BarPublic", reinterpret_cast<const char*>(login.data() + 8));
    // The proof is one of this password for the salt sent, and the password itself is nowhere.
    EXPECT_EQ(MasterLoginProof("secret", login.data() + 40, MASTER_HOST, GetU16(login.data() + 66)),
              GetU32(login.data() + 68));
    const std::string_view password = "secret";
    // std::search returns the end of the login when the password's bytes do not occur in it.
    EXPECT_EQ(login.end(), std::search(login.begin(), login.end(), password.begin(), password.end()));
    FinishRegistration();
    const Frames frames = Received();
    ASSERT_EQ(2u, frames.size()); // a dedicated host alone holds no player: no ids
    EXPECT_EQ((std::vector<uint8_t>{'H', 'V', 'P', 0, 2, 5, 'Z', 18}), frames[0]);
    EXPECT_EQ("HIP", MasterTag(frames[1]));
    EXPECT_EQ(20u, frames[1].size());
    EXPECT_TRUE(IsHostOnMaster());
}

TEST_F(MasterLinkHost, TwoLoginsCarryDifferentSalts) {
    StartMasterRegisterThread();
    const auto first = AnswerRegistration(MasterWords({0}));
    FinishRegistration();
    // The first listing is ended and its socket given up before the second start, so that the next
    // AnswerRegistration() accepts the new connection and reads its login rather than the old
    // link.
    StopHostListing();
    net.Close(master);
    master = platform::kNoSocket;
    StartMasterRegisterThread();
    const auto second = AnswerRegistration(MasterWords({0}));
    FinishRegistration();
    EXPECT_NE(GetU16(first.data() + 66), GetU16(second.data() + 66));
}

TEST_F(MasterLinkHost, EachRefusalOfTheRegistrationSaysWhy) {
    struct Case {
        std::vector<uint8_t> reply;
        int32_t level;
        const char* text;
    };
    // The copy takes 14 characters and their ending zero; the rest of the 32 bytes is zero
    // already. The reply's size decides how it is read: 4 or 8 bytes are words, 32 are a text to
    // show, and 6 fit nothing.
    std::vector<uint8_t> refusal(32, 0);
    std::memcpy(refusal.data(), "Wrong\x1b[2J pass", 15);
    const Case cases[] = {
        {MasterWords({1}), HOST_LEVEL_DEDICATED, "Host name is already in use"},
        {MasterWords({7}), HOST_LEVEL_DEDICATED, "Unexpected reply"},
        {MasterWords({0, 77}), HOST_LEVEL_DEDICATED, "Unexpected reply"}, // a dedicated host has no user id
        {{1, 2, 3, 4, 5, 6}, HOST_LEVEL_DEDICATED, "Unexpected size packet"},
        {refusal, HOST_LEVEL_DEDICATED, "Wrong?[2J pass"}, // the master's text, made printable
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // Two cases in a row expect "Unexpected reply", so lines left from the one before would
        // make the count below 2 instead of 1.
        ClearMessageLines();
        g_hostLevel = c.level;
        StartMasterRegisterThread();
        AnswerRegistration(c.reply);
        FinishRegistration();
        EXPECT_FALSE(IsHostOnMaster());
        EXPECT_STREQ(c.text, MasterRegisterStatusText());
        EXPECT_EQ(1, CountLines(c.text));
        StopHostListing();
        net.Close(master);
        master = platform::kNoSocket;
    }
}

TEST_F(MasterLinkHost, AHostThatIsNotDedicatedKeepsItsUserId) {
    g_hostLevel = HOST_LEVEL_ORDINARY;
    StartMasterRegisterThread();
    // The same eight-byte form that a dedicated host refuses is right here: word 0 accepts, word 1
    // is the user id to keep.
    AnswerRegistration(MasterWords({0, 4242}));
    FinishRegistration();
    EXPECT_TRUE(IsHostOnMaster());
    EXPECT_EQ(4242u, g_hostMaster.ownMasterId);
}

TEST_F(MasterLinkHost, NoMasterOrNoAnswerEndsTheRegistration) {
    net.Close(listener); // nobody listens
    listener = platform::kNoSocket;
    StartMasterRegisterThread();
    FinishRegistration();
    EXPECT_STREQ("Could not connect to master server", MasterRegisterStatusText());
    StopHostListing();

    g_settings.masterServer[0] = 0;
    StartMasterRegisterThread();
    FinishRegistration();
    EXPECT_STREQ("Could not resolve address of master server", MasterRegisterStatusText());
}

TEST_F(MasterLinkHost, AMasterSilentFor12SecondsIsNoReply) {
    StartMasterRegisterThread();
    // Reading the login first makes sure that the thread has connected and sent before time jumps.
    // The jump goes one millisecond past the limit, so no real waiting is needed.
    AnswerRegistration({});
    nowMs += kMasterReplyWaitMs + 1; // the thread reads the injected clock
    FinishRegistration();
    EXPECT_STREQ("No reply from master server", MasterRegisterStatusText());
}

TEST_F(MasterLinkHost, KeepAliveAt80SecondsOfSilenceAndCloseAt120) {
    Register();
    // Registration added no silence, so the count starts at 0: 79990 is one frame short of the
    // limit and the next 10 ms reach 80000. The 20000 after that bring it to 100000, still below
    // the closing limit of 120000.
    Run(79990);
    EXPECT_TRUE(Received().empty());
    Run(10);
    EXPECT_EQ((Frames{{0}}), Received()); // one keep-alive
    Run(20000);
    EXPECT_TRUE(Received().empty()); // and no second
    PeerSend(master, test::Framed({0}));
    Run(79000);
    EXPECT_TRUE(Received().empty()); // the master's frame began the count again
    // After the master's frame, 79000 + 1000 reach 80000 again for a second keep-alive, and the
    // 40000 that follow reach 120000, where the link closes.
    Run(1000);
    EXPECT_EQ((Frames{{0}}), Received());
    Run(40000);
    EXPECT_FALSE(IsHostOnMaster());
    EXPECT_FALSE(g_masterLink.open.load());
    // The next try comes 30 to 90 s later.
    EXPECT_GE(g_hostMaster.nextReconnectMs - nowMs, 30000u);
    EXPECT_LE(g_hostMaster.nextReconnectMs - nowMs, 90000u);
}

TEST_F(MasterLinkHost, HostInfoGoesOutOnlyWhenItChanged) {
    Register();
    Run(1000);
    EXPECT_TRUE(Received().empty());
    g_settings.maxConns = 12;
    Run(1000);
    const Frames frames = Received();
    ASSERT_EQ(1u, frames.size());
    EXPECT_EQ("HIP", MasterTag(frames[0]));
    // With maxConns at 12, the host's own slot is taken off and 11 is sent.
    EXPECT_EQ(11, frames[0][7]); // a dedicated host's own place is not offered
}

TEST_F(MasterLinkHost, RaceStartsClearedPlayersAndNewFlagsAreToldOnlyWhileListed) {
    ReportRaceStartToMaster(5, 0); // not listed yet: nothing, and no link to send on
    Register();
    ReportRaceStartToMaster(0, 20);
    ReportPlayersClearedToMaster();
    // A game password sets the flag that goes out as 1. It is cleared right after the report,
    // because the settings are global and would carry it into other tests.
    std::strcpy(g_settings.gamePass, "new");
    ReportHostFlagsToMaster();
    g_settings.gamePass[0] = 0;
    EXPECT_EQ((Frames{{'H', 'R', 'S', 0, 0, 20, 0, 0}, {'H', 'C', 'L', 0}, {'H', 'U', 'F', 0, 1, 0, 0, 0}}), Received());
}

TEST_F(MasterLinkHost, AKnownUserIsReportedEvery240Seconds) {
    g_connections.count = 3;
    g_connections.connections[1].masterId = 700; // connection 2 has no id: never reported
    Register();
    for (int32_t i = 0; i < 6; ++i) { // the master is heard now and then: no keep-alive in the way
        PeerSend(master, test::Framed({1}));
        // Five runs of 40000 and one of 39990 make 239990 ms, just short of 240 s; the 20 ms below
        // step over it. A frame from the master every 40 s keeps the silence well under the 80 s
        // that would bring a keep-alive.
        Run(i < 5 ? 40000 : 39990);
    }
    EXPECT_TRUE(Received().empty());
    Run(20);
    const Frames frames = Received();
    ASSERT_EQ(1u, frames.size());
    EXPECT_EQ((std::vector<uint8_t>{'Z', 'T', 'W', 0, 8, 188, 2, 0, 0}), frames[0]); // type 8, id 700
}

TEST_F(MasterLinkHost, PlayerIdsTakeTheShortFrameUpTo24) {
    // Sizes are fixed by the tag, not by the count: 4 + 24 x 4 = 100 bytes and 4 + 48 x 4 = 196.
    // One guest more than 24 therefore moves to the long frame, whose unused places stay in it.
    for (const auto& [guests, tag, size] : {std::tuple{24, "HP2", 100u}, std::tuple{25, "HP3", 196u}}) {
        g_connections.count = 1 + guests;
        for (int32_t i = 1; i <= guests; ++i) g_connections.connections[static_cast<size_t>(i)].masterId = 1000u + i;
        const Frames frames = Register();
        ASSERT_EQ(3u, frames.size());
        EXPECT_EQ(tag, MasterTag(frames[2]));
        ASSERT_EQ(size, frames[2].size());
        EXPECT_EQ(1001u, GetU32(frames[2].data() + 4)); // from slot 1 on a dedicated host
        // Guest n's id lies at byte 4 x n, after the four-byte tag: the 24th at 96, the last place
        // of the short frame, and the 25th at 100.
        EXPECT_EQ(1000u + guests, GetU32(frames[2].data() + 4 * guests));
        StopHostListing();
        net.Close(master);
        master = platform::kNoSocket;
    }
}

TEST_F(MasterLinkHost, ALostLinkIsTriedAgainOnASlowingSchedule) {
    Register();
    net.Close(listener); // the master is gone: every try is refused at once
    listener = platform::kNoSocket;
    net.Close(master);
    master = platform::kNoSocket;
    Run(10);
    EXPECT_FALSE(IsHostOnMaster());
    EXPECT_EQ(0, g_hostMaster.reconnectAttempts);
    // After n tries the next waits base(n) x 0.5..1.5.
    struct Step {
        int32_t attempts;
        uint32_t base;
    };
    // The counts sit on both sides of each change: the base rises at 10, 20 and 60 tries. It is
    // chosen by the count before the new try, so 9 still waits on 60000, which allows 30000 up to
    // but not including 90000.
    for (const Step step : {Step{0, 60000}, Step{9, 60000}, Step{10, 300000}, Step{19, 300000}, Step{20, 1200000},
                            Step{59, 1200000}, Step{60, 3600000}, Step{399, 3600000}}) {
        SCOPED_TRACE(step.attempts);
        g_hostMaster.reconnectAttempts = step.attempts;
        // Makes a try due at this very moment, so the schedule is tested without running hours of
        // frames.
        g_hostMaster.nextReconnectMs = nowMs;
        RunHostMasterDuties(nowMs, 0);
        EXPECT_EQ(step.attempts + 1, g_hostMaster.reconnectAttempts);
        EXPECT_GE(g_hostMaster.nextReconnectMs - nowMs, step.base / 2);
        EXPECT_LT(g_hostMaster.nextReconnectMs - nowMs, step.base * 3 / 2);
        while (MasterRegisterRunning()) std::this_thread::yield();
        // The failed try has to be taken before the next step, or its outcome would still be
        // pending when another is due. Time stands still and the next try lies ahead, so this call
        // starts none.
        RunHostMasterDuties(nowMs, 0); // takes the failed try
        EXPECT_FALSE(MasterRegisterRunning());
    }
    // After 400 tries only the message, every hour.
    ClearMessageLines();
    g_hostMaster.nextReconnectMs = nowMs;
    RunHostMasterDuties(nowMs, 0);
    EXPECT_FALSE(MasterRegisterRunning());
    EXPECT_EQ(400, g_hostMaster.reconnectAttempts);
    // The last step left the count at 400. From there the wait is exactly an hour, without the
    // random factor, and neither a thread is started nor the count raised.
    EXPECT_EQ(nowMs + 3600000, g_hostMaster.nextReconnectMs);
    EXPECT_EQ(1, CountLines("Lost connection to master server"));
}

// What a listed host does with each frame from the master.
class MasterLinkPackets : public test::MemoryNetTest {
protected:
    // Slot 0 is the host; slots 1 and 2 are guests with master ids 500 and 600, whose sockets are
    // guests[0] and guests[1]. Mind the shift by one between the two arrays.
    void SetUp() override {
        MemoryNetTest::SetUp();
        ASSERT_TRUE(StartNetSession(true, "127.0.0.1", "0"));
        g_connections = {};
        g_connections.count = 3;
        for (uint8_t i = 0; i < 3; ++i) {
            g_connections.connections[i].id = static_cast<uint8_t>(i + 1);
            if (i > 0) {
                g_connections.connections[i].masterId = 500u + 100u * (i - 1);
                guests[i - 1] = EstablishPeer(static_cast<uint8_t>(i + 1));
            }
        }
        // An empty store block starts right after its header, so whatever a handler adds is found
        // at kStoreBlockHeader.
        g_storeBlock.offset = kStoreBlockHeader;
    }
    void TearDown() override {
        g_connections = {};
        g_hostMaster = {};
        MemoryNetTest::TearDown();
    }
    // Passes a whole frame without its length byte, straight to the handler; no link to a master
    // is needed.
    void Handle(const std::vector<uint8_t>& frame) { HandleMasterPacket(static_cast<int32_t>(frame.size()), frame.data()); }
    // Four bytes of target and 64 of text. A target of -1 means the host itself, 0 the guests, and
    // another value the guest with that master id. The text may have at most 63 characters, as its
    // ending zero is copied too.
    static std::vector<uint8_t> Message(int32_t target, const char* text) {
        std::vector<uint8_t> frame(68, 0xFF); // text bytes past its end are not zero: byte 67 ends it
        PutU32(frame.data(), static_cast<uint32_t>(target));
        std::memcpy(frame.data() + 4, text, std::strlen(text) + 1);
        return frame;
    }
    // The message lines a guest was sent.
    std::vector<std::string> GuestMessages(int32_t guest) {
        Frames frames;
        // Reading empties the guest's socket, so a second call returns just the newer messages.
        // Frames of other kinds are passed over by size and type.
        EXPECT_TRUE(SplitFrames(PeerReceive(guests[guest]), frames));
        std::vector<std::string> texts;
        for (const auto& frame : frames)
            if (frame.size() == 69 && frame[0] == 1 && frame[1] == MPI_MESSAGE)
                texts.emplace_back(reinterpret_cast<const char*>(frame.data() + 5));
        return texts;
    }
    int32_t guests[2] = {};
};

TEST_F(MasterLinkPackets, MasterTextIsShownOrPassedOnAndNeverRun) {
    Handle(Message(-1, "/exit"));
    EXPECT_EQ(1, CountLines("/exit")); // shown as a line
    EXPECT_TRUE(GuestMessages(0).empty());

    Handle(Message(0, "to all\x1b[2J"));
    EXPECT_EQ((std::vector<std::string>{"to all?[2J"}), GuestMessages(0));
    EXPECT_EQ((std::vector<std::string>{"to all?[2J"}), GuestMessages(1));
    EXPECT_EQ(0, CountLines("to all")); // not on the host

    Handle(Message(600, "to one"));
    EXPECT_TRUE(GuestMessages(0).empty());
    EXPECT_EQ((std::vector<std::string>{"to one"}), GuestMessages(1));
}

TEST_F(MasterLinkPackets, AKickByMasterIdDropsThatGuestOnly) {
    // The host's own slot has no master id either, so a search for 0 would find it; the last check
    // below makes sure that it was not dropped.
    Handle(MasterWords({0})); // no id: nobody
    Handle(MasterWords({600}));
    EXPECT_EQ(0, g_connections.connections[1].fatalState);
    EXPECT_EQ(3, g_connections.connections[2].fatalState);
    EXPECT_EQ(0, g_connections.connections[0].fatalState);
}

TEST_F(MasterLinkPackets, GameSettingsReachTheGuestsInTheStore) {
    // The word 0x00011234 is kept whole in gameSettings, but the guests' packet has room for its
    // low 16 bits alone: 0x34, 0x12.
    Handle({'M', 'G', 'S', 0, 0x34, 0x12, 0x01, 0});
    EXPECT_EQ(0x11234u, g_hostMaster.gameSettings);
    const uint8_t packet[] = {4, MPS_MASTER_FLAGS, 0, 0x34, 0x12};
    ASSERT_EQ(kStoreBlockHeader + 5, g_storeBlock.offset);
    EXPECT_EQ(0, std::memcmp(packet, g_storeBlock.bytes.data() + kStoreBlockHeader, sizeof packet));
}

TEST_F(MasterLinkPackets, FramesOfUnknownSizeOrTagChangeNothing) {
    // Starts from a value other than 0, so that the last check can tell a reset from a count that
    // was never raised.
    g_hostMaster.silenceMs = 5000;
    const std::vector<std::vector<uint8_t>> frames = {
        {},                                         // no bytes
        {1, 2},                                     // no size it knows
        {'M', 'G', 'X', 0, 1, 0, 0, 0},             // an 8-byte frame of another tag
        {'M', 'G', 'S', 1, 1, 0, 0, 0},             // a tag without its zero byte
        std::vector<uint8_t>(36, 'A'),              // 36 bytes that are not "HAV"
        std::vector<uint8_t>(104, 0),               // version check items: not taken
        std::vector<uint8_t>(255, 0x1b),            // the largest frame
    };
    for (const auto& frame : frames) Handle(frame);
    EXPECT_EQ(0u, g_hostMaster.gameSettings);
    EXPECT_EQ(0, g_hostMaster.acceptedVersionCount);
    EXPECT_EQ(kStoreBlockHeader, g_storeBlock.offset);
    EXPECT_TRUE(GuestMessages(0).empty());
    for (const Conn& conn : g_connections.connections) EXPECT_EQ(0, conn.fatalState);
    EXPECT_EQ(static_cast<int32_t>(frames.size()), CountLines("Unexpected master packet"));
    EXPECT_EQ(0u, g_hostMaster.silenceMs); // every frame shows the master is there
}

TEST_F(MasterLinkPackets, AcceptedVersionsKeepTheNonzeroValues) {
    std::vector<uint8_t> frame(36, 0);
    std::memcpy(frame.data(), "HAV", 4);
    // The values are 16-bit words from byte 4 on. These are the first and the fourth; the zeros
    // between them are skipped, so they end up side by side at 0 and 1, in the order sent.
    PutU16(frame.data() + 4, 0x125A);
    PutU16(frame.data() + 10, 0x135A);
    Handle(frame);
    ASSERT_EQ(2, g_hostMaster.acceptedVersionCount);
    EXPECT_EQ(0x125A, g_hostMaster.acceptedVersions[0]);
    EXPECT_EQ(0x135A, g_hostMaster.acceptedVersions[1]);
}

// What a listed host reports as its race and users go on.
class MasterLinkReports : public MasterLinkHost {
protected:
    // Runs after the base SetUp(), which clears the connections and the clock. Ann drives over
    // connection 1 with master id 700, while Robot is the host's own AI driver and has no id.
    // Connection 2 is in use without an id, for the reports that must then be left out.
    void SetUp() override {
        MasterLinkHost::SetUp();
        g_connections.count = 3;
        g_connections.connections[1].masterId = 700;
        std::strcpy(g_connections.connections[1].userName, "Guest");
        std::strcpy(g_connections.connections[1].playerName, "Ann");
        g_gameClock.gameMs = 5000;
        RaceState& race = CreateRaceState();
        std::strcpy(race.trackName.data(), "Harbour Ring");
        race.config = 2;
        race.reversed = 1;
        race.playerCount = 2;
        AddPlayer(race.players[0], 1, "Ann", PLAYER_REMOTE_HUMAN, 1);
        AddPlayer(race.players[1], 2, "Robot", PLAYER_LOCAL_AI, 0);
    }
    void TearDown() override {
        DeleteRaceState();
        MasterLinkHost::TearDown();
    }
    static void AddPlayer(RacePlayer& player, uint8_t id, const char* name, uint8_t kind, uint8_t connection) {
        player.join.playerId = id;
        player.join.kind = kind;
        player.join.connectionIndex = connection;
        std::strcpy(player.join.name.data(), name);
        // Both drive catalogue entry 4, which is the 4 in the expected lap, result and car
        // reports.
        std::strcpy(player.carChoice.carName.data(), CarCatalogue()[4].fullName);
    }
    RacePlayer& Ann() { return g_raceState->players[0]; }
    RacePlayer& Robot() { return g_raceState->players[1]; }
    // Builds an expected report: the tag "ZTW" with its zero, the type at byte 4, then the
    // payload, which mostly begins with the user's id in four bytes.
    static std::vector<uint8_t> Tagged(uint8_t type, std::vector<uint8_t> payload) {
        payload.insert(payload.begin(), {'Z', 'T', 'W', 0, type});
        return payload;
    }
};

TEST_F(MasterLinkReports, LapsAndSplitsOnARecordTrackCarryTheTimeAndWhoDroveIt) {
    uint8_t lap[12] = {MPS_LAP, 1, 3, 0};
    // Times count hundredths of a second: 12345 is 123.45 s, sent as minutes 2, seconds 3,
    // hundredths 45. The 400000 below are 4000 s, over an hour, and are sent as 60 minutes flat.
    PutU32(lap + 4, 12345); // 2:03.45
    uint8_t split[8] = {MPS_SPLIT, 1, 2, 0};
    PutU32(split + 4, 400000); // untimed: an hour
    ReportLapToMaster(Ann(), lap); // not listed yet
    Register();
    ReportLapToMaster(Ann(), lap);
    ReportLapToMaster(Robot(), lap);
    for (uint8_t next : {2, 4, 6}) {
        // This byte chooses the report's type: 2, 4 and 6 give 13, 14 and 15.
        split[2] = next;
        ReportSplitToMaster(Ann(), split);
    }
    ReportSplitToMaster(Robot(), split); // an AI driver's splits are not for the records
    // Robot's lap goes out with user id 0, though the packet is the same one: who drove is taken
    // from the player passed in. In the track bytes 0, 1, 1 the config is counted from 0, so
    // config 2 is sent as 1, followed by the reversed flag.
    EXPECT_EQ((Frames{Tagged(1, {188, 2, 0, 0, 0, 1, 1, 4, 2, 3, 45, 0}), Tagged(1, {0, 0, 0, 0, 0, 1, 1, 4, 2, 3, 45, 0}),
                      Tagged(13, {188, 2, 0, 0, 60, 0, 0, 0}), Tagged(14, {188, 2, 0, 0, 60, 0, 0, 0}),
                      Tagged(15, {188, 2, 0, 0, 60, 0, 0, 0})}),
              Received());
    // A lap report also puts off the user's next regular one, counted from the game time of 5000
    // set in SetUp().
    EXPECT_EQ(5000u + kMasterReportIntervalMs, g_connections.connections[1].masterReportMs);

    // The open area counts only on its drag strips; a track of no row never.
    for (const auto& [track, config, reported] : {std::tuple{"Openfield", 1, false}, std::tuple{"Openfield", 3, true},
                                                  std::tuple{"Nowhere", 1, false}}) {
        std::strcpy(g_raceState->trackName.data(), track);
        g_raceState->config = config;
        ReportLapToMaster(Ann(), lap);
        EXPECT_EQ(reported ? 1u : 0u, Received().size()) << track << config;
    }
}

TEST_F(MasterLinkReports, ResultsAndQualifyingPlacesGoOutWithTheRace) {
    Register();
    RaceResult& result = g_raceState->results[0];
    result.playerId = 1;
    std::memcpy(&result.carCode, CarCatalogue()[4].code, 3);
    result.laps = 5;
    result.total = 70000;
    result.pitStops = 1;
    result.flags = kResultFinal | kResult30Seconds;
    result.penaltySeconds = 30;
    g_raceState->raceLength = 5;
    // A copy, so the new player id below leaves Ann's result alone; `result` itself refers to the
    // race's first entry.
    g_raceState->results[1] = result;
    g_raceState->results[1].playerId = 2;
    g_raceState->resultCount = 2;
    // Differs from the two results on purpose: the qualifying reports give place 1 of 3 and 2 of
    // 3, so the number sent is that of the players, not of the results.
    g_raceState->playerCount = 3;
    ReportResultToMaster(result);
    ReportQualifyingResultsToMaster();
    EXPECT_EQ((Frames{Tagged(32, {188, 2, 0, 0, 0, 1, 1, 4, 3, 5, 5, 0, 0x70, 0x11, 1, 0, 1, 0x12, 30, 0}),
                      Tagged(6, {188, 2, 0, 0, 1, 3, 0, 0}), Tagged(6, {0, 0, 0, 0, 2, 3, 0, 0})}),
              Received());
    result.carCode = 0; // a car the master does not know
    ReportResultToMaster(result);
    EXPECT_TRUE(Received().empty());
}

TEST_F(MasterLinkReports, EventsOfAUserCarryItsMasterId) {
    Register();
    ReportConnToMaster(1, MASTER_REPORT_PITTED);
    ReportConnToMaster(2, MASTER_REPORT_PITTED); // no id: nothing
    ReportSpectatorToMaster(Ann());
    ReportSpectatorToMaster(Robot());
    ReportCarToMaster(Ann());
    // The name differs in case from "Guest" and must still find connection 1.
    ReportBannedUserToMaster("gUEST");
    ReportBannedUserToMaster("Nobody");
    // Connection 2 has no master id, so the report goes out with 0 as its second id instead of
    // being left out.
    ReportTakeOverToMaster(1, 2);
    // 100 m go out as they are and 3000 m are too many, sent as 0xFFFD. The value 0xFFFE must pass
    // unchanged rather than be lowered with the large distances.
    for (const uint16_t metres : {100, 3000, 0xFFFE}) {
        const uint8_t distance[4] = {MPI_MASTER_REPORT, 9, static_cast<uint8_t>(metres), static_cast<uint8_t>(metres >> 8)};
        ReportDistanceToMaster(1, distance);
    }
    EXPECT_EQ((Frames{Tagged(17, {188, 2, 0, 0}), Tagged(18, {188, 2, 0, 0}), Tagged(19, {188, 2, 0, 0, 4, 0, 0, 0}),
                      Tagged(3, {188, 2, 0, 0}), Tagged(31, {188, 2, 0, 0, 0, 0, 0, 0}),
                      Tagged(7, {188, 2, 0, 0, 100, 0, 9, 0}), Tagged(7, {188, 2, 0, 0, 0xFD, 0xFF, 9, 0}),
                      Tagged(7, {188, 2, 0, 0, 0xFE, 0xFF, 9, 0})}),
              Received());
}

TEST_F(MasterLinkReports, UsersWordsReachTheMasterAsTheirs) {
    // Without admin rights these commands must still work. One given before the listing counts as
    // done, though nothing is sent.
    g_connections.connections[1].admin = 0;
    EXPECT_EQ(ADMIN_DONE, RunAdminCommand("/m before the listing", 1, ORIGIN_NETWORK_PEER));
    Register();
    const auto text = [](const char* line) {
        std::vector<uint8_t> bytes(64, 0);
        std::memcpy(bytes.data(), line, std::strlen(line));
        return bytes;
    };
    auto ump = [&](const char* line) {
        // "/m" sends its text alone, while "/find" keeps its word and loses just the slash: "find
        // Runner". The text always fills 64 bytes, padded with zeros.
        std::vector<uint8_t> frame{'U', 'M', 'P', 0, 188, 2, 0, 0};
        const auto bytes = text(line);
        frame.insert(frame.end(), bytes.begin(), bytes.end());
        return frame;
    };
    // "/w" describes the current track and Ann's car, "/ws" the track and car it names. "ha2r" is
    // config 2 reversed in small letters, so its track bytes match the current ones.
    auto word = [&](std::vector<uint8_t> head, const char* line) {
        const auto bytes = text(line);
        head.insert(head.end(), bytes.begin(), bytes.end());
        return Tagged(20, head);
    };
    for (const char* line : {"/m hello all", "/find Runner", "/w the current track", "/ws ha2r FGR about that",
                             "/m hi from nobody"})
        EXPECT_EQ(ADMIN_DONE, RunAdminCommand(line, std::strstr(line, "nobody") ? 2 : 1, ORIGIN_NETWORK_PEER));
    const int car = CarIndexForCode("FGR");
    // A negative index would turn into a valid-looking byte in the cast below, so the test stops
    // here if the code is unknown.
    ASSERT_GE(car, 0);
    EXPECT_EQ((Frames{ump("hello all"), ump("find Runner"), word({188, 2, 0, 0, 0, 1, 1, 4}, "the current track"),
                      word({188, 2, 0, 0, 0, 1, 1, static_cast<uint8_t>(car)}, "about that")}),
              Received());

    // The parameters are checked in order: track, car, text. "HA3R" fails although "HA1" and
    // "ha2r" pass, so the config is checked as well as the track's letters. After these failures
    // nothing may have reached the master.
    for (const auto& [line, error] : {std::pair{"/m", "This command needs a parameter"},
                                      std::pair{"/ws ZZ1 FGR text", "Unknown track parameter"},
                                      std::pair{"/ws HA3R FGR text", "Unknown track parameter"},
                                      std::pair{"/ws HA1 QQQ text", "Unknown car parameter"},
                                      std::pair{"/ws HA1 FGR", "Not enough parameters"}}) {
        EXPECT_EQ(ADMIN_FAILED, RunAdminCommand(line, 1, ORIGIN_NETWORK_PEER)) << line;
        EXPECT_STREQ(error, AdminErrorText()) << line;
    }
    EXPECT_TRUE(Received().empty());
}

} // namespace
} // namespace qv
