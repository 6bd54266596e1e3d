/*
 * Runs kick and ban votes on both sides of a session. On the host, HandleKickVotePacket passes a
 * guest's vote to HostVote, which opens a vote or adds to the running one, then either sends the
 * new state to the links or carries out the kick. On a guest the same packet ends the vote, and
 * HandleKickVoteState replaces the shown record. The state is g_kickVote plus the kickVote mark of
 * each connection; ClearKickVote resets both together.
 */
#include "net/kick_votes.h"

#include "core/colours.h"
#include "core/message_lines.h"
#include "core/text_codes.h"
#include "net/bans.h"
#include "net/connections.h"
#include "net/immediate_packets.h"
#include "net/messages.h"
#include "net/multiplayer_state.h"
#include "net/net_session.h"
#include "net/session_links.h"
#include "net/tcp_link.h"
#include "race/race_rules.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace qv {

KickVote g_kickVote;

namespace {

constexpr size_t kLineLength = 127;

const char* DriverNameOfId(uint8_t id) {
    const Conn* conn = FindConnById(id);
    return conn != nullptr ? conn->playerName : "?";
}

void ShowCompletedBy(uint8_t voterId) {
    char line[kLineLength + 1];
    std::snprintf(line, sizeof line, msg::CompletedTheVote, DriverNameOfId(voterId));
    AddSystemLine(line, kColourInfo);
}

// The host's record as immediate 37.
void PackKickVote(uint8_t* packet) {
    std::memset(packet, 0, kKickVoteSize);
    packet[0] = MPI_KICK_VOTE_STATE;
    packet[1] = g_kickVote.kind;
    packet[2] = g_kickVote.targetId;
    packet[3] = g_kickVote.votes;
    packet[4] = g_kickVote.needed;
    packet[5] = g_kickVote.lastVoterId;
    // Copying 23 bytes leaves the last byte of each 24-byte name field 0 from the memset; the
    // second field ends at 32 + 24 = 56, the packet's size.
    std::memcpy(packet + 8, g_kickVote.userName, 23);
    std::memcpy(packet + 32, g_kickVote.driverName, 23);
}

void ShowKickVoteLine() {
    char line[kLineLength + 1];
    std::snprintf(line, sizeof line,
                  g_kickVote.kind == KICK_VOTE_BAN ? msg::VotedToBan : msg::VotedToKick,
                  DriverNameOfId(g_kickVote.lastVoterId), g_kickVote.driverName, g_kickVote.userName,
                  g_kickVote.votes, g_kickVote.needed);
    const Conn* own = OwnConn();
    const bool involved = own != nullptr && (own->id == g_kickVote.targetId || own->id == g_kickVote.lastVoterId);
    // The target and the last voter are not invited to vote. The bound is the room left after the
    // text, less the terminator.
    if (!involved) std::strncat(line, msg::PressOneToVote, sizeof line - std::strlen(line) - 1);
    AddSystemLine(line, kColourInfo);
}

void SendToEveryLink(const uint8_t* packet, int32_t size) {
    for (int32_t i = 0; i < g_netClients.established; ++i) SendImmediatePacket(i, packet, size);
}

void CompleteKickVote(int32_t voter) {
    // Copied before the kick, so the later steps do not depend on what the connection list looks
    // like afterwards.
    const uint8_t voterId = g_connections.connections[static_cast<size_t>(voter)].id;
    const int32_t target = FindGuestConnIndex(g_kickVote.targetId);
    // The target may have left since the vote began; the link is then -1 and the user name alone
    // says who is meant.
    const int32_t link = target > 0 ? FindClientForConn(target, nullptr) : -1;
    KickOrBanUser(g_kickVote.userName, g_kickVote.kind == KICK_VOTE_BAN, 0, link);
    ShowCompletedBy(voterId);
    const uint8_t packet[4] = {MPI_KICK_VOTE, g_kickVote.kind, 0, voterId};
    SendToEveryLink(packet, sizeof packet);
    // Comes last, because the kick and the packet above still read the record.
    ClearKickVote();
}

// The guest connections that voted.
int32_t CountVotes() {
    int32_t votes = 0;
    // Starts at 1: the host's own agreement is never counted, since SendKickVote completes the
    // vote with it at once.
    for (int32_t i = 1; i < g_connections.count; ++i) votes += g_connections.connections[static_cast<size_t>(i)].kickVote;
    return votes;
}

void HostVote(const uint8_t* packet, int32_t sender) {
    const uint8_t kind = packet[1];
    if (kind == KICK_VOTE_NONE || kind > KICK_VOTE_BAN || (g_multiplayer.raceFlags & kRaceFlagKickVotes) == 0) return;
    Conn& voter = g_connections.connections[static_cast<size_t>(sender)];
    const int32_t needed = KickVotesNeeded(g_connections.count);
    if (g_kickVote.kind != KICK_VOTE_NONE) {
        // A vote must name the running vote's kind and target, and a connection's second vote is
        // ignored.
        if (kind != g_kickVote.kind || packet[2] != g_kickVote.targetId || voter.kickVote) return;
        voter.kickVote = 1;
        // Counted anew instead of incremented, so that only connections still present count.
        const int32_t votes = CountVotes();
        if (votes >= needed) return CompleteKickVote(sender);
        g_kickVote.votes = static_cast<uint8_t>(votes);
        g_kickVote.needed = static_cast<uint8_t>(needed);
        g_kickVote.lastVoterId = voter.id;
        // Each new vote gives the full 16 s again.
        g_kickVote.msLeft = kKickVoteMs;
    } else {
        const int32_t target = FindGuestConnIndex(packet[2]);
        // Index 0 is the host, so the first test refuses the host as well as an id that was not
        // found.
        if (target <= 0 || target == sender || g_connections.connections[static_cast<size_t>(target)].admin) return;
        const Conn& named = g_connections.connections[static_cast<size_t>(target)];
        // A mark left standing would count towards the new vote.
        for (int32_t i = 0; i < g_connections.count; ++i) g_connections.connections[static_cast<size_t>(i)].kickVote = 0;
        voter.kickVote = 1;
        g_kickVote = KickVote{};
        g_kickVote.kind = kind;
        g_kickVote.targetId = named.id;
        g_kickVote.votes = 1;
        g_kickVote.needed = static_cast<uint8_t>(needed);
        g_kickVote.lastVoterId = voter.id;
        // The names are kept in the record, so the vote can still be carried out by user name
        // after the target has left.
        std::memcpy(g_kickVote.userName, named.userName, sizeof g_kickVote.userName - 1);
        std::memcpy(g_kickVote.driverName, named.playerName, sizeof g_kickVote.driverName - 1);
        g_kickVote.msLeft = kKickVoteMs;
        if (needed <= 1) return CompleteKickVote(sender);
    }
    ShowKickVoteLine();
    uint8_t state[kKickVoteSize];
    PackKickVote(state);
    SendToEveryLink(state, kKickVoteSize);
}

} // namespace

