/*
 * Turns a request from the race setup into a store packet once the refusals that apply to it have
 * passed. The checks stop at the first one that refuses. Grid edits name drivers by player id, and
 * option changes send the new value worked out from g_raceSetup. SelectGridSlot, ChangeSkill,
 * ApplyLoadedGrid and ApplyMpFlags write local state directly instead. For a start, SetReady runs
 * the driver and AI checks first, so that the AI strategy packets are added before the ready mark.
 */
#include "race/race_setup_actions.h"
#include "race/race_setup_listener.h"

#include "core/car_catalogue.h"
#include "core/colours.h"
#include "core/message_lines.h"
#include "core/messages.h"
#include "core/screen.h"
#include "core/settings.h"
#include "core/string_helpers.h"
#include "core/text_codes.h"
#include "net/connections.h"
#include "net/multiplayer_state.h"
#include "net/player_ids.h"
#include "net/store_packets.h"
#include "net/store_ring.h"
#include "net/store_send.h"
#include "race/ai/ai_driver.h"
#include "race/ai/ai_knowledge.h"
#include "race/ai_names.h"
#include "race/game_session.h"
#include "race/messages.h"
#include "race/race_control.h"
#include "race/race_rules.h"
#include "race/race_setup_settings.h"
#include "race/race_state.h"
#include "core/listener_slot.h"
#include "world/drive_path.h"
#include "world/world.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <string>

