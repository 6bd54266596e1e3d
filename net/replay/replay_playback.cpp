#include "net/replay/replay_playback.h"

#include "core/debug_log.h"
#include "core/exit_codes.h"
#include "core/program_state.h"

namespace qv {

bool OpenReplayForPlayback(bool multiplayer, const char* name) {
    LogF("replay %s.%s : replay playback is not built yet", name, multiplayer ? "mpr" : "spr");
    if (g_startMode == START_REPLAY_CHECK) QuitWithExitCode(kReplayCheckCouldNotOpen);
    return false;
}

bool ReplaySeekInProgress() {
    return false;
}

} // namespace qv
