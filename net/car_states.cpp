/*
 * Carries car states between the machines and holds each one until its race step comes.
 * BuildCarStatePacket packs the own cars that are due and sends them through SendCarState. On the
 * host a guest's state passes TakeGuestState, which checks it, holds it with ApplyCarStateRecord
 * and stashes it for RelayCarStates; on a guest the receiving functions check each record and hold
 * it the same way. ApplyDueCarStates later hands the held state from its RacePlayer to the car.
 * ApplyCarStateRecord does not test whether the car can take the state, so the receivers run
 * SenderPlayer first.
 */
#include "net/car_states.h"

#include "core/colours.h"
#include "core/debug_log.h"
#include "core/message_lines.h"
#include "core/program_state.h"
#include "core/settings.h"
#include "net/connections.h"
#include "net/messages.h"
#include "net/multiplayer_state.h"
#include "net/net_session.h"
#include "net/replay/mpr_recorder.h"
#include "net/session_links.h"
#include "net/store_ring.h"
#include "net/tcp_link.h"
#include "net/wire_bytes.h"
#include "race/game_session.h"
#include "race/race_setup_actions.h"
#include "race/race_state.h"
#include "vehicle/body_maths.h"
#include "vehicle/car_object.h"
#include "vehicle/car_state_record.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace qv {

