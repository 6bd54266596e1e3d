/*
 * Keeps a host listed on the master server and handles what the master sends it. StartHostListing
 * starts a thread that connects, logs in and waits for the verdict. RunHostMasterDuties then joins
 * the ended thread, polls the link, keeps it alive, reports changes and, when the link is lost,
 * reconnects at growing intervals. The main thread fills g_registration before the thread starts
 * and takes its results after joining it; g_hostMaster is used by the main thread alone.
 * StopHostListing ends the thread first, then closes the link and clears the status.
 */
#include "net/master_host.h"

#include "core/colours.h"
#include "core/debug_log.h"
#include "core/exit_codes.h"
#include "core/game_clock.h"
#include "core/message_lines.h"
#include "core/message_table.h"
#include "core/program_state.h"
#include "core/settings.h"
#include "core/text_codes.h"
#include "net/car_data_checks.h"
#include "net/connections.h"
#include "net/immediate_packets.h"
#include "net/master_joins.h"
#include "net/messages.h"
#include "net/net_session.h"
#include "net/session_links.h"
#include "net/store_packets.h"
#include "net/store_send.h"
#include "net/tcp_link.h"
#include "net/wire_bytes.h"
#include "platform/clock.h"
#include "race/race_control.h"
#include "race/race_state.h"
#include "world/track_table.h"
#include "world/world.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <thread>

