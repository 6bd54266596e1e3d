// Kick and ban votes on a host with four guests, through the links of the
// in-memory network: guests vote with immediate 21, the host counts each
// guest once, tells every guest the vote's state (37) and its end (21), and
// kicks or bans the target once half the connections agree. A guest only
// shows what the host tells it.
#include "core/message_lines.h"
#include "net/bans.h"
#include "net/connections.h"
#include "net/immediate_packets.h"
#include "net/join_handshake.h"
#include "net/kick_votes.h"
#include "net/multiplayer_state.h"
#include "net/net_framing.h"
#include "net/net_session.h"
#include "net/session_links.h"
#include "net/store_ring.h"
#include "net/tcp_link.h"
#include "race/race_rules.h"
#include "tests/support/net_fixture.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace qv {
namespace {

using test::Framed;
using VoteFrames = std::vector<std::vector<uint8_t>>;

// The host (0, Hugo) and guests Ann (id 4), Bob (5), Cid (6) and Dee (7, an admin).
class KickVotes : public test::MemoryNetTest {
protected:
    // The ids run on from 4 without a gap, so id - kAnn is a guest's place in peers: Ann 0, Bob 1,
    // Cid 2, Dee 3.
    static constexpr uint8_t kAnn = 4, kBob = 5, kCid = 6, kDee = 7;

    void SetUp() override {
        MemoryNetTest::SetUp();
        start = std::filesystem::current_path();
        std::filesystem::current_path(folder.Path()); // bans.ban goes here
        // A time with all its bits set is passed as the present, to clear out bans left from
        // before. The kick pass expects bob not to be banned, so a leftover ban would fail it.
        DropExpiredBans(~platform::FileTime{0});
        ResetJoinHandshake();
        ASSERT_TRUE(StartNetSession(true, "127.0.0.1", "0"));
        ResetNetGame(1, 0);
        std::strcpy(g_connections.connections[0].playerName, "Hugo");
        g_multiplayer.gameActive = true;
        g_multiplayer.raceFlags = kRaceFlagKickVotes;
        // Each guest is added to the connection table and to peers in the same order. That keeps
        // the link found by id - kAnn in step with the connection found by id.
        for (const auto& [id, name] : {std::pair{kAnn, "Ann"}, {kBob, "Bob"}, {kCid, "Cid"}, {kDee, "Dee"}}) {
            Conn& conn = g_connections.connections[static_cast<size_t>(g_connections.count++)];
            conn.id = id;
            conn.admin = id == kDee ? 1 : 0;
            std::strcpy(conn.playerName, name);
            // Adding 32 turns an ASCII capital into its small letter: 'B' is 66, 98 is 'b', so Bob
            // gets the user name "bob". The two names differ, which lets the tests tell them apart
            // in lines and records.
            std::snprintf(conn.userName, sizeof conn.userName, "%c%s", name[0] + 32, name + 1);
            peers.push_back(EstablishPeer(id));
            std::strcpy(g_netClients.slots[peers.size() - 1].userName, conn.userName);
        }
        ClearKickVote();
    }
    void TearDown() override {
        ClearKickVote();
        DropExpiredBans(~platform::FileTime{0});
        ResetNetGame(0, 0);
        g_multiplayer = {};
        ResetJoinHandshake();
        // The guest test turns this off, so it is set back for whatever runs next.
        g_netTransport.isHost = true;
        std::filesystem::current_path(start);
        MemoryNetTest::TearDown();
    }

    int32_t Index(uint8_t id) const { return FindConnIndexById(id); }
    // Guest `voter` sends its vote on its link.
    void Vote(uint8_t voter, uint8_t kind, uint8_t target) {
        // The last byte stays 0: the guest does not say who it is. The host still names the right
        // voter, which it can tell from the link the vote came in on.
        const std::vector<uint8_t> payload{NETCH_IMMEDIATE, MPI_KICK_VOTE, kind, target, 0};
        PeerSend(peers[static_cast<size_t>(voter - kAnn)], Framed(payload));
        // The host reads its sockets here, so the vote has been handled by the time this returns
        // and a test can check the result at once.
        PollHostSockets(HandleLinkFrame, HandleJoinerPacket);
    }
    // The immediates guest `id` got since the last look, each without its channel byte.
    VoteFrames Got(uint8_t id) {
        VoteFrames frames, packets;
        EXPECT_TRUE(SplitFrames(PeerReceive(peers[static_cast<size_t>(id - kAnn)]), frames));
        for (const auto& frame : frames)
            if (!frame.empty() && frame[0] == NETCH_IMMEDIATE) packets.emplace_back(frame.begin() + 1, frame.end());
        return packets;
    }
    // What every guest got: the same for all.
    VoteFrames EveryGuestGot() {
        const VoteFrames first = Got(kAnn);
        // Reading takes the packets off each guest's link, so a call also empties all four. Tests
        // use that to drop earlier packets before checking for a later one.
        for (const uint8_t id : {kBob, kCid, kDee}) EXPECT_EQ(Got(id), first) << "guest " << int{id};
        return first;
    }
    static std::string LastLine() {
        return g_messageArea.lineCount > 0 ? g_messageArea.live[static_cast<size_t>(g_messageArea.lineCount - 1)].text
                                           : "";
    }

