// The host's side of a join, against scripted joiners on the in-memory network.
#include "core/debug_log.h"
#include "core/game_clock.h"
#include "core/car_catalogue.h"
#include "core/settings.h"
#include "core/string_helpers.h"
#include "core/message_lines.h"
#include "net/car_data_checks.h"
#include "net/join_handshake.h"
#include "net/join_password.h"
#include "net/join_requests.h"
#include "net/master_host.h"
#include "net/master_joins.h"
#include "net/master_link.h"
#include "net/multiplayer_session.h"
#include "net/net_session.h"
#include "net/wire_bytes.h"
#include "race/race_state.h"
#include "tests/support/net_fixture.h"

#include <gtest/gtest.h>

#include <array>
#include <cstddef>
#include <cstring>
#include <set>
#include <string>
#include <vector>

namespace qv {
namespace {

using platform::kLoopbackAddress;
using platform::NetEndpoint;
using platform::NetError;

using Frames = std::vector<std::vector<uint8_t>>;

using test::Framed;
using test::RequestBytes;

int32_t g_admittedLink = -1;
bool g_leaving = false;
void Admitted(int32_t link) { g_admittedLink = link; }
bool Leaving() { return g_leaving; }
bool Banned(const char* name) { return std::strcmp(name, "banned") == 0; }
void NoFrames(int32_t, int32_t, const uint8_t*) {}

class JoinHandshake : public test::MemoryNetTest {
protected:
    void SetUp() override {
        MemoryNetTest::SetUp();
        ResetJoinHandshake();
        g_joinHost = {};
        g_joinHostHooks = {};
        g_joinHostHooks.admitted = Admitted;
        g_joinHostHooks.connLeavingOrFailed = Leaving;
        g_joinHostHooks.userBanned = Banned;
        g_admittedLink = -1;
        g_leaving = false;
        ASSERT_TRUE(StartNetSession(true, "127.0.0.1", "0"));
    }
    void TearDown() override {
        g_joinHost = {};
        g_joinHostHooks = {};
        ResetJoinHandshake();
        MemoryNetTest::TearDown();
    }
    void Poll() {
        PollHostSockets(NoFrames, HandleJoinerPacket);
        PollUdp();
    }
    int32_t Join(uint32_t address = kLoopbackAddress) {
        const int32_t peer = ConnectPeer(address);
        Poll();
        return peer;
    }
    Frames Say(int32_t peer, const std::vector<uint8_t>& payload) {
        PeerSend(peer, Framed(payload));
        Poll();
        Frames frames;
        EXPECT_TRUE(SplitFrames(PeerReceive(peer), frames));
        return frames;
    }
    bool Closed(int32_t peer) {
        uint8_t byte;
        NetError error;
        return net.Receive(peer, &byte, 1, error) == 0;
    }
    // Takes a joiner through the track packet and the OK; returns its OK position.
    int32_t ToTheQueue(int32_t peer) {
        Say(peer, RequestBytes(5, 52, "runner"));
        const Frames frames = Say(peer, RequestBytes(0, 20));
        EXPECT_EQ(frames.size(), 1u);
        return frames.empty() ? -1 : frames[0][1];
    }
    // The UDP probe; returns the challenge of the check packet.
    uint32_t Probe(int32_t peer, int32_t udp) {
        const uint8_t probe[] = {'Q', 'V', 'R', 0};
        NetError error;
        net.SendTo(udp, {kLoopbackAddress, HostPort()}, probe, 4, error);
        Poll();
        Frames frames;
        EXPECT_TRUE(SplitFrames(PeerReceive(peer), frames));
        EXPECT_EQ(frames.size(), 1u);
        return frames.size() == 1 && frames[0].size() == 16 ? GetU32(frames[0].data() + 12) : 0;
    }
    std::vector<uint8_t> CheckAnswer(uint32_t challenge) {
        std::array<uint32_t, 3> words;
        ComputeCarDataChecks(challenge, words);
        std::vector<uint8_t> answer(16, 0);
        for (size_t i = 0; i < 3; ++i) PutU32(answer.data() + 4 * i, words[i]);
        return answer;
    }
    int32_t OpenUdp() {
        NetEndpoint bound;
        NetError error;
        return net.OpenUdp({kLoopbackAddress, 0}, bound, error);
    }
    static std::string Text(const std::vector<uint8_t>& frame) {
        return std::string(reinterpret_cast<const char*>(frame.data()), strnlen(reinterpret_cast<const char*>(frame.data()), frame.size()));
    }
};

TEST_F(JoinHandshake, TheRejectionTable) {
    g_joinHost.maxConnections = 8;
    SetNetDebugLines(false); // a refusal shows all the same
    struct Case {
        const char* what;
        std::vector<uint8_t> request;
        uint32_t address;
        const char* rejection; // null: closed without a rejection
        const char* shown = nullptr; // the reason the host shows, when not the rejection's
    };
    auto with = [](std::vector<uint8_t> packet, size_t at, uint8_t value) {
        packet[at] = value;
        return packet;
    };
    std::vector<uint8_t> unterminated = RequestBytes(5, 52);
    std::memset(unterminated.data() + 12, 'x', 24);
    const Case cases[] = {
        {"series", with(RequestBytes(5, 52), 0, 3), kLoopbackAddress, "Host is a different version"},
        {"minor version", with(RequestBytes(5, 52), 1, 4), kLoopbackAddress, "Host is a different version"},
        {"protocol", with(RequestBytes(5, 52), 4, 28), kLoopbackAddress, "Quivra host 0.5Z18"},
        {"game code", with(RequestBytes(5, 52), 6, 0x38), kLoopbackAddress, nullptr},
        {"type 6", RequestBytes(6, 52), kLoopbackAddress, nullptr},
        {"unterminated name", unterminated, kLoopbackAddress, nullptr},
        {"banned name", RequestBytes(5, 52, "banned"), kLoopbackAddress, "Host refused connection",
         "User name is currently banned"},
        {"odd size", std::vector<uint8_t>(13, 2), kLoopbackAddress, nullptr},
        {"zero length", {}, kLoopbackAddress, nullptr},
        {"short request to connect", RequestBytes(0, 12), kLoopbackAddress, "Quivra host 0.5Z18"},
        {"ticket request first", RequestBytes(3, 20), kLoopbackAddress, nullptr},
        {"not a local address", RequestBytes(5, 52), 0x08080808, nullptr},
    };
    for (const Case& c : cases) {
        ClearMessageLines();
        const int32_t peer = Join(c.address);
        PeerSend(peer, Framed(c.request));
        Poll();
        Frames frames;
        ASSERT_TRUE(SplitFrames(PeerReceive(peer), frames)) << c.what;
        if (c.rejection) {
            ASSERT_EQ(frames.size(), 1u) << c.what;
            EXPECT_EQ(frames[0].size(), 32u) << c.what;
            EXPECT_EQ(Text(frames[0]), c.rejection) << c.what;
            // The host's own line says why, never behind the network debug lines.
            ASSERT_EQ(g_messageArea.lineCount, 1) << c.what;
            EXPECT_EQ(std::string(g_messageArea.live[0].text),
                      std::string("Can't add guest - ") + (c.shown ? c.shown : c.rejection))
                << c.what;
            nowMs += 2001;
            Poll();
        } else {
            EXPECT_TRUE(frames.empty()) << c.what;
            EXPECT_EQ(g_messageArea.lineCount, 0) << c.what;
        }
        EXPECT_TRUE(Closed(peer)) << c.what;
        EXPECT_EQ(g_netClients.joiners, 0) << c.what;
    }
}

TEST_F(JoinHandshake, WithoutPasswordsTheTrackComesAtOnceAndTheWelcomeOnlyOnce) {
    std::strcpy(g_joinHost.welcome, "Welcome to the host");
    const int32_t peer = Join();
    Frames frames = Say(peer, RequestBytes(5, 52));
    ASSERT_EQ(frames.size(), 1u);
    ASSERT_EQ(frames[0].size(), 244u);
    EXPECT_STREQ(reinterpret_cast<const char*>(frames[0].data() + 44), "Welcome to the host");
    frames = Say(peer, RequestBytes(3, 20));
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_EQ(frames[0].size(), 44u);
}

TEST_F(JoinHandshake, PasswordsGoThroughTheChallenge) {
    g_joinHost.gamePassword = "race";
    g_joinHost.adminPassword = "boss";
    struct Case {
        const char* given;
        bool admitted;
        uint8_t isAdmin;
    };
    for (const Case& c : {Case{"race", true, 0}, Case{"boss", true, 1}, Case{"wrong", false, 0}}) {
        const int32_t peer = Join();
        Frames frames = Say(peer, RequestBytes(5, 52));
        ASSERT_EQ(frames.size(), 1u);
        ASSERT_EQ(frames[0].size(), 4u);
        const uint32_t challenge = GetU32(frames[0].data());
        EXPECT_EQ(challenge & 1u, 1u);
        frames = Say(peer, RequestBytes(3, 20, "", JoinAnswer(c.given, challenge)));
        ASSERT_EQ(frames.size(), 1u) << c.given;
        if (c.admitted) {
            EXPECT_EQ(frames[0].size(), 44u) << c.given;
            EXPECT_EQ(g_netClients.slots[kNetClientSlots - 1].isAdmin, c.isAdmin);
        } else {
            EXPECT_EQ(Text(frames[0]), "Wrong password");
        }
        net.Close(peer);
        Poll();
    }
    const std::string log = folder.Read("deb.log");
    EXPECT_EQ(log.find("race"), std::string::npos);
    EXPECT_EQ(log.find("boss"), std::string::npos);
}

TEST_F(JoinHandshake, AnAnswerWithoutAChallengeOrASecondRequestWithoutAnAnswerCloses) {
    g_joinHost.gamePassword = "race";
    int32_t peer = Join();
    Say(peer, RequestBytes(5, 52));
    EXPECT_TRUE(Say(peer, RequestBytes(3, 20)).empty()); // asked again, without answering
    EXPECT_TRUE(Closed(peer));
    Poll();
    peer = Join();
    PeerSend(peer, Framed(RequestBytes(5, 52)));
    Say(peer, RequestBytes(5, 52)); // the second request has answer 0 at stage 1
    EXPECT_TRUE(Closed(peer));
}

TEST_F(JoinHandshake, FiveWrongAnswersCloseJoinRequestsButNotNameRequests) {
    g_joinHost.gamePassword = "race";
    for (int i = 0; i < kWrongAnswersAllowed; ++i) {
        const int32_t peer = Join();
        const uint32_t challenge = GetU32(Say(peer, RequestBytes(5, 52))[0].data());
        Say(peer, RequestBytes(3, 20, "", JoinAnswer("guess", challenge)));
        net.Close(peer);
        Poll();
    }
    int32_t peer = Join();
    EXPECT_TRUE(Say(peer, RequestBytes(5, 52)).empty()); // no challenge
    EXPECT_TRUE(Closed(peer));
    peer = Join();
    const Frames frames = Say(peer, RequestBytes(1, 12));
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_EQ(frames[0].size(), 36u);
    nowMs += kJoinBlockMs;
    peer = Join();
    EXPECT_EQ(Say(peer, RequestBytes(5, 52)).size(), 1u);
}

TEST_F(JoinHandshake, TheGuestsRequestsAreTheOnesTheHostReads) {
    std::strcpy(g_joinGuest.userName, "driver");
    g_joinGuest.ticket = {};
    const std::pair<int32_t, size_t> kinds[] = {{0, 20}, {1, 12}, {2, 12}, {3, 20}, {4, 12}, {5, 52}};
    for (const auto& [kind, size] : kinds) {
        std::array<uint8_t, 52> built{};
        ASSERT_EQ(BuildJoinRequest(kind, 0, built.data()), static_cast<int32_t>(size));
        EXPECT_EQ(std::vector<uint8_t>(built.begin(), built.begin() + static_cast<std::ptrdiff_t>(size)),
                  RequestBytes(static_cast<uint8_t>(kind), size, "driver"))
            << kind;
    }
    std::array<uint8_t, 52> answered{};
    BuildJoinRequest(3, 0x01020304, answered.data());
    EXPECT_EQ(GetU32(answered.data() + 8), 0x01020304u);
    EXPECT_EQ(BuildJoinRequest(6, 0, answered.data()), 0);
    g_joinGuest = {};
}

TEST_F(JoinHandshake, NameAndPingReplies) {
    g_joinHost.maxConnections = 12;
    g_joinHost.dedicated = true;
    g_joinHost.gamePassword = "race";
    g_joinHost.raceFlags = 0x10001;
    g_joinHost.adminSlots = 2;
    g_joinHost.allowedCars = 0x70;
    std::strcpy(g_joinHost.hostName, "Test host");
    const int32_t peer = Join();
    Frames frames = Say(peer, RequestBytes(1, 12));
    ASSERT_EQ(frames.size(), 1u);
    const std::vector<uint8_t> name = frames[0];
    EXPECT_EQ(name[0], 0); // the dedicated host itself is not counted
    EXPECT_EQ(name[1], 11);
    EXPECT_EQ(GetU16(name.data() + 2), 0x0009); // the password bit with the low race flags
    EXPECT_STREQ(reinterpret_cast<const char*>(name.data() + 4), "Test host");
}

// The ping reply names the host's current track, as the host list shows it:
// a dedicated host chooses its track through the settings alone.
TEST_F(JoinHandshake, ThePingReplyCarriesTheCurrentTrackCode) {
    const ConfigSettings savedSettings = g_settings;
    g_joinHost.dedicated = true;
    g_joinHost.adminSlots = 2;
    g_joinHost.allowedCars = 0x70;
    struct TrackCase {
        const char* mapName;
        int32_t config;
        int32_t flip;
        std::array<uint8_t, 4> code;
    };
    const TrackCase cases[] = {
        {"Harbour Ring", 2, 0, {'H', 'A', '2', 0}},
        {"Pinecrest", 4, 1, {'P', 'I', '4', 'R'}}, // all four bytes, no terminator
        {"No such track", 1, 0, {0, 0, 0, 0}},
    };
    for (const TrackCase& c : cases) {
        CopyStringPadded(g_settings.mapName, c.mapName, sizeof g_settings.mapName);
        g_settings.config = c.config;
        g_settings.flip = c.flip;
        const int32_t peer = Join();
        const Frames frames = Say(peer, RequestBytes(2, 12));
        ASSERT_EQ(frames.size(), 1u) << c.mapName;
        std::vector<uint8_t> ping(c.code.begin(), c.code.end());
        ping.insert(ping.end(), {'Z', 18, 2, 0, 0x70, 0, 0, 0});
        EXPECT_EQ(frames[0], ping) << c.mapName;
    }
    g_settings = savedSettings;
}


// The race's skins: every car's "<code>_<skin>" and every helmet's "HEL_<skin>",
// each once with the present flag of its choice, 8 to a packet, the last marked.
TEST_F(JoinHandshake, TheSkinListNamesEachSkinOfTheRaceOnce) {
    const int32_t peer = Join();
    Frames frames = Say(peer, {1, 0, 0, 0});
    std::vector<uint8_t> empty(kSkinListSize, 0);
    empty[1] = 1;
    EXPECT_EQ(frames, Frames{empty}) << "no race: one empty, last packet";

    struct Driver {
        int32_t car;
        const char* skin;
        uint32_t present;
        const char* helmet;
        bool hasChoice;
    };
    const Driver drivers[] = {
        {0, "RED", 0, "H0", true},   {1, "BLUE", 1, "H1", true}, {0, "RED", 1, "H2", true},
        {1, "GOLD", 1, "H3", true}, {0, "SUN", 1, "H0", false}, {1, "NIGHT", 1, "H4", true},
    };
    RaceState& race = CreateRaceState();
    for (const Driver& d : drivers) {
        RacePlayer& player = race.players[static_cast<size_t>(race.playerCount++)];
        player.hasChoice = d.hasChoice ? 1 : 0;
        std::strcpy(player.carChoice.carName.data(), CarCatalogue()[static_cast<size_t>(d.car)].fullName);
        std::strcpy(player.carChoice.colour.name.data(), d.skin);
        player.carChoice.skinPresent = d.present;
        std::strcpy(player.join.helmet.data(), d.helmet);
        player.join.helmetPresent = 1;
    }
    frames = Say(peer, {1, 0, 0, 0});
    DeleteRaceState();
    ASSERT_EQ(frames.size(), 2u);
    EXPECT_EQ(frames[0][1], 0);
    EXPECT_EQ(frames[1][1], 1);
    std::vector<std::pair<uint32_t, std::string>> listed;
    for (const auto& frame : frames) {
        ASSERT_EQ(frame.size(), static_cast<size_t>(kSkinListSize));
        for (size_t at = 4; at + 24 <= frame.size() && frame[at + 4] != 0; at += 24)
            listed.emplace_back(GetU32(frame.data() + at), Text({frame.begin() + static_cast<std::ptrdiff_t>(at + 4),
                                                                 frame.begin() + static_cast<std::ptrdiff_t>(at + 24)}));
    }
    const std::string a = CarCatalogue()[0].code, b = CarCatalogue()[1].code;
    const std::vector<std::pair<uint32_t, std::string>> expected{
        {0, a + "_RED"}, {1, "HEL_H0"},  {1, b + "_BLUE"},  {1, "HEL_H1"}, {1, "HEL_H2"},
        {1, b + "_GOLD"}, {1, "HEL_H3"}, {1, b + "_NIGHT"}, {1, "HEL_H4"}};
    EXPECT_EQ(listed, expected) << "a skin listed once, with its first driver's flag; no car, no car skin";
}

TEST_F(JoinHandshake, AJoinerIsAdmittedAfterProbeAndCarCheck) {
    const int32_t peer = Join();
    const int32_t udp = OpenUdp();
    EXPECT_EQ(ToTheQueue(peer), 0);
    EXPECT_EQ(g_netTransport.joinState, JS_WAIT_UDP);
    const uint32_t challenge = Probe(peer, udp);
    uint8_t datagram[8];
    NetEndpoint from;
    NetError error;
    uint8_t word[4];
    PutU32(word, challenge);
    net.SendTo(udp, {kLoopbackAddress, HostPort()}, word, 4, error); // binds the guest's endpoint
    Poll();
    EXPECT_EQ(net.ReceiveFrom(udp, from, datagram, sizeof datagram, error), 4);
    Say(peer, CheckAnswer(challenge));
    EXPECT_EQ(g_admittedLink, 0);
    EXPECT_EQ(g_netClients.established, 1);
    EXPECT_EQ(g_netClients.joiners, 0);
    EXPECT_EQ(g_netClients.slots[0].connId, 1);
    EXPECT_STREQ(g_netClients.slots[0].userName, "runner");
    EXPECT_EQ(g_netTransport.joinState, JS_ADMITTING);
    EXPECT_EQ(net.ReceiveFrom(udp, from, datagram, sizeof datagram, error), 4); // the answer once more
    net.Close(udp);
}

TEST_F(JoinHandshake, CarsThatDifferAreRefused) {
    const int32_t peer = Join();
    const int32_t udp = OpenUdp();
    ToTheQueue(peer);
    std::vector<uint8_t> answer = CheckAnswer(Probe(peer, udp));
    answer[5] ^= 1;
    const Frames frames = Say(peer, answer);
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_EQ(Text(frames[0]), "Cars don't match host cars");
    EXPECT_EQ(g_admittedLink, -1);
    net.Close(udp);
}

TEST_F(JoinHandshake, ALeavingConnectionDelaysTheJoinAtTheLastSecond) {
    const int32_t peer = Join();
    const int32_t udp = OpenUdp();
    ToTheQueue(peer);
    const uint32_t challenge = Probe(peer, udp);
    g_leaving = true;
    const Frames frames = Say(peer, CheckAnswer(challenge));
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_EQ(frames[0], (std::vector<uint8_t>{0, 1}));
    EXPECT_EQ(CountLines("Last second delay"), 1);
    EXPECT_EQ(g_netTransport.joinState, JS_NONE);
    EXPECT_EQ(g_admittedLink, -1);
    net.Close(udp);
}

TEST_F(JoinHandshake, ASecondJoinerWaitsUntilTheFirstIsDoneAndTwoSecondsPassed) {
    const int32_t first = Join();
    const int32_t second = Join();
    const int32_t udp = OpenUdp();
    EXPECT_EQ(ToTheQueue(first), 0);
    EXPECT_EQ(ToTheQueue(second), 2); // behind the one joiner before it
    Say(first, CheckAnswer(Probe(first, udp)));
    ASSERT_EQ(g_admittedLink, 0);
    // The game core finishes the join.
    g_netTransport.joinState = JS_NONE;
    NoteJoinEnded();
    // A joiner repeats a request no sooner than a second later.
    nowMs += 1000;
    EXPECT_EQ(Say(second, RequestBytes(0, 20))[0][1], 1);
    nowMs += 1000;
    EXPECT_EQ(Say(second, RequestBytes(0, 20))[0][1], 1); // exactly 2 s: not yet
    nowMs += 1000;
    EXPECT_EQ(Say(second, RequestBytes(0, 20))[0][1], 0);
    net.Close(udp);
}

TEST_F(JoinHandshake, AnswersAreTheKeyedHashOfTheChallenge) {
    // Values of an independent HMAC-SHA-256.
    EXPECT_EQ(JoinAnswer("secret", 0x12345679), 0x240ad312u);
    EXPECT_EQ(JoinAnswer("", 0x00000001), 0xc661dee4u); // an empty password still answers
    EXPECT_EQ(JoinAnswer("admin", 0xFFFFFFFE), 0xa8c02dd9u);
    EXPECT_NE(JoinAnswer("secret", 0x12345679), JoinAnswer("secret", 0x1234567B));
}

TEST_F(JoinHandshake, ChallengesAreRandomWithThePasswordFlagInBitZero) {
    const uint32_t seed = g_gameClock.seed;
    std::set<uint32_t> seen;
    for (int i = 0; i < 64; ++i) {
        const uint32_t challenge = MakeJoinChallenge(i % 2 == 0);
        EXPECT_EQ(challenge & 1u, i % 2 == 0 ? 1u : 0u);
        seen.insert(challenge);
    }
    EXPECT_GT(seen.size(), 60u);
    EXPECT_NE(g_gameClock.seed, seed); // the frame seed advances as before
}

TEST_F(JoinHandshake, ThePasswordTable) {
    struct Case {
        const char* game;
        const char* admin;
        int32_t adminSlots;
        int32_t nonAdmin; // connections without the admin mark
        const char* given;
        JoinAnswerVerdict verdict;
    };
    const Case cases[] = {
        {"race", "", 0, 1, "race", JOINPW_ACCEPTED},
        {"race", "", 0, 1, "Race", JOINPW_WRONG},
        {"race", "", 0, 1, "", JOINPW_WRONG},
        {"race", "boss", 0, 1, "boss", JOINPW_ADMIN},    // the admin password also lets in
        {"", "boss", 0, 1, "anything", JOINPW_ACCEPTED}, // no game password: only the admin mark is at stake
        {"", "boss", 0, 1, "boss", JOINPW_ADMIN},
        {"race", "boss", 2, 5, "race", JOINPW_FULL},     // 8 places, 2 for admins, the host and 5 guests in
        {"race", "boss", 2, 4, "race", JOINPW_ACCEPTED},
        {"race", "boss", 2, 7, "boss", JOINPW_ADMIN},    // an admin still gets in
        {"race", "boss", 2, 5, "nope", JOINPW_FULL},
    };
    for (const Case& c : cases) {
        const uint32_t challenge = MakeJoinChallenge(c.game[0] != 0);
        const JoinPasswordRules rules{c.game, c.admin, 8, c.adminSlots};
        EXPECT_EQ(CheckJoinAnswer(rules, challenge, JoinAnswer(c.given, challenge), c.nonAdmin), c.verdict)
            << c.game << "/" << c.admin << " given " << c.given;
    }
    // An answer for one challenge fails the next.
    const JoinPasswordRules rules{"race", "", 8, 0};
    const uint32_t first = MakeJoinChallenge(true);
    const uint32_t second = first ^ 0x100;
    EXPECT_EQ(CheckJoinAnswer(rules, second, JoinAnswer("race", first), 1), JOINPW_WRONG);
}

TEST_F(JoinHandshake, FiveWrongAnswersWithinAMinuteBlockTheUserAtTheAddressForAMinute) {
    const uint32_t guesser = 0x0A000005;
    const uint32_t other = 0x0A000006;
    for (int i = 0; i < 4; ++i) NoteWrongAnswer(guesser, "Mallory");
    EXPECT_FALSE(JoinRequestsBlocked(guesser, "Mallory"));
    nowMs += 59999;
    NoteWrongAnswer(guesser, "Mallory");
    EXPECT_TRUE(JoinRequestsBlocked(guesser, "Mallory"));
    EXPECT_TRUE(JoinRequestsBlocked(guesser, "^1MALLORY")); // the name as IsNameMatch compares it
    EXPECT_FALSE(JoinRequestsBlocked(guesser, "Carol"));
    EXPECT_FALSE(JoinRequestsBlocked(other, "Mallory"));
    nowMs += 59999;
    EXPECT_TRUE(JoinRequestsBlocked(guesser, "Mallory"));
    nowMs += 1;
    EXPECT_FALSE(JoinRequestsBlocked(guesser, "Mallory"));

    // Spread over more than a minute, wrong answers do not add up.
    for (int i = 0; i < 8; ++i) {
        NoteWrongAnswer(other, "Mallory");
        nowMs += 20000;
    }
    EXPECT_FALSE(JoinRequestsBlocked(other, "Mallory"));
}

} // namespace
} // namespace qv