namespace qv {

HostMasterStatus g_hostMaster;

namespace {

constexpr uint8_t kMasterFlagGamePassword = 0x01;
constexpr uint8_t kMasterFlagCarDataModified = 0x04;
constexpr uint8_t kMasterFlagHidden = 0x80;
constexpr int32_t kMasterMessageSize = 68;
constexpr int32_t kMasterTextSize = 64;
constexpr uint32_t kMasterNoticeSize = 32;
constexpr uint8_t kMasterKickedState = 3;
constexpr uint8_t kMasterReportDeadlineType = 8;

// The registration thread and what it shares with the main thread. The
// thread writes the refusal text and the own id before it ends; the main
// thread reads them after joining it.
struct MasterRegistration {
    std::thread thread;
    // Set before the thread starts and cleared as its last act. False with a joinable thread means
    // a registration that ended but that FinishRegistration has not taken over yet.
    std::atomic<bool> running{false};
    // Holds the reason of a failure; an acceptance leaves it at REGISTER_WAITING and shows in
    // accepted alone.
    std::atomic<int32_t> state{REGISTER_WAITING};
    std::atomic<bool> accepted{false};
    std::atomic<bool> abandoned{false}; // the session ends: stop waiting for the answer
    bool dedicated = false;
    uint32_t ownId = 0;
    char refusal[33] = {};
    MasterConnectRequest login;
    std::array<uint8_t, kHostInfoSize> hostInfo{};
    MasterPlayerIds playerIds;
};
MasterRegistration g_registration;

bool DedicatedHostLevel() {
    return g_hostLevel != HOST_LEVEL_ORDINARY;
}

void MasterDebugLine(const char* text) {
    AddNetDebugLine(text, kColourInfo);
}

void MasterDebugPair(const char* prefix, const char* text) {
    char line[96];
    std::snprintf(line, sizeof line, "%s %s", prefix, text);
    MasterDebugLine(line);
}

MasterLoginFields HostLoginFields() {
    MasterLoginFields fields;
    fields.request = MASTER_HOST;
    if (g_settings.gamePass[0] != 0) fields.flags |= kMasterFlagGamePassword;
    if (IsCarDataModified()) fields.flags |= kMasterFlagCarDataModified;
    if (g_settings.connToMaster == 2) fields.flags |= kMasterFlagHidden;
    std::memcpy(fields.data.data(), g_settings.gameName, strnlen(g_settings.gameName, fields.data.size() - 1));
    fields.dedicatedHost = DedicatedHostLevel();
    fields.word72 = HostPort(); // the port the host listens on, which "Game Port " 0 leaves to the system
    return fields;
}

void RegisterThread() {
    MasterRegistration& reg = g_registration;
    // A failed connect leaves state at REGISTER_WAITING; MasterRegisterStatusText takes the reason
    // from the link's result instead.
    if (!ConnectToMaster(reg.login)) {
        reg.running.store(false, std::memory_order_release);
        return;
    }
    const uint32_t start = platform::Milliseconds();
    while (reg.state.load() == REGISTER_WAITING && !reg.accepted.load() && !reg.abandoned.load()) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        if (!PollMasterLink(HandleRegisterReply)) {
            // A lost link is a receive error only if no verdict came with the same poll. A refusal
            // followed by the master closing the link so keeps its own text.
            if (reg.state.load() == REGISTER_WAITING && !reg.accepted.load()) reg.state.store(REGISTER_RECEIVE_ERROR);
            break;
        }
        // Leaves before the time check, otherwise an acceptance arriving at the deadline would
        // also be marked as no reply.
        if (reg.accepted.load()) break;
        if (platform::Milliseconds() - start > kMasterReplyWaitMs) reg.state.store(REGISTER_NO_REPLY);
    }
    // Only an accepted link stays open; from then on the main thread polls it. A refusal, a
    // timeout and an abandoned wait all close it here.
    if (!reg.accepted.load()) {
        CloseMasterLink();
        reg.running.store(false, std::memory_order_release);
        return;
    }
    uint8_t hello[8] = {'H', 'V', 'P', 0};
    std::memcpy(hello + 4, kMasterVersionHeader.data(), 4);
    // Each frame is sent only if the one before it went out, and the player ids only if there are
    // some.
    if (SendToMaster(hello, sizeof hello) && SendToMaster(reg.hostInfo.data(), kHostInfoSize) &&
        reg.playerIds.size > 0)
        SendToMaster(reg.playerIds.bytes.data(), reg.playerIds.size);
    reg.running.store(false, std::memory_order_release);
}

void ScheduleMasterReconnect(uint32_t nowMs) {
    g_gameClock.seed = NextFrameSeed(g_gameClock.seed);
    g_hostMaster.reconnectAttempts = 0;
    // The seed spreads the attempts of many hosts: 0 gives 30 s, 32768 gives 60 s and 65535 just
    // under 90 s. The product is taken in 64 bits because 60000 * 98303 does not fit into 32.
    g_hostMaster.nextReconnectMs = nowMs + static_cast<uint32_t>(60000ull * (g_gameClock.seed + 32768u) / 65536u);
}

void StartMasterReconnect(uint32_t nowMs, uint32_t base) {
    StartMasterRegisterThread();
    g_gameClock.seed = NextFrameSeed(g_gameClock.seed);
    // The time of the following attempt is set before this one's outcome is known; it matters only
    // if the link is not open by then. With a base of 300000 and a seed of 0 that is 150 s.
    g_hostMaster.nextReconnectMs = nowMs + static_cast<uint32_t>(uint64_t{base} * (g_gameClock.seed + 32768u) / 65536u);
    ++g_hostMaster.reconnectAttempts;
    MasterDebugLine(msg::MasterAutoReconnect);
}

void LoseMasterLink(const char* prefix, uint32_t nowMs) {
    CloseMasterLink();
    g_hostMaster.listed = false;
    MasterDebugPair(prefix, msg::MasterLostConnection);
    ScheduleMasterReconnect(nowMs);
}

// A host that is not dedicated races as its user: its own connection carries
// the user's id like a guest's, and the master hears of it as a join.
void TakeOwnMasterId(uint32_t nowMs) {
    if (g_registration.dedicated || g_connections.count == 0) return;
    Conn& own = g_connections.connections[0];
    // A reconnect that brings the same id back must not report a second join.
    if (own.masterId == g_hostMaster.ownMasterId) return;
    own.masterId = g_hostMaster.ownMasterId;
    own.masterReportMs = nowMs + kMasterReportIntervalMs;
    ReportJoinToMaster(own.masterId);
}

// The thread ended: the host is listed, or it says why not. A windowless
// host whose first registration failed ends as a failed start does.
void FinishRegistration(uint32_t nowMs) {
    // The thread has already cleared running, so this waits only for its exit. The join must come
    // before ownId and the refusal text are read.
    g_registration.thread.join();
    const bool first = !g_hostMaster.everTried;
    g_hostMaster.everTried = true;
    // The link may have been lost since the acceptance, so both are tested before the host counts
    // as listed.
    if (g_registration.accepted.load() && g_masterLink.open.load(std::memory_order_acquire)) {
        g_hostMaster.listed = true;
        g_hostMaster.silenceMs = 0;
        g_hostMaster.keepAliveSent = false;
        // The thread sent this record after the acceptance; keeping it stops SendHostInfoToMaster
        // from sending the same one again.
        g_hostMaster.lastHostInfo = g_registration.hostInfo;
        g_hostMaster.ownMasterId = g_registration.ownId;
        g_hostMaster.reconnectAttempts = 0;
        TakeOwnMasterId(nowMs);
        LogF(msg::MasterRegistered, PlayerNameWithReset(g_settings.gameName));
        return;
    }
    // A later failure needs no new time here, because StartMasterReconnect set it when it started
    // the attempt.
    if (!first) return MasterDebugPair(msg::MasterListenPrefix, MasterRegisterStatusText());
    if (IsHostWithoutScreens()) {
        ShowErrorBox(MasterRegisterStatusText());
        QuitWithExitCode(kExitStartupFailure);
        return;
    }
    ShowMasterRegisterStatus();
    ScheduleMasterReconnect(nowMs);
}

void ShowMasterText(const char* text) {
    AddSystemLine(text, kColourInfo);
}

// {i32 target, 64 bytes of text}: never run; to guests as a message line.
void HandleMasterMessage(const uint8_t* bytes) {
    const auto target = static_cast<int32_t>(GetU32(bytes));
    uint8_t packet[kMessagePacketSize] = {MPI_MESSAGE};
    // Copies 63 of the 64 text bytes, so that a zero from the initialiser ends the text even when
    // the master filled the whole field.
    std::memcpy(packet + 4, bytes + 4, kMasterTextSize - 1);
    auto* text = reinterpret_cast<char*>(packet + 4);
    MakePeerTextPrintable(text, kMasterTextSize);
    if (target == -1) return ShowMasterText(text); // a command from outside is shown, not run
    if (target == 0) return SendImmediateToGuestLinks(packet, sizeof packet);
    if (g_hostMaster.ownMasterId != 0 && static_cast<uint32_t>(target) == g_hostMaster.ownMasterId)
        return ShowMasterText(text);
    // Index 0, the host's own connection, was dealt with above. The loop does not stop at a match,
    // so each guest connection with this id gets the text.
    for (int32_t i = 1; i < g_connections.count; ++i) {
        if (g_connections.connections[static_cast<size_t>(i)].masterId != static_cast<uint32_t>(target)) continue;
        const int32_t link = FindClientForConn(i, "MTU");
        if (link >= 0) SendImmediatePacket(link, packet, sizeof packet);
    }
}

void KickByMasterId(uint32_t id) {
    MasterDebugLine(msg::MasterGuestMustBeKicked);
    // Connections without a master id carry 0, so without this return an id of 0 would mark all of
    // those guests.
    if (id == 0) return;
    for (int32_t i = 1; i < g_connections.count; ++i) {
        Conn& conn = g_connections.connections[static_cast<size_t>(i)];
        // Only marks the connection; nothing is closed or sent here.
        if (conn.masterId == id) conn.fatalState = kMasterKickedState;
    }
}

void KeepAcceptedVersions(const uint8_t* values) {
    g_hostMaster.acceptedVersions = {};
    g_hostMaster.acceptedVersionCount = 0;
    for (int32_t i = 0; i < 16; ++i) {
        const uint16_t code = GetU16(values + 2 * i);
        // Zeros are skipped and the rest packed to the front: 5, 0, 7 becomes 5, 7 with a count of
        // 2.
        if (code != 0) g_hostMaster.acceptedVersions[static_cast<size_t>(g_hostMaster.acceptedVersionCount++)] = code;
    }
}

bool HasMasterTag(const uint8_t* bytes, const char* tag) {
    return std::memcmp(bytes, tag, 3) == 0 && bytes[3] == 0;
}

void SendHostInfoToMaster() {
    const auto info = BuildHostInfo();
    // This runs on nearly each pass of the duties, so an unchanged record is not sent. The copy is
    // updated only after a successful send, which lets a failed one be tried again.
    if (info == g_hostMaster.lastHostInfo) return;
    if (SendToMaster(info.data(), kHostInfoSize)) g_hostMaster.lastHostInfo = info;
}

void SendReportDeadlines(uint32_t nowMs) {
    for (int32_t i = 0; i < g_connections.count; ++i) {
        Conn& conn = g_connections.connections[static_cast<size_t>(i)];
        if (conn.masterId == 0) continue;
        // A time of 0 means that none was set yet: the first pass only starts the connection's
        // interval and sends nothing.
        const bool firstSeen = conn.masterReportMs == 0; // its time starts now
        // The signed difference keeps the order right when the millisecond clock wraps.
        if (!firstSeen && static_cast<int32_t>(nowMs - conn.masterReportMs) < 0) continue;
        conn.masterReportMs = nowMs + kMasterReportIntervalMs;
        if (firstSeen) continue;
        if (!g_hostMaster.listed) continue;
        uint8_t id[4];
        PutU32(id, conn.masterId);
        if (!SendTaggedToMaster(id, kMasterReportDeadlineType, sizeof id)) return;
    }
}

} // namespace

