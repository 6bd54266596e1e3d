#include "net/multiplayer_state.h"

namespace qv {

MultiplayerState g_multiplayer;

} // namespace qv
