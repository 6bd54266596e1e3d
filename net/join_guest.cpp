/*
 * Takes a guest from a host's address or a master query to a running session, as a state machine
 * that RunJoinFrame advances one step per call. A direct join starts at state 8, or at 0 to
 * reconnect; a master join starts at 1 or 3 and reaches the host through 9 and 10. Then come the
 * link, track, skins, the host's OK, the UDP check, the join data and the first frames. Replies
 * read while a state polls go to HandleHostReply, later to HandleJoinData, and may move the state
 * themselves. Fail only marks the join as leaving; RunJoinFrame then tears it down.
 */
#include "net/join_guest.h"

#include "core/colours.h"
#include "core/debug_log.h"
#include "core/message_lines.h"
#include "core/message_table.h"
#include "core/settings.h"
#include "core/string_helpers.h"
#include "core/text_codes.h"
#include "net/car_data_checks.h"
#include "net/connections.h"
#include "net/guest_admission.h"
#include "net/host_list.h"
#include "net/immediate_packets.h"
#include "net/join_handshake.h"
#include "net/join_password.h"
#include "net/join_requests.h"
#include "net/master_link.h"
#include "net/messages.h"
#include "net/multiplayer_state.h"
#include "net/net_framing.h"
#include "net/net_session.h"
#include "net/race_state_records.h"
#include "net/session_links.h"
#include "net/skin_stage.h"
#include "net/store_ring.h"
#include "net/tcp_link.h"
#include "net/wire_bytes.h"
#include "platform/clock.h"
#include "platform/net.h"
#include "race/driver_profile.h"
#include "race/game_session.h"
#include "race/race_rules.h"
#include "race/race_setup_settings.h"
#include "race/race_state.h"
#include "vehicle/car_object.h"
#include "world/layout_file.h"
#include "world/world.h"

#include <array>
#include <cstdio>
#include <cstring>