bool HostWantsMaster() {
    return g_settings.connToMaster != 0 && MasterConfigured();
}

void StartHostListing() {
    // Joins a thread left from an earlier listing and clears the status, so that the new
    // registration counts as the first one again.
    StopHostListing();
    if (g_settings.connToMaster == 0) return;
    if (!MasterConfigured()) {
        LogLine(msg::MasterNoneSet);
        return;
    }
    StartMasterRegisterThread();
}

std::array<uint8_t, kHostInfoSize> BuildHostInfo() {
    std::array<uint8_t, kHostInfoSize> info{'H', 'I', 'P', 0};
    const int track = g_raceState != nullptr ? FindTrackIndex(g_raceState->trackName.data()) : -1;
    // Without a race state or a known track, bytes 4 to 6 stay 0.
    if (track >= 0) {
        info[4] = static_cast<uint8_t>(track);
        info[5] = static_cast<uint8_t>(g_settings.config - 1);
        info[6] = static_cast<uint8_t>(g_settings.flip);
    }
    // A dedicated host takes up a connection but does not race, so 16 connections are reported as
    // 15 places.
    info[7] = static_cast<uint8_t>(g_settings.maxConns - (DedicatedHostLevel() ? 1 : 0));
    PutU32(info.data() + 8, static_cast<uint32_t>(g_settings.mpRules));
    uint32_t flags = static_cast<uint32_t>(g_settings.mpFlags);
    if (IsQualifyingEnabled()) flags |= 1u << 2;
    if (g_settings.gamePass[0] != 0) flags |= 1u << 3;
    PutU32(info.data() + 12, flags);
    info[16] = g_world != nullptr && g_world->layoutObjectCount > 0 ? 1 : 0;
    info[17] = static_cast<uint8_t>(g_settings.carsInRace);
    return info;
}

