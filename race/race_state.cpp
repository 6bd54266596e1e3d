#include "race/race_state.h"

namespace qv {

int32_t g_raceStepCount = 0;
RaceSlots g_raceSlots;

const RacePlayer* FindConnectionPlayer(const Connection&) {
    return nullptr;
}

bool GameHidesText() {
    return false;
}

bool HotLapCheckRunning() {
    return false;
}

void InvalidateHotLap(HotLapInvalidReason) {}

} // namespace qv
