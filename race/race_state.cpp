/*
 * Keeps the race state of this machine: the grid's slots, filled without gaps from 0 to
 * playerCount - 1, and the cars and AI drivers that belong to them. A driver is added behind the
 * last one; when one leaves, the later slots move down, and the selection, the race order and the
 * cars' pointers into their slots are put right in the same call. Pointers to a slot therefore
 * hold only until the grid next changes. Joins arrive with the sender's local kind, which is
 * turned into the remote kind for drivers of other connections. CreateRaceState has to run before
 * anything here can work on a grid.
 */
#include "race/race_state.h"

#include "core/car_catalogue.h"
#include "core/colours.h"
#include "core/crc32.h"
#include "core/deferred_effects.h"
#include "core/message_lines.h"
#include "core/settings.h"
#include "core/string_helpers.h"
#include "net/replay/lap_data.h"
#include "net/connections.h"
#include "net/multiplayer_state.h"
#include "net/player_ids.h"
#include "net/store_packets.h"
#include "net/store_send.h"
#include "race/game_session.h"
#include "race/messages.h"
#include "race/race_control.h"
#include "race/race_report_listener.h"
#include "race/race_rules.h"
#include "race/slot_drivers.h"
#include "vehicle/car_object.h"

#include <cstdio>
#include <cstring>