MasterPlayerIds BuildMasterPlayerIds() {
    MasterPlayerIds ids;
    // Leaves out connection 0, the host's own, when the host is dedicated.
    const int32_t first = DedicatedHostLevel() ? 1 : 0;
    const int32_t count = std::min(g_connections.count - first, kMasterPlayerIdsLong);
    if (count <= 0) return ids;
    const bool longForm = count > kMasterPlayerIdsShort;
    std::memcpy(ids.bytes.data(), longForm ? "HP3" : "HP2", 4);
    for (int32_t i = 0; i < count; ++i)
        PutU32(ids.bytes.data() + 4 + 4 * i, g_connections.connections[static_cast<size_t>(first + i)].masterId);
    // The size covers all places of the chosen form, however few are filled, so a frame has one of
    // two fixed lengths.
    ids.size = 4 + 4 * (longForm ? kMasterPlayerIdsLong : kMasterPlayerIdsShort);
    return ids;
}

bool StartMasterRegisterThread() {
    MasterRegistration& reg = g_registration;
    if (reg.running.load(std::memory_order_acquire)) return false;
    // A finished thread stays joinable, and assigning a new one to a joinable std::thread would
    // end the program.
    if (reg.thread.joinable()) reg.thread.join();
    reg.state.store(REGISTER_WAITING);
    reg.accepted.store(false);
    reg.ownId = 0;
    reg.refusal[0] = 0;
    reg.dedicated = DedicatedHostLevel();
    // The login, host record and player ids are built here on the main thread, so the new thread
    // need not read settings or connections while they change.
    reg.login = MakeMasterConnectRequest(HostLoginFields());
    reg.hostInfo = BuildHostInfo();
    reg.playerIds = BuildMasterPlayerIds();
    // MasterRegisterStatusText looks at this result first; an old connect error would hide the
    // outcome of the new attempt.
    g_masterLink.result.store(MASTER_CONNECTED);
    // Must be set before the thread exists: a thread that failed quickly could otherwise clear it
    // first, and it would then stay true.
    reg.running.store(true, std::memory_order_release);
    reg.thread = std::thread(RegisterThread);
    return true;
}

bool MasterRegisterRunning() {
    return g_registration.running.load(std::memory_order_acquire);
}

bool MasterRegisterPending() {
    // Also true for a thread that has ended but whose outcome RunHostMasterDuties has yet to take
    // over.
    return MasterRegisterRunning() || g_registration.thread.joinable();
}