int32_t KickVotesNeeded(int32_t connections) {
    // The host is among the connections: 5 or 6 of them need 3 votes, 15 need 8, and 17 would need
    // 9 but are held to 8.
    return std::min(kMostVotesNeeded, (connections + 1) / 2);
}

void HandleKickVotePacket(const uint8_t* packet, int32_t, int32_t sender) {
    if (g_netTransport.isHost) return HostVote(packet, sender);
    // The host's word that the vote ended: passed, named by its last voter, or cancelled.
    if (packet[1] != KICK_VOTE_NONE) {
        if (FindConnIndexById(packet[3]) >= 0) ShowCompletedBy(packet[3]);
    } else {
        AddSystemLine(msg::VoteCancelledLine, kColourInfo);
    }
    ClearKickVote();
}

void HandleKickVoteState(const uint8_t* packet, int32_t, int32_t) {
    if (g_netTransport.isHost) return;
    g_kickVote = KickVote{};
    // A kind unknown here becomes no vote, and then no line is shown.
    g_kickVote.kind = packet[1] <= KICK_VOTE_BAN ? packet[1] : uint8_t{KICK_VOTE_NONE};
    g_kickVote.targetId = packet[2];
    g_kickVote.votes = packet[3];
    g_kickVote.needed = packet[4];
    g_kickVote.lastVoterId = packet[5];
    std::memcpy(g_kickVote.userName, packet + 8, sizeof g_kickVote.userName - 1);
    std::memcpy(g_kickVote.driverName, packet + 32, sizeof g_kickVote.driverName - 1);
    MakePeerTextPrintable(g_kickVote.userName, sizeof g_kickVote.userName);
    MakePeerTextPrintable(g_kickVote.driverName, sizeof g_kickVote.driverName);
    if (g_kickVote.kind != KICK_VOTE_NONE) ShowKickVoteLine();
}

void SendKickVote() {
    if (g_kickVote.kind == KICK_VOTE_NONE) {
        AddSystemLine(msg::NoVoteInProgress, kColourInfo);
        return;
    }
    // The host's agreement decides the vote alone, however many votes are still needed.
    if (g_netTransport.isHost) return CompleteKickVote(0);
    const uint8_t packet[4] = {MPI_KICK_VOTE, g_kickVote.kind, g_kickVote.targetId, 0};
    SendImmediateToHost(packet, sizeof packet);
}

void UpdateKickVote(int32_t ms) {
    if (!g_netTransport.isHost || g_kickVote.kind == KICK_VOTE_NONE) return;
    g_kickVote.msLeft -= ms;
    if (g_kickVote.msLeft <= 0) CancelKickVote();
}

void CancelKickVote() {
    // Others are told only while a game is active; the record and marks are cleared below in
    // either case.
    if (g_netTransport.isHost && g_multiplayer.gameActive && g_kickVote.kind != KICK_VOTE_NONE) {
        AddSystemLine(msg::VoteCancelledLine, kColourInfo);
        // Kind 0 is what a guest's HandleKickVotePacket reads as a cancelled vote.
        const uint8_t packet[4] = {MPI_KICK_VOTE, 0, 0, 0};
        SendToEveryLink(packet, sizeof packet);
    }
    ClearKickVote();
}

void ClearKickVote() {
    g_kickVote = KickVote{};
    for (int32_t i = 0; i < g_connections.count; ++i) g_connections.connections[static_cast<size_t>(i)].kickVote = 0;
}

} // namespace qv
