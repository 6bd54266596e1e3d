// A driver joining a running race: its join record comes through the
// store, its own machine answers with its car choice, and until that choice
// comes back every machine holds the same player records, so a sync check
// the host queued in between finds them in step.
#include "core/car_catalogue.h"
#include "core/settings.h"
#include "core/string_helpers.h"
#include "net/store_packets.h"
#include "net/sync_check.h"
#include "race/game_session.h"
#include "race/race_state.h"
#include "tests/support/store_loop.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace qv {
namespace {

using test::StoreLoop;

constexpr int32_t kJoinerIndex = 2;

std::vector<uint8_t> JoinPacket(uint8_t playerId) {
    PlayerJoinInfo join;
    CopyStringPadded(join.name.data(), "Bob", join.name.size());
    join.connectionIndex = kJoinerIndex;
    join.kind = PLAYER_LOCAL_HUMAN;
    join.playerId = playerId;
    std::vector<uint8_t> packet(68, 0);
    packet[0] = MPS_PLAYER_JOIN;
    std::memcpy(packet.data() + 4, &join, sizeof join);
    return packet;
}

// The host (0), Ann (1) and the joiner Bob (2) in a live race, seen from
// machine `ownIndex`; Bob has chosen a car.
struct LiveRace {
    StoreLoop loop;
    std::string selected = g_settings.selectedCar;
    explicit LiveRace(int32_t ownIndex) : loop(3, ownIndex) {
        CopyStringPadded(g_settings.selectedCar, CarCatalogue()[0].fullName, sizeof g_settings.selectedCar);
        g_sessionKind = SESSION_RACE;
        g_sessionState = SESSION_STATE_LIVE;
        ResetSyncCheck();
    }
    ~LiveRace() {
        g_sessionState = SESSION_STATE_IDLE;
        g_sessionKind = SESSION_NONE;
        ResetSyncCheck();
        CopyStringPadded(g_settings.selectedCar, selected.c_str(), sizeof g_settings.selectedCar);
    }
};

// The snapshot a machine computes for a host frame holding Bob's join and,
// right after it, a sync check (queued before the host applied the join).
std::array<uint8_t, kSyncSnapshotSize> SnapshotAfterJoin(int32_t machine, int32_t joins) {
    LiveRace race(machine);
    std::vector<std::vector<uint8_t>> frame;
    for (int32_t i = 0; i < joins; ++i) frame.push_back(JoinPacket(static_cast<uint8_t>(7 + i)));
    frame.push_back({MPS_SYNC_CHECK, 0, 0, 0, 1, 2, 3, 4});
    race.loop.Receive(0, frame);
    EXPECT_TRUE(g_syncCheck.ownValid);
    EXPECT_EQ(g_raceState->playerCount, 1);
    const std::array<uint8_t, kSyncSnapshotSize> snapshot = g_syncCheck.own;
    if (machine == kJoinerIndex) {
        // Its choice comes back in the joiner's next frame, and only then fills its slot.
        EXPECT_FALSE(g_raceState->players[0].hasChoice);
        race.loop.Receive(0, {});
        EXPECT_TRUE(g_raceState->players[0].hasChoice);
        EXPECT_STREQ(g_raceState->players[0].carChoice.carName.data(), CarCatalogue()[0].fullName);
    }
    return snapshot;
}

TEST(MultiplayerStep, AMidRaceJoinerMatchesTheHostUntilItsCarChoiceComesBack) {
    // One join, and a join asked twice before the first came back (the
    // second updates the first player on every machine).
    for (const int32_t joins : {1, 2}) {
        SCOPED_TRACE(joins);
        const auto host = SnapshotAfterJoin(0, joins);
        const auto other = SnapshotAfterJoin(1, joins);
        const auto joiner = SnapshotAfterJoin(kJoinerIndex, joins);
        EXPECT_EQ(other, host);
        EXPECT_EQ(joiner, host) << "player " << int{joiner[1 + SYNC_PLY]} << "/" << int{host[1 + SYNC_PLY]}
                                << ", colours " << int{joiner[1 + SYNC_COL]} << "/" << int{host[1 + SYNC_COL]}
                                << ", setup " << int{joiner[1 + SYNC_SET]} << "/" << int{host[1 + SYNC_SET]};
    }
}

} // namespace
} // namespace qv