namespace {

constexpr int32_t kRecordSize = static_cast<int32_t>(kCarStateRecordSize);
constexpr int32_t kRelayStashSize = 3;
constexpr int32_t kHostRecordAge = 50;   // frames: older states are not passed on
constexpr int32_t kGuestRecordAge = 100; // frames: older states are not taken
constexpr int32_t kFirstSteps = 100;     // no states before the race ran this far
// In 256ths of a frame: 32768 / 256 = 128.
constexpr int32_t kSteadyCredit = 32768; // a steady car sends every 128 frames
constexpr uint32_t kRateSecond = 100;    // frames

struct StashEntry {
    uint32_t frame = 0;
    int32_t link = -1; // the established link it came from
    std::array<uint8_t, kCarStateRecordSize> record{};
};

// The guests' states waiting to be passed on, one entry a player; entries from g_stashCount on are
// stale and get overwritten whole before they are read.
std::array<StashEntry, kRelayStashSize> g_stash;
int32_t g_stashCount = 0;
CarStateObserver g_observer = nullptr;


// How many frames before the current network frame a state's 16-bit frame lies.
int32_t FramesBehind(const uint8_t* record) {
    // The cast to 16 signed bits keeps the difference right when the counter wraps: with sendFrame
    // 65541 (low half 5) and a state of frame 65533, 5 - 65533 = -65528 becomes 8. A negative
    // result is a state from ahead of this machine's clock.
    return static_cast<int16_t>(static_cast<uint16_t>(g_netFrames.sendFrame) - GetU16(record));
}

// The race step a state of `behind` frames ago was taken at.
int32_t RaceStepOf(int32_t behind) {
    // With sendFrame 5000, a session base of 4000 and a state 8 frames old, the step is 992. A
    // state from before the base gives a negative step.
    return static_cast<int32_t>(g_netFrames.sendFrame - g_netFrames.sessionBaseFrame) - behind;
}

void ShowRefusedState(const char* tag, const char* reason) {
    char line[kMessageLineSize];
    std::snprintf(line, sizeof line, msg::CarStateRefused, tag, reason);
    AddNetDebugLine(line, kColourError);
}

// The player of a state sent by connection `connection`, checked for what a
// sender may send: its own player, a state a car can take, at the rate allowed.
RacePlayer* SenderPlayer(const uint8_t* record, int32_t connection, const char* tag) {
    // Byte 2 of a record is the player id. A connection of -1 skips the ownership test, which a
    // guest needs because the host sends it states of many players.
    RacePlayer* player = g_raceState != nullptr ? g_raceState->FindPlayerById(record[2]) : nullptr;
    if (player == nullptr || (connection >= 0 && player->join.connectionIndex != connection)) {
        ShowRefusedState(tag, msg::CarStateNotSendersPlayer);
        return nullptr;
    }
    // A player without a car passes here, as there is nothing to test the state against;
    // ApplyCarStateRecord refuses it afterwards.
    if (player->car != nullptr && !IsCarStateUsable(*player->car, record)) {
        ShowRefusedState(tag, msg::CarStateUnusable);
        return nullptr;
    }
    return player;
}

// At most one state a player a frame and 25 a second.
bool WithinStateRate(RacePlayer& player) {
    const uint32_t frame = g_netFrames.sendFrame;
    // The count is tested too, so that a player with no state taken yet is not refused because its
    // stateTakenFrame happens to equal the frame.
    if (player.stateRateCount > 0 && player.stateTakenFrame == frame) return false;
    // The second starts with the first state after the last one ran out, not at fixed frames: if
    // it starts at frame 1000, the 26th state is refused until frame 1100. The unsigned difference
    // stays right when the frame counter wraps.
    if (frame - player.stateRateSecond >= kRateSecond) {
        player.stateRateSecond = frame;
        player.stateRateCount = 0;
    }
    if (player.stateRateCount >= kMaxCarStatesPerSecond) return false;
    ++player.stateRateCount;
    player.stateTakenFrame = frame;
    return true;
}

// A newer state of a player replaces its stashed one, so a message never carries two states of one
// car. There is room for a new player because TakeGuestState relays and empties the stash as soon
// as it holds three.
void StashForRelay(const uint8_t* record, int32_t link) {
    int32_t at = 0;
    while (at < g_stashCount && g_stash[static_cast<size_t>(at)].record[2] != record[2]) ++at;
    if (at == g_stashCount) ++g_stashCount;
    StashEntry& entry = g_stash[static_cast<size_t>(at)];
    entry.frame = g_netFrames.sendFrame;
    entry.link = link;
    std::memcpy(entry.record.data(), record, kCarStateRecordSize);
}

// A guest's state on the host, from its link `link`: kept, then passed on.
void TakeGuestState(const uint8_t* record, int32_t link, const char* tag) {
    const int32_t connection = FindConnIndexById(ClientSlot(link).connId);
    // Index 0 is the host itself and -1 a link without a connection; neither can be a guest's car.
    if (connection <= 0 || !g_multiplayer.gameActive || g_sessionState != SESSION_STATE_LIVE) return;
    const int32_t behind = FramesBehind(record);
    if (behind >= kHostRecordAge || behind < -kHostRecordAge) return;
    RacePlayer* player = SenderPlayer(record, connection, tag);
    // The rate is counted last of the checks, so a state refused by the earlier ones uses up none
    // of the player's 25. One that ApplyCarStateRecord then refuses has been counted.
    if (player == nullptr || !WithinStateRate(*player)) return;
    if (!ApplyCarStateRecord(record, RaceStepOf(behind), connection, tag)) return;
    StashForRelay(record, link);
    if (g_stashCount == kRelayStashSize) RelayCarStates();
}

void SendToGuest(int32_t link, const uint8_t* records, int32_t size) {
    NetClient& to = ClientSlot(link);
    if (to.tcpPositions) {
        // A guest that has neither asked for TCP nor has a UDP endpoint yet gets nothing; the
        // state is dropped, not queued.
        SendPositionsTcp(link, records, size);
    } else if (to.udpAddress != platform::NetEndpoint{}) {
        platform::NetError error = platform::NETERR_NONE;
        platform::Net().SendTo(g_netTransport.udpSocket, to.udpAddress, records, static_cast<size_t>(size), error);
    }
}

// This machine's state of one car to the other machines.
void SendCarState(const uint8_t* record) {
    if (!g_netTransport.started) return;
    if (g_netTransport.isHost) {
        for (int32_t i = 0; i < CountReadyClients(); ++i) {
            const NetClient& link = ClientSlot(i);
            if (link.sendEnabled && !link.failed && link.connId != kJoinerConnId) SendToGuest(i, record, kRecordSize);
        }
    } else if (g_guestUdp.tcpPositions) {
        SendPositionsTcp(0, record, kRecordSize);
    } else {
        SendUdpToHost(record, kRecordSize);
    }
}

// A guest's clock runs a few frames apart from the others': a state may
// come from a little ahead (it waits for its step) or from up to a second ago.
bool WithinGuestWindow(int32_t behind) {
    return behind > -kGuestRecordAge && behind < kGuestRecordAge;
}

bool IsRecordCount(int32_t size) {
    return size > 0 && size % kRecordSize == 0 && size <= kMaxCarStateRecords * kRecordSize;
}

} // namespace

CarStateSituation CurrentCarStateSituation() {
    CarStateSituation situation;
    situation.replay = g_multiplayer.replayPlaying;
    situation.windowlessHost = g_multiplayer.hosting && g_hostLevel != HOST_LEVEL_ORDINARY;
    situation.speedUp = g_settings.mpSpeedupOpt != 0;
    situation.freeView = IsFreeViewModeOn();
    situation.viewedCar = GetViewedCar();
    return situation;
}

