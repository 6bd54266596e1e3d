#include "race/game_session.h"

namespace qv {

bool GameSessionRunning() {
    return false;
}

} // namespace qv
