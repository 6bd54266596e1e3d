// Game votes through the store: a guest's vote counts at its frame on every
// machine, a second vote of the same kind withdraws it, half the voting
// connections (rounded up) carry a kind, the host's own vote carries alone,
// and the result is carried out after its countdown of frames.
#include "net/connections.h"
#include "net/player_ids.h"
#include "net/store_packets.h"
#include "race/game_session.h"
#include "race/race_rules.h"
#include "race/race_state.h"
#include "tests/support/store_loop.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace qv {
namespace {

using test::StoreLoop;

// Three connections, each with a driver: the host (0), Ann (1) and Bob (2).
struct VotingRace {
    StoreLoop loop;
    explicit VotingRace(int32_t ownIndex) : loop(3, ownIndex) {
        for (int32_t i = 0; i < 3; ++i)
            loop.AddPlayer(i, i == 0 ? "Hugo" : i == 1 ? "Ann" : "Bob",
                           i == ownIndex ? PLAYER_LOCAL_HUMAN : PLAYER_REMOTE_HUMAN);
        ClearGameVotes();
        g_sessionKind = SESSION_RACE;
        g_sessionState = SESSION_STATE_LIVE;
    }
    ~VotingRace() {
        ClearGameVotes();
        g_sessionState = SESSION_STATE_IDLE;
        g_sessionKind = SESSION_NONE;
    }
    void EndRaceVote(int32_t index) { loop.Receive(index, {{MPS_RACE_CONTROL, 0, 0, 0}}); }
    // Frames with nothing in them, each counting the vote's countdown down.
    void Idle(int32_t frames) {
        for (int32_t i = 0; i < frames; ++i) loop.Receive(0, {});
    }
};

TEST(MultiplayerStep, HalfTheDriversEndTheRaceAtOneFrameOnEveryMachine) {
    for (const int32_t machine : {0, 1, 2}) {
        SCOPED_TRACE(machine);
        VotingRace race(machine);
        race.EndRaceVote(1);
        EXPECT_EQ(g_connections.connections[1].gameVote, 1);
        EXPECT_EQ(g_gameVotes.result, 0); // one of three: two are needed
        race.EndRaceVote(1);
        EXPECT_EQ(g_connections.connections[1].gameVote, 0); // withdrawn
        race.EndRaceVote(1);
        race.EndRaceVote(2);
        ASSERT_EQ(g_gameVotes.result, 1);
        EXPECT_EQ(g_gameVotes.countdown, 300);
        race.Idle(299);
        EXPECT_EQ(g_sessionState, SESSION_STATE_LIVE);
        race.Idle(1);
        EXPECT_EQ(g_sessionState, SESSION_STATE_IDLE);
        EXPECT_EQ(g_sessionKind, SESSION_NONE);
        EXPECT_FALSE(AnyGameVote());
    }
}

TEST(MultiplayerStep, TheHostsOwnVoteCarriesAlone) {
    VotingRace race(1);
    race.EndRaceVote(0);
    EXPECT_EQ(g_gameVotes.result, 1);
    // A guest's vote against it changes nothing.
    race.loop.Receive(2, {{MPS_RACE_CONTROL, 2, 0, 0}});
    EXPECT_EQ(g_gameVotes.result, 1);
}

} // namespace
} // namespace qv