void SetCarStateObserver(CarStateObserver observer) {
    g_observer = observer;
}

// Holds one state a player, in the RacePlayer, and copies the record, so the caller's buffer may
// go. The return value tells TakeGuestState whether to pass the state on.
bool ApplyCarStateRecord(const uint8_t* record, int32_t raceStep, int32_t connection, const char* tag) {
    if (g_sessionState != SESSION_STATE_LIVE || RaceStepCount() < kFirstSteps || g_raceState == nullptr) return false;
    RacePlayer* player = g_raceState->FindPlayerById(record[2]);
    if (player == nullptr || (connection >= 0 && player->join.connectionIndex != connection)) return false;
    if (player->join.connectionIndex == g_connections.ownIndex) return false;
    // With step 992 waiting, a state of 990 or 992 is refused, while one of 995 takes its place
    // and 992 never reaches the car.
    if (player->stateWaiting != 0 && raceStep <= player->stateFrame) return false;
    if (player->car == nullptr) return false;
    if (!player->car->isRemote) {
        // Two machines think they drive the car (a take-over on its way): only noted.
        char line[kMessageLineSize];
        std::snprintf(line, sizeof line, msg::PosPacketForLocalCar, tag);
        AddNetDebugLine(line, kColourError);
        return false;
    }
    player->stateFrame = raceStep;
    player->stateWaiting = 1;
    std::memcpy(player->waitingState.data(), record, kCarStateRecordSize);
    // A negative step would turn into a huge unsigned one, so it is left out here although the
    // state is held.
    if (raceStep >= 0) StashPosRecord(static_cast<uint32_t>(raceStep), player->join.connectionIndex, record);
    return true;
}

void ApplyDueCarStates() {
    if (g_raceState == nullptr) return;
    RaceState& race = *g_raceState;
    // Read once, so that all cars of this pass are updated under the same situation.
    const CarStateSituation situation = CurrentCarStateSituation();
    for (int32_t slot = 0; slot < race.playerCount; ++slot) {
        RacePlayer& player = race.players[static_cast<size_t>(slot)];
        if (!player.stateWaiting || player.stateFrame > race.step) continue;
        // Cleared before the car is looked at: a state whose car is gone or has become local is
        // dropped, not tried again at each step.
        player.stateWaiting = 0;
        CarObject* car = player.car;
        if (car == nullptr || !car->isRemote) continue;
        // Position and lag are taken before the state is applied, because the observer is told how
        // far the state moved the car.
        const FixedVec3 before = car->position;
        const int32_t behind = static_cast<int32_t>(car->stepCount) - player.stateFrame;
        car->ApplyStatePacket(player.waitingState.data(), player.stateFrame, situation);
        if (g_observer != nullptr)
            g_observer(player.join.playerId, behind, Length(ToMetres(FixedSub(car->position, before))),
                       car->contactsEnabled != 0);
    }
}

void BuildCarStatePacket() {
    if (g_raceState == nullptr || g_multiplayer.replayPlaying || g_sessionState != SESSION_STATE_LIVE ||
        RaceStepCount() < kFirstSteps || !IsCarEventSendAllowed())
        return;
    RaceState& race = *g_raceState;
    // 10 positions a second give 10 frames, the limits 3 and 12 give 33 and 8. The clamp also
    // keeps a rate of 0 from dividing.
    const int32_t interval = 100 / std::clamp<int32_t>(static_cast<int32_t>(g_multiplayer.positionRate), 3, 12);
    for (int32_t slot = 0; slot < race.playerCount; ++slot) {
        RacePlayer& player = race.players[static_cast<size_t>(slot)];
        CarObject* car = player.car;
        if (car == nullptr || player.join.connectionIndex != g_connections.ownIndex || car->isRemote) continue;
        CarRaceFields& fields = car->race;
        std::array<uint8_t, 3> flags{};
        PackCarStateFlags(*car, flags.data());
        // A changed flag removes the credit, so only the interval is left to wait. With the last
        // state at step 1000 and an interval of 10, the next goes at 1010 instead of 1128.
        if (flags != fields.sentStateFlags) fields.sendCredit = 0;
        const int32_t wait = std::max(interval, static_cast<int32_t>(fields.sendCredit) / 256);
        if (race.step < fields.stateSendStep + wait) continue;
        uint8_t record[kCarStateRecordSize];
        PackCarState(*car, g_netFrames.sendFrame, player.join.playerId, record);
        SendCarState(record);
        StashPosRecord(static_cast<uint32_t>(race.step), g_connections.ownIndex, record);
        // What was sent is noted for the next decision: the step and flags are compared above, and
        // the full credit puts the next state 128 frames away unless the credit falls before then.
        fields.stateSendStep = race.step;
        fields.sentStateFlags = flags;
        fields.sentControls = {static_cast<float>(car->controls[CTRL_STEER]),
                               car->controls[CTRL_THROTTLE] / 256.0f, car->controls[CTRL_BRAKE] / 256.0f};
        fields.sendCredit = kSteadyCredit;
        fields.sendCharge = 0;
    }
}

