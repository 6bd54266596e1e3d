#include "race/race_state.h"

namespace qv {

const RacePlayer* FindConnectionPlayer(const Connection&) {
    return nullptr;
}

bool GameHidesText() {
    return false;
}

} // namespace qv
