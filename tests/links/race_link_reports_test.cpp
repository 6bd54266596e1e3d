#include "core/car_catalogue.h"
#include "core/message_lines.h"
#include "core/text_command.h"
#include "links/racelink/race_link.h"
#include "links/racelink/race_link_server.h"
#include "net/admin_commands.h"
#include "net/connections.h"
#include "net/store_packets.h"
#include "net/store_ring.h"
#include "net/take_over.h"
#include "race/car_race_fields.h"
#include "race/race_control.h"
#include "race/race_state.h"
#include "tests/support/race_link_fixture.h"
#include "tests/support/store_loop.h"
#include "tests/support/test_race.h"
#include "vehicle/car_object.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>

namespace qv {
namespace {

using test::RaceLinkBytes;
using test::Small;
using test::Tiny;

class RaceLinkReports : public test::RaceLinkTest {};

uint16_t ReportU16(const RaceLinkBytes& packet, size_t at) {
    return static_cast<uint16_t>(packet[at] | packet[at + 1] << 8);
}

// The packets of a race's events, without the message lines and states around them.
std::vector<RaceLinkBytes> RaceEvents(const std::vector<RaceLinkBytes>& packets) {
    std::vector<RaceLinkBytes> events;
    for (const RaceLinkBytes& packet : packets)
        if (packet[1] != RL_MESSAGE_OUT && packet[1] != RL_STATE) events.push_back(packet);
    return events;
}

// A line for one program reaches only that program; texts lose their colour
// codes unless the program keeps them, and are always terminated.
TEST_F(RaceLinkReports, MessageLinesGoToTheProgramsTheyAreFor) {
    const int32_t bang = TcpProgram({.prefix = '!'});
    const int32_t colours = TcpProgram({.flags = RLF_KEEP_COLOURS, .prefix = '?'});
    auto texts = [&](int32_t program) {
        std::vector<std::string> out;
        for (const RaceLinkBytes& p : TcpPackets(program))
            if (p[1] == RL_MESSAGE_OUT && p.size() == 136)
                out.emplace_back(reinterpret_cast<const char*>(p.data() + 8));
        return out;
    };
    SendRaceLinkMessageOut(1, 2, RACELINK_USER_HIDDEN, 6, "^1Ann:!go");
    EXPECT_EQ(texts(bang), std::vector<std::string>{"Ann:!go"});
    EXPECT_TRUE(texts(colours).empty());
    SendRaceLinkMessageOut(1, 2, RACELINK_USER_HIDDEN, 6, "^1Ann:#go"); // nobody's prefix
    EXPECT_TRUE(texts(bang).empty());
    EXPECT_TRUE(texts(colours).empty());

    SendRaceLinkMessageOut(0, 0, RACELINK_USER_SYSTEM, 0, std::string(200, 'x').c_str());
    const auto cut = texts(bang);
    ASSERT_EQ(cut.size(), 1u);
    EXPECT_EQ(cut[0].size(), 127u);
    SendRaceLinkMessageOut(0, 0, RACELINK_USER_OUT, 0, "^3red");
    EXPECT_EQ(texts(colours), (std::vector<std::string>{std::string(127, 'x'), "^3red"}));
}

TEST_F(RaceLinkReports, WithoutARaceTheCarReportsAndStartOrderSayNothing) {
    const int32_t program = TcpProgram();
    for (uint8_t subtype : {TINY_NLP, TINY_MCI, TINY_REO}) {
        PeerSend(program, Tiny(subtype, 3));
        Poll();
        EXPECT_TRUE(TcpPackets(program).empty()) << int{subtype};
    }
}

// Nine cars: the node report rounds 4 + 54 bytes up to 60; the car report
// comes in two packets, of 8 cars (228 bytes) and 1 (32), the first car
// marked first and the last marked last.
TEST_F(RaceLinkReports, NineCarsGiveOneNodeReportAndTwoCarReports) {
    test::TestRaceOptions options;
    options.drivers = 9;
    options.raceLength = 1;
    test::TestRace race(options);
    ASSERT_TRUE(race.error.empty()) << race.error;
    race.RunSteps(20);
    ASSERT_EQ(g_raceState->playerCount, 9);

    const int32_t program = TcpProgram();
    PeerSend(program, Tiny(TINY_NLP, 4));
    PeerSend(program, Tiny(TINY_MCI, 5));
    PeerSend(program, Tiny(TINY_REO, 6));
    Poll();
    const auto replies = TcpPackets(program);
    ASSERT_EQ(replies.size(), 4u);

    const RaceLinkBytes& nodes = replies[0];
    EXPECT_EQ(nodes.size(), 60u);
    EXPECT_EQ(nodes[1], RL_NODE_LAP);
    EXPECT_EQ(nodes[2], 4);
    EXPECT_EQ(nodes[3], 9);
    for (int32_t i = 0; i < 9; ++i) {
        const RacePlayer& player = g_raceState->players[static_cast<size_t>(i)];
        const size_t at = 4 + 6 * static_cast<size_t>(i);
        EXPECT_EQ(nodes[at + 4], player.join.playerId) << i;
        EXPECT_EQ(ReportU16(nodes, at + 2), player.car->race.lapsDone + 1) << i;
        EXPECT_EQ(ReportU16(nodes, at), player.car->pathNode > 0 ? player.car->pathNode : 0) << i;
    }

    const RaceLinkBytes& first = replies[1];
    const RaceLinkBytes& second = replies[2];
    ASSERT_EQ(first.size(), 228u);
    ASSERT_EQ(second.size(), 32u);
    EXPECT_EQ(first[3], 8);
    EXPECT_EQ(second[3], 1);
    EXPECT_EQ(first[4 + 6] & 0xC0, 0x40);
    for (size_t car = 1; car < 8; ++car) EXPECT_EQ(first[4 + 28 * car + 6] & 0xC0, 0) << car;
    EXPECT_EQ(second[4 + 6] & 0xC0, 0x80);
    // A car's position, 16.16 metres, as the car has it.
    const CarObject& car = *g_raceState->players[0].car;
    int32_t x = 0;
    std::memcpy(&x, first.data() + 4 + 8, 4);
    EXPECT_EQ(x, car.position.x);

    const RaceLinkBytes& order = replies[3];
    ASSERT_EQ(order.size(), 36u);
    EXPECT_EQ(order[3], 9);
    for (size_t i = 0; i < 9; ++i) EXPECT_EQ(order[4 + i], g_raceState->players[i].join.playerId);
}

// The reports go out after every interval's step, by UDP to a TCP program
// that gave a UDP port.
TEST_F(RaceLinkReports, ReportsComeEveryIntervalByUdpWhenAPortWasGiven) {
    test::TestRace race;
    ASSERT_TRUE(race.error.empty()) << race.error;
    platform::NetEndpoint replyEnd;
    platform::NetError error;
    const int32_t replies = net.OpenUdp({platform::kLoopbackAddress, 0}, replyEnd, error);
    const int32_t program = TcpProgram({.udpPort = replyEnd.port, .flags = RLF_NODE_LAP | RLF_CAR_INFO});
    PeerSend(program, Small(SMALL_INTERVAL, 0, 50));
    Poll();
    race.RunSteps(10);
    EXPECT_TRUE(TcpPackets(program).empty());
    const auto reports = UdpPackets(replies);
    ASSERT_EQ(reports.size(), 4u); // two steps of the ten were due
    EXPECT_EQ(reports[0][1], RL_NODE_LAP);
    EXPECT_EQ(reports[1][1], RL_CAR_INFO);
    EXPECT_EQ(reports[0][2], 0);

    PeerSend(program, Small(SMALL_INTERVAL, 0, 0));
    Poll();
    race.RunSteps(10);
    EXPECT_TRUE(UdpPackets(replies).empty());
}

// Events go to every program at the moment their store packet is applied;
// race times in hundredths reach the programs in milliseconds.
TEST_F(RaceLinkReports, TheRaceStartLapsAndSplitsReachEveryProgram) {
    nowMs = 1000; // the race's still clock: the programs, heard between its steps, are never silent
    const int32_t program = TcpProgram();
    const int32_t udp = UdpProgram();
    // The race holds the platform clock still at the time the programs last spoke.
    test::TestRace race;
    ASSERT_TRUE(race.error.empty()) << race.error;
    // Each player's car as it is applied, then the start order and the start.
    auto events = RaceEvents(TcpPackets(program));
    ASSERT_GE(events.size(), 4u);
    const size_t players = events.size() - 2;
    for (size_t i = 0; i < players; ++i) EXPECT_EQ(events[i][1], RL_NEW_PLAYER) << i;
    EXPECT_EQ(events[players][1], RL_REO);
    EXPECT_EQ(events[players][3], 2);
    ASSERT_EQ(events[players + 1].size(), 28u);
    EXPECT_EQ(events[players + 1][1], RL_RACE_START);
    EXPECT_EQ(events[players + 1][6], 2);
    EXPECT_EQ(RaceEvents(UdpPackets(udp)).size(), events.size());

    race.RunSteps(g_raceState->startLightSeconds * 100 + 10);
    TcpPackets(program);
    const uint8_t id = g_raceState->players[0].join.playerId;
    race.Queue({MPS_SPLIT, id, 3, 0, 0x10, 0x0D, 0, 0});                 // split 1 at 33.44
    race.Queue({MPS_LAP, id, 1, 0, 0x99, 0x20, 0, 0, 0x10, 0x27, 0, 0}); // lap 1 in 1:23.45, race 100.00
    race.RunSteps(20);
    events = RaceEvents(TcpPackets(program));
    ASSERT_EQ(events.size(), 2u);
    const RaceLinkBytes& split = events[0];
    ASSERT_EQ(split.size(), 16u);
    EXPECT_EQ(split[1], RL_SPLIT_TIME);
    EXPECT_EQ(split[3], id);
    EXPECT_EQ(split[4] | split[5] << 8 | split[6] << 16, 33440);
    EXPECT_EQ(split[12], 1);
    const RaceLinkBytes& lap = events[1];
    ASSERT_EQ(lap.size(), 20u);
    EXPECT_EQ(lap[1], RL_LAP_TIME);
    EXPECT_EQ(lap[4] | lap[5] << 8 | lap[6] << 16, 83450);
    EXPECT_EQ(lap[8] | lap[9] << 8 | lap[10] << 16, 100000);
    EXPECT_EQ(ReportU16(lap, 12), 1);
}

// Every player slot on request, with its car and who drives it; nothing for
// a player whose connection is not in the table.
TEST_F(RaceLinkReports, EveryPlayerOnRequest) {
    test::TestRace race;
    ASSERT_TRUE(race.error.empty()) << race.error;
    const int32_t program = TcpProgram();
    TcpPackets(program);
    PeerSend(program, Tiny(TINY_NPL, 9));
    Poll();
    const auto players = TcpPackets(program);
    ASSERT_EQ(players.size(), 2u);
    for (size_t i = 0; i < 2; ++i) {
        const RacePlayer& player = g_raceState->players[i];
        const RaceLinkBytes& packet = players[i];
        ASSERT_EQ(packet.size(), 76u);
        EXPECT_EQ(packet[1], RL_NEW_PLAYER);
        EXPECT_EQ(packet[2], 9);
        EXPECT_EQ(packet[3], player.join.playerId);
        EXPECT_EQ(packet[5] & 6, player.join.kind == PLAYER_LOCAL_AI ? 2 : 0) << i;
        EXPECT_STREQ(reinterpret_cast<const char*>(packet.data() + 8), player.join.name.data());
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(packet.data() + 40), 4).c_str(),
                  std::string(CarCodeForName(player.carChoice.carName.data())));
        EXPECT_EQ(packet[60], player.carChoice.setup.axle[0].tyreType);
        EXPECT_EQ(packet[64], player.car->appliedMass);
        EXPECT_EQ(packet[73], 2);
    }