namespace qv {
namespace {

// The same handshake over the system's sockets on 127.0.0.1.
class JoinHandshakeOnLoopback : public testing::Test {
protected:
    void SetUp() override { SetLogFileName(logPath.c_str()); }
    void TearDown() override {
        SetLogFileName("");
        StopNetSession();
        g_joinHostHooks = {};
        ResetJoinHandshake();
        for (const int32_t socket : opened) platform::Net().Close(socket);
    }
    void Poll() {
        PollHostSockets(NoFrames, HandleJoinerPacket);
        PollUdp();
    }
    // Polls the host until the peer has a complete frame (bounded, no sleeps).
    std::vector<uint8_t> Reply(int32_t peer) {
        std::vector<uint8_t> bytes;
        for (int i = 0; i < 200000; ++i) {
            Poll();
            uint8_t buffer[512];
            NetError error;
            const int32_t got = platform::Net().Receive(peer, buffer, sizeof buffer, error);
            if (got > 0) bytes.insert(bytes.end(), buffer, buffer + got);
            if (!bytes.empty() && bytes.size() >= size_t{bytes[0]} + 1) break;
        }
        return bytes.empty() ? bytes : std::vector<uint8_t>(bytes.begin() + 1, bytes.end());
    }
    void Send(int32_t peer, const std::vector<uint8_t>& payload) {
        const std::vector<uint8_t> frame = Framed(payload);
        NetError error;
        ASSERT_EQ(platform::Net().Send(peer, frame.data(), frame.size(), error), static_cast<int32_t>(frame.size()));
    }
    std::vector<int32_t> opened;
    test::TempFolder folder;
    std::string logPath = folder / "deb.log";
};

TEST_F(JoinHandshakeOnLoopback, AJoinerIsAdmittedOverRealSockets) {
    g_joinHostHooks.admitted = Admitted;
    g_admittedLink = -1;
    ASSERT_TRUE(StartNetSession(true, "127.0.0.1", "0"));
    NetError error;
    const int32_t peer = platform::Net().Connect({kLoopbackAddress, HostPort()}, error);
    opened.push_back(peer);
    int32_t connected = 0;
    for (int i = 0; i < 50 && connected == 0; ++i) connected = platform::Net().FinishConnect(peer, 100, error);
    ASSERT_EQ(connected, 1);
    Send(peer, RequestBytes(5, 52, "loop"));
    EXPECT_EQ(Reply(peer).size(), 44u);
    Send(peer, RequestBytes(0, 20));
    EXPECT_EQ(Reply(peer), (std::vector<uint8_t>{0, 0}));

    NetEndpoint udpEnd;
    const int32_t udp = platform::Net().OpenUdp({kLoopbackAddress, 0}, udpEnd, error);
    opened.push_back(udp);
    const uint8_t probe[4] = {'Q', 'V', 'R', 0};
    platform::Net().SendTo(udp, {kLoopbackAddress, HostPort()}, probe, 4, error);
    const std::vector<uint8_t> check = Reply(peer);
    ASSERT_EQ(check.size(), 16u);
    std::array<uint32_t, 3> words;
    ComputeCarDataChecks(GetU32(check.data() + 12), words);
    std::vector<uint8_t> answer(16, 0);
    for (size_t i = 0; i < 3; ++i) PutU32(answer.data() + 4 * i, words[i]);
    Send(peer, answer);
    for (int i = 0; i < 200000 && g_admittedLink < 0; ++i) Poll();
    EXPECT_EQ(g_admittedLink, 0);
    EXPECT_STREQ(g_netClients.slots[0].userName, "loop");
}

} // namespace
} // namespace qv

