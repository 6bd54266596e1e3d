#include "net/multiplayer_state.h"

namespace qv {

MultiplayerState g_multiplayer;

bool IsActiveHost() {
    return g_multiplayer.hosting && g_multiplayer.gameActive && !g_multiplayer.replayPlaying;
}

void RequestTcpPositions() {}

} // namespace qv