    std::vector<int32_t> peers;
    std::filesystem::path start;
};

TEST_F(KickVotes, VotesNeededAreHalfTheConnectionsAtMostEight) {
    // Half is rounded up and then capped: 3 connections need 2, 5 need 3, 15 need 8, and 20 would
    // need 10 but stop at 8.
    const std::array<std::array<int32_t, 2>, 6> cases{{{2, 1}, {3, 2}, {5, 3}, {15, 8}, {20, 8}, {48, 8}}};
    for (const auto& [connections, needed] : cases) EXPECT_EQ(KickVotesNeeded(connections), needed) << connections;
}

TEST_F(KickVotes, EachGuestCountsOnceAndHalfTheConnectionsKickOrBan) {
    for (const uint8_t kind : {KICK_VOTE_KICK, KICK_VOTE_BAN}) {
        SCOPED_TRACE(kind == KICK_VOTE_KICK ? "kick" : "ban");
        // The kick pass leaves Bob marked as kicked but still in the table. Clearing the mark lets
        // the ban pass start against him afresh.
        g_connections.connections[static_cast<size_t>(Index(kBob))].fatalState = 0;
        Vote(kAnn, kind, kBob);
        EXPECT_EQ(LastLine(), std::string("Ann^8 voted to ") + (kind == KICK_VOTE_BAN ? "ban" : "kick") +
                                  " Bob^8 (bob^8) [1/3] (press 1)");
        VoteFrames state = EveryGuestGot();
        ASSERT_EQ(state.size(), 1u);
        ASSERT_EQ(state[0].size(), static_cast<size_t>(kKickVoteSize));
        // The record opens with type, kind, target id, votes so far, votes needed and the latest
        // voter. The host and four guests make 5 connections, hence 3 needed.
        EXPECT_EQ(std::vector<uint8_t>(state[0].begin(), state[0].begin() + 6),
                  (std::vector<uint8_t>{MPI_KICK_VOTE_STATE, kind, kBob, 1, 3, kAnn}));
        EXPECT_STREQ(reinterpret_cast<const char*>(state[0].data() + 8), "bob");
        EXPECT_STREQ(reinterpret_cast<const char*>(state[0].data() + 32), "Bob");

        // Ann again, and Cid for the other kind: neither counts, nothing is sent.
        Vote(kAnn, kind, kBob);
        Vote(kCid, kind == KICK_VOTE_KICK ? KICK_VOTE_BAN : KICK_VOTE_KICK, kBob);
        // A vote of the right kind against someone else is not counted either while the one
        // against Bob runs.
        Vote(kCid, kind, kAnn);
        EXPECT_EQ(g_kickVote.votes, 1);
        EXPECT_TRUE(EveryGuestGot().empty());

        // Cid's two refused votes did not use up his say: this one counts and makes it 2 of 3.
        Vote(kCid, kind, kBob);
        state = EveryGuestGot();
        ASSERT_EQ(state.size(), 1u);
        EXPECT_EQ(state[0][3], 2);
        EXPECT_EQ(state[0][5], kCid);

        // The third vote carries it: Dee (an admin may vote) completed it.
        Vote(kDee, kind, kBob);
        EXPECT_EQ(g_connections.connections[static_cast<size_t>(Index(kBob))].fatalState,
                  kind == KICK_VOTE_BAN ? CONN_LEAVE_BANNED : CONN_LEAVE_KICKED);
        EXPECT_EQ(IsUserBanned("bob"), kind == KICK_VOTE_BAN);
        // The message lines pile up over both passes, so the ban pass finds the kick pass's line
        // as well as its own.
        EXPECT_EQ(CountLines("Dee^8 completed the vote"), kind == KICK_VOTE_KICK ? 1 : 2);
        // The deciding vote sends no third state record, just the end: the kind that was carried,
        // 0, and the id of the voter who completed it.
        EXPECT_EQ(EveryGuestGot(), (VoteFrames{{MPI_KICK_VOTE, kind, 0, kDee}}));
        EXPECT_EQ(g_kickVote.kind, KICK_VOTE_NONE);
        // The marks of who has voted must go with the vote, or the same guests could not be
        // counted in the next one.
        for (int32_t i = 0; i < g_connections.count; ++i) EXPECT_EQ(g_connections.connections[i].kickVote, 0);
    }
}

TEST_F(KickVotes, NoVoteStartsAgainstAnAdminTheVoterTheHostOrWithoutTheHostsLeave) {
    struct Case {
        const char* what;
        uint8_t voter, kind, target;
        uint32_t raceFlags;
    };
    const Case cases[] = {
        {"an admin", kAnn, KICK_VOTE_KICK, kDee, kRaceFlagKickVotes},
        {"the voter", kAnn, KICK_VOTE_KICK, kAnn, kRaceFlagKickVotes},
        {"the host", kAnn, KICK_VOTE_BAN, g_connections.connections[0].id, kRaceFlagKickVotes},
        {"an unknown id", kAnn, KICK_VOTE_KICK, 99, kRaceFlagKickVotes},
        {"kind 0", kAnn, KICK_VOTE_NONE, kBob, kRaceFlagKickVotes},
        {"kind 3", kAnn, 3, kBob, kRaceFlagKickVotes},
        {"votes not allowed", kAnn, KICK_VOTE_KICK, kBob, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The flags are set anew for each case, as the last one takes the host's leave away.
        g_multiplayer.raceFlags = c.raceFlags;
        Vote(c.voter, c.kind, c.target);
        EXPECT_EQ(g_kickVote.kind, KICK_VOTE_NONE);
        EXPECT_TRUE(EveryGuestGot().empty());
    }
}

TEST_F(KickVotes, AVoteNoOneJoinsEndsAfterSixteenSecondsOrWhenItsTargetLeaves) {
    Vote(kAnn, KICK_VOTE_KICK, kBob);
    UpdateKickVote(15000);
    Vote(kCid, KICK_VOTE_KICK, kBob); // a counted vote gives it 16 s again
    // This is 30999 ms after Ann's vote but 15999 after Cid's, one short of the limit. The next
    // millisecond ends it.
    UpdateKickVote(15999);
    EXPECT_EQ(g_kickVote.kind, KICK_VOTE_KICK);
    // Drops the state records of the two votes, so that the check below sees the cancellation
    // alone.
    EveryGuestGot();
    UpdateKickVote(1);
    EXPECT_EQ(g_kickVote.kind, KICK_VOTE_NONE);
    EXPECT_EQ(LastLine(), "Vote cancelled");
    // Kind 0 in the end packet means cancelled; a carried vote names its kind there.
    EXPECT_EQ(EveryGuestGot(), (VoteFrames{{MPI_KICK_VOTE, 0, 0, 0}}));
    EXPECT_EQ(g_connections.connections[static_cast<size_t>(Index(kBob))].fatalState, 0);

    Vote(kAnn, KICK_VOTE_KICK, kBob);
    EXPECT_EQ(g_kickVote.kind, KICK_VOTE_KICK);
    RemoveConn(Index(kBob));
    EXPECT_EQ(g_kickVote.kind, KICK_VOTE_NONE);
    EXPECT_EQ(LastLine(), "Vote cancelled");
}

TEST_F(KickVotes, AGuestShowsTheHostsRecordAndVotesYesByItsKey) {
    // Cid's machine: the host's link is its only one.
    g_netTransport.isHost = false;
    g_connections.ownIndex = Index(kCid);
    // The bytes not listed are zero, and they end the two names copied in below without a
    // terminator.
    std::array<uint8_t, kKickVoteSize> record{MPI_KICK_VOTE_STATE, KICK_VOTE_BAN, kBob, 1, 3, kAnn};
    std::memcpy(record.data() + 8, "bo\x01", 3); // peer text is made printable
    std::memcpy(record.data() + 32, "Bob", 3);
    HandleKickVoteState(record.data(), kKickVoteSize, 0);
    EXPECT_EQ(g_kickVote.kind, KICK_VOTE_BAN);
    EXPECT_EQ(LastLine(), "Ann^8 voted to ban Bob^8 (bo?^8) [1/3] (press 1)");
    g_connections.ownIndex = Index(kBob);
    HandleKickVoteState(record.data(), kKickVoteSize, 0);
    EXPECT_EQ(LastLine(), "Ann^8 voted to ban Bob^8 (bo?^8) [1/3]") << "not asked of its target";

    // Yes goes to the host as {21, kind, target, 0}.
    g_connections.ownIndex = Index(kCid);
    SendKickVote();
    EXPECT_EQ(Got(kAnn), (VoteFrames{{MPI_KICK_VOTE, KICK_VOTE_BAN, kBob, 0}})) << "the first link is the host's here";

    // The same form the host sends when a vote is carried: a kind other than 0, and the completing
    // voter in the last byte.
    const uint8_t passed[4] = {MPI_KICK_VOTE, KICK_VOTE_BAN, 0, kDee};
    HandleKickVotePacket(passed, 4, 0);
    EXPECT_EQ(LastLine(), "Dee^8 completed the vote");
    EXPECT_EQ(g_kickVote.kind, KICK_VOTE_NONE);
    SendKickVote();
    EXPECT_EQ(LastLine(), "No vote in progress");
    // The vote was cleared above, so the record is shown again to give the cancellation something
    // to end.
    HandleKickVoteState(record.data(), kKickVoteSize, 0);
    const uint8_t cancelled[4] = {MPI_KICK_VOTE, 0, 0, 0};
    HandleKickVotePacket(cancelled, 4, 0);
    EXPECT_EQ(LastLine(), "Vote cancelled");
    EXPECT_EQ(g_kickVote.kind, KICK_VOTE_NONE);
}

} // namespace
} // namespace qv