namespace qv {
namespace {

// A joiner may download the skins it lacks only from a listed host whose
// master's word (bytes 4..7, bit 0) does not forbid it, and only into a race.
TEST(TrackPacketFlags, DownloadsNeedARaceAListedHostAndTheMastersLeave) {
    struct Case {
        bool race;
        bool listed;
        uint32_t masterWord;
        uint8_t flags;
    };
    const Case cases[] = {
        {false, true, 0, 0}, {true, false, 0, 1}, {true, true, 0, 3}, {true, true, 1, 1}, {true, true, 0x10, 3},
    };
    const HostMasterStatus saved = g_hostMaster;
    for (const Case& c : cases) {
        if (c.race) CreateRaceState();
        g_hostMaster.listed = c.listed;
        g_hostMaster.gameSettings = c.masterWord;
        std::array<uint8_t, kTrackPacketSize> packet{};
        FillTrackPacket(packet.data());
        if (c.race) DeleteRaceState();
        EXPECT_EQ(packet[0], c.flags) << c.race << c.listed << c.masterWord;
        EXPECT_EQ(GetU32(packet.data() + 4), c.masterWord);
    }
    g_hostMaster = saved;
}

} // namespace
} // namespace qv

namespace qv {
namespace {

// A host listed on a scripted master: joins come with the master's leave.
class ListedHostJoin : public JoinHandshake {
protected:
    void SetUp() override {
        JoinHandshake::SetUp();
        std::strcpy(g_settings.masterServer, "127.0.0.1");
        g_settings.connToMaster = 1;
        NetEndpoint bound;
        NetError error;
        const int32_t listener = net.Listen({kLoopbackAddress, 0}, bound, error);
        g_masterLink.socket = net.Connect(bound, error);
        ASSERT_EQ(net.FinishConnect(g_masterLink.socket, 0, error), 1);
        NetEndpoint from;
        master = net.Accept(listener, from, error);
        ASSERT_NE(master, platform::kNoSocket);
        net.Close(listener);
        g_masterLink.open.store(true);
        g_hostMaster.listed = true;
        g_joinHost.maxConnections = 8;
    }
    void TearDown() override {
        CloseMasterLink();
        g_hostMaster = {};
        net.Close(master);
        g_settings.masterServer[0] = 0;
        g_settings.connToMaster = 0;
        JoinHandshake::TearDown();
    }
    Frames ToMaster() {
        Frames frames;
        EXPECT_TRUE(SplitFrames(PeerReceive(master), frames));
        return frames;
    }
    static std::vector<uint8_t> Notice(const char* name, uint32_t number, uint16_t a, uint16_t b) {
        std::vector<uint8_t> notice(32, 0);
        std::strncpy(reinterpret_cast<char*>(notice.data()), name, 23);
        PutU32(notice.data() + 24, number);
        PutU16(notice.data() + 28, a);
        PutU16(notice.data() + 30, b);
        return notice;
    }
    static std::vector<uint8_t> TicketRequest(uint32_t number, uint16_t a, uint16_t b) {
        std::vector<uint8_t> request = RequestBytes(3, 20);
        PutU32(request.data() + 12, number);
        PutU16(request.data() + 16, a);
        PutU16(request.data() + 18, b);
        return request;
    }
    int32_t master = platform::kNoSocket;
};

TEST_F(ListedHostJoin, AnnouncedJoinersAreAnsweredAndOnlyTheirExactTicketGetsIn) {
    HandleMasterPacket(32, Notice("friend", 4242, 0x1111, 0x2222).data());
    HandleMasterPacket(32, Notice("banned", 4343, 1, 2).data());
    const Frames answers = ToMaster();
    ASSERT_EQ(answers.size(), 2u);
    EXPECT_EQ(answers[0], (std::vector<uint8_t>{'J', 'O', 'K', 0, 0x92, 0x10, 0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(GetU16(answers[1].data() + 8), EXPECTED_JOINER_BANNED);

    struct Case {
        const char* what;
        std::vector<uint8_t> request;
        const char* rejection; // null: let in
    };
    const Case cases[] = {
        {"another second value", TicketRequest(4242, 0x1111, 0x2223), "Unauthorised connection"},
        {"a banned name never kept", TicketRequest(4343, 1, 2), "Unauthorised connection"},
        {"no ticket", TicketRequest(0, 0, 0), "Unauthorised connection"},
        {"the ticket", TicketRequest(4242, 0x1111, 0x2222), nullptr},
        {"the ticket a second time", TicketRequest(4242, 0x1111, 0x2222), "Unauthorised connection"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const int32_t peer = Join();
        const Frames frames = Say(peer, c.request);
        ASSERT_EQ(frames.size(), 1u);
        if (c.rejection != nullptr) {
            EXPECT_EQ(Text(frames[0]), c.rejection);
            continue;
        }
        EXPECT_EQ(frames[0].size(), 44u); // the track packet
        const NetClient& joiner = JoinerSlot(g_netClients.joiners - 1);
        EXPECT_EQ(joiner.masterTicket, 4242u); // the guest's master id
        EXPECT_STREQ(joiner.userName, "friend");
    }
}

TEST_F(ListedHostJoin, AJoinByAddressWaitsForTheMastersAuthorisation) {
    std::vector<uint8_t> request = RequestBytes(5, 52, "runner");
    const uint8_t credential[6] = {0x34, 0x12, 0xDD, 0xCC, 0xBB, 0xAA};
    std::memcpy(request.data() + 46, credential, 6);
    const int32_t peer = Join();
    EXPECT_TRUE(Say(peer, request).empty()); // nothing until the master answers
    const Frames jra = ToMaster();
    ASSERT_EQ(jra.size(), 1u);
    ASSERT_EQ(jra[0].size(), 36u);
    EXPECT_EQ(0, std::memcmp(jra[0].data(), "JRA", 4));
    EXPECT_STREQ(reinterpret_cast<const char*>(jra[0].data() + 4), "runner");
    EXPECT_EQ(0, std::memcmp(jra[0].data() + 30, credential, 6)); // passed on unread
    const uint8_t number = jra[0][28];
    EXPECT_NE(number, 0);

    uint8_t answer[8] = {static_cast<uint8_t>(number + 1), 0};
    PutU32(answer + 4, 77);
    HandleMasterPacket(8, answer); // another request's answer: nobody's
    EXPECT_TRUE(PeerReceive(peer).empty());
    answer[0] = number;
    HandleMasterPacket(8, answer);
    Frames frames;
    ASSERT_TRUE(SplitFrames(PeerReceive(peer), frames));
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_EQ(frames[0].size(), 44u);
    EXPECT_EQ(JoinerSlot(0).masterTicket, 77u);

    // The master's refusals, each with its text.
    const std::pair<uint8_t, const char*> refusals[] = {
        {1, "User name is already online"}, {2, "GAME password does not match"},
        {3, "Your user name was not found"}, {9, "Unknown error"}};
    for (const auto& [result, text] : refusals) {
        SCOPED_TRACE(text);
        const int32_t other = Join();
        Say(other, RequestBytes(5, 52, "other"));
        const Frames sent = ToMaster();
        ASSERT_EQ(sent.size(), 1u);
        uint8_t refusal[8] = {sent[0][28], result};
        HandleMasterPacket(8, refusal);
        Frames got;
        ASSERT_TRUE(SplitFrames(PeerReceive(other), got));
        ASSERT_EQ(got.size(), 1u);
        EXPECT_EQ(Text(got[0]), text);
    }
}

TEST_F(ListedHostJoin, WithoutTheMastersLeaveNoJoinerGoesOn) {
    // The link to the master lost: a join by address cannot be vouched for.
    g_masterLink.open.store(false);
    int32_t peer = Join();
    Frames frames = Say(peer, RequestBytes(5, 52, "runner"));
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_EQ(Text(frames[0]), "Host has lost master connection");
    g_masterLink.open.store(true);
    // A request for the OK without a ticket is no protocol of a listed host.
    peer = Join();
    EXPECT_TRUE(Say(peer, RequestBytes(0, 20)).empty());
    EXPECT_TRUE(Closed(peer));
}

} // namespace
} // namespace qv
