// Game votes counted per connection and carried out after their countdown
// of processed frames.
#include "core/message_lines.h"
#include "net/connections.h"
#include "net/multiplayer_options.h"
#include "net/multiplayer_state.h"
#include "net/player_ids.h"
#include "net/store_packets.h"
#include "net/store_ring.h"
#include "race/game_session.h"
#include "race/race_control.h"
#include "race/race_report_listener.h"
#include "race/race_state.h"
#include "tests/support/message_area.h"
#include "tests/support/store_loop.h"

#include <gtest/gtest.h>

#include <string>

namespace qv {
namespace {

using test::StoreLoop;

// A live race of `connections` machines, each with one player, run as the host.
struct VoteRace {
    StoreLoop loop;
    explicit VoteRace(int32_t connections) : loop(connections, 0) {
        ClearMessageLines();
        g_multiplayer.hosting = true;
        for (int32_t i = 0; i < connections; ++i) {
            char name[16];
            std::snprintf(name, sizeof name, "P%d", i);
            loop.AddPlayer(i, name, PLAYER_LOCAL_HUMAN);
        }
        g_sessionState = SESSION_STATE_LIVE;
        g_sessionKind = SESSION_RACE;
        g_raceState->step = 1000;
    }
    void Vote(int32_t from, uint8_t subtype) { loop.Receive(from, {{MPS_RACE_CONTROL, subtype, 0, 0}}); }
};

TEST(RaceVotes, AVoteNeedsHalfTheVotersRoundedUp) {
    struct Case {
        int32_t voters;
        int32_t needed;
    };
    for (const Case c : {Case{3, 2}, Case{4, 2}, Case{5, 3}}) {
        VoteRace race(c.voters);
        for (int32_t v = 1; v < c.needed; ++v) race.Vote(v, 0);
        EXPECT_EQ(g_gameVotes.result, 0) << c.voters;
        race.Vote(c.needed, 0);
        EXPECT_EQ(g_gameVotes.result, 1) << c.voters;
        EXPECT_EQ(g_gameVotes.countdown, 300);
    }
}

TEST(RaceVotes, QualifyBeatsRestart) {
    VoteRace race(5);
    g_multiplayer.hosting = false; // as a guest's machine: no restart refusal from here
    race.Vote(1, 1);
    race.Vote(2, 1);
    race.Vote(3, 2);
    EXPECT_EQ(g_gameVotes.result, 0) << "2 of 5 voters are not enough";
    race.Vote(4, 2);
    EXPECT_EQ(g_gameVotes.result, 0);
    // One voter leaves the race: 4 voters need 2, and both kinds have them.
    race.loop.Receive(0, {{MPS_GRID_EDIT, 2, 0, 0}}); // idle only: ignored in a race
    g_raceState->RemovePlayer(g_raceState->FindSlotIndexById(g_raceState->players[0].join.playerId));
    race.loop.Receive(0, {});
    EXPECT_EQ(g_gameVotes.result, 3);
}

TEST(RaceVotes, SinglePlayerEndsAtOnceAndRestartsAfter100Frames) {
    {
        VoteRace race(1);
        race.Vote(0, 0);
        EXPECT_EQ(g_sessionState, SESSION_STATE_IDLE) << "the same frame";
        EXPECT_EQ(g_sessionKind, SESSION_NONE);
    }
    {
        VoteRace race(1);
        g_multiplayer.gameActive = false;
        race.Vote(0, 1);
        EXPECT_EQ(g_gameVotes.result, 2);
        g_raceState->started = 0;
        for (int32_t i = 0; i < 99; ++i) race.loop.Receive(0, {});
        EXPECT_EQ(g_gameVotes.result, 2) << "still counting down";
        EXPECT_EQ(g_raceState->started, 0);
        race.loop.Receive(0, {});
        EXPECT_EQ(g_raceState->started, 1) << "restarted";
        EXPECT_EQ(g_gameVotes.result, 0);
    }
}

TEST(RaceVotes, AGuestsEarlyRestartIsRefusedAndEveryVoteClears) {
    VoteRace race(3);
    g_multiplayer.gameActive = true;
    g_multiplayerOptions.restartMinSeconds = 30;
    g_raceState->startLightSeconds = 5;
    g_raceState->step = 500 + 1000; // 10 s after the green light
    race.Vote(2, 0);
    race.Vote(1, 1);
    EXPECT_EQ(g_connections.connections[1].gameVote, 2);
    race.loop.Receive(0, {}); // the host's refusal runs on every machine
    EXPECT_TRUE(test::HasLiveLine("Vote cancelled"));
    for (int32_t i = 0; i < g_connections.count; ++i)
        EXPECT_EQ(g_connections.connections[i].gameVote, 0) << i;
    EXPECT_EQ(g_gameVotes.result, 0);
}

// Race control 8 cancels the votes; the layout editor's host sends it every
// second too, so with no vote to cancel it shows and reports nothing.
TEST(RaceVotes, ACancelShowsOnlyWhenAVoteRan) {
    struct CancelCounter final : RaceReportListener {
        int32_t cancels = 0;
        void VotesCancelled() override { ++cancels; }
    } counter;
    RaceReportListener& previousListener = GetRaceReportListener();
    SetRaceReportListener(&counter);
    for (const bool voted : {false, true}) {
        VoteRace race(3);
        counter.cancels = 0;
        if (voted) race.Vote(1, 0);
        race.Vote(0, 8);
        EXPECT_EQ(test::HasLiveLine("Vote cancelled"), voted) << voted;
        EXPECT_EQ(counter.cancels, voted ? 1 : 0) << voted;
        EXPECT_EQ(g_connections.connections[1].gameVote, 0) << voted;
    }
    SetRaceReportListener(&previousListener);
}

} // namespace
} // namespace qv
