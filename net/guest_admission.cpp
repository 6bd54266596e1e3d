/*
 * Leads a new guest from an accepted link to a full connection. AnnounceNewGuest marks the link,
 * SendSessionInfo opens the stream, and each "ready" in HandleJoinerPayload then sends the next
 * part of the join data, with g_joinData keeping the place. The name that answers the last part
 * goes through HandleJoinName, and CompleteJoin turns the link into a connection.
 * g_netTransport.joinState guards the order: frames that come in the wrong state are dropped. The
 * packet builders write to g_joinDataSink, so WriteAllJoinData can reuse them for a replay by
 * swapping the sink and the place for a while.
 */
#include "net/guest_admission.h"

#include "core/colours.h"
#include "core/debug_log.h"
#include "core/message_lines.h"
#include "core/message_table.h"
#include "core/text_codes.h"
#include "net/connections.h"
#include "net/immediate_packets.h"
#include "net/join_handshake.h"
#include "net/master_joins.h"
#include "net/messages.h"
#include "net/multiplayer_state.h"
#include "net/net_session.h"
#include "net/player_ids.h"
#include "net/race_state_records.h"
#include "net/session_immediates.h"
#include "net/session_links.h"
#include "net/store_packets.h"
#include "net/store_ring.h"
#include "net/store_send.h"
#include "net/tcp_link.h"
#include "net/wire_bytes.h"
#include "platform/clock.h"
#include "race/game_session.h"
#include "race/race_setup_settings.h"
#include "race/race_state.h"
#include "vehicle/car_object.h"
#include "world/layout.h"
#include "world/placed_object.h"
#include "world/world.h"

#include <algorithm>
#include <cstring>

