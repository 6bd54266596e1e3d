#include "race/race_setup_actions.h"

#include "core/car_catalogue.h"
#include "core/colours.h"
#include "core/message_lines.h"
#include "core/messages.h"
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
#include "world/drive_path.h"
#include "world/world.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <string>

namespace qv {

namespace {

constexpr int32_t kVoteActionMargin = 200; // frames

int32_t g_aiNameIndex = 0;

bool IsLocalSlot(const RacePlayer& player) {
    return player.join.connectionIndex == g_connections.ownIndex &&
           (player.join.kind == PLAYER_LOCAL_HUMAN || player.join.kind == PLAYER_LOCAL_AI);
}

// The name is the own connection's or a grid driver's (case ignored).
bool AiNameTaken(const char* name) {
    const Conn* own = OwnConn();
    if (own != nullptr && EqualsNoCase(name, own->playerName)) return true;
    return g_raceState != nullptr && g_raceState->FindPlayerByExactName(name) != nullptr;
}

} // namespace

bool IsTrackChangeBusy() {
    return g_netFrames.hostTrackChange || g_netFrames.trackChangeRunning ||
           (g_world != nullptr && g_world->IsLoading());
}

bool RefuseWhileTrackChanging(const char* action) {
    if (!IsTrackChangeBusy()) return false;
    char line[kMessageLineSize];
    std::snprintf(line, sizeof line, msg::CantChangingTrack, action);
    AddSystemLine(line, kColourInfo);
    return true;
}

bool RefuseWhileBusy(const char* action) {
    return RefuseWhileGuestConnecting(action) || RefuseWhileTrackChanging(action);
}

bool IsCarEventSendAllowed() {
    return g_gameVotes.result == 0 || g_gameVotes.countdown >= kVoteActionMargin;
}

bool LocalDriverNotReady() {
    if (g_raceState == nullptr) return false;
    const RaceState& race = *g_raceState;
    for (int32_t i = 0; i < race.playerCount; ++i) {
        const RacePlayer& player = race.players[static_cast<size_t>(i)];
        if (IsLocalSlot(player) && (player.carChangeSent || !player.hasChoice)) return true;
    }
    return false;
}

const char* GetAiRefusal(bool forRace) {
    const DrivePath* path = g_world != nullptr ? g_world->FollowerContext().path : nullptr;
    if (path == nullptr || path->loopNodeCount == 0) return msg::AiCantDriveConfiguration;
    if (!forRace) return nullptr;
    const bool practiceOrQualifying = IsQualifyingEnabled() || g_raceSetup.raceLength == 0;
    if (path->PitNodeCount() == 0 && practiceOrQualifying) return msg::AiCantDriveConfiguration;
    if (g_raceSetup.wind != 0) return msg::AiCantDriveInWind;
    return nullptr;
}

bool CheckAiDriversBeforeStart() {
    if (g_raceState == nullptr || g_world == nullptr) return true;
    RaceState& race = *g_raceState;
    for (int32_t slot = 0; slot < race.playerCount; ++slot) {
        RacePlayer& player = race.players[static_cast<size_t>(slot)];
        if (player.join.kind != PLAYER_LOCAL_AI || player.join.connectionIndex != g_connections.ownIndex)
            continue;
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
        const auto fuel =
            static_cast<uint8_t>(std::clamp(knowledge.EstimateStartFuel(IsQualifyingEnabled(), stints), 0, 100));
        const std::array<uint8_t, 4> strategy{fuel, fuel, kAiTyreLimit, kAiStrategyFlags};
        if (player.join.strategy != strategy) {
            const uint8_t packet[8] = {MPS_STRATEGY, player.join.playerId, 0, 0, fuel, fuel, kAiTyreLimit,
                                       kAiStrategyFlags};
            AddStorePacket(packet, sizeof packet);
        }
        const double lapShare =
            knowledge.tankCapacity > 0 ? knowledge.fuelPerLap * 100.0 / knowledge.tankCapacity : 0;
        char line[kMessageLineSize];
        std::snprintf(line, sizeof line, msg::AiStartFuel, player.join.name.data(), lapShare, fuel, stints,
                      PluralSuffix(stints));
        AddSystemLine(line, kColourInfo);
    }
    return true;
}

int32_t PickFreeAiName() {
    for (int32_t tried = 0; tried < kAiNameCount; ++tried) {
        g_aiNameIndex = (g_aiNameIndex + 1) % kAiNameCount;
        if (!AiNameTaken(g_aiNames[static_cast<size_t>(g_aiNameIndex)].name)) return g_aiNameIndex;
    }
    return -1;
}

bool SetReady() {
    if (RefuseWhileTrackChanging(msg::ActionSetReady)) return false;
    if (LocalDriverNotReady() || !CheckAiDriversBeforeStart()) return false;
    const uint8_t packet[4] = {MPS_READY, 1, 0, 0};
    AddStorePacket(packet, sizeof packet);
    SendStoreFrame();
    return true;
}

void CancelReady() {
    if (RefuseWhileTrackChanging(msg::ActionSetReady)) return;
    const uint8_t packet[4] = {MPS_READY, 0, 0, 0};
    AddStorePacket(packet, sizeof packet);
    SendStoreFrame();
}

bool IsRaceSetupIdle() {
    return g_raceState != nullptr && g_gameSession == nullptr && g_multiplayer.gameActive &&
           !g_multiplayer.replayPlaying;
}

bool LocalHumanDriving() {
    if (g_gameSession == nullptr || g_raceState == nullptr) return false;
    const RacePlayer* own = g_raceState->FindLocalHuman();
    return own != nullptr && own->car != nullptr;
}

bool IsCarAllowedByHost(int32_t index) {
    return index >= 0 && index < 32 && (g_multiplayer.carsAllowed >> index & 1) != 0;
}

bool SelectCarForRace(int32_t index) {
    if (!IsCarAllowedByHost(index)) return false;
    CopyStringPadded(g_settings.selectedCar, CarCatalogue()[static_cast<size_t>(index)].fullName,
                     sizeof g_settings.selectedCar);
    g_settings.setupName[0] = '\0';
    g_settings.coloursName[0] = '\0';
    if (!IsRaceSetupIdle()) return true;
    RacePlayer* own = g_raceState->FindLocalHuman();
    if (own != nullptr && !IsStoreTooFull(kCarInfoSize)) own->SendCarChange(g_settings.selectedCar);
    return true;
}

} // namespace qv