void ReceiveHostCarStates(const platform::NetEndpoint& from, const uint8_t* data, int32_t size) {
    if (size != kRecordSize || !g_netTransport.isHost) return;
    for (int32_t i = 0; i < g_netClients.established; ++i) {
        NetClient& link = ClientSlot(i);
        // A link without an endpoint holds the empty one, so an empty `from` must not match it. A
        // guest on TCP positions is refused here, which leaves it a single way in.
        if (link.udpAddress == from && link.udpAddress != platform::NetEndpoint{} && !link.tcpPositions) {
            // The link's debug budget is set for this one state and taken away before the return,
            // so that it does not stay in use for other lines.
            SetNetDebugBudget(&link.debugBudget);
            TakeGuestState(data, i, msg::TagUdp);
            SetNetDebugBudget(nullptr);
            return;
        }
    }
}

void RelayCarStates() {
    if (g_stashCount == 0) return;
    for (int32_t i = 0; i < CountReadyClients(); ++i) {
        const NetClient& link = ClientSlot(i);
        if (!link.sendEnabled || link.failed || link.connId == kJoinerConnId) continue;
        uint8_t records[kMaxCarStateRecords * kCarStateRecordSize];
        int32_t size = 0;
        for (int32_t e = 0; e < g_stashCount; ++e) {
            const StashEntry& entry = g_stash[static_cast<size_t>(e)];
            // A guest does not get its own states back. With states stashed from links 0, 1 and 1,
            // link 0 gets two, link 1 gets one and link 2 all three.
            if (entry.link == i) continue;
            std::memcpy(records + size, entry.record.data(), kCarStateRecordSize);
            size += kRecordSize;
        }
        if (size > 0) SendToGuest(i, records, size);
    }
    // Emptied even if a guest was not ready or nothing was sent: a missed state is not kept for
    // later, as newer ones follow.
    g_stashCount = 0;
}

void ReceiveGuestCarStates(const uint8_t* data, int32_t size) {
    if (g_netTransport.isHost || !IsRecordCount(size)) return;
    for (int32_t at = 0; at < size; at += kRecordSize) {
        const uint8_t* record = data + at;
        const int32_t behind = FramesBehind(record);
        // One bad record is skipped alone; the others of the message are still taken.
        if (!WithinGuestWindow(behind)) continue;
        if (SenderPlayer(record, -1, msg::TagUdp) == nullptr) continue;
        ApplyCarStateRecord(record, RaceStepOf(behind), -1, msg::TagUdp);
    }
}

void ReceiveTcpPositions(int32_t sender, const uint8_t* records, int32_t size) {
    if (!IsRecordCount(size)) return;
    if (g_netTransport.isHost) {
        // A guest on TCP positions sends its own states here, one at a time.
        const int32_t link = FindClientForConn(sender, nullptr);
        // The link has to have asked for TCP positions, the counterpart of the test in
        // ReceiveHostCarStates, and a guest sends exactly one record at a time.
        if (sender <= 0 || link < 0 || !ClientSlot(link).tcpPositions || size != kRecordSize) return;
        return TakeGuestState(records, link, msg::TagTcp);
    }
    // On a guest only connection 0, the host, may deliver states.
    if (sender != 0) return;
    for (int32_t at = 0; at < size; at += kRecordSize) {
        const uint8_t* record = records + at;
        const int32_t behind = FramesBehind(record);
        if (!WithinGuestWindow(behind)) continue;
        if (SenderPlayer(record, -1, msg::TagTcp) == nullptr) continue;
        ApplyCarStateRecord(record, RaceStepOf(behind), -1, msg::TagTcp);
    }
}

void ResetCarStates() {
    g_stashCount = 0;
}

} // namespace qv