namespace qv {

RaceState* g_raceState = nullptr;
int32_t g_singlePlayerLimit = kSinglePlayerLimit;
// IsRaceFull caps this at kMaxRacePlayers, so a world with more places cannot push the grid past
// its array.
int32_t g_worldStartPlaces = kMaxRacePlayers;

namespace {

// Case counts here, unlike in FindPlayerByExactName. The limit is needed because a name of 24
// characters has no terminator.
bool SameName(const std::array<char, 24>& a, const std::array<char, 24>& b) {
    return std::strncmp(a.data(), b.data(), a.size()) == 0;
}

// The lap data file and the session are dealt with while the car still exists, as both calls are
// given the car itself. Both pointers are cleared afterwards, so a second call for the same slot
// deletes nothing twice.
void DeletePlayerCar(RacePlayer& player) {
    if (player.car != nullptr) CloseLapDataFile(*player.car);
    ForgetSessionCar(player.car);
    delete player.car;
    player.car = nullptr;
    delete player.ai;
    player.ai = nullptr;
}

// A loaded car reads its setup and colours from its slot's car choice: when
// the slot moved from `from`, the car follows it. Cars with their own (lent
// to the race by tests and tools) keep theirs.
void RelinkCarChoice(RacePlayer& player, const RacePlayer& from) {
    CarObject* car = player.car;
    if (car == nullptr) return;
    // Addresses are compared, not contents. When slot 3 moves to slot 2, a car that read its setup
    // from slot 3 now reads it from slot 2; one that points anywhere else is left alone.
    if (car->setup == &from.carChoice.setup) car->setup = &player.carChoice.setup;
    if (car->colour == &from.carChoice.colour) car->colour = &player.carChoice.colour;
}

} // namespace

RaceState& CreateRaceState() {
    // Any earlier state goes first with its cars, so pointers into it are dead after this call.
    DeleteRaceState();
    g_raceState = new RaceState;
    g_raceState->Reset();
    return *g_raceState;
}

void DeleteRaceState() {
    if (g_raceState == nullptr) return;
    g_raceState->DeleteAllCars();
    delete g_raceState;
    g_raceState = nullptr;
}

// Overwrites the slots without deleting the cars in them, so a state that still has cars needs
// DeleteAllCars first.
void RaceState::Reset() {
    *this = RaceState{};
    raceLength = 5;
    selectTimer = 4000;
    aiSkill = static_cast<uint8_t>(g_settings.skillLevel);
    wind = 1;
    qualifyMinutes = 0;
    selectedSlot = 0;
}

// The kind is left out of the sums because it is local on one machine and remote on the others.
// Colours and setup have sums of their own, so a difference can be told apart from one in the
// rest.
void RacePlayer::AddToSyncSums(uint32_t& main, uint32_t& colours, uint32_t& setup) const {
    const ConnectionTable& conns = g_connections;
    // The connection's id goes into the sum instead of its place in the table; an index beyond the
    // table is used as it stands.
    const uint8_t connId = join.connectionIndex < conns.count ? conns.connections[join.connectionIndex].id
                                                              : join.connectionIndex;
    main = CrcAddBytes(main, join.name.data(), join.name.size());
    main = CrcAddByte(main, connId);
    main = CrcAddU16(main, join.flags);
    main = CrcAddByte(main, join.body);
    main = CrcAddByte(main, join.playerId);
    main = CrcAddByte(main, join.gridIndex);
    main = CrcAddBytes(main, carChoice.carName.data(), carChoice.carName.size());
    colours = CrcAddBytes(colours, &carChoice.colour, sizeof carChoice.colour);
    setup = CrcAddBytes(setup, &carChoice.setup, sizeof carChoice.setup);
}

void RacePlayer::ResetForRace() {
    // As a car at rest holds them: steering centred, no direct gear request.
    recordedControls = {};
    // Zero, which the line above gives each control, is not the rest value of these two. 0x8000 is
    // the middle of a 16-bit range.
    recordedControls[CTRL_STEER] = 0x8000;
    recordedControls[CTRL_GEAR] = 255;
    stateWaiting = 0;
    stateFrame = 0;
    stateRateSecond = stateRateCount = 0;
    stateTakenFrame = 0;
}

void RaceState::PrepareForStart(bool keepResults) {
    for (RacePlayer& player : players) player.ResetForRace();
    bestLapNumber = 0;
    bestTimingCount = 0;
    bestTimes = {};
    orderLength = 0;
    hotLapping = 0;
    lapValid = 0;
    nextLapValid = 0;
    // Hot lapping needs a local human alone on the grid outside multiplayer. lapValid stays 0 and
    // nextLapValid becomes 1, so the lap begun at the start does not count but the next one can.
    if (hotLapMode != 0 && playerCount == 1 && players[0].join.kind == PLAYER_LOCAL_HUMAN &&
        !g_multiplayer.gameActive) {
        hotLapping = 1;
        nextLapValid = 1;
    }
    if (!keepResults) ClearResults();
}

void RaceState::ClearResults() {
    finalResultsLogged = false;
    resultCount = 0;
    resultScroll = 0;
    resultsCheckStep = 0;
    results = {};
}

// Does not look for a driver who is already there; callers do that first. The limit per connection
// holds in multiplayer only, and its message is shown just on the machine whose own driver was
// turned down.
RacePlayer* RaceState::AddPlayer(const PlayerJoinInfo& join) {
    const int32_t own = g_connections.ownIndex;
    if (g_multiplayer.gameActive) {
        int32_t sameConn = 0;
        for (int32_t i = 0; i < playerCount; ++i)
            if (players[i].join.connectionIndex == join.connectionIndex) ++sameConn;
        if (sameConn >= kMaxLocalPlayersPerConn) {
            if (join.connectionIndex == own) AddSystemLine(msg::MaxLocalDrivers, kColourError);
            return nullptr;
        }
    }
    if (playerCount >= kMaxRacePlayers) return nullptr;
    RacePlayer& player = players[playerCount];
    player = RacePlayer{};
    player.join = join;
    if (join.connectionIndex == own) {
        // playerCount has not been raised yet, so it is the number of the new slot.
        selectedSlot = playerCount;
    } else if (player.join.kind == PLAYER_LOCAL_HUMAN || player.join.kind == PLAYER_LOCAL_AI) {
        // Relies on each remote kind being the local kind plus one.
        player.join.kind = static_cast<uint8_t>(player.join.kind + 1);
    }
    ++playerCount;
    return &player;
}

RacePlayer* RaceState::AddOrUpdatePlayer(const PlayerJoinInfo& join) {
    // An id of 0 finds nobody, so such a join is treated as a new driver.
    RacePlayer* existing = FindPlayerById(join.playerId);
    if (existing != nullptr) {
        // Only the join part is replaced; the driver's car and car choice stay. The kind has to be
        // turned remote again because the new join brings the sender's local kind with it.
        existing->join = join;
        if (join.connectionIndex != g_connections.ownIndex &&
            (join.kind == PLAYER_LOCAL_HUMAN || join.kind == PLAYER_LOCAL_AI))
            existing->join.kind = static_cast<uint8_t>(join.kind + 1);
        return existing;
    }
    if (IsRaceFull() || HasPlayerAlready(join)) return nullptr;
    RacePlayer* player = AddPlayer(join);
    if (player != nullptr) selectTimer = 4000;
    return player;
}

// A human whose connection already has a human on the grid is updated in its slot and gets no
// second one. Others are added at the end, and for a driver of this machine the car choice goes
// out at once.
RacePlayer* RaceState::AddJoiningPlayer(const PlayerJoinInfo& join) {
    const bool human = join.kind == PLAYER_LOCAL_HUMAN || join.kind == PLAYER_REMOTE_HUMAN;
    if (human) {
        for (int32_t i = 0; i < playerCount; ++i) {
            RacePlayer& player = players[i];
            const bool playerHuman =
                player.join.kind == PLAYER_LOCAL_HUMAN || player.join.kind == PLAYER_REMOTE_HUMAN;
            if (!playerHuman || player.join.connectionIndex != join.connectionIndex) continue;
            // These three belong to the slot and not to the new join. The kind above all: the join
            // has the sender's local kind, while the slot's was already adjusted when it was
            // added.
            const uint8_t kind = player.join.kind, grid = player.join.gridIndex,
                          notCounted = player.join.notCounted;
            player.join = join;
            player.join.kind = kind;
            player.join.gridIndex = grid;
            player.join.notCounted = notCounted;
            char line[128];
            if (player.car != nullptr) {
                player.car->ApplyPlayerFlags(player.join.flags);
                std::snprintf(line, sizeof line, msg::UpdatedControls, player.join.name.data());
            } else {
                std::snprintf(line, sizeof line, msg::DoesNotHaveCar, player.join.name.data());
                // Back from the pits: its car comes with its car choice.
                if (player.join.connectionIndex == g_connections.ownIndex) player.SendCarChange(g_settings.selectedCar);
            }
            AddSystemLine(line, kColourInfo);
            return &player;
        }
    }
    if (IsRaceFull()) return nullptr;
    // The host sends a player the race cannot take straight out again, so
    // every machine adds and removes it at the same frames.
    const bool refused =
        IsActiveHost() &&
        (HasPlayerAlready(join) ||
         (join.connectionIndex != 0 && CountConnPlayers(join.connectionIndex) >= g_settings.carsPerGuest));
    // The refusal was worked out before this call because the new slot would itself match
    // HasPlayerAlready and raise the count. With carsPerGuest at 1, a guest's second driver finds
    // a count of 1 and is refused; connection 0 has no such limit.
    RacePlayer* player = AddPlayer(join);
    if (player == nullptr) return nullptr;
    if (refused) {
        const uint8_t leave[4] = {MPS_RACE_CONTROL, 9, join.playerId, RACE_EXIT_SILENT};
        AddStorePacket(leave, sizeof leave);
        // The driver is on the grid until the packet runs, so the caller gets its slot like any
        // other, but no car choice is sent for it.
        return player;
    }
    if (player->join.connectionIndex == g_connections.ownIndex) player->SendCarChange(g_settings.selectedCar);
    return player;
}

bool RaceState::IsRaceFull() const {
    // The lower of the world's places and the array size counts everywhere; the single-player
    // limit comes on top outside multiplayer.
    const int32_t places = std::min(g_worldStartPlaces, kMaxRacePlayers);
    if (playerCount >= places) return true;
    return !g_multiplayer.gameActive && playerCount >= g_singlePlayerLimit;
}

bool RaceState::HasPlayerAlready(const PlayerJoinInfo& join) const {
    const bool human = join.kind == PLAYER_LOCAL_HUMAN || join.kind == PLAYER_REMOTE_HUMAN;
    for (int32_t i = 0; i < playerCount; ++i) {
        const PlayerJoinInfo& other = players[i].join;
        const bool otherHuman = other.kind == PLAYER_LOCAL_HUMAN || other.kind == PLAYER_REMOTE_HUMAN;
        // Humans clash by connection and AI drivers by name. A human and an AI driver with the
        // same name do not clash.
        if (human && otherHuman && other.connectionIndex == join.connectionIndex) return true;
        if (!human && !otherHuman && SameName(other.name, join.name)) return true;
    }
    return false;
}

namespace {

// "<prefix>_<skin>" added unless it is listed already or the list is full; no skin adds nothing.
void AddSkinEntry(CarSkinEntry* list, int32_t most, int32_t& count, const char* prefix, const char* skin,
                  size_t skinSize, uint32_t present) {
    // The skin may fill its field without a terminator, so the length is bounded here and handed
    // to the %.*s below. Prefix HEL with skin ABC gives HEL_ABC.
    const int length = static_cast<int>(strnlen(skin, skinSize));
    if (prefix == nullptr || length == 0 || count >= most) return;
    CarSkinEntry entry;
    entry.present = present;
    std::snprintf(entry.name.data(), entry.name.size(), "%s_%.*s", prefix, length, skin);
    for (int32_t i = 0; i < count; ++i)
        if (list[i].name == entry.name) return;
    list[count++] = entry;
}

} // namespace

int32_t RaceState::ListCarSkins(CarSkinEntry* list, int32_t most) const {
    int32_t count = 0;
    for (int32_t i = 0; i < playerCount; ++i) {
        const RacePlayer& player = players[static_cast<size_t>(i)];
        const PlayerCarChoice& choice = player.carChoice;
        // The helmet comes with the join and is listed even for a driver without a car choice.
        if (player.hasChoice)
            AddSkinEntry(list, most, count, CarCodeForName(choice.carName.data()), choice.colour.name.data(),
                         choice.colour.name.size(), choice.skinPresent);
        AddSkinEntry(list, most, count, "HEL", player.join.helmet.data(), player.join.helmet.size(),
                     player.join.helmetPresent);
    }
    return count;
}

void RaceState::RemovePlayer(int32_t slot) {
    if (slot < 0 || slot >= playerCount) return;
    // Called first, while the slot still holds the driver and its car.
    GetRaceReportListener().PlayerLeaving(players[slot]);
    if (g_connections.ownIndex == 0) RememberUsedId(players[slot].join.playerId);
    // Has to come before DeletePlayerCar, which clears the car pointer tested here.
    if (players[slot].car != nullptr && g_sessionKind == SESSION_RACE && !g_racePath.layoutStart)
        ScheduleResultsCheck();
    DeletePlayerCar(players[slot]);
    for (int32_t i = slot; i + 1 < playerCount; ++i) {
        players[i] = players[i + 1];
        // The slot below is already a copy, but its car still points into slot i + 1, so that
        // address is passed as the old place.
        RelinkCarChoice(players[i], players[i + 1]);
    }
    --playerCount;
    // The last slot still holds a second copy of the pointers that moved down. Emptying it leaves
    // each car with one owner.
    players[playerCount] = RacePlayer{};
    // The selection stays with its driver: with 4 selected, removing slot 2 makes it 3. If the
    // selected driver leaves, the next one moves into the selection, or the new last one when
    // there is no next.
    if (selectedSlot > slot)
        --selectedSlot;
    else if (selectedSlot == slot)
        selectedSlot = std::min(selectedSlot, playerCount - 1);
    // Closes the gap and renumbers in one pass: an order of 2, 0, 3, 1 without slot 1 becomes 1,
    // 0, 2.
    int32_t kept = 0;
    for (int32_t i = 0; i < orderLength; ++i) {
        const int32_t entry = raceOrder[i];
        if (entry == slot) continue;
        raceOrder[kept++] = static_cast<uint8_t>(entry > slot ? entry - 1 : entry);
    }
    orderLength = static_cast<uint8_t>(kept);
    // Ready marks do not outlive an empty grid. The selection can be -1 by now, so it is set back
    // to 0.
    if (playerCount == 0) {
        for (int32_t i = 0; i < g_connections.count; ++i) g_connections.connections[i].ready = 0;
        selectedSlot = 0;
    }
    if (selectedSlot >= 0 && selectedSlot < playerCount &&
        players[selectedSlot].join.kind != PLAYER_LOCAL_HUMAN)
        selectTimer = 4000;
}

void RaceState::SwapSlots(int32_t a, int32_t b) {
    if (a == b) return;
    // Each car goes with its driver but still points at the slot it left, so both are relinked
    // afterwards. selectedSlot and raceOrder keep their slot numbers.
    std::swap(players[a], players[b]);
    RelinkCarChoice(players[a], players[b]);
    RelinkCarChoice(players[b], players[a]);
}

RacePlayer* RaceState::FindLocalHuman() {
    for (int32_t i = 0; i < playerCount; ++i)
        if (players[i].join.kind == PLAYER_LOCAL_HUMAN) return &players[i];
    return nullptr;
}

RacePlayer* RaceState::FindPlayerById(uint8_t id) {
    const int32_t slot = FindSlotIndexById(id);
    return slot < 0 ? nullptr : &players[slot];
}

int32_t RaceState::FindSlotIndexById(uint8_t id) const {
    // 0 stands for no id; slots that hold 0 are never found.
    if (id == 0) return -1;
    for (int32_t i = 0; i < playerCount; ++i)
        if (players[i].join.playerId == id) return i;
    return -1;
}

int32_t RaceState::FindSlotOfCar(const CarObject* car) const {
    // Without this, a null car would match the first driver who has none.
    if (car == nullptr) return -1;
    for (int32_t i = 0; i < playerCount; ++i)
        if (players[i].car == car) return i;
    return -1;
}

int32_t RaceState::FindFirstLocalHuman() const {
    for (int32_t i = 0; i < playerCount; ++i)
        if (players[i].join.kind == PLAYER_LOCAL_HUMAN) return i;
    return -1;
}

RacePlayer* RaceState::FindPlayerByExactName(const char* name) {
    for (int32_t i = 0; i < playerCount; ++i) {
        // One byte more than the name field, so that a name of 24 characters is terminated before
        // the comparison, which ignores case.
        char own[25] = {};
        std::memcpy(own, players[i].join.name.data(), 24);
        if (EqualsNoCase(own, name)) return &players[i];
    }
    return nullptr;
}

void RaceState::DeleteAllCars() {
    // Covers the whole array and not just playerCount. The drivers stay on the grid, without cars
    // and no longer marked as in the pits.
    for (RacePlayer& player : players) {
        player.join.flags = static_cast<uint16_t>(player.join.flags & ~kPlayerFlagInPits);
        DeletePlayerCar(player);
    }
}

uint32_t RaceState::HashCarPositions() const {
    // The sum starts from the step and takes the cars in slot order, so two machines match when
    // step, order and positions agree.
    uint32_t crc = static_cast<uint32_t>(step);
    for (int32_t i = 0; i < playerCount; ++i) {
        const CarObject* car = players[i].car;
        if (car == nullptr) continue;
        crc = CrcAddU32(crc, static_cast<uint32_t>(car->position.x));
        crc = CrcAddU32(crc, static_cast<uint32_t>(car->position.y));
        crc = CrcAddU32(crc, static_cast<uint32_t>(car->position.z));
    }
    return crc;
}

RacePlayer* FindRacePlayer(const CarObject* car) {
    if (g_raceState == nullptr) return nullptr;
    const int32_t slot = g_raceState->FindSlotOfCar(car);
    return slot < 0 ? nullptr : &g_raceState->players[slot];
}

CarObject* RaceSlotCar(int32_t slot) {
    // Checked against the array size only: a slot past playerCount is empty and gives null.
    if (g_raceState == nullptr || slot < 0 || slot >= kMaxRacePlayers) return nullptr;
    return g_raceState->players[slot].car;
}

const RacePlayer* FindConnectionPlayer(const Conn& connection) {
    if (g_raceState == nullptr) return nullptr;
    // The connection has to be an element of the table itself, as its index comes from its
    // address; a copy would not work.
    const auto index = &connection - g_connections.connections.data();
    if (index < 0 || index >= g_connections.count) return nullptr;
    for (int32_t i = 0; i < g_raceState->playerCount; ++i) {
        const RacePlayer& player = g_raceState->players[i];
        // The index alone is not enough, since AI drivers share their connection; the name picks
        // out the right one.
        if (player.join.connectionIndex == index &&
            std::strncmp(player.join.name.data(), connection.playerName, kPlayerNameSize) == 0)
            return &player;
    }
    return nullptr;
}

bool GameHidesText() {
    return false;
}

bool HotLapCheckRunning() {
    return g_raceState != nullptr && g_raceState->hotLapping != 0;
}

void InvalidateHotLap(HotLapInvalidReason reason) {
    const auto replay = [](const uint8_t* bytes, uint32_t) {
        HotLapInvalidReason kept{};
        std::memcpy(&kept, bytes, sizeof kept);
        InvalidateHotLap(kept);
    };
    // When the call is put off, the reason is kept as bytes and replay later makes the same call
    // again. The race state is tested only when the effect is carried out, as it may be gone by
    // then.
    if (DeferEffect(replay, &reason, sizeof reason)) return;
    if (g_raceState != nullptr) g_raceState->InvalidateHotLap(reason);
}

} // namespace qv
