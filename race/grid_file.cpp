// Grid files data\grids\<name>.rac: the players of the race setup with the
// race settings (docs/race-files.md).
#include "race/grid_file.h"
#include "core/car_catalogue.h"
#include "core/data_file.h"
#include "core/data_paths.h"
#include "core/file_names.h"
#include "core/message_lines.h"
#include "core/screen.h"
#include "core/settings.h"
#include "core/string_helpers.h"
#include "net/connections.h"
#include "net/player_ids.h"
#include "race/messages.h"
#include "race/race_report_listener.h"
#include "race/race_rules.h"
#include "race/race_setup_settings.h"
#include "race/race_state.h"

#include <cstdio>
#include <cstring>
#include <vector>

namespace qv {

namespace {

constexpr const char* kGridMagic = "QVRGSC";
constexpr int32_t kGridVersion = 251;
constexpr int32_t kOldestGridVersion = 250;
// Stored in the byte just before the player records. ReadGrid takes 12 to 14, so a higher number
// here needs that check widened too.
constexpr int32_t kGridRecordVersion = 14;
// Bytes one player takes in the file, used by ReadGrid to refuse a short file before it reads the
// players. It has to agree with RacePlayer::WriteRecord: too large a figure would refuse whole
// files.
constexpr size_t kPlayerRecordSize = 212 + sizeof(ColourConfig);

// Without a screen the load is quiet (the race setup's own grid).
void ShowLoadFailure(Screen* screen, const char* reason) {
    if (screen == nullptr) return;
    char text[128];
    std::snprintf(text, sizeof text, "%s %s", msg::RaceLoad, reason);
    ShowScreenMessage(screen, text);
}

} // namespace

std::string GridFilePath(const char* name) {
    return MakeDataPath("data\\grids", name, ".rac");
}

// Writes eight settings, the track name, four bytes ending in the player count, three zeros and
// the record version, then the players. ReadGrid takes the same bytes by position and reads 32 for
// the name, so both must change together.
void WriteGrid(const RaceState& race, DataFile& file) {
    for (uint8_t v : {race.qualifyMinutes, race.startLightSeconds, uint8_t{0}, uint8_t{0}, race.raceLength,
                      race.aiSkill, race.wind, race.hotLapMode})
        WriteDataU8(file, v);
    WriteDataBytes(file, race.trackName.data(), race.trackName.size());
    WriteDataU8(file, static_cast<uint32_t>(race.config));
    WriteDataU8(file, static_cast<uint32_t>(race.reversed));
    WriteDataU8(file, static_cast<uint32_t>(race.lighting));
    WriteDataU8(file, static_cast<uint32_t>(race.playerCount));
    const uint8_t zeros[3] = {};
    WriteDataBytes(file, zeros, 3);
    WriteDataU8(file, kGridRecordVersion);
    for (int32_t i = 0; i < race.playerCount; ++i) race.players[i].WriteRecord(file, 0);
}

// Works in two stages: the whole file is read and checked into locals, then the race is changed.
// Each refusal returns in the first stage, so a bad file leaves the race as it was.
const char* ReadGrid(RaceState& race, DataFile& file, int32_t version, bool withSettings) {
    if (version < kOldestGridVersion) return msg::WrongVersion;
    if (!g_racePath.worldLoaded) return msg::NoTrack;
    uint8_t settings[8];
    ReadDataBytes(file, settings, sizeof settings);
    char trackName[32];
    ReadDataBytes(file, trackName, sizeof trackName);
    uint8_t middle[4];
    ReadDataBytes(file, middle, sizeof middle);
    const int32_t count = middle[3];
    uint8_t rest[4];
    ReadDataBytes(file, rest, sizeof rest);
    const int32_t recordVersion = rest[3];
    if (DataFileFailed(file)) return msg::BadGridFile;
    if (recordVersion < 12 || recordVersion > 14) return msg::WrongVersion;
    // Checked before the vector is sized. The limit on the count also keeps the slot index below
    // in range, since each record fills at most one slot.
    if (count > kMaxRacePlayers || DataFileBytesLeft(file) < static_cast<size_t>(count) * kPlayerRecordSize)
        return msg::BadGridFile;
    std::vector<RacePlayer> players(static_cast<size_t>(count));
    for (RacePlayer& player : players)
        if (!player.ReadRecord(file, version, false)) return msg::BadGridFile;

    // The file is whole: take it. A grid never changes the track.
    if (withSettings) {
        // Values from the file are cut to the top of their range: 90 qualifying minutes become 60,
        // an aiSkill of 9 becomes 4.
        race.qualifyMinutes = std::min<uint8_t>(settings[0], 60);
        race.startLightSeconds = settings[1];
        race.raceLength = std::min<uint8_t>(settings[4], kMaxRaceLengthCode);
        race.aiSkill = std::min<uint8_t>(settings[5], 4);
        race.wind = std::min<uint8_t>(settings[6], 2);
        race.hotLapMode = settings[7] != 0;
    }
    CopyStringPadded(race.trackName.data(), g_settings.mapName, race.trackName.size());
    race.config = g_settings.config;
    race.reversed = g_settings.flip;
    race.lighting = g_settings.lighting;
    race.selectedSlot = -1;
    race.selectTimer = 0;
    // The slots carry the car pointers, so the cars go before the slots are blanked.
    race.DeleteAllCars();
    race.playerCount = 0;
    race.players = {};
    const Conn* own = OwnConn();
    for (RacePlayer& player : players) {
        if (CarIndexForName(player.carChoice.carName.data()) < 0) continue;
        // An AI with the same name as this connection's player is left out; the comparison covers
        // up to 24 characters.
        if (player.join.kind == PLAYER_LOCAL_AI && own != nullptr &&
            std::strncmp(player.join.name.data(), own->playerName, 24) == 0)
            continue;
        if (player.join.kind == PLAYER_LOCAL_HUMAN) {
            // The id is put back after FillLocal so that the player keeps the number stored in the
            // grid, unless the check below replaces it.
            const uint8_t id = player.join.playerId;
            player.join.FillLocal();
            player.join.playerId = id;
        }
        player.join.kind &= 3;
        player.join.connectionIndex = static_cast<uint8_t>(g_connections.ownIndex);
        // The slots were blanked above, so a match is a player this loop has placed: with two
        // records of id 7, the first keeps it and the second gets a new one.
        if (player.join.playerId == 0 || race.FindSlotIndexById(player.join.playerId) >= 0)
            player.join.playerId = AllocatePlayerId();
        // Numbered by the players kept, so a dropped one leaves no gap: if the second of three is
        // skipped, the third gets index 1.
        player.join.gridIndex = static_cast<uint8_t>(race.playerCount);
        race.players[race.playerCount++] = player;
    }
    race.started = 1;
    return nullptr;
}

bool RaceState::SaveGrid(const char* name, Screen* screen) {
    const std::string path = GridFilePath(name);
    if (path.empty() || !EnsureDataFolder("grids")) return false;
    DataFile file;
    if (!CreateDataFile(file, screen, path.c_str(), kGridMagic, kGridVersion)) return false;
    WriteGrid(*this, file);
    // WriteGrid returns nothing, so the close gives the result of the save.
    return CloseDataFile(file);
}

bool RaceState::LoadGrid(const char* name, Screen* screen, bool withSettings) {
    const std::string path = GridFilePath(name);
    if (path.empty()) {
        ShowLoadFailure(screen, msg::BadGridFile);
        return false;
    }
    DataFile file;
    int32_t version = 0;
    if (!OpenDataFile(file, screen, path.c_str(), kGridMagic, version, kGridVersion)) return false;
    const char* error = ReadGrid(*this, file, version, withSettings);
    CloseDataFile(file);
    if (error != nullptr) {
        ShowLoadFailure(screen, error);
        return false;
    }
    // ReadGrid itself makes no PlayerChanged calls, so loading through ReadGridImage makes none
    // either.
    for (int32_t slot = 0; slot < playerCount; ++slot) GetRaceReportListener().PlayerChanged(players[slot]);
    return true;
}

const char* ReadGridImage(RaceState& race, const uint8_t* bytes, size_t size, bool withSettings) {
    DataFile file;
    int32_t version = 0;
    const char* error = OpenDataFileFromMemory(file, bytes, size, kGridMagic, version, kGridVersion);
    if (error == nullptr) error = ReadGrid(race, file, version, withSettings);
    CloseDataFile(file);
    return error;
}

} // namespace qv