namespace qv {

namespace {

constexpr int32_t kReadySize = 4;
constexpr int32_t kUseTcpSize = 4;
constexpr int32_t kClockSyncSize = 12;
constexpr int32_t kNewUserSize = 60;

struct JoinDataSender {
    JoinDataStep step = JOIN_DATA_LAYOUT;
    // Counts layout records during the layout step and players during the players step, so it goes
    // back to 0 between the two.
    int32_t index = 0;
    uint8_t givenId = 0; // the id packet 19 gave the joiner
};
JoinDataSender g_joinData;

// The admitted joiner's link: the newest, still without a connection.
int32_t JoinerLink() {
    // With three established links only slot 2 is looked at. The result is -1 when there are no
    // links or when the newest already carries another connection id.
    const int32_t last = g_netClients.established - 1;
    return last >= 0 && g_netClients.slots[static_cast<size_t>(last)].connId == kJoinerConnId ? last : -1;
}

// A join-data frame on the joiner's link, in use only for the send.
bool SendToJoiner(const uint8_t* packet, int32_t size) {
    const int32_t link = JoinerLink();
    if (link < 0) return false;
    NetClient& joiner = g_netClients.slots[static_cast<size_t>(link)];
    // The flag drops back to 0 whether or not the send worked; CompleteJoin is what sets it and
    // leaves it set.
    joiner.sendEnabled = 1;
    const bool sent = SendFrameToClient(link, packet, size) > 0;
    joiner.sendEnabled = 0;
    return sent;
}

// Where the join-data builders put their packets: the joiner's link, or a
// multiplayer replay's start block.
using JoinDataSink = void (*)(const uint8_t* packet, int32_t size);
// Fits SendToJoiner to the sink's signature, which has no result to return.
void SendJoinDataToJoiner(const uint8_t* packet, int32_t size) {
    SendToJoiner(packet, size);
}
// Points elsewhere only while WriteAllJoinData runs, which puts this default back at its end.
JoinDataSink g_joinDataSink = SendJoinDataToJoiner;

void Emit(const uint8_t* packet, int32_t size) {
    g_joinDataSink(packet, size);
}

// The layout records a joiner takes: the world's added objects, then the circles.
int32_t LayoutRecordCount() {
    // Without a world even the circles count as none, which keeps LayoutRecord from being called
    // with a null g_world.
    return g_world != nullptr ? g_world->layoutObjectCount + g_layout.circleCount : 0;
}

// The added objects are the tail of the world's object list. With 100 objects of which 10 were
// added, i = 0 to 9 reads objects 90 to 99 and i = 10 is the first circle. Needs a world and an i
// below LayoutRecordCount(); the cast relies on the tail holding only PlacedObjects.
LayoutObject LayoutRecord(int32_t i) {
    const World& world = *g_world;
    if (i >= world.layoutObjectCount)
        return g_layout.circles[static_cast<size_t>(i - world.layoutObjectCount)].record;
    const int32_t first = world.ObjectCount() - world.layoutObjectCount;
    return LayoutObject::FromWorldObject(static_cast<const PlacedObject&>(*world.Object(first + i)));
}

// Skips the steps that have nothing to send. The tests stand in step order so that one call can
// pass several: with no layout records and no race it goes from layout straight to the
// connections. It must run before a builder, because SendPlayerData and SendResults use
// g_raceState without a null test.
void ChooseJoinDataStep() {
    const RaceState* race = g_raceState;
    const int32_t players = race != nullptr ? race->playerCount : 0;
    const int32_t results = race != nullptr ? race->resultCount : 0;
    if (g_joinData.step == JOIN_DATA_LAYOUT && g_joinData.index >= LayoutRecordCount()) {
        g_joinData.step = JOIN_DATA_PLAYERS;
        g_joinData.index = 0;
    }
    // The player count is read anew on each call, so the index is compared with >= in case the
    // count has shrunk since the last "ready".
    if (g_joinData.step == JOIN_DATA_PLAYERS && g_joinData.index >= players)
        g_joinData.step = JOIN_DATA_RESULTS;
    if (g_joinData.step == JOIN_DATA_RESULTS && results == 0) g_joinData.step = JOIN_DATA_CONNS;
}

// Up to 16 layout records; the block after which none remain is marked last.
void SendLayoutBlock() {
    const int32_t total = LayoutRecordCount();
    // 40 records go out as blocks of 16, 16 and 8, one for each "ready".
    const int32_t count = std::min(total - g_joinData.index, kLayoutChunkRecords);
    // The rest of the block starts as zero, so byte 2 stays 0 until the last block sets it, and
    // unused record places stay empty.
    uint8_t block[kLayoutChunkPacketSize] = {MPS_LAYOUT_CHUNK, static_cast<uint8_t>(count)};
    for (int32_t i = 0; i < count; ++i)
        LayoutRecord(g_joinData.index + i).Pack(block + 4 + i * kLayoutRecordSize);
    g_joinData.index += count;
    // The index changes its meaning here, from records to players. ChooseJoinDataStep still runs
    // at the next "ready" and skips the players if there are none.
    if (g_joinData.index >= total) {
        block[2] = 1;
        g_joinData.step = JOIN_DATA_PLAYERS;
        g_joinData.index = 0;
    }
    Emit(block, sizeof block);
}

// A player's join record, its car choice, and its car's damage and dents.
void SendPlayerData() {
    RaceState& race = *g_raceState;
    RacePlayer& player = race.players[static_cast<size_t>(g_joinData.index)];
    uint8_t join[4 + sizeof(PlayerJoinInfo)] = {MPS_PLAYER_JOIN};
    std::memcpy(join + 4, &player.join, sizeof(PlayerJoinInfo));
    Emit(join, sizeof join);
    if (player.hasChoice) {
        uint8_t choice[212];
        player.BuildCarChange(choice);
        Emit(choice, sizeof choice);
    }
    // A player without a car gets neither a damage nor a dent packet.
    if (const CarObject* car = player.car) {
        uint8_t damage[kDamagePacketSize];
        car->BuildDamagePacket(damage, player.join.playerId);
        Emit(damage, sizeof damage);
        if (car->dentCount > 0) {
            // 68 bytes are a head of 4 and room for 16 dents of 4 bytes; the copy below stops at
            // kMaxCarDents, even if the car counts more.
            uint8_t dents[kDentListPacketSize] = {kDentListPacketType, player.join.playerId};
            for (int32_t i = 0; i < std::min(car->dentCount, kMaxCarDents); ++i)
                std::memcpy(dents + 4 + i * 4, car->dents[static_cast<size_t>(i)].bytes.data(), 4);
            Emit(dents, sizeof dents);
        }
    }
    // The index is raised before the test: with 3 players, sending the third makes it 3 and ends
    // the step. Results are passed over when there are none, so the next "ready" already brings
    // the connections.
    if (++g_joinData.index >= race.playerCount)
        g_joinData.step = race.resultCount > 0 ? JOIN_DATA_RESULTS : JOIN_DATA_CONNS;
}

void SendResults() {
    const RaceState& race = *g_raceState;
    for (int32_t i = 0; i < race.resultCount; ++i) {
        // Byte 1 marks the last result: three results carry 0, 0 and 1. They all leave in one
        // step, so the joiner needs the mark to know when to answer.
        uint8_t packet[kResultPacketSize] = {49, static_cast<uint8_t>(i + 1 == race.resultCount ? 1 : 0)};
        std::memcpy(packet + 4, &race.results[static_cast<size_t>(i)], sizeof(RaceResult));
        Emit(packet, sizeof packet);
    }
    g_joinData.step = JOIN_DATA_CONNS;
}

// The connections, the race-state records and the game-state packet. A
// joiner's packet 19 carries the id it is given; a replay's carries none.
void SendConnsAndStart(uint8_t joinerIsAdmin, bool givesId) {
    for (int32_t i = 0; i < g_connections.count; ++i) {
        const Conn& conn = g_connections.connections[static_cast<size_t>(i)];
        // The name starts at byte 4, the plate at 28 and the user name at 36, so a change to one
        // of these sizes moves the fields after it.
        uint8_t packet[kConnInfoPacketSize] = {7, conn.id, conn.admin};
        std::memcpy(packet + 4, conn.playerName, kPlayerNameSize);
        std::memcpy(packet + 28, conn.plate, kPlatePlayerSize);
        std::memcpy(packet + 36, conn.userName, kUserNameSize);
        Emit(packet, sizeof packet);
    }
    for (int32_t first = 0; first < RaceStatePacketCount(); ++first) {
        uint8_t records[kRaceStatePacketSize];
        BuildRaceStatePacket(first, records);
        Emit(records, sizeof records);
    }
    // The id is kept in g_joinData because HandleJoinName later compares the joiner's answer with
    // it. A replay must not use up an id, so none is allocated for it.
    if (givesId) g_joinData.givenId = AllocatePlayerId();
    uint8_t start[kGameStatePacketSize] = {19, givesId ? g_joinData.givenId : uint8_t{0}};
    start[3] = static_cast<uint8_t>(g_raceSetup.qualifyingMinutes);
    start[4] = static_cast<uint8_t>(g_raceSetup.raceLength);
    start[5] = static_cast<uint8_t>(g_raceSetup.wind);
    start[6] = static_cast<uint8_t>(g_sessionKind);
    start[7] = static_cast<uint8_t>(g_multiplayer.positionRate);
    start[8] = static_cast<uint8_t>(g_netFrames.minFrameDelay);
    start[9] = joinerIsAdmin;
    // Without a race these four bytes stay zero.
    if (g_raceState != nullptr) PutU32(start + 12, g_raceState->resultsCheckStep);
    Emit(start, sizeof start);
    // From here on a "ready" sends nothing more, and HandleJoinerPayload begins to accept the
    // joiner's name.
    g_joinData.step = JOIN_DATA_DONE;
}

// Expects ChooseJoinDataStep to have run just before, so that the step has something to send. The
// builders move the step on themselves.
void SendJoinDataStep(const NetClient& joiner) {
    switch (g_joinData.step) {
    case JOIN_DATA_LAYOUT:
        return SendLayoutBlock();
    case JOIN_DATA_PLAYERS:
        return SendPlayerData();
    case JOIN_DATA_RESULTS:
        return SendResults();
    case JOIN_DATA_CONNS:
        return SendConnsAndStart(joiner.isAdmin, true);
    default:
        return;
    }
}

} // namespace

void WriteAllJoinData(void (*sink)(const uint8_t* packet, int32_t size)) {
    // The copy also saves the id already given to the joiner. Without putting it back,
    // HandleJoinName would compare the answer with 0 and refuse the guest.
    const JoinDataSender joining = g_joinData; // a guest may be joining meanwhile
    g_joinData = JoinDataSender{};
    g_joinDataSink = sink;
    for (;;) {
        // Runs before each packet group just as it does for a "ready", so a missing world, race or
        // result is skipped in the same way. The loop ends because each builder moves either the
        // index or the step forward.
        ChooseJoinDataStep();
        if (g_joinData.step == JOIN_DATA_LAYOUT) {
            SendLayoutBlock();
        } else if (g_joinData.step == JOIN_DATA_PLAYERS) {
            SendPlayerData();
        } else if (g_joinData.step == JOIN_DATA_RESULTS) {
            SendResults();
        } else {
            SendConnsAndStart(0, false);
            break;
        }
    }
    g_joinDataSink = SendJoinDataToJoiner;
    g_joinData = joining;
}

namespace {

bool NameUsed(const char* name) {
    for (int32_t i = 0; i < g_connections.count; ++i)
        if (IsNameMatch(g_connections.connections[static_cast<size_t>(i)].playerName, name)) return true;
    return false;
}

bool AnyConnLeaving() {
    for (int32_t i = 0; i < g_connections.count; ++i)
        if (g_connections.connections[static_cast<size_t>(i)].leaving) return true;
    return false;
}

// Either refuses the joiner with the first reason that applies or queues the packet that makes it
// a user. A refusal leaves joinState alone and fails the link instead.
void HandleJoinName(NetClient& joiner, const uint8_t* packet) {
    // Holds the player name and, right behind it, the plate, copied in one piece.
    uint8_t name[kPlayerNameSize + kPlatePlayerSize] = {};
    std::memcpy(name, packet + 4, sizeof name);
    // Ends the player name inside its own field; otherwise reading it as a string could run on
    // into the plate.
    name[kPlayerNameSize - 1] = 0;
    const char* playerName = reinterpret_cast<const char*>(name);
    if (!IsPeerNameValid(playerName)) return RefuseJoiner(MSGNUM_USER_NAME_INVALID);
    if (g_netFrames.trackChangeRunning) return RefuseJoiner(MSGNUM_HOST_LOADING);
    if (AnyConnLeaving()) return RefuseJoiner(MSGNUM_GUEST_DISCONNECTING);
    // Refuses only in the gap between leaving the idle state and the race's start; a race that has
    // started can be joined.
    if (g_sessionState != SESSION_STATE_IDLE && g_raceState != nullptr && g_raceState->started == 0)
        return RefuseJoiner(MSGNUM_RACE_STARTING);
    // The id must be the one packet 19 gave: another would take a player's or connection's.
    if (NameUsed(playerName) || packet[1] == 0 || packet[1] != g_joinData.givenId ||
        FindConnById(packet[1]) != nullptr)
        return RefuseJoiner(MSGNUM_NAME_USED);
    // The admin byte comes from the link, not from the packet, so a joiner can't claim it with its
    // name.
    uint8_t user[kNewUserSize] = {MPS_NEW_USER, packet[1], joiner.isAdmin};
    std::memcpy(user + 4, name, sizeof name);
    // One byte less than the field is copied, so the last byte keeps the zero of the initialiser.
    std::memcpy(user + 36, joiner.userName, kUserNameSize - 1);
    AddStorePacket(user, sizeof user);
    LogLine(msg::SentNewUser);
    // A "ready" or name needs JS_ADMITTED, so a second name or a late "ready" is ignored while the
    // new-user packet is on its way.
    g_netTransport.joinState = JS_PROTECTED;
}

} // namespace

void HandleJoinerPayload(const uint8_t* packet, int32_t size) {
    const int32_t link = JoinerLink();
    if (link < 0) return;
    NetClient& joiner = g_netClients.slots[static_cast<size_t>(link)];
    // An empty payload has no type byte to read; its size of 0 then fails each size test below.
    const uint8_t type = size > 0 ? packet[0] : 0;
    // Type and exact size must both match, which is also what lets HandleJoinName copy from the
    // packet without a length test.
    if (type == MPI_JOIN_READY && size == kReadySize) {
        if (g_netTransport.joinState != JS_ADMITTED) return;
        // Each accepted "ready" renews the link's time.
        joiner.timeStamp = platform::Milliseconds();
        ChooseJoinDataStep();
        return SendJoinDataStep(joiner);
    }
    if (type == MPI_JOIN_NAME && size == kJoinNameSize) {
        if (g_joinData.step != JOIN_DATA_DONE || g_netTransport.joinState != JS_ADMITTED) return;
        return HandleJoinName(joiner, packet);
    }
    if (type == MPI_USE_TCP && size == kUseTcpSize) {
        // Accepted in whatever state the join is in, unlike the two frames above.
        joiner.tcpPositions = 1;
        AddNetDebugLine(msg::UsingTcpToNewGuest, kColourInfo);
    }
    // Anything else is ignored: a cancel would undo a join other machines may already have taken.
}

void AnnounceNewGuest(int32_t link) {
    // JoinerLink finds the guest by this id, so it must be set before the other steps of the join
    // can work.
    g_netClients.slots[static_cast<size_t>(link)].connId = kJoinerConnId;
    g_netClients.slots[static_cast<size_t>(link)].sendEnabled = 0;
    // Drops the place and the given id of an earlier joiner.
    g_joinData = JoinDataSender{};
    const uint8_t packet[4] = {MPS_NEW_GUEST, 0, 0, 0};
    AddStorePacket(packet, sizeof packet);
    SendStoreFrame();
}

void SendSessionInfo() {
    if (g_netTransport.joinState != JS_ADMITTING) {
        AddNetDebugLine(msg::NewGuestWrongState, kColourError);
        return;
    }
    uint8_t info[kSessionInfoSize] = {};
    // Copying 31 bytes leaves byte 31 at zero as the end of the name; the track name at 36 to 66
    // is ended by byte 67 in the same way.
    std::memcpy(info, g_joinHost.hostName, 31);
    info[32] = static_cast<uint8_t>(g_connections.count);
    if (g_raceState != nullptr) {
        info[33] = static_cast<uint8_t>(g_raceState->config);
        info[34] = static_cast<uint8_t>(g_raceState->reversed);
        info[35] = static_cast<uint8_t>(g_raceState->lighting);
        std::memcpy(info + 36, g_raceState->trackName.data(), 31);
    }
    g_joinData = JoinDataSender{};
    // On a failed send the join is cancelled before joinState reaches JS_ADMITTED, so no "ready"
    // is answered.
    if (!SendToJoiner(info, sizeof info)) {
        AddNetDebugLinePair(msg::RemovedJoiner, msg::ErrorSendingGuestList, kColourError);
        return CancelJoin();
    }
    g_netTransport.joinState = JS_ADMITTED;
    AddNetDebugLine(msg::SentGuestList, kColourInfo);
    // SendToJoiner succeeds only after finding the joiner's link, so the index is used without
    // another test.
    g_netClients.slots[static_cast<size_t>(JoinerLink())].timeStamp = platform::Milliseconds();
}

void CompleteJoin(uint8_t connId, int32_t index) {
    const int32_t link = JoinerLink();
    if (link < 0) return;
    NetClient& joiner = g_netClients.slots[static_cast<size_t>(link)];
    // From here JoinerLink no longer finds this link, so the rest works with the index taken
    // above.
    joiner.connId = connId;
    joiner.forwardCount = g_netClients.established;
    for (int32_t i = 0; i < g_netClients.established; ++i) // every guest's blocks now reach the new link
        g_netClients.slots[static_cast<size_t>(i)].forwardCount = g_netClients.established;
    // The join is ended before the failed test, so a link that broke meanwhile doesn't keep the
    // join state occupied.
    g_netTransport.joinState = JS_NONE;
    NoteJoinEnded();
    if (joiner.failed) {
        LogLine(msg::WontSendStartInfo);
        return;
    }
    joiner.sendEnabled = 1;
    Conn& conn = g_connections.connections[static_cast<size_t>(index)];
    conn.masterId = joiner.masterTicket; // the master put the user's id in the ticket
    ReportJoinToMaster(conn.masterId);
    uint8_t clock[kClockSyncSize] = {MPI_CLOCK_SYNC};
    PutU32(clock + 4, conn.storeFrameCount);
    PutU32(clock + 8, g_netFrames.sessionBaseFrame);
    SendImmediatePacket(link, clock, kClockSyncSize);
    if (g_hostMessagePrefixes[0] != 0) {
        uint8_t prefixes[12] = {MPI_PREFIXES};
        std::memcpy(prefixes + 4, g_hostMessagePrefixes.data(), 8);
        SendImmediatePacket(link, prefixes, sizeof prefixes);
    }
    SendHostLimitsTo(link);
    // The frame number is cut to its low 16 bits: frame 65537 goes out as 1.
    uint8_t empty[kStoreBlockHeader] = {kStoreBlockHeader - 1, 0};
    PutU16(empty + 2, static_cast<uint16_t>(g_storeBlock.lastSentFrame));
    SendNetFrame(link, empty, sizeof empty, false);
}

void RefuseJoiner(int32_t number) {
    const int32_t link = JoinerLink();
    if (link < 0) return;
    // All bytes after the head start as zero and the copy leaves out the last one of the text, so
    // a long message is still terminated.
    uint8_t packet[kMessagePacketSize] = {MPI_MESSAGE, 0, 1, 0};
    std::strncpy(reinterpret_cast<char*>(packet + 4), GetNumberedDefaultText(number), kMessagePacketTextSize - 1);
    NetClient& joiner = g_netClients.slots[static_cast<size_t>(link)];
    joiner.sendEnabled = 1;
    // The message has to go out before FailNetClient ends the link.
    SendImmediatePacket(link, packet, kMessagePacketSize);
    AddSystemLine(GetNumberedText(number), kColourError);
    FailNetClient(joiner);
}

void ResetGuestAdmission() {
    // With the given id back at 0 no name can pass HandleJoinName until a new packet 19 has gone
    // out.
    g_joinData = JoinDataSender{};
}

} // namespace qv