    g_raceState->players[1].join.connectionIndex = static_cast<uint8_t>(g_connections.count);
    PeerSend(program, Tiny(TINY_NPL, 9));
    Poll();
    EXPECT_EQ(TcpPackets(program).size(), 1u);
    g_raceState->players[1].join.connectionIndex = 0;
    // A saved grid, loaded, tells of every player again.
    ASSERT_TRUE(g_raceState->SaveGrid("racelink_grid", nullptr));
    ASSERT_TRUE(g_raceState->LoadGrid("racelink_grid", nullptr, false));
    size_t told = 0;
    for (const RaceLinkBytes& packet : TcpPackets(program)) told += packet[1] == RL_NEW_PLAYER ? 1 : 0;
    EXPECT_EQ(told, 2u);
}

// Each store packet about a player's car becomes its event as it is applied:
// a penalty names the kind it replaces, the time penalties that stand for a
// drive-through or stop-go are penalties, and a player who leaves is reported.
TEST_F(RaceLinkReports, PlayerStorePacketsBecomeTheirEvents) {
    test::TestRace race;
    ASSERT_TRUE(race.error.empty()) << race.error;
    race.RunSteps(g_raceState->startLightSeconds * 100 + 10);
    const int32_t program = TcpProgram();
    const uint8_t id = g_raceState->players[0].join.playerId;
    struct Case {
        std::vector<uint8_t> store;
        RaceLinkBytes event;
    };
    const Case cases[] = {
        {{MPS_PENALTY, id, PENALTY_DRIVE_THROUGH, 4},
         {8, RL_PENALTY, 0, id, PENALTY_NONE, PENALTY_DRIVE_THROUGH, 4, 0}},
        {{MPS_PENALTY, id, PENALTY_NONE, 1},
         {8, RL_PENALTY, 0, id, PENALTY_DRIVE_THROUGH, PENALTY_NONE, 1, 0}},
        {{MPS_TIME_PENALTY, id, 30, 3}, {8, RL_PENALTY, 0, id, PENALTY_NONE, PENALTY_30_SECONDS, 3, 0}},
        {{MPS_TIME_PENALTY, id, 45, 2}, {8, RL_PENALTY, 0, id, PENALTY_NONE, PENALTY_45_SECONDS, 2, 0}},
        {{MPS_TIME_PENALTY, id, 10, 0}, {4, RL_TIME_PENALTY, 0, id}},
        {{MPS_FLAG, id, 0x81, 7}, {8, RL_RACE_FLAG, 0, id, 1, 1, 7, 0}},
        {{MPS_FLAG, id, 0x02, 0}, {8, RL_RACE_FLAG, 0, id, 0, 2, 0, 0}},
        {{MPS_VIEW, id, 3, 0}, {8, RL_PLAYER_VIEW, 0, id, 3, 0, 0, 0}},
        {{MPS_PIT_DONE, id, 0, 0, 0xE8, 0x03, 0, 0},
         {12, RL_PIT_STOP_TIME, 0, id, 0x10, 0x27, 0, 0, 0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        TcpPackets(program);
        race.Queue(c.store);
        race.RunSteps(5);
        const auto events = RaceEvents(TcpPackets(program));
        ASSERT_EQ(events.size(), 1u) << int{c.store[0]};
        EXPECT_EQ(events[0], c.event) << int{c.store[0]};
    }

    const uint8_t leaving = g_raceState->players[1].join.playerId;
    g_raceState->RemovePlayer(1);
    const auto left = RaceEvents(TcpPackets(program));
    ASSERT_EQ(left.size(), 1u);
    EXPECT_EQ(left[0], (RaceLinkBytes{4, RL_PLAYER_LEFT, 0, leaving}));
}

// A connection joining and leaving, as the store applies them. The one
// leaving is not the table's last, so its place is taken as it goes: the
// report still carries its own reason.
TEST_F(RaceLinkReports, ConnectionsJoiningAndLeavingAreReported) {
    const int32_t program = TcpProgram();
    const ConnectionTable saved = g_connections;
    g_connections.count = 1; // this machine hosts
    g_connections.ownIndex = 0;
    const int32_t before = g_connections.count;
    const auto join = [](uint8_t id, const char* name) {
        std::vector<uint8_t> joined(60, 0);
        joined[0] = MPS_NEW_USER;
        joined[1] = id;
        std::memcpy(joined.data() + 4, name, std::strlen(name));
        std::memcpy(joined.data() + 36, "guest user", 10);
        HandleStorePacket(0, joined.data(), static_cast<uint32_t>(joined.size()));
    };
    join(9, "Guest");
    join(10, "Other");
    ASSERT_EQ(g_connections.count, before + 2);
    g_connections.connections[static_cast<size_t>(before)].leaveReason = 3;
    RemoveConn(before);
    const auto events = TcpPackets(program);
    const auto added_at = std::find_if(events.begin(), events.end(), [](const RaceLinkBytes& event) {
        return event.size() > 3 && event[1] == RL_NEW_CONNECTION && event[3] == 9;
    });
    ASSERT_NE(added_at, events.end());
    const RaceLinkBytes& added = *added_at;
    ASSERT_EQ(added.size(), 56u);
    EXPECT_STREQ(reinterpret_cast<const char*>(added.data() + 28), "Guest");
    EXPECT_EQ(added[53], before + 1);
    EXPECT_EQ(added[54], 4);
    EXPECT_EQ(events.back(),
              (RaceLinkBytes{8, RL_CONNECTION_LEFT, 0, 9, 3, static_cast<uint8_t>(before + 1), 0, 0}));
    g_connections = saved;
}

// A guest's votes, its "/i" texts and this machine's "o" texts carry the
// connection's id byte, not its place in the table.
TEST_F(RaceLinkReports, VotesAndTextsForTheProgramsNameTheConnectionById) {
    const int32_t program = TcpProgram();
    const ConnectionTable saved = g_connections;
    g_connections.count = 2;
    g_connections.ownIndex = 1; // this machine is the guest of id 7
    g_connections.connections[0] = {};
    g_connections.connections[1] = {};
    g_connections.connections[1].id = 7;

    SetConnectionVote(1, 2, "%s voted");
    SetConnectionVote(1, 2, "%s voted"); // the same vote again takes it back
    auto events = TcpPackets(program);
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0], (RaceLinkBytes{8, RL_VOTE, 0, 0, 7, 2, 0, 0}));
    EXPECT_EQ(events[1], (RaceLinkBytes{8, RL_VOTE, 0, 0, 7, 0, 0, 0}));

    EXPECT_EQ(RunAdminCommand(("/i " + std::string(100, 'q')).c_str(), 1), ADMIN_DONE);
    EXPECT_NE(RunAdminCommand("/i", 1), ADMIN_DONE);
    events = TcpPackets(program);
    ASSERT_EQ(events.size(), 1u);
    ASSERT_EQ(events[0].size(), 72u);
    EXPECT_EQ(events[0][1], RL_USER_COMMAND);
    EXPECT_EQ(events[0][4], 7);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(events[0].data() + 8)), std::string(63, 'q'));

    RunTextCommand("/o hello", ORIGIN_TYPED, false);
    events = TcpPackets(program);
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0][1], RL_MESSAGE_OUT);
    EXPECT_EQ(events[0][4], 7);
    EXPECT_EQ(events[0][6], RACELINK_USER_OUT);
    g_connections = saved;
}