bool ConnectMasterByUser() {
    g_hostMaster.userDisconnected = false;
    if (MasterRegisterRunning()) return true; // already on its way
    // Reached only when no registration thread runs, since that thread polls the same link.
    g_masterLink.reader = MasterFrameReader{};
    if (StartMasterRegisterThread()) return true;
    CloseMasterLink();
    return false;
}

void DisconnectMasterByUser() {
    // Holds off the automatic reconnect; ConnectMasterByUser clears it.
    g_hostMaster.userDisconnected = true;
    g_hostMaster.listed = false;
    CloseMasterLink();
}

bool MasterReconnectPending() {
    return HostWantsMaster() && g_hostMaster.everTried && !g_hostMaster.userDisconnected &&
           !g_masterLink.open.load(std::memory_order_acquire);
}

int32_t MasterRegisterState() {
    return g_registration.state.load();
}

// Runs on the registration thread, called by its poll, and so writes only to g_registration. The
// size alone tells the replies apart.
void HandleRegisterReply(int32_t size, const uint8_t* bytes) {
    MasterRegistration& reg = g_registration;
    auto takeResult = [](uint32_t result) {
        if (result == 0) g_registration.accepted.store(true);
        else g_registration.state.store(result == 1 ? REGISTER_NAME_IN_USE : REGISTER_UNEXPECTED_REPLY);
    };
    switch (size) {
    case 4:
        takeResult(GetU32(bytes));
        return;
    case 8:
        if (reg.dedicated) return reg.state.store(REGISTER_UNEXPECTED_REPLY);
        // The id counts only with a result of 0; with another result it stays 0.
        reg.ownId = GetU32(bytes) == 0 ? GetU32(bytes + 4) : 0;
        takeResult(GetU32(bytes));
        return;
    case kMasterNoticeSize:
        std::memcpy(reg.refusal, bytes, kMasterNoticeSize);
        // The buffer has 33 bytes, one more than the notice, for this terminator.
        reg.refusal[kMasterNoticeSize] = 0;
        MakePeerTextPrintable(reg.refusal, sizeof reg.refusal);
        reg.state.store(REGISTER_REFUSED);
        return;
    default:
        reg.state.store(REGISTER_UNEXPECTED_SIZE);
        return;
    }
}

const char* MasterRegisterStatusText() {
    if (g_registration.accepted.load()) return "";
    const int32_t result = g_masterLink.result.load();
    if (result != MASTER_CONNECTED) return MasterConnectErrorText(result);
    switch (g_registration.state.load()) {
    case REGISTER_RECEIVE_ERROR: return msg::MasterWaitError;
    case REGISTER_NAME_IN_USE: return msg::MasterNameInUse;
    case REGISTER_UNEXPECTED_REPLY: return msg::MasterUnexpectedReply;
    case REGISTER_REFUSED: return g_registration.refusal;
    case REGISTER_UNEXPECTED_SIZE: return msg::MasterUnexpectedSize;
    case REGISTER_NO_REPLY: return GetNumberedText(MSGNUM_MASTER_NO_REPLY);
    default: return "";
    }
}

void ShowMasterRegisterStatus() {
    const char* text = MasterRegisterStatusText();
    if (text[0] != 0) AddSystemLine(text, kColourError);
}

void HandleMasterPacket(int32_t size, const uint8_t* bytes) {
    // Any packet, even one not understood below, shows that the link is alive: the silence starts
    // over and a new keep-alive may be sent later.
    g_hostMaster.silenceMs = 0;
    g_hostMaster.keepAliveSent = false;
    switch (size) {
    case 1:
        return MasterDebugLine(msg::MasterGotPacket);
    case 4:
        return KickByMasterId(GetU32(bytes));
    case 8:
        if (HasMasterTag(bytes, "MGS")) {
            g_hostMaster.gameSettings = GetU32(bytes + 4);
            // Two connections are the host and one guest; with fewer there is nobody to tell.
            if (g_connections.count >= 2) {
                uint8_t packet[4] = {MPS_MASTER_FLAGS, 0};
                // Guests get only the low 16 bits: 0x00012345 goes out as 0x2345.
                PutU16(packet + 2, static_cast<uint16_t>(g_hostMaster.gameSettings));
                AddStorePacket(packet, sizeof packet);
            }
            return;
        }
        // The third byte tells the 8-byte kinds apart: a tag has a letter there, an authorisation
        // a 0.
        if (bytes[2] == 0) return HandleMasterAuthorisation(bytes);
        break; // a tag this host does not know
    case kMasterJoinNoticeSize:
        return HandleMasterJoinNotice(bytes);
    case 36:
        if (HasMasterTag(bytes, "HAV")) return KeepAcceptedVersions(bytes + 4);
        break;
    case kMasterMessageSize:
        return HandleMasterMessage(bytes);
    default:
        break;
    }
    MasterDebugLine(msg::MasterUnexpectedPacket);
}

