/*
 * Hands a car from one driver to another once both agree, through store packets that each machine
 * processes. An ask notes the asking connection in the car's takeOverFrom, an offer notes the
 * chosen one in takeOverTo, and when the two ids match HandleTakeOver moves the player entry to
 * the new connection with its name and plate. Local control changes on just the two machines
 * concerned, through GiveUpCar and TakeCar. On the sending side, ClickTakeOver picks the packet
 * from the state that TakeOverMarkWith reads off the same two fields.
 */
#include "net/take_over.h"

#include "core/colours.h"
#include "core/message_lines.h"
#include "core/text_codes.h"
#include "net/connections.h"
#include "net/master_reports.h"
#include "net/messages.h"
#include "net/multiplayer_state.h"
#include "net/store_packets.h"
#include "net/store_send.h"
#include "race/driver_profile.h"
#include "race/game_session.h"
#include "race/messages.h"
#include "race/race_control.h"
#include "race/race_report_listener.h"
#include "race/race_state.h"
#include "race/slot_drivers.h"
#include "vehicle/car_object.h"

#include <cstdio>
#include <cstring>

namespace qv {

namespace {

constexpr uint8_t kNoConnection = 255;
constexpr int32_t kStrategyReportSteps = 100;

// The human player of a connection (each has at most one).
RacePlayer* HumanOf(int32_t index) {
    // The race must exist; both callers test it first. Players of other kinds are passed over even
    // if they carry the same connection index.
    RaceState& race = *g_raceState;
    for (int32_t i = 0; i < race.playerCount; ++i) {
        RacePlayer& player = race.players[static_cast<size_t>(i)];
        if (player.join.connectionIndex == index &&
            (player.join.kind == PLAYER_LOCAL_HUMAN || player.join.kind == PLAYER_REMOTE_HUMAN))
            return &player;
    }
    return nullptr;
}

const char* NameOf(int32_t index) {
    return PlayerNameForDisplay(g_connections.connections[static_cast<size_t>(index)].playerName);
}

// This machine gives its car up: the new owner's states move it from now on.
void GiveUpCar(RacePlayer& player) {
    CarObject& car = *player.car;
    // Flushed first, while the car still counts as locally driven.
    car.FlushOdometer();
    player.join.kind = PLAYER_REMOTE_HUMAN;
    // The player owns its driver object through a plain pointer. Clearing it lets TakeCar make a
    // new one if the car comes back.
    delete player.ai;
    player.ai = nullptr;
    car.ReleaseLocalControl();
    // The viewed car is left alone, so the view stays on the car after it is given up.
    if (g_gameSession != nullptr && g_gameSession->ownCar == &car) g_gameSession->ownCar = nullptr;
}

// This machine drives the car from now on, as its own driver.
void TakeCar(RacePlayer& player, int32_t slot) {
    CarObject& car = *player.car;
    player.join.kind = PLAYER_LOCAL_HUMAN;
    car.TakeLocalControl();
    if (g_gameSession != nullptr) g_gameSession->ownCar = g_gameSession->viewedCar = &car;
    // The maker's result is released into the player, and GiveUpCar deletes it later.
    if (AutopilotOn() && player.ai == nullptr)
        if (SlotDriverMaker maker = GetSlotDriverMaker()) player.ai = maker(*g_raceState, slot).release();
    const DriverIdentity own = DriverIdentity::Current();
    // The race entry still holds the previous driver's body. A change goes out as a store packet,
    // so the machines apply it in the same frame.
    if (player.join.body != own.body) {
        const uint8_t body[4] = {MPS_DRIVER_BODY, player.join.playerId, own.body, 0};
        AddStorePacket(body, sizeof body);
    }
    SendCarFlags(player);
    car.race.strategyCountdown = kStrategyReportSteps;
}

} // namespace

void HandleTakeOver(int32_t sender, const uint8_t* packet) {
    if (g_raceState == nullptr || sender < 0 || sender >= g_connections.count) return;
    const uint8_t senderId = g_connections.connections[static_cast<size_t>(sender)].id;
    const uint8_t kind = packet[1];
    RacePlayer* owner = nullptr;
    int32_t named = -1; // the connection the packet names
    if (kind == kTakeOverClear) {
        // A clear acts on the sender's own car, whatever connection the packet names, so nobody
        // can withdraw another driver's request.
        if (RacePlayer* own = HumanOf(sender); own != nullptr && own->car != nullptr) own->car->ClearTakeOverRequest();
        return;
    }
    named = FindConnIndexById(packet[2]);
    if (named < 0) return;
    if (kind == kTakeOverAsk) {
        // In an ask the named connection owns the car and the sender wants it; in an offer the
        // roles are reversed.
        owner = HumanOf(named);
        if (owner == nullptr || owner->car == nullptr) return;
        owner->car->takeOverFrom = senderId;
    } else if (kind == kTakeOverOffer) {
        owner = HumanOf(sender);
        if (owner == nullptr || owner->car == nullptr) return;
        owner->car->takeOverTo = packet[2];
    } else {
        return;
    }
    CarObject& car = *owner->car;
    // Kept before the entry moves to the new driver; the release of control and the reports below
    // need the old index.
    const int32_t ownerIndex = owner->join.connectionIndex;
    // The order of ask and offer does not matter. If connection id 7 asks id 3, takeOverFrom is 7
    // and the ids differ, so 3 sees the question; when 3 then offers to 7, both are 7 and the car
    // changes hands.
    if (car.takeOverFrom != car.takeOverTo) {
        // The driver named sees the question; nobody else.
        if (named == g_connections.ownIndex && !g_multiplayer.replayPlaying) {
            char line[kMessageLineSize];
            std::snprintf(line, sizeof line, kind == kTakeOverAsk ? msg::WantsToTakeOver : msg::WantsYouToTakeOver,
                          NameOf(sender));
            AddSystemLine(line, kColourInfo);
        }
        return;
    }
    const int32_t driver = FindConnIndexById(car.takeOverTo);
    // The new driver must still be connected and have no car, as a connection holds one human
    // player at most.
    if (driver < 0 || car.takeOverTo == kNoConnection || HumanOf(driver) != nullptr) return;
    // Copied before the new name overwrites it, with a spare byte for the end of the text.
    char oldName[25] = {};
    std::memcpy(oldName, owner->join.name.data(), 24);
    const int32_t slot = static_cast<int32_t>(owner - g_raceState->players.data());
    owner->join.connectionIndex = static_cast<uint8_t>(driver);
    car.ClearTakeOverRequest();
    // In replay playback the entry, name and plate still move, but this machine neither gives up
    // nor takes control.
    if (!g_multiplayer.replayPlaying) {
        if (ownerIndex == g_connections.ownIndex) GiveUpCar(*owner);
        if (driver == g_connections.ownIndex) TakeCar(*owner, slot);
    }
    const Conn& conn = g_connections.connections[static_cast<size_t>(driver)];
    std::memcpy(owner->join.name.data(), conn.playerName, 24);
    owner->join.name.back() = '\0';
    std::memcpy(owner->join.plate.data(), conn.plate, owner->join.plate.size());
    char line[kMessageLineSize];
    std::snprintf(line, sizeof line, msg::TookOverFrom, NameOf(driver), PlayerNameForDisplay(oldName));
    AddSystemLine(line, kColourInfo);
    const uint8_t from = g_connections.connections[static_cast<size_t>(ownerIndex)].id;
    GetRaceReportListener().CarTakenOver(*owner, from, conn.id);
    ReportTakeOverToMaster(driver, ownerIndex);
}

TakeOverMark TakeOverMarkWith(int32_t index) {
    const int32_t own = g_connections.ownIndex;
    if (g_raceState == nullptr || index == own || index < 0 || index >= g_connections.count)
        return TAKE_OVER_NONE;
    const uint8_t ownId = g_connections.connections[static_cast<size_t>(own)].id;
    const uint8_t otherId = g_connections.connections[static_cast<size_t>(index)].id;
    const RacePlayer* mine = HumanOf(own);
    const RacePlayer* theirs = HumanOf(index);
    const CarObject* ownCar = mine != nullptr ? mine->car : nullptr;
    const CarObject* otherCar = theirs != nullptr ? theirs->car : nullptr;
    // A take-over needs exactly one of the two to have a car. Here it is the other driver's: our
    // pending ask is tested first, then an offer to us, and with neither we can ask.
    if (otherCar != nullptr && ownCar == nullptr) {
        if (otherCar->takeOverFrom == ownId) return TAKE_OVER_ASKED;
        return otherCar->takeOverTo == ownId ? TAKE_OVER_OFFERS_US : TAKE_OVER_CAN_ASK;
    }
    // The mirrored case, with the car on our side: our own offer is tested before the other
    // driver's ask.
    if (ownCar != nullptr && otherCar == nullptr) {
        if (ownCar->takeOverTo == otherId) return TAKE_OVER_OFFERED;
        return ownCar->takeOverFrom == otherId ? TAKE_OVER_ASKS_US : TAKE_OVER_CAN_OFFER;
    }
    return TAKE_OVER_NONE;
}

void ClickTakeOver(int32_t index) {
    const TakeOverMark mark = TakeOverMarkWith(index);
    const uint8_t id = g_connections.connections[static_cast<size_t>(index)].id;
    switch (mark) {
    case TAKE_OVER_CAN_ASK:
    case TAKE_OVER_OFFERS_US:
        // The same packet opens a request and accepts one: an ask that answers an offer makes the
        // two ids match and completes the change.
        return SendTakeOver(kTakeOverAsk, id);
    case TAKE_OVER_CAN_OFFER:
    case TAKE_OVER_ASKS_US:
        return SendTakeOver(kTakeOverOffer, id);
    case TAKE_OVER_OFFERED:
        return SendTakeOver(kTakeOverClear, id);
    default: // an ask lies on the other driver's car, which only it clears
        return;
    }
}

void SendTakeOver(uint8_t kind, uint8_t connId) {
    const uint8_t packet[4] = {MPS_TAKE_OVER, kind, connId, 0};
    AddStorePacket(packet, sizeof packet);
    // Sends at once; with a store lead of 50 the packet could otherwise wait about that many
    // frames for the next due block.
    SendStoreFrame();
}

} // namespace qv
