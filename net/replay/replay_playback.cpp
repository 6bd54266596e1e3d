#include "net/replay/replay_playback.h"

#include "core/debug_log.h"
#include "core/exit_codes.h"
#include "core/message_lines.h"
#include "core/program_state.h"
#include "net/messages.h"
#include "net/replay/spr_player.h"
#include "race/replay_control.h"

namespace qv {

bool OpenReplayForPlayback(bool multiplayer, const char* name) {
    const bool check = g_startMode == START_REPLAY_CHECK;
    if (multiplayer) {
        AddSystemLinePair(msg::ReplayMprNotPlayable, name, kColourError);
        LogF("replay %s.mpr : %s", name, msg::ReplayMprNotPlayable);
        return false;
    }
    SprOpenResult result = SPR_OPEN_OK;
    if (!OpenSprForPlayback(name, &result)) {
        if (check) QuitWithExitCode(result);
        return false;
    }
    if (check && SprPlaybackHeader().hotLapMode == 0) {
        AddSystemLinePair(msg::ReplayNotHotlap, name, kColourError);
        LogF("replay %s.spr : %s", name, msg::ReplayNotHotlap);
        CloseSprPlayback();
        QuitWithExitCode(kReplayCheckNotHotLap);
        return false;
    }
    return true;
}

bool ReplayHasLapToCheck() {
    if (g_startMode != START_REPLAY_CHECK || SprPlaybackBestLap().number != 0) return true;
    AddSystemLinePair(msg::ReplayNoBestLap, SprPlaybackName(), kColourError);
    LogF("replay %s.spr : %s", SprPlaybackName(), msg::ReplayNoBestLap);
    return false;
}

bool ReplaySeekInProgress() {
    return CurrentReplaySeek().seeking;
}

} // namespace qv
