#include "race/game_session.h"

#include "race/race_control.h"

namespace qv {

int32_t g_sessionState = SESSION_STATE_IDLE;
int32_t g_sessionKind = SESSION_NONE;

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

void ReportObjectHit(const FixedVec3& position, float radius) {
    PenaliseObjectHit(position, radius);
}

} // namespace qv
