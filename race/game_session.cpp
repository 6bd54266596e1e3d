#include "race/game_session.h"

namespace qv {

int32_t g_sessionState = SESSION_STATE_IDLE;

bool GameSessionRunning() {
    return false;
}

bool GameSessionWantsMenuFloor() {
    return false;
}

bool IsFreeViewModeOn() {
    return false;
}

void HandleGameKey(int32_t) {}

bool ReplayWatchedWithoutSubScreen() {
    return false;
}

void ShowReplaySpeed() {}

void ReportObjectHit(const FixedVec3&, float) {}

} // namespace qv
