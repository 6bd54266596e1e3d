/*
 * Sends each playback call to the single-player or the multiplayer player, choosing afresh each
 * time by whether a multiplayer replay is open, and adds the refusals of the replay check start
 * mode. Opening closes both kinds first, which keeps that choice unambiguous. No state is held
 * here: file, header and end belong to the two players.
 */
#include "net/replay/replay_playback.h"

#include "core/debug_log.h"
#include "core/exit_codes.h"
#include "core/message_lines.h"
#include "core/program_state.h"
#include "net/messages.h"
#include "net/replay/mpr_player.h"
#include "net/replay/spr_player.h"
#include "race/replay_control.h"

namespace qv {

bool OpenReplayForPlayback(bool multiplayer, const char* name) {
    const bool check = g_startMode == START_REPLAY_CHECK;
    CloseReplayPlayback();
    if (multiplayer) return OpenMprForPlayback(name);
    SprOpenResult result = SPR_OPEN_OK;
    if (!OpenSprForPlayback(name, &result)) {
        // The open result itself is the exit code, so its values must stay in step with the
        // documented ones.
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
    // Outside the check every replay passes; in it, a best lap number of 0 means that the header
    // holds none.
    if (g_startMode != START_REPLAY_CHECK || SprPlaybackBestLap().number != 0) return true;
    AddSystemLinePair(msg::ReplayNoBestLap, SprPlaybackName(), kColourError);
    LogF("replay %s.spr : %s", SprPlaybackName(), msg::ReplayNoBestLap);
    return false;
}

bool ReplayPlaybackFitsWorld() {
    return ReplayPlaybackIsMultiplayer() ? MprPlaybackActive() : SprPlaybackFitsWorld();
}

bool ReplayLengthKnown() {
    return ReplayPlaybackIsMultiplayer() ? MprPlaybackHeader().frames > 0 : SprPlaybackHeader().frameCount > 0;
}

void MeasureReplayLength() {
    if (ReplayPlaybackIsMultiplayer())
        MeasureMprLength();
    else
        MeasureSprLength();
}

bool StartReplayPlayback(Screen* screen) {
    return ReplayPlaybackIsMultiplayer() ? StartMprPlayback(screen) : StartSprPlayback(screen);
}

bool RestartReplayPlayback(GameSession& session) {
    return ReplayPlaybackIsMultiplayer() ? RestartMprPlayback(session) : RestartSprPlayback(session);
}

bool ReplayPlaybackActive() {
    // With nothing open the choice falls to the single-player side, whose own open flag then
    // answers false.
    return ReplayPlaybackIsMultiplayer() ? MprPlaybackActive() : SprPlaybackActive();
}

bool ReplayPlaybackIsMultiplayer() {
    return MprPlaybackActive(); // one replay is open at a time
}

const SprPlaybackEnd& ReplayPlaybackState() {
    return ReplayPlaybackIsMultiplayer() ? MprPlaybackState() : SprPlaybackState();
}

void CloseReplayPlayback() {
    // Both are closed without asking which is open; with no file open, CloseSprPlayback merely
    // clears its flag.
    CloseSprPlayback();
    CloseMprPlayback();
}

bool ReplaySeekInProgress() {
    return CurrentReplaySeek().seeking;
}

} // namespace qv