void RunHostMasterDuties(uint32_t nowMs, uint32_t frameMs) {
    // The registration thread polls the link itself; polling here as well would have two threads
    // reading it.
    if (MasterRegisterRunning()) return;
    if (g_registration.thread.joinable()) FinishRegistration(nowMs);
    if (!HostWantsMaster() || !g_hostMaster.everTried || g_hostMaster.userDisconnected) return;
    if (!g_masterLink.open.load(std::memory_order_acquire)) {
        g_hostMaster.listed = false;
        if (static_cast<int32_t>(nowMs - g_hostMaster.nextReconnectMs) < 0) return;
        const int32_t n = g_hostMaster.reconnectAttempts;
        // The pauses grow with the attempts: 10 at about 1 minute, 10 at 5, 40 at 20 and 340 at an
        // hour, each varied by the seed. From 400 on nothing more is tried and an error is shown
        // once an hour.
        if (n < 10) StartMasterReconnect(nowMs, 60000);
        else if (n < 20) StartMasterReconnect(nowMs, 300000);
        else if (n < 60) StartMasterReconnect(nowMs, 1200000);
        else if (n < 400) StartMasterReconnect(nowMs, 3600000);
        else {
            g_hostMaster.nextReconnectMs = nowMs + 3600000;
            ShowErrorMessage(msg::MasterLostConnection);
        }
        return;
    }
    // Polled before the silence is judged, so that a packet already waiting resets it first.
    if (!PollMasterLink(HandleMasterPacket)) return LoseMasterLink(msg::MasterListenPrefix, nowMs);
    g_hostMaster.silenceMs += frameMs;
    if (g_hostMaster.silenceMs >= kMasterSilenceLimitMs) return LoseMasterLink(msg::MasterTimeOutPrefix, nowMs);
    // One keep-alive goes out per silence. Once it is sent, later passes take the other branch and
    // host changes are reported again.
    if (g_hostMaster.silenceMs >= kMasterKeepAliveMs && !g_hostMaster.keepAliveSent) {
        if (!SendMasterKeepAlive()) return LoseMasterLink(msg::MasterSendPrefix, nowMs);
        g_hostMaster.keepAliveSent = true;
    } else {
        SendHostInfoToMaster();
        // SendHostInfoToMaster returns nothing, so the closed link is how a failed send is noticed
        // here.
        if (!g_masterLink.open.load()) return LoseMasterLink(msg::MasterSendPrefix, nowMs);
    }
    SendReportDeadlines(nowMs);
}

void ReportRaceStartToMaster(uint8_t raceLength, uint8_t qualifyMinutes) {
    if (!IsHostOnMaster()) return;
    const uint8_t frame[8] = {'H', 'R', 'S', 0, raceLength, qualifyMinutes};
    SendToMaster(frame, sizeof frame);
}

void ReportPlayersClearedToMaster() {
    if (!IsHostOnMaster()) return;
    const uint8_t frame[4] = {'H', 'C', 'L', 0};
    SendToMaster(frame, sizeof frame);
}

void ReportHostFlagsToMaster() {
    if (!IsHostOnMaster()) return;
    // Built from the same fields as the login, so the master gets the flags in the same bits.
    const uint8_t frame[8] = {'H', 'U', 'F', 0, HostLoginFields().flags};
    SendToMaster(frame, sizeof frame);
}

void StopHostListing() {
    // The waiting loop looks at this about every 10 ms; a thread still inside ConnectToMaster is
    // waited for until that call returns.
    g_registration.abandoned.store(true);
    if (g_registration.thread.joinable()) g_registration.thread.join();
    // Lowered only after the join, or the thread might miss it; left raised, it would end the next
    // registration at once.
    g_registration.abandoned.store(false);
    g_registration.running.store(false);
    CloseMasterLink();
    g_hostMaster = HostMasterStatus{};
}

bool IsHostOnMaster() {
    // After a lost link listed stays true until the next RunHostMasterDuties, so the link itself
    // is tested too.
    return g_hostMaster.listed && g_masterLink.open.load(std::memory_order_acquire);
}

} // namespace qv