namespace qv {

namespace {

constexpr int32_t kVoteActionMargin = 200; // frames

// Index of the name tried last, kept between calls so that the search goes on from there instead
// of starting over with the same names.
int32_t g_aiNameIndex = 0;

bool IsLocalSlot(const RacePlayer& player) {
    return player.join.connectionIndex == g_connections.ownIndex &&
           (player.join.kind == PLAYER_LOCAL_HUMAN || player.join.kind == PLAYER_LOCAL_AI);
}

// The name is the own connection's or a grid driver's (case ignored).
bool AiNameTaken(const char* name) {
    // Without an own connection, or without a race state, that half of the test finds nothing and
    // the name counts as free.
    const Conn* own = OwnConn();
    if (own != nullptr && EqualsNoCase(name, own->playerName)) return true;
    return g_raceState != nullptr && g_raceState->FindPlayerByExactName(name) != nullptr;
}

// "Can't <action> - <reason>" as a system line.
void SayCant(const char* format, const char* action) {
    // The format takes the action as its one argument. snprintf cuts a text that is longer than
    // the line.
    char line[kMessageLineSize];
    std::snprintf(line, sizeof line, format, action);
    AddSystemLine(line, kColourInfo);
}

} // namespace

bool IsTrackChangeBusy() {
    return g_netFrames.hostTrackChange || g_netFrames.trackChangeRunning ||
           (g_world != nullptr && g_world->IsLoading());
}

bool RefuseWhileTrackChanging(const char* action) {
    if (!IsTrackChangeBusy()) return false;
    SayCant(msg::CantChangingTrack, action);
    return true;
}

bool RefuseWhileBusy(const char* action) {
    // The guest test comes first and the || stops there, so only one of the two refusals is shown.
    return RefuseWhileGuestConnecting(action) || RefuseWhileTrackChanging(action);
}

bool IsCarEventSendAllowed() {
    // A result of 0 lets events out whatever the countdown holds. With a result set, a countdown
    // of 200 still passes and 199 does not.
    return g_gameVotes.result == 0 || g_gameVotes.countdown >= kVoteActionMargin;
}

bool LocalDriverNotReady() {
    if (g_raceState == nullptr) return false;
    const RaceState& race = *g_raceState;
    for (int32_t i = 0; i < race.playerCount; ++i) {
        const RacePlayer& player = race.players[static_cast<size_t>(i)];
        // carChangeSent counts even when the slot already has a choice: what the grid shows is
        // then not yet what the driver asked for.
        if (IsLocalSlot(player) && (player.carChangeSent || !player.hasChoice)) return true;
    }
    return false;
}

const char* GetAiRefusal(bool forRace) {
    const DrivePath* path = g_world != nullptr ? g_world->FollowerContext().path : nullptr;
    // A missing path and a path without loop nodes get the same refusal. This has to come before
    // PitNodeCount, which needs the path.
    if (path == nullptr || path->loopNodeCount == 0) return msg::AiCantDriveConfiguration;
    if (!forRace) return nullptr;
    // Length code 0 is practice. A path without pit nodes passes for a race of 5 laps, but turning
    // qualifying on for the same race refuses it.
    const bool practiceOrQualifying = IsQualifyingEnabled() || g_raceSetup.raceLength == 0;
    if (path->PitNodeCount() == 0 && practiceOrQualifying) return msg::AiCantDriveConfiguration;
    if (g_raceSetup.wind != 0) return msg::AiCantDriveInWind;
    return nullptr;
}

// The first slot that fails ends the check; packets added for the slots before it are not taken
// back. Packets are only added here, and SetReady sends them with its own.
bool CheckAiDriversBeforeStart() {
    if (g_raceState == nullptr || g_world == nullptr) return true;
    RaceState& race = *g_raceState;
    for (int32_t slot = 0; slot < race.playerCount; ++slot) {
        RacePlayer& player = race.players[static_cast<size_t>(slot)];
        if (player.join.kind != PLAYER_LOCAL_AI || player.join.connectionIndex != g_connections.ownIndex)
            continue;
        // Passing this also proves that the follower path is not null, which the knowledge load
        // below relies on when it reads loopNodeCount.
        if (const char* refusal = GetAiRefusal(true)) {
            AddSystemLine(refusal, kColourInfo);
            return false;
        }
        std::string path, code;
        if (!AiKnowledgeFileNameForCar(player.carChoice.carName.data(), path, code)) return false;
        const DrivePath* drivePath = g_world->FollowerContext().path;
        AiKnowledge knowledge;
        if (!knowledge.Load(path.c_str(), drivePath->loopNodeCount)) {
            AddSystemLinePair(msg::CouldNotOpenFile, path.c_str(), kColourError);
            return false;
        }
        if (g_settings.aiUsePlySetup == 0 && !knowledge.MatchesSetupKey(player.carChoice.setup)) {
            AddSystemLinePair(msg::AiSettingsDoNotMatch, player.join.name.data(), kColourError);
            return false;
        }
        int32_t stints = 1;
        // The clamp has to come before the narrowing to a byte: an estimate of 300 becomes 100,
        // while the bare cast would make it 44.
        const auto fuel =
            static_cast<uint8_t>(std::clamp(knowledge.EstimateStartFuel(IsQualifyingEnabled(), stints), 0, 100));
        const std::array<uint8_t, 4> strategy{fuel, fuel, kAiTyreLimit, kAiStrategyFlags};
        // Compared with what the slot holds, so that getting ready again with an unchanged
        // estimate adds no packet once the strategy is in place.
        if (player.join.strategy != strategy) {
            const uint8_t packet[8] = {MPS_STRATEGY, player.join.playerId, 0, 0, fuel, fuel, kAiTyreLimit,
                                       kAiStrategyFlags};
            AddStorePacket(packet, sizeof packet);
        }
        // One lap's fuel as a percentage of the tank: 2 per lap with a capacity of 50 gives 4. A
        // capacity of 0 gives 0 instead of a division by zero.
        const double lapShare =
            knowledge.tankCapacity > 0 ? knowledge.fuelPerLap * 100.0 / knowledge.tankCapacity : 0;
        char line[kMessageLineSize];
        std::snprintf(line, sizeof line, msg::AiStartFuel, player.join.name.data(), lapShare, fuel, stints,
                      PluralSuffix(stints));
        AddSystemLine(line, kColourInfo);
    }
    return true;
}

// Steps before it tests, so the first call begins at index 1 and the name picked last is the last
// one to be tried again. After a full round without a free name the index is back where it began.
int32_t PickFreeAiName() {
    for (int32_t tried = 0; tried < kAiNameCount; ++tried) {
        g_aiNameIndex = (g_aiNameIndex + 1) % kAiNameCount;
        if (!AiNameTaken(g_aiNames[static_cast<size_t>(g_aiNameIndex)].name)) return g_aiNameIndex;
    }
    return -1;
}

bool SetReady() {
    if (RefuseWhileTrackChanging(msg::ActionSetReady)) return false;
    // Without a track the start would clear everyone's ready flag and start nothing.
    if (!g_racePath.worldLoaded) {
        SayCant(msg::CantNoTrack, msg::ActionSetReady);
        return false;
    }
    // LocalDriverNotReady goes first because the AI check finds each knowledge file by the
    // driver's chosen car. It shows no line of its own.
    if (LocalDriverNotReady() || !CheckAiDriversBeforeStart()) return false;
    const uint8_t packet[4] = {MPS_READY, 1, 0, 0};
    AddStorePacket(packet, sizeof packet);
    SendStoreFrame();
    return true;
}

// Only a track change stops this; the driver and AI checks matter for a start, not for taking the
// mark back.
void CancelReady() {
    if (RefuseWhileTrackChanging(msg::ActionSetReady)) return;
    const uint8_t packet[4] = {MPS_READY, 0, 0, 0};
    AddStorePacket(packet, sizeof packet);
    SendStoreFrame();
}

namespace {

constexpr int32_t kSelectionShownMs = 4000;
constexpr int32_t kMaxQualifyingMinutes = 60;
constexpr int32_t kMaxWind = 2;
constexpr int32_t kBigStep = 10; // the right button's step
// 35 is 0x23, the same bits as the constant below. Hot lapping differs only in that ApplyMpFlags
// adds none of the driver's optional flags.
constexpr uint32_t kHotLapRaceFlags = 35;
constexpr uint32_t kSinglePlayerRaceFlags = 0x23;

// Adds the packet and sends the frame at once. For MPS_GRID_EDIT, a picks the edit: 0 takes out
// the driver with id b, 1 swaps the drivers with ids b and c, 2 empties the grid.
void SendSetupPacket(uint8_t type, uint8_t a, uint8_t b, uint8_t c) {
    const uint8_t packet[4] = {type, a, b, c};
    AddStorePacket(packet, sizeof packet);
    SendStoreFrame();
}

void SendGarageRequest() {
    SendSetupPacket(MPS_TO_PITS, 0, 0, 0);
}

// The refusals a change of the grid meets first: an autocross start takes
// one car; nothing changes while a race runs.
bool RefuseGridChange() {
    // The player count lets the first driver of an autocross start in. RemoveDriver does not pass
    // through here, so that one car can be taken off again.
    if (g_racePath.layoutStart && g_raceState != nullptr && g_raceState->playerCount > 0) {
        AddSystemLine(msg::AutocrossOneStart, kColourInfo);
        return true;
    }
    if (g_gameSession != nullptr) {
        AddSystemLine(msg::RaceInProgress, kColourInfo);
        return true;
    }
    return false;
}

// old + step up to the maximum, or old - step down to 0; -1 at the limit.
int32_t SteppedValue(int32_t old, bool up, int32_t step, int32_t maximum) {
    // With a maximum of 60, a step of 10 takes 55 to 60, and 60 then gives -1. Down by 10, 4
    // becomes 0. As 0 is a real value, callers test for >= 0 before they send.
    if (up) return old < maximum ? std::min(old + step, maximum) : -1;
    return old > 0 ? std::max(old - step, 0) : -1;
}

// constinit makes the slot ready before any constructor of a global object runs, so start-up order
// does not matter to it.
ListenerSlot<RaceSetupListener> constinit g_raceSetupListener;

} // namespace

void SetRaceSetupListener(RaceSetupListener* listener) {
    g_raceSetupListener.Set(listener);
}

RaceSetupListener& GetRaceSetupListener() {
    return g_raceSetupListener.Get();
}

void JoinOrSwap(bool swap) {
    if (g_raceState == nullptr || RefuseGridChange()) return;
    RaceState& race = *g_raceState;
    if (swap) {
        if (RefuseWhileBusy(msg::ActionSwapPosition)) return;
        const RacePlayer* own = race.FindLocalHuman();
        if (own == nullptr || race.selectedSlot < 0 || race.selectedSlot >= race.playerCount) return;
        // Ids and not slot numbers go out, because slots move down when a driver leaves and a
        // number could mean someone else by the time the packet runs.
        SendSetupPacket(MPS_GRID_EDIT, 1, own->join.playerId,
                        race.players[static_cast<size_t>(race.selectedSlot)].join.playerId);
        return;
    }
    // Only joining needs a car; a swap has returned by now.
    if (!IsSelectedCarAllowed()) return SendGarageRequest();
    if (RefuseWhileBusy(msg::ActionJoinRace)) return;
    if (!race.IsRaceFull()) SendJoinRequest();
}

void AddAiDriver(Screen* screen) {
    if (g_raceState == nullptr || RefuseGridChange()) return;
    if (!IsSelectedCarAllowed()) return SendGarageRequest();
    if (RefuseWhileBusy(msg::ActionAddAi) || g_raceState->IsRaceFull()) return;
    const int32_t index = PickFreeAiName();
    if (index < 0) return;
    const char* name = g_aiNames[static_cast<size_t>(index)].name;
    // The picked index has already moved on, so after this refusal the next request tries another
    // name.
    if (EqualsNoCase(name, g_settings.plyName)) {
        ShowScreenMessage(screen, msg::LocalDriversSameName);
        return;
    }
    SendAddAiRequest(name, index);
}

void RemoveDriver(int32_t slot) {
    if (g_raceState == nullptr || slot < 0 || slot >= g_raceState->playerCount) return;
    if (g_gameSession != nullptr) {
        AddSystemLine(msg::RaceInProgress, kColourInfo);
        return;
    }
    if (RefuseWhileGuestConnecting(msg::ActionRemoveDriver)) return;
    SendSetupPacket(MPS_GRID_EDIT, 0, g_raceState->players[static_cast<size_t>(slot)].join.playerId, 0);
}

void SpectateAll() {
    if (g_raceState == nullptr) return;
    // Goes from the last slot down: a removal moves only the later slots, so those still to be
    // visited keep their numbers.
    for (int32_t slot = g_raceState->playerCount - 1; slot >= 0; --slot) {
        const RacePlayer& player = g_raceState->players[static_cast<size_t>(slot)];
        if (player.join.kind == PLAYER_LOCAL_HUMAN && player.join.connectionIndex == g_connections.ownIndex)
            RemoveDriver(slot);
    }
}

void GoToGarage() {
    if (g_netFrames.guestConnecting) {
        AddSystemLine(msg::WaitGuestConnecting, kColourInfo);
        return;
    }
    if (g_raceState != nullptr) {
        const RacePlayer* own = g_raceState->FindLocalHuman();
        // The driver is taken off the grid only when its name is the one in the settings, whatever
        // the case. The garage request below goes out either way.
        if (own != nullptr && EqualsNoCase(own->join.name.data(), g_settings.plyName))
            SendSetupPacket(MPS_GRID_EDIT, 0, own->join.playerId, 0);
    }
    SendGarageRequest();
}

void ClearGrid() {
    SendSetupPacket(MPS_GRID_EDIT, 2, 0, 0);
}

void SelectGridSlot(int32_t slot) {
    if (g_raceState == nullptr) return;
    // Not range checked here; whoever indexes with selectedSlot has to check it, as JoinOrSwap
    // does.
    g_raceState->selectedSlot = slot;
    g_raceState->selectTimer = kSelectionShownMs;
}

void ChangeSkill(bool up) {
    g_settings.skillLevel = std::clamp(g_settings.skillLevel + (up ? 1 : -1), 0, kAiSkillCount - 1);
    // The race state has its own copy of the skill, which Reset fills from the settings, so both
    // are kept equal.
    if (g_raceState != nullptr) g_raceState->aiSkill = static_cast<uint8_t>(g_settings.skillLevel);
}

void ChangeQualifying(bool up, bool bigStep) {
    if (RefuseWhileBusy(msg::ActionChangeQualifying)) return;
    const int32_t value =
        SteppedValue(g_raceSetup.qualifyingMinutes, up, bigStep ? kBigStep : 1, kMaxQualifyingMinutes);
    if (value >= 0) SendSetupPacket(MPS_QUAL_TIME, static_cast<uint8_t>(value), 0, 0);
}

void ChangeLaps(bool up, bool bigStep) {
    if (g_racePath.layoutStart) {
        AddSystemLine(msg::AutocrossFixedLaps, kColourInfo);
        return;
    }
    if (RefuseWhileBusy(msg::ActionChangeLaps)) return;
    // The step is in length codes, not laps: from 100 one step up is code 101 or 110 laps, a big
    // step from 95 gives 105 or 150 laps, and one step from 190 (1000 laps) gives 191, a race of
    // one hour.
    const int32_t value = SteppedValue(g_raceSetup.raceLength, up, bigStep ? kBigStep : 1, kMaxRaceLengthCode);
    if (value >= 0)
        SendSetupPacket(MPS_RACE_LENGTH, 0, static_cast<uint8_t>(value & 0xFF), static_cast<uint8_t>(value >> 8));
}

void ChangeWind(bool up) {
    if (RefuseWhileBusy(msg::ActionChangeWind)) return;
    const int32_t value = SteppedValue(g_raceSetup.wind, up, 1, kMaxWind);
    if (value >= 0) SendSetupPacket(MPS_WIND, static_cast<uint8_t>(value), 0, 0);
}

void ApplyLoadedGrid() {
    if (g_raceState == nullptr) return;
    const RaceState& race = *g_raceState;
    for (int32_t slot = 0; slot < race.playerCount; ++slot) {
        const RacePlayer& player = race.players[static_cast<size_t>(slot)];
        // With several local humans on the grid, the one in the highest slot decides the selected
        // car.
        if (player.join.kind == PLAYER_LOCAL_HUMAN)
            CopyStringPadded(g_settings.selectedCar, player.carChoice.carName.data(), sizeof g_settings.selectedCar);
    }
    g_raceSetup.qualifyingMinutes = race.qualifyMinutes;
    g_raceSetup.raceLength = race.raceLength;
    g_raceSetup.wind = race.wind;
}

void ApplyMpFlags() {
    // The mask lets just the two optional flags through from the settings; other bits set there do
    // not reach the session.
    g_multiplayer.raceFlags = g_raceSetup.hotLapping != 0
                                  ? kHotLapRaceFlags
                                  : (static_cast<uint32_t>(g_settings.mpFlags) &
                                     (kRaceFlagPitStopRequired | kRaceFlagResetsAllowed)) |
                                        kSinglePlayerRaceFlags;
}

bool IsRaceSetupIdle() {
    if (g_raceState == nullptr || g_gameSession != nullptr) return false;
    // Outside a multiplayer session, or during a replay, the race setup screen has to be there.
    return (g_multiplayer.gameActive && !g_multiplayer.replayPlaying) || GetRaceSetupListener().RaceScreen() != nullptr;
}

bool LocalHumanDriving() {
    if (g_gameSession == nullptr || g_raceState == nullptr) return false;
    const RacePlayer* own = g_raceState->FindLocalHuman();
    return own != nullptr && own->car != nullptr;
}

bool IsCarAllowedByHost(int32_t index) {
    // The range test keeps the shift within 32 bits and has to come first. The shift binds tighter
    // than the &: a mask of 5 allows cars 0 and 2.
    return index >= 0 && index < 32 && (g_multiplayer.carsAllowed >> index & 1) != 0;
}

bool SelectCarForRace(int32_t index) {
    if (!IsCarAllowedByHost(index)) return false;
    CopyStringPadded(g_settings.selectedCar, CarCatalogue()[static_cast<size_t>(index)].fullName,
                     sizeof g_settings.selectedCar);
    // The two names belonged to the car selected before, so they are emptied before the new choice
    // goes out.
    g_settings.setupName[0] = '\0';
    g_settings.coloursName[0] = '\0';
    ResendLocalCarChoice();
    return true;
}

void ResendLocalCarChoice() {
    // An idle setup also guarantees a race state, so the next line needs no null test of its own.
    if (!IsRaceSetupIdle()) return;
    RacePlayer* own = g_raceState->FindLocalHuman();
    // Without room in the store for a whole car info, nothing is sent and no line is shown.
    if (own != nullptr && !IsStoreTooFull(kCarInfoSize)) own->SendCarChange(g_settings.selectedCar);
}

} // namespace qv