namespace qv {

JoinProgress g_joinProgress;
// A null hook is allowed: without trackLoaded each track counts as loaded, and without loadTrack
// or loadStep that step is skipped.
JoinGuestHooks g_joinGuestHooks;

namespace {

// The join data's layout is no connection's edit: never this machine's own.
constexpr int32_t kNoLayoutSender = -1;

constexpr uint32_t kWaitMs = 8000;
constexpr uint32_t kFirstFramesMs = 20000;
constexpr uint32_t kMasterReplyMs = 20000;
constexpr uint32_t kAliveMs = 4000;
constexpr uint32_t kQueueRepeatMs = 3000;
constexpr uint32_t kProbeRepeatMs = 200;
constexpr uint32_t kReconnectDelayMs = 2000;
constexpr uint32_t kWelcomePauseMs = 4000;
// The host counts the connections besides this one, so 47 here makes 48 with the guest itself.
constexpr int32_t kMaxOtherConnections = 47;
// Upper bound for writes into race->results; further results are dropped without ending the join.
constexpr int32_t kMaxResults = 32;

JoinProgress& J() {
    return g_joinProgress;
}

uint32_t Now() {
    return platform::Milliseconds();
}
bool Waited(uint32_t limit) {
    // Unsigned subtraction stays right when the clock wraps. Whatever resets stepMs extends the
    // wait, so the limit measures silence rather than the length of a state.
    return Now() - J().stepMs > limit;
}
// Restarts the step timer. Code that assigns state directly leaves the timer running on purpose or
// sets it itself.
void StartStep(int32_t state) {
    J().state = state;
    J().stepMs = Now();
}

void SetStatus(const char* text) {
    std::snprintf(J().status, sizeof J().status, "%s", text);
}

// A text that ends the join (shown over the join screen, here as a line).
void Fail(const char* text) {
    // The first failure wins: later ones in the same frame would hide its cause. Since this only
    // sets a flag, callers must return by themselves, and no link is closed underneath a poll that
    // is still delivering packets.
    if (J().leaving) return;
    std::snprintf(J().error, sizeof J().error, "%s", text);
    AddSystemLine(text, kColourError);
    LogF("join : %s", text);
    J().leaving = true;
}

bool HostLinkUp() {
    // Slot 0 is the guest's link to the host.
    return g_netClients.established > 0 && g_netClients.slots[0].socket != platform::kNoSocket;
}

void SendAliveIfDue(const char* reason) {
    // Borrows the step timer for the 4-second rhythm, so the states that call this (15, 17, 18 and
    // 19) have no timeout of their own.
    if (!Waited(kAliveMs)) return;
    AddNetDebugLinePair(msg::SentAlive, reason, kColourInfo);
    SendJoinHandshake(JOINREQ_ALIVE, 0);
    J().stepMs = Now();
}

// Also serves as the acknowledgement for join data, so it runs many times in one join.
bool SendJoinReady() {
    const uint8_t ready[4] = {MPI_JOIN_READY, 0, 0, 0};
    g_netClients.slots[0].sendEnabled = 1;
    SendImmediatePacket(0, ready, sizeof ready);
    // The send reports nothing here; a failed one is noticed by the link being gone.
    if (HostLinkUp()) return true;
    Fail(msg::ErrorSendingResult);
    return false;
}

void SendJoinName(uint8_t ownId) {
    // The host's type table takes exactly 36 bytes for this packet: a 4-byte head, the name and
    // the plate.
    uint8_t packet[kJoinNameSize] = {MPI_JOIN_NAME, ownId};
    CopyStringPadded(reinterpret_cast<char*>(packet + 4), g_settings.plyName, kPlayerNameSize);
    packet[4 + kPlayerNameSize - 1] = 0;
    std::memcpy(packet + 4 + kPlayerNameSize, g_driverProfile.plate.data(), kPlatePlayerSize);
    SendImmediatePacket(0, packet, sizeof packet);
    // Without an answer over UDP by now, positions have to come over TCP.
    if (!g_guestUdp.answered) RequestTcpPositions();
}

bool TrackIsLoaded(const char* name) {
    return g_joinGuestHooks.trackLoaded == nullptr || g_joinGuestHooks.trackLoaded(name);
}

// Can run twice in one join: a track that is not loaded leads to state 15, which asks for the
// packet again once loading is done. The second pass then finds the track and goes on to the skins
// or the connect request.
void TakeTrackPacket(int32_t size, const uint8_t* packet) {
    J().trackFlags = packet[0];
    J().lighting = packet[3];
    std::memcpy(J().trackName, packet + 12, sizeof J().trackName);
    J().trackName[sizeof J().trackName - 1] = 0;
    g_multiplayer.masterFlags = static_cast<uint16_t>(GetU32(packet + 4));
    g_multiplayer.raceFlags = GetU32(packet + 8);
    bool welcome = false;
    // welcomeShown keeps the second track packet from printing the text again.
    if (size == kWelcomeTrackPacketSize && !J().welcomeShown) { // the text is kept in memory, never in a file
        std::memcpy(J().welcome, packet + kTrackPacketSize, sizeof J().welcome - 1);
        J().welcomeShown = welcome = J().welcome[0] != 0;
        if (welcome) AddSystemLine(J().welcome, kColourInfo);
    }
    if (!TrackIsLoaded(J().trackName)) {
        if (g_joinGuestHooks.loadTrack && !g_joinGuestHooks.loadTrack(J().trackName, packet[1], packet[2]))
            return Fail(msg::CouldNotLoadTrack);
        SetStatus(msg::LoadingTrack);
        return StartStep(15);
    }
    // Remembered so that TakeSessionInfo can tell whether the host changed the lighting while this
    // guest was loading or queued.
    J().lastLighting = J().lighting;
    // The pause applies only if the text was shown by this very packet. After a track load the
    // second packet gives no pause.
    J().welcomeEndMs = Now() + (welcome ? kWelcomePauseMs : 0);
    // Bit 0 says that a skin list can be asked for; without it the skin states 16 to 18 are
    // skipped.
    if (J().trackFlags & 1) {
        const uint8_t request[4] = {1, 0, 0, 0};
        if (!SendHandshakeToHost(request, sizeof request)) return Fail(msg::ErrorReplyingToHost);
        return StartStep(16);
    }
    StartStep(19);
}

void TakeCheckPacket(const uint8_t* packet) {
    J().stepMs = Now();
    // Stops the probes of state 23 and makes HandleHostReply ignore a second check packet.
    J().answered = true;
    g_guestUdp.challenge = GetU32(packet + 12); // sent over UDP until the host binds this endpoint
    // The OK and this packet can arrive in one poll, before state 21 has opened the UDP socket.
    if (g_netTransport.udpSocket != platform::kNoSocket) SendUdpToHost(packet + 12, 4);
    g_multiplayer.carsAllowed = GetU32(packet);
    g_multiplayer.raceFlags = GetU32(packet + 4);
    if (packet[8] == 0) return Fail(msg::UnexpectedServerPacket);
    std::array<uint32_t, 3> words{};
    // The same challenge word that goes out over UDP seeds the three checks, so the answer fits
    // only this check packet.
    ComputeCarDataChecks(GetU32(packet + 12), words);
    uint8_t answer[kCheckAnswerSize] = {};
    for (size_t i = 0; i < words.size(); ++i) PutU32(answer + 4 * i, words[i]);
    if (!SendHandshakeToHost(answer, sizeof answer)) Fail(msg::ErrorReplyingToHost);
}

void TakeSessionInfo(const uint8_t* packet) {
    if (packet[32] > kMaxOtherConnections) return Fail(msg::GuestsOutOfBounds);
    J().connections = packet[32] + 1;
    char track[32] = {};
    std::memcpy(track, packet + 36, 31);
    // The guest may have waited in the queue since its track packet, so the host's track is
    // compared again here.
    if (!TrackIsLoaded(track)) return Fail(msg::UnexpectedTrackChange);
    std::memcpy(g_multiplayer.joinedHostName, packet, 31);
    g_multiplayer.joinedHostName[31] = 0;
    // The source is a 32-byte buffer, so trackName must not grow beyond that.
    std::memcpy(J().trackName, track, sizeof J().trackName);
    J().config = packet[33];
    J().reversed = packet[34];
    J().lighting = packet[35];
    // Both states run the same step in RunState; 24 records that the lighting differs from the
    // track packet's.
    J().state = packet[35] == J().lastLighting ? 25 : 24;
    // Without a world there is nothing to adjust, but the join has already moved on.
    if (g_world == nullptr) return;
    g_world->RemoveLayoutObjects(); // the host's layout comes with the join data
    // The host's configuration and direction of the track, whatever was loaded.
    if (g_world->configuration != J().config || g_world->reversed != (J().reversed != 0)) {
        g_world->SelectConfig(J().config, J().reversed != 0);
        // The path information belongs to the chosen configuration and direction, so it is taken
        // again after the change.
        TakeRacePathInfo(*g_world);
    }
}

// A car not loaded yet keeps its dents and damage for the load.
void TakeDents(const uint8_t* packet) {
    RacePlayer* player = g_raceState != nullptr ? g_raceState->FindPlayerById(packet[1]) : nullptr;
    if (player == nullptr) return;
    for (int32_t i = 0; i < kMaxCarDents; ++i) {
        CarDent dent;
        std::memcpy(dent.bytes.data(), packet + 4 + i * 4, 4);
        // Zero strength marks an unused entry of the fixed-size list.
        if (dent.Strength() == 0) continue;
        if (player->car != nullptr)
            player->car->AddDent(dent);
        else if (player->kept.dentCount < kMaxCarDents)
            player->kept.dents[static_cast<size_t>(player->kept.dentCount++)] = dent.bytes;
    }
}

void TakeDamage(const uint8_t* packet) {
    RacePlayer* player = g_raceState != nullptr ? g_raceState->FindPlayerById(packet[1]) : nullptr;
    if (player == nullptr) return;
    if (player->car != nullptr) return player->car->ApplyDamagePacket(packet);
    // The whole packet is kept, not decoded, so it has the form ApplyDamagePacket takes. A later
    // packet replaces an earlier one.
    std::memcpy(player->kept.damage.data(), packet, kDamagePacketSize);
    player->kept.hasDamage = true;
}

void TakeSkinList(const uint8_t* packet) {
    // Returning here leaves state 16 waiting with its timer still running, so a list that does not
    // complete within 8 seconds ends the join.
    if (packet[0] != 0 || !TakeSkinListPacket(packet)) return;
    if (g_skinStage.count == 0) return StartStep(19);
    // The host's leave at the join, and no word against downloads in its flags.
    CheckMissingSkins((J().trackFlags & 2) != 0 && (g_multiplayer.masterFlags & 1) == 0);
    StartStep(17);
}

void AddConnection(const uint8_t* packet) {
    // A full table or a repeated id is skipped quietly, and the join goes on.
    if (g_connections.count >= kMaxConnections || FindConnById(packet[1]) != nullptr) return;
    char line[kMessageLineSize];
    std::snprintf(line, sizeof line, msg::NewConnection, packet[1]);
    AddNetDebugLine(line, kColourInfo);
    Conn& conn = g_connections.connections[static_cast<size_t>(g_connections.count++)];
    // Clears what an earlier holder of the slot left behind, such as its frame counts.
    conn = Conn{};
    conn.id = packet[1];
    conn.admin = packet[2] != 0;
    std::memcpy(conn.playerName, packet + 4, kPlayerNameSize);
    // The terminators are forced because the packet's name fields may be filled to the last byte.
    conn.playerName[kPlayerNameSize - 1] = 0;
    std::memcpy(conn.plate, packet + 28, kPlatePlayerSize);
    std::memcpy(conn.userName, packet + 36, kUserNameSize);
    conn.userName[kUserNameSize - 1] = 0;
    // Names from a peer never carry control bytes into lines or the log.
    MakePeerTextPrintable(conn.playerName, kPlayerNameSize);
    MakePeerTextPrintable(conn.userName, kUserNameSize);
    // Sorted after cleaning, so the order matches the names as shown.
    SortConnNames();
    std::snprintf(J().status, sizeof J().status, msg::ConnectionsCount, g_connections.count);
}

void TakeOwnStart(const uint8_t* packet) {
    // The own entry comes last and must be new. Id 0, an id already listed or a full table means
    // that the two machines disagree, which ends the join.
    if (packet[1] == 0 || FindConnById(packet[1]) != nullptr || g_connections.count >= kMaxConnections)
        return Fail(msg::UnexpectedPacket);
    const int32_t own = g_connections.count++;
    Conn& conn = g_connections.connections[static_cast<size_t>(own)];
    conn = Conn{};
    conn.id = packet[1];
    conn.admin = packet[9] != 0;
    CopyStringPadded(conn.playerName, g_settings.plyName, kPlayerNameSize);
    std::memcpy(conn.plate, g_driverProfile.plate.data(), kPlatePlayerSize);
    // One byte short, so the zero from the fresh Conn terminates the name.
    std::memcpy(conn.userName, g_joinGuest.userName, kUserNameSize - 1);
    g_connections.ownIndex = own;
    SortConnNames();
    // Follows the table entry because it clears the frame count of each listed connection, the own
    // one included.
    ApplyGameStatePacket(packet);
    for (int32_t i = 0; i < g_netClients.established; ++i)
        g_netClients.slots[static_cast<size_t>(i)].sendEnabled = 1;
    SendJoinName(conn.id);
    StartStep(28);
    SetStatus(msg::WaitingFirstMessages);
}

void PollWith(NetFrameHandler handler) {
    PollHostSockets(handler, nullptr);
    PollUdp();
}

// Every other connection has sent frames past the own start.
bool AllFramesArrived() {
    const Conn* own = OwnConn();
    // A firstFrame of 0 means that the own start is not known yet.
    if (own == nullptr || own->firstFrame == 0) return false;
    for (int32_t i = 0; i < g_connections.count; ++i)
        if (i != g_connections.ownIndex &&
            g_connections.connections[static_cast<size_t>(i)].storeFrameCount <= own->firstFrame)
            return false;
    return true;
}

void ConnectToHost(JoinRequestType request) {
    JoinProgress& j = J();
    // The session comes first, since the slot search and the connect work inside it.
    if (!StartNetSession(false, "", "")) return Fail(msg::CouldNotStartSession);
    j.connectSlot = FindFreeConnectSlot();
    if (j.connectSlot < 0) return Fail(msg::NoConnectionSlots);
    if (!StartClientConnect(j.connectSlot, j.address, j.port, 0, true, request)) {
        ReportClientConnectError(j.connectSlot);
        return Fail(msg::CouldNotConnectToHost);
    }
    SetStatus(msg::ConnectingToHost);
    StartStep(22);
}

// The master link on its thread, with the host's or the user's name as the request's data.
void StartMasterExchange(MasterRequest request) {
    JoinProgress& j = J();
    if (!StartNetSession(false, "", "")) return Fail(msg::CouldNotStartSession);
    MasterLoginFields fields;
    fields.request = request;
    std::memcpy(fields.data.data(), j.masterQuery, sizeof j.masterQuery - 1);
    if (!StartMasterLinkThread(fields)) return Fail(msg::HostListNoThread);
    SetStatus(msg::HostListConnecting);
    // Moves 1 to 2 or 3 to 4, where RunState waits for the thread.
    ++j.state;
}

// The master's host info: where the host is and the ticket it expects.
void TakeHostInfo(const uint8_t* packet) {
    const uint16_t port = GetU16(packet + 2);
    // The address bytes come highest first: 192, 168, 0, 5 becomes 0xC0A80005.
    const uint32_t address = static_cast<uint32_t>(packet[4]) << 24 | static_cast<uint32_t>(packet[5]) << 16 |
                             static_cast<uint32_t>(packet[6]) << 8 | packet[7];
    // Checked before anything is stored, so a refused address is not kept for a connect.
    if (!IsContactableHost(address, port)) return Fail(msg::UnexpectedServerPacket);
    platform::FormatDottedAddress(address, J().address);
    std::snprintf(J().port, sizeof J().port, "%u", port);
    g_joinGuest.ticket = {GetU32(packet + 8), GetU16(packet + 12), GetU16(packet + 14)};
    // Only the state moves here; RunState closes the master link on the next frame.
    J().state = 9;
}

// The master's answer to a user search: the host the user races on.
void TakeFoundUser(const uint8_t* packet) {
    JoinProgress& j = J();
    std::memcpy(j.foundHost, packet, sizeof j.foundHost - 1);
    j.foundHost[sizeof j.foundHost - 1] = 0;
    MakePeerTextPrintable(j.foundHost, sizeof j.foundHost);
    CloseMasterLink();
    // Someone who looks up their own name gets the host's name as a closing message instead of a
    // join.
    if (IsNameMatch(j.masterQuery, MasterUserName())) {
        char line[96];
        std::snprintf(line, sizeof line, msg::UserIsAt, j.foundHost);
        return Fail(line);
    }
    StopNetSession();
    // Leaving state 5 also tells the poll in RunState to return without its error and timeout
    // checks. The caller finds the host's name in foundHost.
    j.state = 0;
    j.outcome = JOIN_USER_FOUND;
}

bool SendProbe() {
    const uint8_t probe[4] = {'Q', 'V', 'R', 0};
    // Set before the send, so the 200 ms repeat counts from the attempt.
    J().lastProbeMs = Now();
    if (SendUdpToHost(probe, sizeof probe)) return true;
    Fail(msg::CouldNotSendUdp);
    return false;
}

// Runs one state and returns. After each poll a state compares j.state with its own number,
// because a handler may already have moved the join on; without that test a late timeout could end
// a join that had just progressed.
void RunState() {
    JoinProgress& j = J();
    switch (j.state) {
    case 0:
        // Only a reconnect leaves state 0, after 2 seconds.
        if (j.mode == JOIN_MODE_RECONNECT && Now() - j.startMs > kReconnectDelayMs) StartStep(8);
        return;
    case 1:
    case 3:
        return StartMasterExchange(j.state == 1 ? MASTER_FIND_USER : MASTER_JOIN_BY_NAME);
    case 2:
    case 4:
        if (!MasterLinkThreadDone()) return;
        // The acquire load pairs with a release store, so what the thread wrote before it is
        // visible here. The result is read only once the thread is done.
        if (!g_masterLink.open.load(std::memory_order_acquire))
            return Fail(MasterConnectErrorText(g_masterLink.result.load()));
        SetStatus(msg::WaitingHostInfo);
        return StartStep(j.state == 2 ? 5 : 6);
    case 5:
    case 6: {
        const int32_t waiting = j.state;
        const bool polled = PollMasterLink(HandleMasterReply);
        // Tested before polled: once a reply has moved the state, a link that failed in the same
        // poll no longer matters.
        if (j.leaving || j.state != waiting) return;
        if (!polled) return Fail(msg::MasterWaitError);
        if (Waited(kMasterReplyMs)) Fail(GetNumberedText(MSGNUM_MASTER_NO_REPLY));
        return;
    }
    case 9:
        CloseMasterLink();
        SetStatus(msg::ConnectingToHost);
        j.state = 10;
        return;
    case 8:
    case 10:
        // A direct join opens with the authentication request; after the master's host info the
        // track is asked for at once.
        return ConnectToHost(j.state == 8 ? JOINREQ_HOST_AUTH : JOINREQ_SEND_TRACK);
    case 22: {
        PollWith(HandleHostReply);
        const ConnectSlotState slot = ReadConnectSlot(j.connectSlot);
        if (slot.progress == CONNECT_LINK_ADDED) {
            SetStatus(msg::WaitingTrackInfo);
            return StartStep(11);
        }
        if (slot.error != CONNECT_OK) {
            ReportClientConnectError(j.connectSlot);
            return Fail(GetNumberedText(MSGNUM_HOST_UNREACHABLE));
        }
        if (Waited(kWaitMs)) {
            // The attempt may still be running, so its slot is given up before the join fails.
            CancelConnectSlot(j.connectSlot);
            return Fail(msg::ConnectTimedOut);
        }
        return;
    }
    case 11:
        PollWith(HandleHostReply);
        if (j.state == 11 && (!HostLinkUp() || Waited(kWaitMs))) Fail(msg::NoTrackInfo);
        return;
    case 15:
        PollWith(HandleHostReply);
        if (j.state != 15 || j.leaving) return;
        if (g_joinGuestHooks.loadStep && !g_joinGuestHooks.loadStep())
            return SendAliveIfDue(msg::AliveLoadingTrack);
        // The load step reports only that it has finished, so the track is checked once more.
        if (!TrackIsLoaded(j.trackName)) return Fail(msg::CouldNotLoadTrack); // the load failed part-way
        SendJoinHandshake(JOINREQ_SEND_TRACK, 0); // the host sends the track packet again
        return StartStep(11);
    case 16:
        PollWith(HandleHostReply);
        if (j.state == 16 && (!HostLinkUp() || Waited(kWaitMs))) Fail(msg::NoSkinInfo);
        return;
    case 17:
        switch (RunSkinStageStep()) {
        case SKIN_STEP_DOWNLOADING:
            SendAliveIfDue(msg::AliveGetSkin);
            std::snprintf(j.status, sizeof j.status, msg::DownloadingSkinStatus, CurrentListedSkin(),
                          g_skinStage.downloadsStarted, g_skinStage.downloadsMarked);
            // State 18 waits for the download and then returns to 17 for the next skin.
            j.state = 18; // the step time goes on: it times the alive requests
            return;
        case SKIN_STEP_NEXT: return SendAliveIfDue(msg::AlivePreloadSkin);
        case SKIN_STEP_DONE: return StartStep(19);
        }
        return;
    case 18:
        if (SkinDownloadPending()) return SendAliveIfDue(msg::AliveDownloadSkin);
        j.state = 17;
        return;
    case 19:
        // The signed difference works across a clock wrap: at 1000 with an end of 5000 it is
        // -4000, so the pause goes on.
        if (static_cast<int32_t>(Now() - j.welcomeEndMs) >= 0) {
            SendJoinHandshake(JOINREQ_CONNECT, 0);
            SetStatus(msg::WaitingOk);
            return StartStep(20);
        }
        return SendAliveIfDue(msg::AliveWelcomePause);
    case 20:
        PollWith(HandleHostReply);
        if (j.state != 20 || j.leaving) return;
        // The 8-second limit holds only while no queue position has come. A queued guest waits as
        // long as the link is up and repeats its request every 3 seconds.
        if (!HostLinkUp() || (j.queuePosition == 0 && Waited(kWaitMs))) return Fail(msg::NoOk);
        if (j.queuePosition > 0 && Waited(kQueueRepeatMs)) {
            SendJoinHandshake(JOINREQ_CONNECT, 0);
            j.stepMs = Now();
        }
        return;
    case 21:
        if (!UdpConnect(j.address, j.port)) return Fail(msg::CouldNotCreateUdp);
        if (!j.answered && !SendProbe()) return; // a check packet may have come already
        SetStatus(msg::WaitingGuestInfo);
        return StartStep(23);
    case 23:
        PollWith(HandleHostReply);
        if (j.leaving || j.state != 23) return;
        if (!HostLinkUp() || Waited(kWaitMs)) return Fail(msg::NoGuestInfo);
        // Probes can be lost over UDP, so they repeat until the check packet comes. They leave
        // stepMs alone and so do not extend the timeout.
        if (!j.answered && Now() - j.lastProbeMs > kProbeRepeatMs) SendProbe();
        return;
    case 24:
    case 25:
        if (!SendJoinReady()) return;
        // No connection is this machine's until the host's start (19) adds it
        // last: the players streamed before it are all other machines'.
        ResetNetGame(0, kNoOwnConnection);
        // Set after ResetNetGame, so that the reset cannot put another value in its place.
        g_netFrames.storeLead = kSessionStoreLead;
        if (g_raceState != nullptr) { // the host's track as it is now
            RaceState& race = *g_raceState;
            // Must happen before state 27 polls, since the join data adds players and results to
            // this race state.
            race.Reset();
            std::memcpy(race.trackName.data(), j.trackName, race.trackName.size());
            race.config = j.config;
            race.reversed = j.reversed;
            race.lighting = j.lighting;
        }
        SetStatus(msg::WaitingDriverInfo);
        return StartStep(27);
    case 27:
        PollWith(HandleJoinData);
        if (j.leaving || j.state != 27) return;
        // HandleJoinData restarts the timer with each packet, so a long stream is fine and only 8
        // seconds without one end the join.
        if (!HostLinkUp() || Waited(kWaitMs)) Fail(msg::NoDriverInfo);
        return;
    case 28:
        // From the own start on, frames go to the session's normal handler.
        PollWith(HandleLinkFrame);
        if (j.leaving) return;
        if (!HostLinkUp() || Waited(kFirstFramesMs)) return Fail(msg::NoMessagesFromAll);
        if (!AllFramesArrived()) return;
        AddNetDebugLine(msg::Ready, kColourLightYellow);
        if (!NetDebugLinesOn()) LogLine(msg::Ready); // deb.log has it either way
        j.outcome = JOIN_READY;
        return;
    default:
        return;
    }
}

void PrepareGuestRequests() {
    // Set before RunState can open a link, because the handshake requests go out through this
    // hook.
    g_netHooks.sendJoinHandshake = SendJoinRequestOfKind;
    CopyStringPadded(g_joinGuest.userName, MasterUserName(), sizeof g_joinGuest.userName);
    g_joinGuest.userName[sizeof g_joinGuest.userName - 1] = 0;
}

} // namespace

bool StartJoin(const char* address, const char* port, const std::string& password, JoinMode mode) {
    JoinProgress& j = J();
    // Clears an old leaving flag too; with it still set, Fail would keep silent about a new error.
    j = JoinProgress{};
    j.mode = mode;
    ClearSkinStage();
    uint32_t host = 0;
    // A typed address must be on the local network; addresses from the master are judged by
    // IsContactableHost instead.
    if (!platform::ParseDottedAddress(address, host) || !IsLanAddress(host)) {
        Fail(msg::NeedLocalAddress);
        // Set directly because no session has been started that RunJoinFrame would have to stop.
        j.outcome = JOIN_FAILED;
        return false;
    }
    std::snprintf(j.address, sizeof j.address, "%s", address);
    std::snprintf(j.port, sizeof j.port, "%s", port);
    j.password = password;
    // A reconnect must keep the count, or the number of tries would start over each time.
    if (mode == JOIN_MODE_HOST) g_sessionLinks.reconnects = 0;
    PrepareGuestRequests();
    j.startMs = Now();
    j.state = mode == JOIN_MODE_RECONNECT ? 0 : 8;
    return true;
}

bool StartMasterJoin(JoinMode mode, const char* name) {
    JoinProgress& j = J();
    j = JoinProgress{};
    j.mode = mode;
    ClearSkinStage();
    std::snprintf(j.masterQuery, sizeof j.masterQuery, "%s", name);
    j.password = g_settings.serverPass;
    if (!MasterConfigured()) { // no master: nothing is looked up or contacted
        Fail(MasterConnectErrorText(MASTER_NO_ADDRESS));
        j.outcome = JOIN_FAILED;
        return false;
    }
    if (mode == JOIN_MODE_HOST) g_sessionLinks.reconnects = 0;
    PrepareGuestRequests();
    // Drops the ticket of an earlier join; TakeHostInfo fills in the new one.
    g_joinGuest.ticket = {};
    j.startMs = Now();
    j.state = mode == JOIN_MODE_USER ? 1 : 3;
    return true;
}

void CancelGuestJoin() {
    // Leaves the error text empty. The next RunJoinFrame call closes everything and reports
    // JOIN_FAILED, as for a failure.
    J().leaving = true;
}

JoinOutcome RunJoinFrame() {
    JoinProgress& j = J();
    // A finished outcome stays until the next start, so calling on after the end does nothing.
    if (j.outcome != JOIN_RUNNING) return j.outcome;
    if (!j.leaving) RunState();
    // Tested again after RunState, so a failure is torn down in the frame in which it happens.
    if (j.leaving) {
        g_multiplayer.gameActive = false;
        if (j.state >= 2 && j.state <= 9) { // the master's exchange ends with the join
            // The thread is joined before its link is closed and the session stopped, since it may
            // still be using them.
            JoinMasterLinkThread();
            CloseMasterLink();
        }
        StopNetSession();
        SetOwnConnName();
        j.outcome = JOIN_FAILED;
    }
    return j.outcome;
}

// Recognises a packet by its size alone and uses the state to decide whether it is due; most
// packets out of turn end the join. A new reply therefore needs a size not listed here.
void HandleHostReply(int32_t, int32_t size, const uint8_t* packet) {
    JoinProgress& j = J();
    switch (size) {
    case 2:
        if (j.state == 20) {
            j.hostVisibility = packet[0];
            j.stepMs = Now();
            j.queuePosition = packet[1];
            // Position 0 is the host's OK; a higher one keeps the guest in state 20.
            if (j.queuePosition == 0)
                j.state = 21;
            else
                std::snprintf(j.status, sizeof j.status, msg::QueuePositionStatus, j.queuePosition);
        } else if (j.state == 23) { // the host's last-second delay: a new check packet will come
            // A non-zero position makes state 20 repeat its request after 3 seconds instead of
            // timing out after 8. Clearing the answer and the challenge lets the next check packet
            // be taken.
            j.queuePosition = 1;
            j.answered = false;
            g_guestUdp.challenge = 0;
            StartStep(20);
        } else {
            Fail(msg::UnexpectedOk);
        }
        return;
    case 4: {
        if (j.state != 11) return Fail(msg::UnexpectedRequest);
        const uint32_t challenge = GetU32(packet);
        // Bit 0 of the challenge says that a password is needed: with none entered, 7 ends the
        // join and 6 goes on.
        if ((challenge & 1) && j.password.empty()) return Fail(GetNumberedText(MSGNUM_PASSWORD_REQUIRED));
        SendJoinHandshake(JOINREQ_SEND_TRACK, JoinAnswer(j.password, challenge));
        j.stepMs = Now();
        return;
    }
    case kCheckAnswerSize:
        // From the OK on: another machine's probe from this address may bring it first.
        if (j.state != 23 && j.state != 21) return Fail(msg::UnexpectedGuestPacket);
        if (j.answered) return; // one check packet is answered
        return TakeCheckPacket(packet);
    case kMasterHostInfoSize:
        if (j.state != 6) return Fail(msg::UnexpectedServerPacket);
        return TakeHostInfo(packet);
    case kMasterUserFoundSize:
        if (j.state != 5) return Fail(msg::UnexpectedReply);
        return TakeFoundUser(packet);
    case 32: {
        char text[32] = {};
        // A 32-byte packet is the host's reason for refusing, and it ends the join in whatever
        // state it comes. One byte is left for the terminator.
        std::memcpy(text, packet, 31);
        MakePeerTextPrintable(text, sizeof text);
        bool known = false;
        const char* translated = TranslateKnownText(text, known);
        return Fail(known ? translated : text);
    }
    case kTrackPacketSize:
    case kWelcomeTrackPacketSize:
        if (j.state != 11) return Fail(msg::UnexpectedTrackPacket);
        return TakeTrackPacket(size, packet);
    case kSessionInfoSize:
        if (j.state != 23) return Fail(msg::UnexpectedGuestPacket);
        return TakeSessionInfo(packet);
    case kSkinListSize:
        // A list that arrives in another state is ignored, unlike the other packets out of turn.
        if (j.state == 16) TakeSkinList(packet);
        return;
    default:
        return Fail(msg::UnexpectedSizePacket);
    }
}

void HandleMasterReply(int32_t size, const uint8_t* packet) {
    HandleHostReply(0, size, packet);
}

JoinDataOutcome ApplyJoinDataPacket(const uint8_t* packet, int32_t size) {
    RaceState* race = g_raceState;
    // Each case compares the size before it reads further, and an empty packet counts as
    // unexpected. The outcome tells HandleJoinData whether to acknowledge, go on or end the join.
    switch (size > 0 ? packet[0] : 0) {
    case MPS_LAYOUT_CHUNK:
        if (size != static_cast<int32_t>(kLayoutChunkPacketSize) || packet[1] == 0 ||
            packet[1] > kLayoutChunkRecords)
            return JOIN_DATA_UNEXPECTED;
        if (g_world != nullptr) ReceiveLayoutChunk(packet, size, kNoLayoutSender);
        // Acknowledged even without a world to build in, because the answer tells the host that
        // the chunk arrived.
        return JOIN_DATA_ACKNOWLEDGED;
    case kDamagePacketType:
        if (size != static_cast<int32_t>(kDamagePacketSize)) return JOIN_DATA_UNEXPECTED;
        TakeDamage(packet);
        return JOIN_DATA_APPLIED;
    case kDentListPacketType:
        if (size != kDentListPacketSize) return JOIN_DATA_UNEXPECTED;
        TakeDents(packet);
        return JOIN_DATA_APPLIED;
    case MPI_RESYNC:
        if (size != kRaceStatePacketSize) return JOIN_DATA_UNEXPECTED;
        ApplyRaceStateRecords(packet);
        return JOIN_DATA_APPLIED;
    case 4:
        if (size != 68) return JOIN_DATA_UNEXPECTED;
        if (race != nullptr) {
            PlayerJoinInfo join;
            // The 68 bytes leave 64 after the head, so PlayerJoinInfo must match that layout and
            // not exceed it.
            std::memcpy(&join, packet + 4, sizeof join);
            // Terminated first, so the cleaning and the race work on bounded texts.
            join.TerminateTexts();
            MakePeerTextPrintable(join.name.data(), join.name.size());
            race->AddPlayer(join);
            std::snprintf(J().status, sizeof J().status, msg::InRaceCount, race->playerCount);
        }
        return JOIN_DATA_ACKNOWLEDGED;
    case 5:
        if (size != 212) return JOIN_DATA_UNEXPECTED;
        if (race != nullptr) {
            if (RacePlayer* player = race->FindPlayerById(packet[1]))
                player->ApplyCarChange(packet);
            else
                AddNetDebugLine(msg::NoPlayerForCarInfo, kColourError);
        }
        return JOIN_DATA_APPLIED;
    case 7:
        if (size != kConnInfoPacketSize) return JOIN_DATA_UNEXPECTED;
        AddConnection(packet);
        return JOIN_DATA_APPLIED;
    case 49:
        if (size != kResultPacketSize) return JOIN_DATA_UNEXPECTED;
        if (race != nullptr && race->resultCount < kMaxResults) {
            std::memcpy(&race->results[race->resultCount++], packet + 4, sizeof(RaceResult));
            race->results[race->resultCount - 1].userName.back() = 0;
        }
        // The packet itself says in byte 1 whether the sender wants an acknowledgement, and it
        // gets one even if the result was dropped.
        return packet[1] != 0 ? JOIN_DATA_ACKNOWLEDGED : JOIN_DATA_APPLIED;
    default:
        return JOIN_DATA_UNEXPECTED;
    }
}

void ApplyGameStatePacket(const uint8_t* packet) {
    // Host values are capped at what this machine accepts: 200 minutes become 60. Wind is held to
    // 2 and the frame delay to 100 in the same way.
    g_raceSetup.qualifyingMinutes = std::min<int32_t>(packet[3], 60);
    g_raceSetup.raceLength = packet[4];
    g_raceSetup.wind = std::min<int32_t>(packet[5], 2);
    g_sessionKind = packet[6];
    g_netFrames.minFrameDelay = std::min<uint32_t>(packet[8], 100);
    g_multiplayer.positionRate = packet[7];
    if (g_raceState != nullptr) g_raceState->resultsCheckStep = GetU32(packet + 12);
    g_multiplayer.gameActive = true;
    // Counting restarts here, so AllFramesArrived sees only frames that belong to this start.
    for (int32_t i = 0; i < g_connections.count; ++i)
        g_connections.connections[static_cast<size_t>(i)].storeFrameCount = 0;
}

void HandleJoinData(int32_t, int32_t size, const uint8_t* packet) {
    J().stepMs = Now();
    // A type 19 packet of another size goes on to the checks below instead of being read as the
    // own start.
    if (size == kGameStatePacketSize && packet[0] == 19) return TakeOwnStart(packet);
    switch (ApplyJoinDataPacket(packet, size)) {
    case JOIN_DATA_ACKNOWLEDGED:
        SendJoinReady();
        return;
    case JOIN_DATA_APPLIED:
        return;
    case JOIN_DATA_UNEXPECTED:
        break;
    }
    char line[kMessageLineSize];
    std::snprintf(line, sizeof line, msg::UnexpectedPacketType, size > 0 ? packet[0] : 0);
    Fail(line);
}

} // namespace qv