// A pass that runs several race steps hears the programs between them: a
// request sent before the pass is answered after its first step.
TEST_F(RaceLinkReports, ProgramsAreHeardBetweenTheStepsOfOnePass) {
    test::TestRace race;
    ASSERT_TRUE(race.error.empty()) << race.error;
    race.RunSteps(5);
    const int32_t program = TcpProgram();
    TcpPackets(program);
    const int32_t before = g_raceState->step;
    PeerSend(program, Tiny(TINY_GTH, 8));
    race.RunPass(100);
    ASSERT_GE(g_raceState->step, before + 5);
    std::vector<RaceLinkBytes> answers;
    for (const RaceLinkBytes& packet : TcpPackets(program))
        if (packet[1] == RL_SMALL && packet[3] == SMALL_GAME_TIME) answers.push_back(packet);
    ASSERT_EQ(answers.size(), 1u);
    uint32_t step = 0;
    std::memcpy(&step, answers[0].data() + 4, 4);
    EXPECT_EQ(step, static_cast<uint32_t>(before + 1));
}

// A connection's new name and plate, and a car that changes hands, as the
// store applies them; a rename that changes nothing says nothing.
TEST_F(RaceLinkReports, RenamesAndTakeOversAreReported) {
    const int32_t program = TcpProgram();
    test::StoreLoop loop(3, 0);
    const uint8_t car = loop.AddPlayer(1, "Ann", PLAYER_REMOTE_HUMAN);
    loop.GiveCar(car).isRemote = 1;
    auto id = [](int32_t index) { return g_connections.connections[static_cast<size_t>(index)].id; };
    TcpPackets(program);

    std::vector<uint8_t> rename(36, 0);
    rename[0] = MPS_RENAME;
    std::memcpy(rename.data() + 4, "Annie", 5);
    std::memcpy(rename.data() + 28, "QV 1", 4);
    loop.Receive(1, {rename});
    loop.Receive(1, {rename});
    auto events = RaceEvents(TcpPackets(program));
    ASSERT_EQ(events.size(), 1u);
    RaceLinkBytes renamed(36, 0);
    renamed[0] = 36;
    renamed[1] = RL_CONNECTION_RENAME;
    renamed[3] = id(1);
    std::memcpy(renamed.data() + 4, "Annie", 5);
    std::memcpy(renamed.data() + 28, "QV 1", 4);
    EXPECT_EQ(events[0], renamed);

    loop.Receive(2, {{MPS_TAKE_OVER, kTakeOverAsk, id(1), 0}});
    loop.Receive(1, {{MPS_TAKE_OVER, kTakeOverOffer, id(2), 0}});
    events = RaceEvents(TcpPackets(program));
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0], (RaceLinkBytes{8, RL_TAKE_OVER, 0, car, id(1), id(2), 0, 0}));
}

} // namespace
} // namespace qv
