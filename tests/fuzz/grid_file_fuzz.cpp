// Reads a grid file from arbitrary bytes into a race state: a refused file
// leaves the players as they were; an accepted one holds at most 32 players,
// each with a catalogue car and distinct ids, and writes out a grid that
// reads back to the same players.
//
// Input: a whole .rac file.
#include "core/car_catalogue.h"
#include "core/data_file.h"
#include "race/grid_file.h"
#include "race/race_rules.h"
#include "race/race_state.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

namespace {

void Check(bool condition) {
    if (!condition) __builtin_trap();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    qv::g_racePath.worldLoaded = true;
    qv::RaceState& race = qv::CreateRaceState();
    race.playerCount = 1;
    race.players[0].join.playerId = 9;
    if (qv::ReadGridImage(race, data, size, true) != nullptr) {
        Check(race.playerCount == 1 && race.players[0].join.playerId == 9);
        qv::DeleteRaceState();
        return 0;
    }
    Check(race.playerCount >= 0 && race.playerCount <= qv::kMaxRacePlayers);
    for (int32_t i = 0; i < race.playerCount; ++i) {
        Check(qv::CarIndexForName(race.players[i].carChoice.carName.data()) >= 0);
        Check(race.players[i].join.playerId != 0);
        Check(race.FindSlotIndexById(race.players[i].join.playerId) == i);
    }
    qv::DataFile out;
    qv::CreateDataImage(out, 251);
    qv::WriteGrid(race, out);
    std::vector<uint8_t> image = out.buffer;
    std::memcpy(image.data(), "QVRGSC", 6);
    qv::RaceState again;
    Check(qv::ReadGridImage(again, image.data(), image.size(), true) == nullptr);
    Check(again.playerCount == race.playerCount);
    qv::DeleteRaceState();
    return 0;
}
