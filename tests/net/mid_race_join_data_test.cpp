// A joiner of a running race gets each driver's car as the host has it: the
// host streams a damaged, dented car's record with the join data, the joiner
// keeps what comes before its cars exist, and the car made at its start
// takes the damage and the dents.
#include "net/connections.h"
#include "net/guest_admission.h"
#include "net/immediate_packets.h"
#include "net/join_guest.h"
#include "net/join_handshake.h"
#include "net/multiplayer_state.h"
#include "net/net_session.h"
#include "net/race_state_records.h"
#include "net/session_links.h"
#include "net/store_ring.h"
#include "net/tcp_link.h"
#include "race/game_session.h"
#include "race/race_state.h"
#include "tests/support/net_fixture.h"
#include "tests/support/test_cars.h"
#include "vehicle/car_object.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

namespace qv {
namespace {

using test::Framed;
using JoinFrames = std::vector<std::vector<uint8_t>>;

class MidRaceJoinData : public test::MemoryNetTest {
protected:
    void SetUp() override {
        MemoryNetTest::SetUp();
        test::UseTestCarBodies();
        ResetJoinHandshake();
        ASSERT_TRUE(StartNetSession(true, "127.0.0.1", "0"));
        ResetNetGame(1, 0);
        std::strcpy(g_connections.connections[0].playerName, "Hugo");
        g_multiplayer.gameActive = true;
        CreateRaceState();
    }
    void TearDown() override {
        DeleteRaceState();
        ResetNetGame(0, 0);
        g_multiplayer = {};
        ResetJoinHandshake();
        g_netTransport.isHost = true;
        MemoryNetTest::TearDown();
    }

    // The join data the host streams to an admitted joiner, up to its start (19).
    JoinFrames StreamJoinData() {
        const int32_t joiner = EstablishPeer(kJoinerConnId);
        g_netTransport.joinState = JS_ADMITTED;
        JoinFrames data;
        for (int32_t readies = 0; readies < 20; ++readies) {
            PeerSend(joiner, Framed({NETCH_IMMEDIATE, MPI_JOIN_READY, 0, 0, 0}));
            PollHostSockets(HandleLinkFrame, HandleJoinerPacket);
            JoinFrames frames;
            EXPECT_TRUE(SplitFrames(PeerReceive(joiner), frames));
            data.insert(data.end(), frames.begin(), frames.end());
            if (!data.empty() && data.back()[0] == 19) break;
        }
        return data;
    }
};

TEST_F(MidRaceJoinData, ADamagedDentedCarReachesTheJoinerAsTheHostHasIt) {
    // The host's race: Hugo's car with a tired engine, a broken spring and two dents.
    PlayerJoinInfo join;
    std::strcpy(join.name.data(), "Hugo");
    join.kind = PLAYER_LOCAL_HUMAN;
    join.playerId = 7;
    RacePlayer& hugo = *g_raceState->AddPlayer(join);
    hugo.car = test::LoadTestCar("FGT").release(); // the race state deletes it
    ASSERT_NE(hugo.car, nullptr);
    CarObject& damaged = *hugo.car;
    damaged.engine.condition = 0.6f;
    damaged.wheels[1].BreakSpring();
    for (const uint8_t strength : {40, 90}) damaged.AddDent(CarDent{{3, strength, 17, 200}});

    const JoinFrames data = StreamJoinData();
    JoinFrames kept;
    for (const auto& frame : data)
        if (frame[0] == 4 || frame[0] == kDamagePacketType || frame[0] == kDentListPacketType) kept.push_back(frame);
    ASSERT_EQ(kept.size(), 3u) << "the player, its car's damage and its dents";

    // The joiner: the race without cars, the data kept for the car its start makes.
    DeleteRaceState();
    CreateRaceState();
    g_netTransport.isHost = false;
    for (const auto& frame : kept) HandleJoinData(0, static_cast<int32_t>(frame.size()), frame.data());
    RacePlayer* player = g_raceState->FindPlayerById(7);
    ASSERT_NE(player, nullptr);
    EXPECT_EQ(player->car, nullptr);
    player->car = test::LoadTestCar("FGT").release();
    ApplyKeptCarData(*player);
    const CarObject& made = *player->car;
    EXPECT_NEAR(made.engine.condition, 0.6f, 1.0f / 255);
    EXPECT_EQ(made.wheels[1].springStiffness, 0) << "the broken spring";
    EXPECT_NE(made.wheels[0].springStiffness, 0);
    ASSERT_EQ(made.dentCount, 2);
    EXPECT_EQ(made.dents[0].bytes, (std::array<uint8_t, 4>{3, 40, 17, 200}));
    EXPECT_EQ(made.dents[1].bytes, (std::array<uint8_t, 4>{3, 90, 17, 200}));
    EXPECT_FALSE(player->kept.hasDamage) << "used once";
}

} // namespace
} // namespace qv
